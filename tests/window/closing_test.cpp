// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "dialog_buttons.h"
#include "page_window.h"
#include "tests/support/process.h"
#include "x_input.h"

#include <gtk/gtk.h>

#include <cstring>
#include <unistd.h>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

// A field over the whole page whose text the title shows, and a handler that asks before the
// page goes once something was typed.
const char* const kAskingPage =
    "<!DOCTYPE html><html><head><title>empty</title></head><body>"
    "<input id=field style='position:fixed;left:0;top:0;width:100%;height:100%'>"
    "<script>"
    "field.addEventListener('input', () => document.title = 'typed ' + field.value);"
    "addEventListener('beforeunload', e => { if (field.value) { e.preventDefault(); e.returnValue = ''; } });"
    "</script></body></html>";

// The button of the engine's question with that caption, where a person would click it, while
// the question is shown somewhere inside `root`.
std::optional<wxPoint> QuestionButton(GtkWidget* root, const char* caption)
{
    struct Search {
        const char* caption;
        GtkWidget* found = nullptr;
    } search{caption};
    struct Walk {
        static void Visit(GtkWidget* widget, gpointer data)
        {
            auto* s = static_cast<Search*>(data);
            if (s->found || !gtk_widget_get_mapped(widget))
                return;
            if (GTK_IS_BUTTON(widget) && gtk_widget_get_allocated_width(widget) > 1) {
                const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
                if (label && std::strcmp(label, s->caption) == 0) {
                    s->found = widget;
                    return;
                }
            }
            if (GTK_IS_CONTAINER(widget))
                gtk_container_forall(GTK_CONTAINER(widget), Visit, data);
        }
    };
    Walk::Visit(root, &search);
    if (!search.found)
        return std::nullopt;
    GtkWidget* top = gtk_widget_get_toplevel(search.found);
    int x = 0;
    int y = 0;
    int originX = 0;
    int originY = 0;
    if (!gtk_widget_translate_coordinates(search.found, top, gtk_widget_get_allocated_width(search.found) / 2,
                                          gtk_widget_get_allocated_height(search.found) / 2, &x, &y))
        return std::nullopt;
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return wxPoint(originX + x, originY + y);
}

void CloseFromTheWindowManager(wxTopLevelWindow& window)
{
    ASSERT_TRUE(xinput::Activate(window));
    ASSERT_TRUE(xinput::Xdotool({"key", "alt+F4"}));
}

class ClosingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server_.SetPage("/ask", kAskingPage);
        WriteBytes("base.ini", "");
    }

    void TearDown() override
    {
        // A window that closed without asking is gone already.
        if (Main != main_)
            main_ = nullptr;
        MainWindowTest::TearDown();
    }

    // Clicks into the page of `window`, goes to the end of the field's text and types there as a
    // person would, until the page's title shows the field's text.
    bool TypeInto(wxTopLevelWindow& window, wxWindow& page, const std::string& text, const std::string& title)
    {
        const wxPoint rightEdge = page.GetScreenPosition() + wxPoint(page.GetSize().x - 30, 60);
        return xinput::Activate(window) && xinput::ClickAt(rightEdge) && xinput::Xdotool({"key", "End"}) &&
            xinput::Xdotool({"type", text}) && PumpUntil([&] { return window.GetTitle() == title || Title() == title; });
    }

    // Starts the window on the asking page and types into it, so that the page asks before it goes.
    bool StartOnTheAskingPageWithWordsTyped()
    {
        Start();
        Open(server_.HostAndPath("/ask"));
        return Shows("empty") && TypeInto(*main_, *main_->Web->Window(), "words", "typed words");
    }

    std::string Title() const { return main_ ? main_->Web->LocationName() : std::string(); }

    // Waits for the question inside `page` and clicks its button with `caption`; false when the
    // page went without asking.
    bool Answer(const wxWeakRef<wxWindow>& page, const char* caption)
    {
        std::optional<wxPoint> button;
        return PumpUntil([&] { return !page || (button = QuestionButton(page->GetHandle(), caption)).has_value(); }) &&
            page && xinput::ClickAt(*button);
    }

    bool MainWindowGone()
    {
        if (!PumpUntil([] { return Main == nullptr; }))
            return false;
        main_ = nullptr;
        return true;
    }

    // A click on the main window's page opens a window with the asking page, into which words
    // are typed; nullptr when any step fails.
    wxWeakRef<PageWindow> OpenAskingPageWindowAndType()
    {
        server_.SetPage("/opener", LoopbackServer::PageWithTitle("opener",
            "<button style='position:fixed;left:0;top:0;width:100%;height:100%'"
            " onclick=\"window.open('/ask', '', 'width=320,height=240')\">open</button>"));
        Open(server_.HostAndPath("/opener"));
        if (!Shows("opener") || !xinput::Activate(*main_) ||
            !xinput::ClickAt(main_->Web->Window()->GetScreenPosition() + wxPoint(60, 60)))
            return nullptr;
        PageWindow* opened = nullptr;
        PumpUntil([&] {
            for (wxWindow* child : main_->GetChildren()) {
                if (auto* page = dynamic_cast<PageWindow*>(child); page && page->IsShownOnScreen())
                    opened = page;
            }
            return opened != nullptr;
        });
        if (!opened || !PumpUntil([&] { return opened->GetTitle() == "empty"; }) ||
            !TypeInto(*opened, *opened->View().Window(), "words", "typed words"))
            return nullptr;
        return opened;
    }
};

// Both ways of closing the main window ask the page before anything ends.
const struct {
    const char* name;
    void (*close)(TMain&);
} kCloses[] = {
    {"Выход", [](TMain& main) { main.N2Click(); }},
    // The window manager's close (its title bar's button, alt+F4) asks the window to close.
    {"the window manager's close", [](TMain& main) { CloseFromTheWindowManager(main); }},
};

TEST_F(ClosingTest, PageWithTypedTextIsAskedFirstAndStayingKeepsWindowAndText)
{
    for (const auto& close : kCloses) {
        SCOPED_TRACE(close.name);
        ASSERT_TRUE(StartOnTheAskingPageWithWordsTyped());

        const wxWeakRef<wxWindow> page(main_->Web->Window());
        close.close(*main_);
        ASSERT_TRUE(Answer(page, "Stay on Page"));
        // The page goes on where it was: the text is there and takes more.
        ASSERT_TRUE(TypeInto(*main_, *main_->Web->Window(), "!", "typed words!"));
        EXPECT_EQ(Main, main_);
        EXPECT_TRUE(main_->IsShown());

        close.close(*main_);
        ASSERT_TRUE(Answer(page, "Leave Page"));
        EXPECT_TRUE(MainWindowGone());
    }
}

TEST_F(ClosingTest, ClosingAgainWhileThePageAsksAsksNoSecondTime)
{
    for (const auto& close : kCloses) {
        SCOPED_TRACE(close.name);
        ASSERT_TRUE(StartOnTheAskingPageWithWordsTyped());

        const wxWeakRef<wxWindow> page(main_->Web->Window());
        close.close(*main_);
        ASSERT_TRUE(PumpUntil([&] { return QuestionButton(page->GetHandle(), "Stay on Page").has_value(); }));
        close.close(*main_);
        ASSERT_TRUE(Answer(page, "Stay on Page"));
        // The page takes typing again, so it has had its turn at any question still to come.
        ASSERT_TRUE(TypeInto(*main_, *main_->Web->Window(), "!", "typed words!"));
        EXPECT_EQ(dialogtest::DialogButtons(page->GetHandle()), "") << "the page asked a second time";
        EXPECT_EQ(Main, main_);

        close.close(*main_);
        ASSERT_TRUE(Answer(page, "Leave Page"));
        EXPECT_TRUE(MainWindowGone());
    }
}

TEST_F(ClosingTest, AReaderFindsTheQuestionAsAnAlertNamedByItAndTheKeyboardIsInIt)
{
    ASSERT_TRUE(StartOnTheAskingPageWithWordsTyped());
    // Asked from the menu, with the keyboard out of the page.
    main_->URL->SetFocus();
    const wxWeakRef<wxWindow> page(main_->Web->Window());
    main_->N2Click();
    ASSERT_TRUE(PumpUntil([&] { return QuestionButton(page->GetHandle(), "Stay on Page").has_value(); }));

    testsupport::Process reader({"/usr/bin/python3", READER_PY, "wait", std::to_string(::getpid()), "alert",
        "Are you sure you want to leave this page?"});
    std::optional<int> read;
    ASSERT_TRUE(PumpUntil([&] { return (read = reader.Poll()).has_value(); }, std::chrono::seconds(90)));
    EXPECT_EQ(read, 0) << "no reader found the question";
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(main_->GetHandle()));
    ASSERT_NE(focus, nullptr);
    // A reader says the alert the focused button is in as the keyboard gets there.
    std::string around;
    for (AtkObject* object = gtk_widget_get_accessible(focus); object && around.empty(); object = atk_object_get_parent(object)) {
        if (atk_object_get_role(object) == ATK_ROLE_ALERT && atk_object_get_name(object))
            around = atk_object_get_name(object);
    }
    EXPECT_EQ(around, "Are you sure you want to leave this page?");
    ASSERT_TRUE(Answer(page, "Stay on Page"));
}

TEST_F(ClosingTest, PageWindowsAreAskedBeforeTheMainWindowAndByTheirOwnCloseButton)
{
    Start();
    const wxWeakRef<PageWindow> opened = OpenAskingPageWindowAndType();
    ASSERT_TRUE(opened);
    const wxWeakRef<wxWindow> page(opened->View().Window());

    // The main window's close asks the page window's page too; staying there keeps both.
    main_->N2Click();
    ASSERT_TRUE(Answer(page, "Stay on Page"));
    ASSERT_TRUE(TypeInto(*opened, *opened->View().Window(), "!", "typed words!"));
    EXPECT_EQ(Main, main_);
    EXPECT_TRUE(opened);

    // The page window's own close button asks its page as well.
    CloseFromTheWindowManager(*opened);
    ASSERT_TRUE(Answer(page, "Stay on Page"));
    ASSERT_TRUE(TypeInto(*opened, *opened->View().Window(), "?", "typed words!?"));
    EXPECT_TRUE(opened);
    CloseFromTheWindowManager(*opened);
    ASSERT_TRUE(Answer(page, "Leave Page"));
    EXPECT_TRUE(PumpUntil([&] { return !opened; }));
    EXPECT_EQ(Main, main_);

    // With the page window gone, the main window closes at once.
    main_->N2Click();
    EXPECT_TRUE(MainWindowGone());
}

TEST_F(ClosingTest, LeavingThePageWindowsPageClosesTheMainWindowWithIt)
{
    Start();
    const wxWeakRef<PageWindow> opened = OpenAskingPageWindowAndType();
    ASSERT_TRUE(opened);
    const wxWeakRef<wxWindow> page(opened->View().Window());
    CloseFromTheWindowManager(*main_);
    ASSERT_TRUE(Answer(page, "Leave Page"));
    EXPECT_TRUE(MainWindowGone());
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
