// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "platform/edit_field.h"
#include "platform/menu_bar.h"
#include "x_input.h"

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <sys/stat.h>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

ino_t FileIdentity(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(MainWindowTest, FirstStartWithoutUrlFileReportsItAndOpensEmpty)
{
    Start();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot open file base.ini."});
    EXPECT_EQ(boxes_.at(0).title, "lunvard_window_test");
    EXPECT_EQ(main_->URL->Text(), "URL");
    EXPECT_EQ(main_->addresses.Count(), 0u);
    EXPECT_EQ(main_->history.Count(), 0);
    EXPECT_EQ(main_->history.HistoryIndex(), -1);
    EXPECT_EQ(main_->Base->GetCount(), 0u);
    EXPECT_EQ(main_->GetTitle(), "Lunvard");
    EXPECT_EQ(main_->GetSize(), wxSize(640, 480));
    EXPECT_TRUE(main_->T.Enabled());
    EXPECT_EQ(main_->T.Interval(), 1);
    EXPECT_FALSE(main_->T2.Enabled());
    EXPECT_EQ(main_->T2.Interval(), 5000);
    EXPECT_FALSE(platform::TopMenuVisible(*main_->N4));
    EXPECT_TRUE(platform::TopMenuVisible(*main_->N1));
    EXPECT_EQ(main_->TN->GetSelection(), 0);
    EXPECT_FALSE(main_->Base->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return !main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));
}

TEST_F(MainWindowTest, StartWithUrlFileListsItsLinesSortedAndKeepsThePlaceholder)
{
    WriteBytes("base.ini", "b\r\nA\r\nc\n");
    Start();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(main_->addresses.Entries(), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(main_->URL->Text(), "URL");
}

TEST_F(MainWindowTest, WindowCarriesTheControlsAndMenusAsDescribed)
{
    WriteBytes("base.ini", "");
    Start();
    EXPECT_EQ(main_->Enter->GetLabel(), wxString::FromUTF8("Открыть"));
    EXPECT_EQ(main_->Back->GetLabel(), wxString::FromUTF8("Назад"));
    EXPECT_EQ(main_->Next->GetLabel(), wxString::FromUTF8("Вперёд"));
    EXPECT_EQ(main_->TN->GetPageCount(), 2u);
    EXPECT_EQ(main_->TN->GetPageText(0), "Web");
    EXPECT_EQ(main_->TN->GetPageText(1), "Html");
    EXPECT_EQ(main_->SB->GetFieldsCount(), 3);
    EXPECT_EQ(main_->SB->GetStatusText(0), "[v.1.00]");
    EXPECT_EQ(main_->SB->GetStatusText(2), "Full Screen - F12");
    EXPECT_EQ(main_->MainMenu->GetMenuCount(), 2u);
    EXPECT_EQ(main_->MainMenu->GetMenuLabelText(0), wxString::FromUTF8("Файл"));
    EXPECT_EQ(main_->MainMenu->GetMenuLabelText(1), wxString::FromUTF8("О сайте"));
    EXPECT_EQ(main_->aboutblank1->GetItemLabelText(), "about:blank");
    EXPECT_TRUE(main_->N3->IsSeparator());
    EXPECT_EQ(main_->N2->GetItemLabelText(), wxString::FromUTF8("Выход"));
    for (wxMenuItem* item : {main_->a1, main_->b1, main_->a2, main_->b2})
        EXPECT_EQ(platform::MenuCaption(*item), "");
    EXPECT_NE(main_->GetDefaultItem(), main_->Enter);
    // Sizes as laid out by the first tick for a 640 x 480 window.
    // "Открыть" is designed at 496 and laid out at 498, so it shows that a tick has run.
    ASSERT_TRUE(PumpUntil([&] { return main_->Enter->GetPosition().x == 498; }));
    EXPECT_EQ(main_->Next->GetPosition(), wxPoint(591, 0));
    EXPECT_EQ(main_->Back->GetPosition(), wxPoint(552, 0));
    EXPECT_EQ(main_->Enter->GetPosition(), wxPoint(498, 0));
    EXPECT_EQ(main_->Next->GetSize(), wxSize(40, 19));
    EXPECT_EQ(main_->Enter->GetSize(), wxSize(50, 19));
    EXPECT_EQ(main_->URL->GetSize(), wxSize(493, 21));
    EXPECT_EQ(main_->TN->GetRect(), wxRect(1, 24, 630, 390));
    EXPECT_EQ(main_->Web->Window()->GetSize(), wxSize(622, 362));
    EXPECT_EQ(main_->RE->GetSize(), wxSize(622, 362));
}

TEST_F(MainWindowTest, OpenRecordsRemembersAndShowsThePage)
{
    Start();
    Open(server_.HostAndPath("/a"));
    EXPECT_FALSE(platform::TopMenuVisible(*main_->N4));
    EXPECT_TRUE(main_->T2.Enabled());
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->history.HistoryIndex(), 0);
    EXPECT_EQ(main_->Base->GetCount(), 1u);
    EXPECT_EQ(main_->addresses.Entries(), std::vector<std::string>{server_.HostAndPath("/a")});
    EXPECT_EQ(UrlFile(), server_.HostAndPath("/a") + "\r\n");
    // Nothing had been shown when the address was handed over.
    EXPECT_EQ(main_->RE->GetValue(), "");
    ASSERT_TRUE(server_.WaitForRequest("/a", kDeadline));
    ASSERT_TRUE(Shows("Page A"));

    // The "Html" page gets the title of what is shown at the moment the next address is handed over.
    Open(server_.HostAndPath("/b"));
    EXPECT_EQ(main_->RE->GetValue(), "Page A");
    EXPECT_EQ(main_->TN->GetSelection(), 0);
    ASSERT_TRUE(Shows("Page B"));
    EXPECT_EQ(UrlFile(), server_.HostAndPath("/a") + "\r\n" + server_.HostAndPath("/b") + "\r\n");
    ASSERT_TRUE(PumpUntil([&] { return main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));
    EXPECT_TRUE(boxes_.size() == 1u); // only the missing URL file at start
}

TEST_F(MainWindowTest, TabLeavesThePageForTheNextControlAndShiftTabForTheOneBefore)
{
    // The page names its focused element in its title, so the test sees the keyboard inside it.
    server_.SetPage("/focus",
        "<html><head><title>page</title></head><body><a id=first href='#'>first</a> <input id=last>"
        "<script>document.addEventListener('focusin', e => document.title = e.target.id)</script>"
        "</body></html>");
    Start();
    Open(server_.HostAndPath("/focus"));
    ASSERT_TRUE(Shows("page"));
    ASSERT_TRUE(xinput::Activate(*main_));
    const wxPoint page = main_->TN->GetScreenRect().GetBottomRight() - wxPoint(100, 100);
    const auto key = [](const char* name) { return xinput::Xdotool({"key", name}); };
    // The keyboard reaches `control` and stays there.
    const auto settlesOn = [](wxWindow* control) {
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == control; }));
        PumpFor(300ms);
        EXPECT_EQ(wxWindow::FindFocus(), control);
    };

    ASSERT_TRUE(xinput::ClickAt(page));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(Shows("first"));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(Shows("last"));
    // Out of the page at its end: the first control of the window, not the one after it.
    ASSERT_TRUE(key("Tab"));
    settlesOn(main_->Enter);

    // Back round into the page at its last field, and out of it at its start: the notebook's
    // tabs before it, not the address box.
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(Shows("last"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(Shows("first"));
    ASSERT_TRUE(key("shift+Tab"));
    settlesOn(main_->TN);
}

TEST_F(MainWindowTest, EveryRoundOfTabsWalksEveryLinkOfThePageWithoutAStopOnThePageItself)
{
    // The page names its focused element in its title, and "-" once none has the keyboard.
    server_.SetPage("/four",
        "<html><head><title>page</title></head><body><a id=one href='#'>one</a> <input id=two>"
        " <button id=three>three</button> <a id=four href='#'>four</a><script>"
        "document.addEventListener('focusin', e => document.title = e.target.id);"
        "document.addEventListener('focusout', () => document.title = '-');</script></body></html>");
    Start();
    Open(server_.HostAndPath("/four"));
    ASSERT_TRUE(Shows("page"));
    ASSERT_TRUE(PumpUntil([&] { return !main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));
    ASSERT_TRUE(xinput::Activate(*main_));
    main_->Enter->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->Enter; }));
    // The control with the keyboard, or inside the page the element that has it.
    const auto stop = [&]() -> std::string {
        wxWindow* focus = wxWindow::FindFocus();
        if (focus == main_->Enter)
            return "Enter";
        if (focus == main_->URL || (focus && focus->GetParent() == main_->URL))
            return "URL";
        if (focus == main_->Back)
            return "Back";
        if (focus == main_->TN)
            return "TN";
        // The engine's widget has the keyboard without the toolkit knowing it as a window of its own.
        GtkWidget* inner = gtk_window_get_focus(GTK_WINDOW(main_->GetHandle()));
        GtkWidget* page = main_->Web->Window()->GetHandle();
        if (focus == nullptr && inner && (inner == page || gtk_widget_is_ancestor(inner, page)))
            return "page:" + main_->Web->LocationName();
        return "other";
    };
    // `count` presses of `key` from "Открыть", against the stops of one round in that direction.
    const auto walk = [&](const char* key, int count, const std::vector<std::string>& round) {
        SCOPED_TRACE(key);
        std::vector<std::string> expected;
        std::vector<std::string> seen;
        std::string now = stop();
        ASSERT_EQ(now, "Enter");
        for (int press = 0; press < count; ++press) {
            expected.push_back(round[press % round.size()]);
            ASSERT_TRUE(xinput::Xdotool({"key", key}));
            // The page's title follows its focus a moment later; a wrong stop is read once the
            // wait for the right one is over.
            PumpUntil([&] { return stop() == expected.back(); }, 5s);
            now = stop();
            seen.push_back(now);
        }
        EXPECT_EQ(seen, expected);
    };
    walk("Tab", 21, {"URL", "TN", "page:one", "page:two", "page:three", "page:four", "Enter"});
    walk("shift+Tab", 14, {"page:four", "page:three", "page:two", "page:one", "TN", "URL", "Enter"});

    // A page with nothing to focus is no stop at all ("Назад" comes on with the second page).
    server_.SetPage("/none", "<html><head><title>none</title></head><body>text</body></html>");
    Open(server_.HostAndPath("/none"));
    ASSERT_TRUE(Shows("none"));
    main_->Enter->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->Enter; }));
    walk("Tab", 8, {"URL", "Back", "TN", "Enter"});
    walk("shift+Tab", 8, {"TN", "Back", "URL", "Enter"});
}

TEST_F(MainWindowTest, OpeningAKnownAddressRecordsTheVisitButLeavesTheFileAlone)
{
    WriteBytes("base.ini", server_.HostAndPath("/a") + "\r\n");
    Start();
    const ino_t before = FileIdentity("base.ini");
    Open(server_.HostAndPath("/a"));
    Open(server_.HostAndPath("/a"));
    EXPECT_EQ(main_->history.Count(), 2);
    EXPECT_EQ(main_->addresses.Count(), 1u);
    EXPECT_EQ(FileIdentity("base.ini"), before);
    EXPECT_EQ(ReadBytes("base.ini"), server_.HostAndPath("/a") + "\r\n");
}

TEST_F(MainWindowTest, OpeningWithoutTypingOpensAndRemembersThePlaceholder)
{
    Start();
    Click(main_->Enter);
    EXPECT_EQ(main_->history.At(0), "URL");
    EXPECT_EQ(UrlFile(), "URL\r\n");
}

TEST_F(MainWindowTest, BackAndForwardWalkTheHistoryAndOpenTheEntry)
{
    WriteBytes("base.ini", "");
    Start();
    const std::string a = server_.HostAndPath("/a");
    const std::string b = server_.HostAndPath("/b");
    Open(a);
    ASSERT_TRUE(Shows("Page A"));
    Open(b);
    ASSERT_TRUE(Shows("Page B"));
    ASSERT_TRUE(PumpUntil([&] { return !main_->T2.Enabled(); }, 10s)); // let the page menu settle
    const std::string file = ReadBytes("base.ini");
    const ino_t identity = FileIdentity("base.ini");
    const wxString html = main_->RE->GetValue();

    Click(main_->Back);
    EXPECT_EQ(main_->URL->Text(), a);
    EXPECT_EQ(main_->history.HistoryIndex(), 0);
    ASSERT_TRUE(server_.WaitForRequest("/a", kDeadline, 2));
    ASSERT_TRUE(Shows("Page A"));

    Click(main_->Next);
    EXPECT_EQ(main_->URL->Text(), b);
    EXPECT_EQ(main_->history.HistoryIndex(), 1);
    ASSERT_TRUE(server_.WaitForRequest("/b", kDeadline, 2));
    ASSERT_TRUE(Shows("Page B"));

    // Walking records nothing, remembers nothing and leaves the page menu and "Html" alone.
    EXPECT_EQ(main_->history.Count(), 2);
    EXPECT_EQ(ReadBytes("base.ini"), file);
    EXPECT_EQ(FileIdentity("base.ini"), identity);
    EXPECT_EQ(main_->RE->GetValue(), html);
    EXPECT_FALSE(main_->T2.Enabled());
    EXPECT_TRUE(platform::TopMenuVisible(*main_->N4));

    // Opening the entry again records it as a new visit at the end.
    Click(main_->Back);
    Click(main_->Enter);
    EXPECT_EQ(main_->history.Count(), 3);
    EXPECT_EQ(main_->history.At(2), a);
    EXPECT_EQ(main_->history.HistoryIndex(), 1);
}

TEST_F(MainWindowTest, AButtonItsOwnKeyPressTurnsOffHandsTheKeyboardToTheNextControl)
{
    WriteBytes("base.ini", "");
    Start();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    Open(server_.HostAndPath("/b"));
    ASSERT_TRUE(Shows("Page B"));
    ASSERT_TRUE(xinput::Activate(*main_));
    ASSERT_TRUE(PumpUntil([&] { return main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));

    // "Назад" on the first entry goes off; "Вперёд", now on, takes the keyboard.
    main_->Back->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->Back; }));
    ASSERT_TRUE(xinput::Xdotool({"key", "space"}));
    ASSERT_TRUE(PumpUntil([&] { return main_->history.HistoryIndex() == 0 && !main_->Back->IsEnabled(); }));
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->Next; }));

    // "Вперёд" on the last entry goes off; the notebook, next in the tab order, takes it.
    ASSERT_TRUE(xinput::Xdotool({"key", "space"}));
    ASSERT_TRUE(PumpUntil([&] { return main_->history.HistoryIndex() == 1 && !main_->Next->IsEnabled(); }));
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->TN; }));
    PumpFor(300ms);
    EXPECT_EQ(wxWindow::FindFocus(), main_->TN);
}

TEST_F(MainWindowTest, StepOutsideTheHistoryShowsTheListErrorAndKeepsTheCursorMoved)
{
    WriteBytes("base.ini", "");
    Start();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(server_.WaitForRequest("/a", kDeadline));
    main_->T.SetEnabled(false); // the buttons' states lag behind, as between two ticks
    Click(main_->Back);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"List index out of bounds (-1)"});
    EXPECT_EQ(main_->history.HistoryIndex(), -1);
    EXPECT_EQ(main_->URL->Text(), server_.HostAndPath("/a"));
    EXPECT_EQ(server_.RequestCount("/a"), 1u);

    Click(main_->Next);
    EXPECT_EQ(main_->history.HistoryIndex(), 0);
    ASSERT_TRUE(server_.WaitForRequest("/a", kDeadline, 2));
    main_->T.SetEnabled(true);
}

TEST_F(MainWindowTest, FailedSaveIsShownAndTheWindowStaysUsable)
{
    std::filesystem::create_directory("Base.ini");
    Start();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot open file base.ini."});
    Open(server_.HostAndPath("/a"));
    EXPECT_EQ(BoxTexts().back(), "Cannot create file Base.ini.");
    // Everything before the save has happened, and the entry stays in memory.
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->addresses.Count(), 1u);
    ASSERT_TRUE(Shows("Page A"));

    std::filesystem::remove("Base.ini");
    Open(server_.HostAndPath("/b"));
    EXPECT_EQ(UrlFile(), server_.HostAndPath("/a") + "\r\n" + server_.HostAndPath("/b") + "\r\n");
    ASSERT_TRUE(Shows("Page B"));
}

TEST_F(MainWindowTest, ChangeClearsOnlyThePlaceholderTextNeverTheEntries)
{
    WriteBytes("base.ini", "x\r\ny\r\n");
    Start();
    main_->URLChange();
    EXPECT_EQ(main_->URL->Text(), "");
    EXPECT_EQ(main_->addresses.Count(), 2u);
    main_->URL->SetText("url");
    main_->URLChange();
    EXPECT_EQ(main_->URL->Text(), "url");

    main_->URL->SetText("z");
    Click(main_->Enter);
    EXPECT_EQ(UrlFile(), "x\r\ny\r\nz\r\n");
}

TEST_F(MainWindowTest, AboutBlankOnlyNavigates)
{
    WriteBytes("base.ini", "");
    Start();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    main_->URL->SetText("typed");
    main_->aboutblank1Click();
    ASSERT_TRUE(PumpUntil([&] { return main_->Web->LocationURL() == "about:blank"; }));
    EXPECT_EQ(main_->URL->Text(), "typed");
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->addresses.Count(), 1u);
}

// A field whose filter throws: GTK calls it from its C code, which the exception must not cross.
class ThrowingField : public platform::EditField {
public:
    using EditField::EditField;

protected:
    std::string FilterInserted(std::string_view) override { throw std::runtime_error("The text cannot be taken"); }
};

TEST_F(MainWindowTest, AnExceptionFromAToolkitCallbackIsShownInTheErrorBoxAndTheLoopGoesOn)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Throwing field", wxDefaultPosition, wxSize(300, 100));
    auto* field = new ThrowingField(frame);
    field->SetSize(200, 24);
    frame->Show();
    gint at = 0;
    gtk_editable_insert_text(GTK_EDITABLE(field->GetHandle()), "typed", -1, &at);
    EXPECT_TRUE(PumpUntil([&] { return !boxes_.empty(); })) << "nothing reached the error box";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The text cannot be taken."});
    frame->Destroy();
    PumpFor(50ms);
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
