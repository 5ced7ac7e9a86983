// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "find_strip.h"
#include "page_window.h"
#include "platform/edit_field.h"
#include "x_input.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <atomic>
#include <cmath>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

bool Key(const std::string& name)
{
    // The command names no window, so the key goes to whichever one has the keyboard. Tests
    // therefore activate a window and place the focus first, then wait for the effect with
    // PumpUntil.
    return xinput::Xdotool({"key", name});
}

// The keyboard is inside the page, in a window that is active.
bool PageHasKeyboard(TMain& main)
{
    // GTK reports the widget that would have the focus even while the window is inactive, hence
    // the further checks on IsActive and gtk_widget_has_focus. The focus may also sit on a widget
    // inside the page's own, so descendants count.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(main.GetHandle()));
    GtkWidget* page = main.Web->Window()->GetHandle();
    return main.IsActive() && focus && (focus == page || gtk_widget_is_ancestor(focus, page))
        && gtk_widget_has_focus(focus);
}

// Adds real keyboard and mouse input to the main window fixture. A test sets up its server pages,
// calls StartActive, opens an address and only then sends keys, since the helpers below use the
// window that StartActive makes.
class KeysTest : public MainWindowTest {
protected:
    void StartActive()
    {
        // Written before Start makes the window, so that the lists begin empty and the later
        // counts equal the number of opens.
        WriteBytes("base.ini", "");
        Start();
        ASSERT_TRUE(xinput::Activate(*main_));
    }

    // A click into the page's middle, where the pages below keep a text field.
    void ClickIntoPage()
    {
        // Clicks are given in screen coordinates. Sixty pixels below the page's top edge falls
        // within the 80-pixel fields and the 200-pixel links that the tests put there.
        const wxRect page = main_->Web->Window()->GetScreenRect();
        ASSERT_TRUE(xinput::ClickAt(wxPoint(page.x + page.width / 2, page.y + 60)));
        // The click takes effect only as the loop runs. A key sent before the page has the focus
        // would go to the previous holder.
        ASSERT_TRUE(PumpUntil([&] { return PageHasKeyboard(*main_); }));
    }

    // True when the address box has the focus and its selection runs from 0 to the last position.
    // An empty box would meet that with 0 and 0, so `to > 0` rules it out.
    bool AddressBoxHasKeyboardWithAllSelected()
    {
        auto* field = dynamic_cast<platform::EditField*>(main_->URL->EditField());
        if (wxWindow::FindFocus() != main_->URL->EditField() || field == nullptr)
            return false;
        long from = 0;
        long to = 0;
        field->GetSelection(&from, &to);
        return from == 0 && to == field->GetLastPosition() && to > 0;
    }

    webview::PageControl& Page() { return *main_->keys->Page(); }

    // Nothing the keys did touched the run's history, the list or the URL file.
    void ExpectHistoryListAndFileUntouched(int visits)
    {
        // `visits` counts addresses opened through the address box. Pages reached by a link, a
        // reload or a direct Navigate must not raise it.
        EXPECT_EQ(main_->history.Count(), visits);
        EXPECT_EQ(main_->addresses.Count(), static_cast<std::size_t>(visits));
        EXPECT_EQ(main_->Base->GetCount(), static_cast<unsigned>(visits));
    }
};

const std::string kFieldPage = LoopbackServer::PageWithTitle("Field",
    "<input id=f style='width: 90%; height: 80px; font-size: 30px' value='page text'>");

TEST_F(KeysTest, CtrlLF6AndAltDPutTheKeyboardIntoTheAddressBoxUnlessThePageTakesThem)
{
    server_.SetPage("/field", kFieldPage);
    // This page cancels Ctrl+L alone and changes its title as proof that it saw the key. F6 is
    // left to the window, which the last step relies on.
    server_.SetPage("/takes", LoopbackServer::PageWithTitle("Takes",
        "<input id=f style='width: 90%; height: 80px; font-size: 30px'>"
        "<script>document.addEventListener('keydown', e => {"
        "  if (e.ctrlKey && e.key == 'l') { e.preventDefault(); document.title = 'taken'; } })</script>"));
    StartActive();
    Open(server_.HostAndPath("/field"));
    ASSERT_TRUE(Shows("Field"));
    for (const char* key : {"ctrl+l", "F6", "alt+d"}) {
        SCOPED_TRACE(key);
        // Puts the keyboard back into the page each round. Otherwise the box would still be
        // focused and selected from the previous key, and the next one would pass without doing
        // anything.
        ClickIntoPage();
        ASSERT_TRUE(Key(key));
        EXPECT_TRUE(PumpUntil([&] { return AddressBoxHasKeyboardWithAllSelected(); }));
        EXPECT_EQ(main_->URL->Text(), server_.HostAndPath("/field"));
    }
    // From a button as well, and the text typed next replaces the address.
    main_->Enter->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == main_->Enter; }));
    ASSERT_TRUE(Key("ctrl+l"));
    ASSERT_TRUE(PumpUntil([&] { return AddressBoxHasKeyboardWithAllSelected(); }));
    // The box can hold exactly "q" only if the whole address was selected when the letter arrived.
    ASSERT_TRUE(xinput::Xdotool({"type", "q"}));
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == "q"; }));
    ExpectHistoryListAndFileUntouched(1);

    // A page that takes the key for itself keeps it, and the keyboard.
    Open(server_.HostAndPath("/takes"));
    ASSERT_TRUE(Shows("Takes"));
    ClickIntoPage();
    ASSERT_TRUE(Key("ctrl+l"));
    ASSERT_TRUE(Shows("taken"));
    // There is no event to wait for when nothing should happen, so the loop runs a while to let a
    // wrong focus change show itself.
    PumpFor(300ms);
    EXPECT_TRUE(PageHasKeyboard(*main_));
    ASSERT_TRUE(Key("F6"));
    EXPECT_TRUE(PumpUntil([&] { return AddressBoxHasKeyboardWithAllSelected(); }));
}

TEST_F(KeysTest, F5AndCtrlRLoadThePageAgainWithAndWithoutTheCache)
{
    server_.SetPage("/field", kFieldPage);
    StartActive();
    Open(server_.HostAndPath("/field"));
    ASSERT_TRUE(Shows("Field"));
    ASSERT_TRUE(server_.WaitForRequest("/field", kDeadline));
    // The first load comes from Open. Each key then raises the awaited total by one, from 2 up to
    // 5, and the exact count after the loop shows that no key loaded the page twice.
    std::size_t loads = 1;
    for (const char* key : {"F5", "ctrl+r", "shift+F5", "ctrl+shift+r"}) {
        SCOPED_TRACE(key);
        ClickIntoPage();
        ASSERT_TRUE(Key(key));
        EXPECT_TRUE(server_.WaitForRequest("/field", kDeadline, ++loads));
        // Lets the reload finish, so that the next key starts from a page at rest.
        ASSERT_TRUE(PumpUntil([&] { return !Page().Loading(); }));
    }
    EXPECT_EQ(server_.RequestCount("/field"), loads);
    EXPECT_EQ(main_->URL->Text(), server_.HostAndPath("/field"));
    ExpectHistoryListAndFileUntouched(1);
    // The file still holds the address once: reloading adds no second line.
    EXPECT_EQ(UrlFile(), server_.HostAndPath("/field") + "\r\n");
}

TEST_F(KeysTest, EscStopsAPageThatIsLoadingWhereverTheKeyboardIs)
{
    // Held back until the test ends; a request that comes later is answered at once.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The handler holds its own share of the flag, so the flag stays valid even if a request is
    // still waiting when the test body has returned.
    server_.Handle("/slow", [release](const LoopbackServer::Request&) {
        // Waits at most 3000 times 10 ms, about 30 seconds, so a test that ends early without
        // setting the flag does not hold the server forever.
        for (int i = 0; i < 3000 && !*release; ++i)
            std::this_thread::sleep_for(10ms);
        return LoopbackServer::Reply{LoopbackServer::PageWithTitle("Slow")};
    });
    server_.SetPage("/field", kFieldPage);
    StartActive();
    Open(server_.HostAndPath("/field"));
    ASSERT_TRUE(Shows("Field"));
    ClickIntoPage();
    const std::vector<std::function<void()>> placesOfTheKeyboard{
        [&] { ClickIntoPage(); },
        [&] { main_->URL->FocusWithTextSelected(); },
        [&] { main_->Enter->SetFocus(); },
    };
    // Counts the requests for /slow, so that each round waits for its own and not for one already
    // recorded.
    std::size_t asked = 0;
    for (std::size_t place = 0; place < placesOfTheKeyboard.size(); ++place) {
        SCOPED_TRACE(place);
        placesOfTheKeyboard[place]();
        main_->Web->Navigate(server_.HostAndPath("/slow"));
        ASSERT_TRUE(server_.WaitForRequest("/slow", kDeadline, ++asked));
        // Without this check, a load that never began would satisfy the wait for its end below.
        ASSERT_TRUE(Page().Loading());
        ASSERT_TRUE(Key("Escape"));
        // Five seconds is well below the 30 for which the reply is held back, so the loading can
        // end in time only by being stopped.
        EXPECT_TRUE(PumpUntil([&] { return !Page().Loading(); }, 5s));
    }
    *release = true;
    // Each load was stopped before its reply came, so the first page is still the one shown.
    EXPECT_EQ(main_->Web->LocationName(), "Field");
    ExpectHistoryListAndFileUntouched(1);
}

TEST_F(KeysTest, AltLeftAltRightAndTheMouseButtonsWalkThePagesOwnHistory)
{
    server_.SetPage("/links", LoopbackServer::PageWithTitle("Links",
        "<a href='/b' style='display: block; width: 90%; height: 200px; font-size: 40px'>to B</a>"));
    StartActive();
    Open(server_.HostAndPath("/links"));
    ASSERT_TRUE(Shows("Links"));
    const wxRect page = main_->Web->Window()->GetScreenRect();
    // Kept for the mouse buttons further down, which must also be pressed over the page.
    const wxPoint inside(page.x + page.width / 2, page.y + 60);
    ASSERT_TRUE(xinput::ClickAt(inside));
    ASSERT_TRUE(Shows("Page B"));

    ASSERT_TRUE(Key("alt+Left"));
    EXPECT_TRUE(Shows("Links"));
    ASSERT_TRUE(Key("alt+Right"));
    EXPECT_TRUE(Shows("Page B"));
    // X numbers the back and forward side buttons 8 and 9. The pointer stays where this moves it,
    // so the next click needs no position.
    ASSERT_TRUE(xinput::Xdotool({"mousemove", std::to_string(inside.x), std::to_string(inside.y), "click", "8"}));
    EXPECT_TRUE(Shows("Links"));
    ASSERT_TRUE(xinput::Xdotool({"click", "9"}));
    EXPECT_TRUE(Shows("Page B"));
    // A step past the page's own history does nothing.
    ASSERT_TRUE(Key("alt+Right"));
    PumpFor(300ms);
    EXPECT_EQ(main_->Web->LocationName(), "Page B");
    // "Назад" and "Вперёд" keep walking the opens of the run alone; the box shows the page shown.
    ExpectHistoryListAndFileUntouched(1);
    // Page B was reached by a link, and the box follows with the address in the form Url gives,
    // not the HostAndPath form the other tests type.
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == server_.Url("/b"); })) << main_->URL->Text();
}

TEST_F(KeysTest, CtrlPlusMinusZeroAndTheWheelZoomInStepsAndShowTheLevel)
{
    server_.SetPage("/field", kFieldPage);
    StartActive();
    Open(server_.HostAndPath("/field"));
    ASSERT_TRUE(Shows("Field"));
    ClickIntoPage();
    // Compared with a tolerance, since levels such as 1.1 have no exact binary form.
    const auto zoomIs = [&](double level) { return std::abs(Page().Zoom() - level) < 0.001; };
    struct Step {
        std::vector<std::string> xdotool;
        double level;
        const char* shown;
    };
    // Each step starts from the level the previous one left, so the order matters: 1.0 goes to
    // 1.1, 1.2 and 1.33, back to 1.2, and Ctrl+0 resets it. Buttons 4 and 5 are the wheel up and
    // down; the two notches down at the end go from 1.0 through 0.9 to 0.8. Ctrl is pressed and
    // let go within one command, so it does not stay held for the next step.
    const Step steps[] = {
        {{"key", "ctrl+plus"}, 1.1, "110 %"},
        {{"key", "ctrl+equal"}, 1.2, "120 %"},
        {{"key", "ctrl+KP_Add"}, 1.33, "133 %"},
        {{"key", "ctrl+minus"}, 1.2, "120 %"},
        {{"key", "ctrl+0"}, 1.0, "100 %"},
        {{"key", "ctrl+KP_Subtract"}, 0.9, "90 %"},
        {{"keydown", "ctrl", "click", "4", "keyup", "ctrl"}, 1.0, "100 %"},
        {{"keydown", "ctrl", "click", "5", "click", "5", "keyup", "ctrl"}, 0.8, "80 %"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        ASSERT_TRUE(xinput::Xdotool(step.xdotool));
        EXPECT_TRUE(PumpUntil([&] { return zoomIs(step.level); })) << Page().Zoom();
        // Read as soon as the zoom has changed, because the shown level disappears after a while.
        EXPECT_EQ(main_->keys->ShownZoom(), step.shown);
    }
    // The level goes from the view after a while; the window keeps it for the next page.
    EXPECT_TRUE(PumpUntil([&] { return main_->keys->ShownZoom().empty(); }));
    EXPECT_TRUE(zoomIs(0.8));
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    EXPECT_TRUE(zoomIs(0.8)) << Page().Zoom();
    ExpectHistoryListAndFileUntouched(2);
}

TEST_F(KeysTest, CtrlFFindsAndCountsEveryMatchAndEscGivesTheKeyboardBack)
{
    // Twelve "apple" and one "Apple" make the 13 matches expected below, so the count also shows
    // that the search ignores case.
    std::string body = "<input id=f style='width: 90%; height: 80px; font-size: 30px'><p>";
    for (int i = 0; i < 12; ++i)
        body += "apple ";
    body += "Apple</p><p>pear</p>";
    server_.SetPage("/fruit", LoopbackServer::PageWithTitle("Fruit", body));
    StartActive();
    Open(server_.HostAndPath("/fruit"));
    ASSERT_TRUE(Shows("Fruit"));
    ClickIntoPage();
    // The strip exists, hidden, before the first Ctrl+F, so one reference serves the whole test.
    FindStrip& strip = *main_->keys->Finder();
    EXPECT_FALSE(strip.IsShown());

    ASSERT_TRUE(Key("ctrl+f"));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == strip.Field(); }));
    // Over the page's top edge: the layout stays as it was.
    EXPECT_EQ(strip.GetPosition(), main_->Web->Window()->GetPosition());
    // The size the page has in the 640 x 480 window without the strip. A strip that took room in
    // the layout would make it smaller.
    EXPECT_EQ(main_->Web->Window()->GetSize(), wxSize(622, 362));
    ASSERT_TRUE(xinput::Xdotool({"type", "apple"}));
    EXPECT_TRUE(PumpUntil([&] { return strip.Count() == "1 of 13"; })) << strip.Count();
    struct Press {
        const char* key;
        const char* count;
    };
    // Each press moves on from the match the previous one reached. The last two cross the ends:
    // back from 1 wraps to 13, and forward from 13 wraps to 1.
    for (const Press& press : {Press{"Return", "2 of 13"}, Press{"F3", "3 of 13"}, Press{"shift+Return", "2 of 13"},
             Press{"shift+F3", "1 of 13"}, Press{"shift+Return", "13 of 13"}, Press{"Return", "1 of 13"}}) {
        SCOPED_TRACE(press.key);
        ASSERT_TRUE(Key(press.key));
        EXPECT_TRUE(PumpUntil([&] { return strip.Count() == press.count; })) << strip.Count();
    }
    // No word on the page has an x, so the search fails whatever else the field holds.
    ASSERT_TRUE(xinput::Xdotool({"type", "x"}));
    EXPECT_TRUE(PumpUntil([&] { return strip.Count() == "not found"; })) << strip.Count();

    ASSERT_TRUE(Key("Escape"));
    EXPECT_TRUE(PumpUntil([&] { return !strip.IsShown() && PageHasKeyboard(*main_); }));
    ExpectHistoryListAndFileUntouched(1);
}

// The print dialog runs its own loop, so it is looked for and answered from inside it.
TEST_F(KeysTest, CtrlPOpensThePrintDialogForThePage)
{
    server_.SetPage("/field", kFieldPage);
    StartActive();
    Open(server_.HostAndPath("/field"));
    ASSERT_TRUE(Shows("Field"));
    ClickIntoPage();
    std::string title;
    GtkWindow* transientFor = nullptr;
    wxTimer answer;
    // Called every 100 ms, also from the dialog's own loop, where the test's waiting code gets no
    // turn. Cancelling from here is what lets that loop end.
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            // The dialog is recognised by its GTK type name, which needs no header for the type
            // itself.
            if (std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkPrintUnixDialog" && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
                title = gtk_window_get_title(GTK_WINDOW(w->data)) ? gtk_window_get_title(GTK_WINDOW(w->data)) : "";
                // Read before the response, which ends the dialog. A value other than null also
                // tells the wait below that the dialog was found.
                transientFor = gtk_window_get_transient_for(GTK_WINDOW(w->data));
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            }
        }
        // Only the list belongs to the caller; the windows in it do not.
        g_list_free(windows);
    });
    // Must be running before the key is sent, or nothing would answer the dialog.
    answer.Start(100);
    ASSERT_TRUE(Key("ctrl+p"));
    EXPECT_TRUE(PumpUntil([&] { return transientFor != nullptr; })) << title;
    answer.Stop();
    EXPECT_EQ(transientFor, GTK_WINDOW(main_->GetHandle()));
}

TEST_F(KeysTest, APageWindowHasThePageKeysButNoAddressBoxKey)
{
    server_.SetPage("/field", kFieldPage);
    server_.SetPage("/opener", LoopbackServer::PageWithTitle("Opener",
        "<a href='/field' target=_blank style='display: block; width: 90%; height: 200px'>open</a>"));
    StartActive();
    Open(server_.HostAndPath("/opener"));
    ASSERT_TRUE(Shows("Opener"));
    const wxRect page = main_->Web->Window()->GetScreenRect();
    ASSERT_TRUE(xinput::ClickAt(wxPoint(page.x + page.width / 2, page.y + 60)));
    PageWindow* opened = nullptr;
    // Waits for the title too, so the new window is used only once its page has loaded.
    ASSERT_TRUE(PumpUntil([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* candidate = dynamic_cast<PageWindow*>(window); candidate && candidate->IsShownOnScreen())
                opened = candidate;
        return opened != nullptr && opened->GetTitle() == "Field";
    }));
    ASSERT_TRUE(xinput::Activate(*opened));
    const wxRect inside = opened->View().Window()->GetScreenRect();
    ASSERT_TRUE(xinput::ClickAt(wxPoint(inside.x + inside.width / 2, inside.y + 60)));
    // Page() belongs to the main window, so the opened window's view needs a control of its own.
    webview::PageControl view(opened->View().NativeView());

    ASSERT_TRUE(Key("ctrl+plus"));
    EXPECT_TRUE(PumpUntil([&] { return std::abs(view.Zoom() - 1.1) < 0.001; })) << view.Zoom();
    ASSERT_TRUE(Key("F5"));
    // The first request came when the link opened the window, so the second is the reload by F5.
    EXPECT_TRUE(server_.WaitForRequest("/field", kDeadline, 2));
    ASSERT_TRUE(Key("ctrl+f"));
    EXPECT_TRUE(PumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        // The main window has a find field as well; the check on the top-level parent makes sure
        // the focus is in the opened window's own.
        return focus && focus->GetName() == "find field" && wxGetTopLevelParent(focus) == opened;
    }));
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Key("ctrl+l"));
    PumpFor(300ms);
    EXPECT_TRUE(opened->IsActive());
    EXPECT_NE(wxWindow::FindFocus(), main_->URL->EditField());
    // Zooming the page window to 1.1 has left the main window's level alone.
    EXPECT_NEAR(Page().Zoom(), 1.0, 0.001);
}

} // namespace

// The tests need the toolkit and the engine running around them, so RunAllTests starts the run
// here in place of the test library's stock main.
int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
