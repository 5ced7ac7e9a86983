// SPDX-License-Identifier: MIT
// A page's requests answered by the real main window with a real web view: page windows,
// downloads, failed loads, other schemes, hung and killed web processes. The run gets a home,
// a download folder and a desktop of its own (set up in main), so nothing reaches the user's.

#include "download_indicator.h"
#include "link_label.h"
#include "page_window.h"
#include "platform/menu_bar.h"
#include "webview/text.h"
#include "gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/process_tree.h"
#include "tests/support/raw_http_server.h"

#include <glib.h>
#include <httplib.h>
#include <wx/button.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

// Last: the X headers it brings define names the HTTP library uses.
#include "x_input.h"

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

// The tests work the real main window with pointer and keyboard input against local HTTP servers,
// and judge the result by window titles, the download strip's text, the files on disk and the
// requests the servers counted. main makes a private home before the first test and removes it
// after the last; the fixture empties the download folder and the launch records before each test.
// The paths below are built on the one folder held here, which is empty until PrepareHome assigns
// it, so they mean nothing earlier.
std::filesystem::path& Home()
{
    // A reference to this static is handed out, so PrepareHome can assign it and later calls see
    // the new value.
    static std::filesystem::path home;
    return home;
}

std::filesystem::path Downloads()
{
    // Has to agree with the "$HOME/Downloads" written to user-dirs.dirs, since the program finds
    // the folder through that file and the tests through this path.
    return Home() / "Downloads";
}

// What the fake mail and other scheme handlers of this run's desktop were handed.
std::filesystem::path LaunchMarker()
{
    // The handler script appends a line for each launch, so two launches leave two lines. SetUp
    // removes the file, so its absence means that nothing was launched in this test.
    return Home() / "launched.txt";
}

// The environment the last handler started with.
std::filesystem::path LaunchEnvironment()
{
    // Written anew at each launch, unlike the marker, which grows.
    return Home() / "launched-environment.txt";
}

// Hidden files and subfolders are listed too, which lets a test show that not even a temporary is
// left. The folder must exist, as the iterator throws otherwise.
std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The files a user sees in the folder: a download waiting for an answer comes in hidden.
std::set<std::string> ShownFilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names = FilesIn(folder);
    // A directory entry has at least one character in its name, so looking at the first is in
    // range.
    std::erase_if(names, [](const std::string& name) { return name[0] == '.'; });
    return names;
}

// A button covering the whole page, so a click anywhere in the view presses it.
std::string PageWithButton(const std::string& title, const std::string& onclick, const std::string& script = "")
{
    // The onclick text lands inside a double-quoted attribute, so callers write their script
    // strings with single quotes. The script argument stands in an element of its own and has no
    // such limit.
    return LoopbackServer::PageWithTitle(
        title, "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\" onclick=\"" + onclick +
                   "\">press</button><script>" + script + "</script>");
}

// Destroying a top-level window only queues it, and it stays in the toolkit's list until the event
// loop gets to it. Windows already on their way out are therefore left out, or a wait for "no page
// windows" would count closed ones.
std::vector<PageWindow*> PageWindows()
{
    // A list of its own, so callers can close or destroy the windows while they walk through it.
    std::vector<PageWindow*> windows;
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* page = dynamic_cast<PageWindow*>(window); page && !page->IsBeingDeleted())
            windows.push_back(page);
    }
    return windows;
}

// The title must match whole, and the first match wins. The pointer is good only until that window
// is destroyed, so tests that wait for an end ask PageWindows again instead of keeping it.
PageWindow* ShownPageWindow(const std::string& title)
{
    for (PageWindow* page : PageWindows()) {
        if (page->IsShown() && webview::FromWx(page->GetTitle()) == title)
            return page;
    }
    return nullptr;
}

// Gives each test a started main window, an empty download folder and no launch record. A test may
// point the download folder elsewhere without undoing it, because SetUp writes the setting again.
class PageRequestsTest : public MainWindowTest {
protected:
    // The folders and settings are put in place before Start, so the program begins with them.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::remove_all(Downloads());
        std::filesystem::create_directories(Downloads());
        std::filesystem::remove(LaunchMarker());
        std::filesystem::remove(LaunchEnvironment());
        // DownloadIntoTheWorkingFolder overwrites this same file, so it is written here for each
        // test and not only once in PrepareHome.
        WriteBytes(Home() / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        // GLib keeps the special folders it has read; without this call the file just written
        // would have no effect in a running process.
        g_reload_user_special_dirs_cache();
        WriteBytes("base.ini", "");
        Start();
        // Simulated clicks go to whatever window lies on top at that place of the screen, so the
        // main window has to be in front.
        main_->Raise();
    }

    // A page window is a top-level window of its own, and a failed assertion may leave one open.
    // Left there, it would be counted by the next test's PageWindows().
    void TearDown() override
    {
        for (PageWindow* page : PageWindows())
            page->Destroy();
        MainWindowTest::TearDown();
    }

    // A real click of the pointer in the middle of the main window's web view.
    void ClickPage(int button = wxMOUSE_BTN_LEFT) { ClickIn(main_->Web->Window(), button); }

    // Clicks the middle of the given window: a client area of 640 x 400 is clicked at (320, 200).
    // The window must be on top there, which is why tests raise it first.
    void ClickIn(wxWindow* view, int button = wxMOUSE_BTN_LEFT)
    {
        const wxSize size = view->GetClientSize();
        wxUIActionSimulator input;
        input.MouseMove(view->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
        // Lets the move be handled before the press, so the page knows what lies under the pointer
        // when the button goes down.
        PumpFor(50ms);
        input.MouseClick(button);
    }

    // The label is found by its window name. A missing one gives a text no address equals, so the
    // comparison fails readably instead of following a null pointer.
    std::string LinkShown() const
    {
        auto* label = static_cast<LinkLabel*>(wxWindow::FindWindowByName("link", main_));
        return label ? label->Text() : "<no label>";
    }

    // The strip's whole text, a line for each download with the newest on top. As with the link
    // label, a missing strip gives a text of its own rather than a crash.
    std::string Indicator() const
    {
        auto* indicator = static_cast<DownloadIndicator*>(wxWindow::FindWindowByName("downloads", main_));
        return indicator ? indicator->Text() : "<no indicator>";
    }

    // Compares only the start of the text, which is the newest download's line. "Saved " therefore
    // fits any saved file, including one saved earlier in the same test; to wait for a second
    // download the caller passes the full path.
    bool IndicatorSays(const std::string& start, std::chrono::milliseconds timeout = kDeadline)
    {
        return PumpUntil([&] { return Indicator().rfind(start, 0) == 0; }, timeout);
    }

    // What the open command leaves: the address in the box, a visit at the end of the history,
    // the address remembered in the URL file.
    void ExpectOpenedAsUsual(const std::string& address, int visits)
    {
        EXPECT_EQ(main_->URL->Text(), address);
        // Guards the access to the last visit below. A failure here leaves only this helper, and
        // the calling test goes on.
        ASSERT_EQ(main_->history.Count(), visits);
        EXPECT_EQ(main_->history.At(visits - 1), address);
        EXPECT_EQ(main_->history.HistoryIndex(), visits - 1);
        // Searched for and not compared whole, since the file also keeps the addresses opened
        // before. Each address ends with a carriage return and a line feed.
        EXPECT_NE(UrlFile().find(address + "\r\n"), std::string::npos) << UrlFile();
    }

    // Serves the page and opens it as a user would, so it adds a visit to the history and an
    // address to the URL file. Tests that count visits have to count this one.
    void ShowPage(const std::string& path, const std::string& html)
    {
        server_.SetPage(path, html);
        Open(server_.Url(path));
        ASSERT_TRUE(Shows(LoopbackServer::PageWithTitle("x").empty() ? "" : TitleOf(html))) << main_->Web->LocationName();
    }

    // The 7 is the length of "<title>". In "<title>Ab</title>" the title starts at 7 and the end
    // tag at 9, so two characters are taken. The page must hold both tags.
    static std::string TitleOf(const std::string& html)
    {
        const auto start = html.find("<title>") + 7;
        return html.substr(start, html.find("</title>") - start);
    }
};

// --- New windows -----------------------------------------------------------------------------

TEST_F(PageRequestsTest, WindowOpenOnAClickOpensAPageWindowThatTalksToItsOpenerAndClosesItself)
{
    // The popup greets its opener as soon as its script runs, then waits for the word to close
    // itself.
    server_.SetPage("/popup", LoopbackServer::PageWithTitle("Popup page", "<script>"
        "window.opener.postMessage('hello', '*');"
        "window.addEventListener('message', function (e) { if (e.data === 'close') window.close(); });"
        "</script>"));
    // The button does two things in turn: the first click finds no window.w and opens the popup,
    // the second finds it and sends "close". What the opener hears it passes on to the server,
    // where the test can see it.
    ShowPage("/opener", PageWithButton("Opener",
        "if (!window.w) { window.w = window.open('/popup', 'named', 'width=300,height=200'); }"
        " else { window.w.postMessage('close', '*'); }",
        "window.addEventListener('message', function (e) { fetch('/got?' + e.data); });"));
    // Taken after the opener was opened, so that any later difference would come from the popup.
    const std::string before = UrlFile();

    ClickPage();
    ASSERT_TRUE(PumpUntil([] { return ShownPageWindow("Popup page") != nullptr; })) << PageWindows().size();
    PageWindow* page = ShownPageWindow("Popup page");
    // The page's width and height are the size of the inside of the window, without its frame.
    EXPECT_EQ(page->GetClientSize(), wxSize(300, 200));
    EXPECT_TRUE(server_.WaitForRequest("/got?hello", kDeadline)) << "the opener got no message";

    // The page window is no part of the main window's state.
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(UrlFile(), before);
    EXPECT_EQ(main_->Web->LocationName(), "Opener");

    // The popup may lie over the middle of the main window, where the second click has to land.
    main_->Raise();
    PumpFor(200ms);
    ClickPage();
    EXPECT_TRUE(PumpUntil([] { return PageWindows().empty(); })) << "window.close() left the window open";
    EXPECT_TRUE(main_->IsShown());
    // Shows that the main window still opens pages after a popup has closed itself.
    Open(server_.Url("/after"));
    EXPECT_TRUE(Shows("Page AFTER"));
}

TEST_F(PageRequestsTest, PageWindowIsTitledWithItsPagesTitleOrElseTheAddressItShows)
{
    server_.SetPage("/untitled", "<!DOCTYPE html><p>no title</p>");
    server_.SetPage("/blank-title", "<!DOCTYPE html><title> \t </title><p>a title of spaces</p>");
    // Answers with a redirect, so the address asked for and the address the window ends at differ.
    server_.Handle("/hop-to-untitled", [](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{"", "text/html", 302, {{"Location", "/untitled?landed"}}};
    });
    struct Case {
        std::string opened; // as the page passes it to window.open
        std::string caption;
    };
    const Case cases[] = {
        {"/titled", LoopbackServer::TitleFor("/titled")},
        {"/untitled", server_.Url("/untitled")},
        {"/blank-title", server_.Url("/blank-title")},
        // The address the window is at, as the engine gives it, not the one asked for.
        {"/hop-to-untitled", server_.Url("/untitled?landed")},
        {"/untitled#f%C3%A9", server_.Url("/untitled#f%C3%A9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        // The distance of c from the start of the array is its index, which gives each case an
        // opener address of its own: /opens0, /opens1 and so on.
        ShowPage("/opens" + std::to_string(&c - cases),
            PageWithButton("Opens", "window.open('" + c.opened + "', '', 'width=300,height=200')"));
        main_->Raise();
        PumpFor(200ms);
        ClickPage();
        // Waits for the number of windows and not for a title, because the title is what is being
        // tested.
        ASSERT_TRUE(PumpUntil([] { return PageWindows().size() == 1 && PageWindows()[0]->IsShown(); }));
        PageWindow* page = PageWindows()[0];
        // The caption may change while the page loads, so the test waits for the final one.
        EXPECT_TRUE(PumpUntil([&] { return webview::FromWx(page->GetTitle()) == c.caption; }))
            << webview::FromWx(page->GetTitle());
        page->Close();
        // The next case expects exactly one page window, so this one has to be gone first.
        ASSERT_TRUE(PumpUntil([] { return PageWindows().empty(); }));
    }
}

TEST_F(PageRequestsTest, PageWindowsAreRefusedFullScreenAndTheMainWindowsPageKeepsIt)
{
    // Without full screen the engine may leave the page no way to ask at all.
    const std::string fullScreen = "Promise.resolve().then(() => document.documentElement.requestFullscreen())"
        ".then(() => document.title = 'full', () => document.title = 'refused')";
    // The page writes the outcome into its own title, the one thing the test can read from
    // outside. Full screen needs a user gesture, which is why the request hangs on a click.
    server_.SetPage("/fs-popup", PageWithButton("normal", fullScreen));
    // The first click opens the popup; later clicks find window.w set and ask for full screen from
    // the main window's page.
    ShowPage("/fs-opener", PageWithButton("Opener", "if (!window.w) window.w = window.open('/fs-popup', '', "
        "'width=400,height=300'); else " + fullScreen));
    ClickPage();
    ASSERT_TRUE(PumpUntil([] { return ShownPageWindow("normal") != nullptr; })) << PageWindows().size();
    PageWindow* page = ShownPageWindow("normal");
    // Kept to show that the refused request did not resize the window either.
    const wxSize before = page->GetClientSize();
    page->Raise();
    PumpFor(200ms);
    // Clicks the window's first child, where the page is.
    ClickIn(page->GetChildren()[0]);
    // Compares the window as well as the title, so that it is this same window that was retitled.
    ASSERT_TRUE(PumpUntil([&] { return ShownPageWindow("refused") == page; })) << webview::FromWx(page->GetTitle());
    EXPECT_FALSE(page->IsFullScreen());
    EXPECT_EQ(page->GetClientSize(), before);
    // The window goes as any other, and the program goes on.
    page->Close();
    ASSERT_TRUE(PumpUntil([] { return PageWindows().empty(); }));
    main_->Raise();
    PumpFor(200ms);
    ClickPage();
    EXPECT_TRUE(Shows("full"));
    // Esc takes the page out of full screen, so the main window is back in its ordinary state
    // before the test ends.
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !main_->IsFullScreen(); }));
}

TEST_F(PageRequestsTest, TargetBlankAndNamedTargetLinksRequestTheirPagesInPageWindows)
{
    struct Case {
        std::string target;
        std::string path;
    };
    // A target of "_blank" asks for a new window each time; "other" names a window that does not
    // exist yet. Both must end in a page window.
    const Case cases[] = {{"_blank", "/blank"}, {"other", "/named"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ShowPage("/links" + c.path, LoopbackServer::PageWithTitle("Links " + c.target,
            "<a target=\"" + c.target + "\" href=\"" + c.path + "\" style=\"position:fixed;left:0;top:0;"
            "width:100%;height:100%;display:block\">link</a>"));
        main_->Raise();
        PumpFor(200ms);
        ClickPage();
        EXPECT_TRUE(server_.WaitForRequest(c.path, kDeadline));
        const std::string title = LoopbackServer::TitleFor(c.path);
        // The title appears once the page has loaded in the new window; the request alone would
        // not show where the answer went.
        ASSERT_TRUE(PumpUntil([&] { return ShownPageWindow(title) != nullptr; }));
        // A window manager that frames the window only after it is mapped leaves the 640 x 480 as
        // its inside; either way the page window has the main window's first size.
        EXPECT_TRUE(PumpUntil([&] {
            const PageWindow& page = *ShownPageWindow(title);
            return platform::VisibleSize(page) == wxSize(640, 480) || page.GetClientSize() == wxSize(640, 480);
        })) << platform::VisibleSize(*ShownPageWindow(title)).x << "x" << platform::VisibleSize(*ShownPageWindow(title)).y;
        // The link must not have moved the page it was clicked in.
        EXPECT_EQ(main_->Web->LocationName(), "Links " + c.target);
        // A window left open here could lie over the link of the next case.
        for (PageWindow* page : PageWindows())
            page->Close();
        ASSERT_TRUE(PumpUntil([] { return PageWindows().empty(); }));
    }
}

TEST_F(PageRequestsTest, ContextMenuOpenLinkInNewWindowOpensAPageWindow)
{
    ShowPage("/menu", LoopbackServer::PageWithTitle("Menu page",
        "<a href=\"/from-menu\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">link</a>"));
    // The right button brings up the engine's own context menu for the link under the pointer.
    ClickPage(wxMOUSE_BTN_RIGHT);
    // The test has no way to ask whether the menu is up, so it gives it time before the keys are
    // sent.
    PumpFor(700ms);
    // A link's menu begins "Open Link", "Open Link in New Window".
    wxUIActionSimulator input;
    // The first press of Down selects the first entry, the second press the one that opens a new
    // window.
    for (int i = 0; i < 2; ++i) {
        input.Char(WXK_DOWN);
        PumpFor(100ms);
    }
    input.Char(WXK_RETURN);
    EXPECT_TRUE(server_.WaitForRequest("/from-menu", kDeadline));
    EXPECT_TRUE(PumpUntil([] { return ShownPageWindow("Page FROM-MENU") != nullptr; }));
    EXPECT_EQ(main_->Web->LocationName(), "Menu page");
}

TEST_F(PageRequestsTest, DialogsOfAPageWindowAreShownAndAnswered)
{
    // confirm() holds the script until it is answered, so the request for /answer cannot leave
    // earlier, and its query carries the answer given.
    server_.SetPage("/asking", LoopbackServer::PageWithTitle("Asking",
        "<script>window.addEventListener('load', function () { setTimeout(function () {"
        " fetch('/answer?' + confirm('Go on?')); }, 100); });</script>"));
    ShowPage("/asker", PageWithButton("Asker", "window.open('/asking', '', 'width=400,height=300')"));
    ClickPage();
    ASSERT_TRUE(PumpUntil([] { return ShownPageWindow("Asking") != nullptr; }));
    PageWindow* page = ShownPageWindow("Asking");
    page->Raise();
    // The dialog comes 100 ms after the load. A second leaves time for it to appear and for a
    // request that did not wait to reach the server.
    PumpFor(1000ms);
    EXPECT_EQ(server_.RequestCount("/answer"), 0u) << "the page went on without an answer";
    // The dialog has the keyboard; Return presses its default button, "OK".
    wxUIActionSimulator input;
    input.Char(WXK_RETURN);
    // "OK" makes confirm() return true, and any other answer would ask for a different address.
    EXPECT_TRUE(server_.WaitForRequest("/answer?true", kDeadline)) << server_.Requests().back();
}

// The engine calls these handlers from its C code, which an exception must not cross: each one
// made to throw ends in the error box, and the page and the program go on.
TEST_F(PageRequestsTest, AnExceptionFromAPageWindowHandlerIsShownInTheErrorBox)
{
    // The popup goes through each stage the cases need by itself: it is shown, changes its title
    // on load and asks to be closed 100 ms later.
    server_.SetPage("/throwing-popup", LoopbackServer::PageWithTitle("Throwing popup",
        "<script>window.addEventListener('load', function () { document.title = 'Retitled';"
        " setTimeout(function () { window.close(); }, 100); });</script>"));
    // The opener reports whether window.open gave it a window, which the end of each case checks.
    server_.SetPage("/throwing", PageWithButton("Throwing",
        "var w = window.open('/throwing-popup', '', 'width=300,height=200'); fetch(w ? '/opened' : '/refused');"));
    enum class Hook { OpenWindow, ReadyToShow, TitleChanged, CloseRequested };
    struct Case {
        Hook hook;
        std::string message;
    };
    const Case cases[] = {
        {Hook::OpenWindow, "No window can be made now"},
        {Hook::ReadyToShow, "The window cannot be shown"},
        {Hook::TitleChanged, "The title cannot be shown"},
        {Hook::CloseRequested, "The window cannot be closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes_.clear();
        // A frame with a web view of its own, not the main window, so the test can supply the page
        // hooks itself.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Throwing", wxDefaultPosition, wxSize(400, 300));
        auto web = std::make_unique<webview::WebView>(frame, wxID_ANY, 0, 0, 400, 300);
        webview::PageHooks hooks;
        hooks.openWindow = [&c, frame](const webview::PageOpening& opening) -> webview::PageView* {
            // Takes the message by value, because the handlers that hold a copy of it are called
            // long after openWindow has returned.
            const auto fail = [message = c.message] { throw std::runtime_error(message); };
            // Thrown before a window exists, so the page is handed none and asks for /refused. In
            // the other cases the window is returned and the exception comes later, so the page
            // asks for /opened.
            if (c.hook == Hook::OpenWindow)
                fail();
            webview::PageView& view = (new PageWindow(frame, opening))->View();
            // Set after the PageWindow is built, so the throwing handler replaces one that the
            // window may have set in its constructor.
            if (c.hook == Hook::ReadyToShow)
                view.OnReadyToShow = [fail](webview::PageView::Size) { fail(); };
            if (c.hook == Hook::TitleChanged)
                view.OnTitleChanged = fail;
            if (c.hook == Hook::CloseRequested)
                view.OnCloseRequested = fail;
            return &view;
        };
        web->ServePageRequests(std::move(hooks));
        frame->Show();
        frame->Raise();
        web->Navigate(server_.Url("/throwing"));
        ASSERT_TRUE(PumpUntil([&] { return web->LocationName() == "Throwing"; })) << web->LocationName();
        PumpFor(200ms);
        ClickIn(web->Window());
        // The box is filled while events are handled, so the test waits for it and does not look
        // just once.
        ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); })) << "nothing reached the error box";
        // More than one box may come, for instance one for each change of title. Each must hold
        // the message thrown, closed with a full stop.
        for (const std::string& text : BoxTexts())
            EXPECT_EQ(text, c.message + ".");
        EXPECT_TRUE(server_.WaitForRequest(c.hook == Hook::OpenWindow ? "/refused" : "/opened", kDeadline));
        // With the close handler replaced by one that throws, the page cannot close its window
        // itself.
        for (PageWindow* page : PageWindows())
            page->Destroy();
        // The web view goes before the frame it was made in.
        web.reset();
        frame->Destroy();
        PumpFor(100ms);
    }
}

TEST_F(PageRequestsTest, OneClickOpensOnePageWindowHoweverOftenThePageAsks)
{
    // Counts the windows it was really given and reports the number, so the server sees
    // "/opened?1" if 499 of the 500 were refused.
    ShowPage("/flood", PageWithButton("Flood",
        "var n = 0; for (var i = 0; i < 500; ++i) { if (window.open('/flooded', '', 'width=200,height=150')) ++n; }"
        " fetch('/opened?' + n);"));
    // The second round shows that the limit holds for a click and not for the page: a new click is
    // good for a new window.
    for (std::size_t click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        main_->Raise();
        PumpFor(200ms);
        ClickPage();
        // The page asks for all of its windows before it reports, so every answer is in.
        ASSERT_TRUE(server_.WaitForRequest("/opened", kDeadline, click));
        // The address with its query is counted, so a click that gave two windows, reported as
        // "/opened?2", would not be counted.
        EXPECT_EQ(server_.RequestCount("/opened?1"), click);
        EXPECT_TRUE(PumpUntil([&] { return PageWindows().size() == click; })) << PageWindows().size();
    }
    // Time for a window that was refused but opens late to show itself.
    PumpFor(300ms);
    EXPECT_EQ(PageWindows().size(), 2u);
    // One load for each window, so no refused window fetched its page out of sight.
    EXPECT_EQ(server_.RequestCount("/flooded"), 2u);
}

TEST_F(PageRequestsTest, WindowOpenWithoutAUserGestureStaysBlocked)
{
    // The script runs while the page loads, with no click before it, and reports what window.open
    // returned.
    ShowPage("/pushy", LoopbackServer::PageWithTitle("Pushy",
        "<script>var w = window.open('/unasked'); fetch('/opened?' + (w ? 'yes' : 'no'));</script>"));
    EXPECT_TRUE(server_.WaitForRequest("/opened?no", kDeadline));
    // A request or a window could still follow the page's report, so the checks below wait a
    // little.
    PumpFor(500ms);
    EXPECT_EQ(server_.RequestCount("/unasked"), 0u);
    EXPECT_TRUE(PageWindows().empty());
}

// --- Downloads -------------------------------------------------------------------------------

LoopbackServer::Reply Attachment(const std::string& name, const std::string& body)
{
    // The attachment header makes the engine download the answer instead of showing it. The name
    // goes in as it is, folders and raw bytes included, so it must hold no double quote.
    return {body, "application/octet-stream", 200, {{"Content-Disposition", "attachment; filename=\"" + name + "\""}}};
}

TEST_F(PageRequestsTest, TwoDownloadsBesideAUsersFileOfTheSameNameLeaveAllThreeWhole)
{
    // The user's own file has the name before the first download comes, so even that one must take
    // a number.
    WriteBytes(Downloads() / "report.bin", "my notes");
    server_.Handle("/report", [](const LoopbackServer::Request&) { return Attachment("report.bin", "report bytes"); });

    Open(server_.Url("/report"));
    ASSERT_TRUE(IndicatorSays("Saved ")) << Indicator();
    // "report.bin" is taken, so the first free name is "report (1).bin"; the second download finds
    // that taken as well and gets (2).
    EXPECT_EQ(Indicator(), "Saved " + (Downloads() / "report (1).bin").string());
    Open(server_.Url("/report"));
    // Waits for the full path, because the strip may still show the first download's "Saved "
    // line.
    ASSERT_TRUE(IndicatorSays("Saved " + (Downloads() / "report (2).bin").string())) << Indicator();

    EXPECT_EQ(FilesIn(Downloads()), (std::set<std::string>{"report.bin", "report (1).bin", "report (2).bin"}));
    EXPECT_EQ(ReadBytes(Downloads() / "report.bin"), "my notes");
    EXPECT_EQ(ReadBytes(Downloads() / "report (1).bin"), "report bytes");
    EXPECT_EQ(ReadBytes(Downloads() / "report (2).bin"), "report bytes");
}

TEST_F(PageRequestsTest, ServerNameWithFoldersLandsAsAPlainFileInTheDownloadFolder)
{
    // From the download folder this name leads two levels up, to the folder that holds the run's
    // home.
    server_.Handle("/script", [](const LoopbackServer::Request&) { return Attachment("../../x.sh", "echo hi"); });
    Open(server_.Url("/script"));
    ASSERT_TRUE(IndicatorSays("Saved ")) << Indicator();
    EXPECT_EQ(Indicator(), "Saved " + (Downloads() / "x.sh").string());
    // Only the last part of the served name counts, and nothing else is left in the folder.
    EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{"x.sh"});
    EXPECT_EQ(ReadBytes(Downloads() / "x.sh"), "echo hi");
    // Taken literally from the download folder, "../../x.sh" would land here; with one level
    // resolved it would be the home itself, checked next.
    EXPECT_FALSE(std::filesystem::exists(Home().parent_path() / "x.sh"));
    EXPECT_FALSE(std::filesystem::exists(Home() / "x.sh"));
    // The engine is still well: the next download and the next page work.
    server_.Handle("/plain", [](const LoopbackServer::Request&) { return Attachment("x.sh", "echo again"); });
    Open(server_.Url("/plain"));
    // The second file of that name gets a number, which also tells its line from the first one's.
    ASSERT_TRUE(IndicatorSays("Saved " + (Downloads() / "x (1).sh").string())) << Indicator();
    Open(server_.Url("/page"));
    EXPECT_TRUE(Shows("Page PAGE"));
}

// Presses a button of the download strip with a real click.
bool PressStripButton(const std::string& label)
{
    // Searched among all windows, as this helper is not part of the fixture and has no main window
    // at hand.
    auto* indicator = static_cast<DownloadIndicator*>(wxWindow::FindWindowByName("downloads"));
    wxButton* button = indicator ? indicator->Button(label) : nullptr;
    // Tells the caller that there is no strip or no such button, without clicking anywhere.
    if (button == nullptr)
        return false;
    wxUIActionSimulator input;
    input.MouseMove(button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2)));
    // Lets the button notice the pointer before it is pressed.
    PumpFor(100ms);
    input.MouseClick();
    return true;
}

TEST_F(PageRequestsTest, DownloadThatNoClickAskedForWaitsInTheStripAndShowsNoFileUntilSaved)
{
    // The engine saves the plain name itself; a name with folders the shell fetches.
    struct Case {
        std::string served;
        std::string saved;
        std::string answer;
    };
    // Each of the two ways a file is fetched is tried with each answer. The served name with a
    // folder must be offered and saved without it.
    const Case cases[] = {
        {"base.ini", "base.ini", "Save"},
        {"base.ini", "base.ini", "Discard"},
        {"x/planted.ini", "planted.ini", "Save"},
        {"x/planted.ini", "planted.ini", "Discard"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served + " " + c.answer);
        // Emptied for each case; otherwise the name would be taken by the case before and the file
        // would be saved with a number.
        std::filesystem::remove_all(Downloads());
        std::filesystem::create_directories(Downloads());
        // An address of its own for each case, so that no case can be served by an earlier one's
        // load.
        const std::string plant = "/plant" + std::to_string(++n);
        // The case is copied into the handler, which stays with the server after this turn of the
        // loop.
        server_.Handle(plant, [c](const LoopbackServer::Request&) { return Attachment(c.served, "javascript:evil()\r\n"); });
        // The frame starts the download while the page loads, so no click stands behind it.
        ShowPage("/host" + std::to_string(n), LoopbackServer::PageWithTitle("Host " + std::to_string(n),
            "<iframe src=\"" + plant + "\"></iframe>"));
        ASSERT_TRUE(IndicatorSays("Save " + c.saved + "? ")) << Indicator();
        PumpFor(1s);
        // Only visible files are checked here, since a waiting download may already lie in the
        // folder as a hidden temporary.
        EXPECT_EQ(ShownFilesIn(Downloads()), std::set<std::string>{}) << "saved before the user answered";
        ASSERT_TRUE(PressStripButton(c.answer));
        if (c.answer == "Save") {
            ASSERT_TRUE(IndicatorSays("Saved " + (Downloads() / c.saved).string())) << Indicator();
            // Now the hidden files count too: after "Save" the temporary must have become the
            // file, not lie beside it.
            EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{c.saved});
        } else {
            ASSERT_TRUE(IndicatorSays("Download of " + c.saved + " failed: ")) << Indicator();
            PumpFor(300ms);
            // After "Discard" not even the temporary may stay.
            EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{});
        }
    }
    // The served name is that of the URL file in the working folder, and none of the served text
    // may turn up there.
    EXPECT_EQ(ReadBytes("base.ini").find("javascript"), std::string::npos) << ReadBytes("base.ini");
}

// As with windows and programs, a press is good for one: the rest wait for "Save" in the strip.
TEST_F(PageRequestsTest, EachClickSavesOneDownloadUnaskedHoweverManyThePageStarts)
{
    struct Case {
        std::string name;
        std::string folder;
    };
    // The prefix with a folder in the served name sends the file through the shell; without it the
    // engine saves the file.
    const Case cases[] = {{"fetched by the shell", "x/"}, {"saved by the engine", ""}};
    int n = 0;
    for (const auto& [name, folder] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(Downloads());
        std::filesystem::create_directories(Downloads());
        const std::string flood = "/flood" + std::to_string(++n);
        // The random query becomes part of the name, so each file has a name of its own and none
        // needs a number.
        server_.Handle(flood, [folder](const LoopbackServer::Request& request) {
            return Attachment(folder + "flood" + request.query + ".bin", "x");
        });
        // Each press adds two frames, so two downloads start for the one that the press allows.
        ShowPage("/flooding" + std::to_string(n), PageWithButton("Flooding " + std::to_string(n),
            "for (var i = 0; i < 2; ++i) { var f = document.createElement('iframe');"
            " f.src = '" + flood + "?' + Math.random(); document.body.appendChild(f); }"));
        for (std::size_t click = 1; click <= 2; ++click) {
            ClickPage();
            // Both requests of this click must have arrived, or a single file would prove nothing:
            // at least 2 after the first click, 4 after the second.
            ASSERT_TRUE(server_.WaitForRequest(flood, kDeadline, 2 * click));
            // One visible file for each click so far. The other download of the pair is hidden
            // while it waits.
            EXPECT_TRUE(PumpUntil([&] { return ShownFilesIn(Downloads()).size() == click; }))
                << ShownFilesIn(Downloads()).size();
            // Looks again after a second, so that a second file saved late is noticed.
            PumpFor(1s);
            EXPECT_EQ(ShownFilesIn(Downloads()).size(), click);
        }
        // The refused half of the last pair is still offered in the strip.
        ASSERT_TRUE(IndicatorSays("Save flood")) << Indicator();
    }
}

// Counts lines and not occurrences: in "Save a?\nSaved b" only the first line starts with "Save ",
// as the second goes on with a "d".
std::size_t LinesStartingWith(const std::string& text, const std::string& start)
{
    std::size_t lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines += line.rfind(start, 0) == 0 ? 1 : 0;
    return lines;
}

// Downloads waiting for an answer come in meanwhile, so they hold no connection the next loads of
// their server need, and "Save" gives the whole file without asking the server for it again. A
// page that starts more than may wait has the rest discarded.
TEST_F(PageRequestsTest, DownloadsWaitingForAnAnswerDoNotHoldUpTheirServersNextPage)
{
    // The number in the text makes each file different, so the saved one can be matched to its
    // request; the 2 MiB of dots make it large enough to take some time.
    const auto body = [](const std::string& n) { return "held " + n + std::string(2 << 20, '.'); };
    server_.Handle("/held", [&](const LoopbackServer::Request& request) {
        return Attachment("held" + request.query + ".bin", body(request.query));
    });
    std::string frames;
    // Eight downloads that no click asked for, twice as many as may wait.
    for (int i = 1; i <= 8; ++i)
        frames += "<iframe src=\"/held?" + std::to_string(i) + "\"></iframe>";
    ShowPage("/holding", LoopbackServer::PageWithTitle("Holding", frames));
    // All eight must reach the server, which they could not if the waiting ones kept its
    // connections busy.
    ASSERT_TRUE(server_.WaitForRequest("/held", kDeadline, 8)) << server_.RequestCount("/held") << " arrived";
    // Four wait for an answer; the other four are discarded, and their lines say why.
    ASSERT_TRUE(PumpUntil([&] { return LinesStartingWith(Indicator(), "Save held") == 4; })) << Indicator();
    EXPECT_NE(Indicator().find("failed: it was not asked for with a click and 4 others already wait for an answer."),
              std::string::npos) << Indicator();
    // Each waiting one comes whole into its hidden temporary, nothing under a name of its own.
    EXPECT_TRUE(PumpUntil([&] {
        std::size_t whole = 0;
        for (const std::string& name : FilesIn(Downloads())) {
            std::error_code error;
            // Each full temporary adds one: "held 1" and the dots make 6 + 2097152 = 2097158
            // bytes. If a file goes away meanwhile, file_size reports an error and returns a value
            // that fits no file, so it is not counted.
            whole += name.ends_with(".part") && std::filesystem::file_size(Downloads() / name, error) == body("1").size();
        }
        return whole == 4;
    })) << testing::PrintToString(FilesIn(Downloads()));

    // Opened on the same server while the four still wait.
    Open(server_.Url("/next"));
    ASSERT_TRUE(Shows("Page NEXT")) << Indicator();
    ASSERT_TRUE(PressStripButton("Save"));
    ASSERT_TRUE(PumpUntil([&] { return ShownFilesIn(Downloads()).size() == 1; }));
    // The strip decides which of the four is saved, so the name is read from the folder.
    const std::filesystem::path saved = Downloads() / *ShownFilesIn(Downloads()).begin();
    // Cuts the number out of the name: "held3.bin" has the stem "held3", and what follows the
    // first 4 characters is "3", which gives the expected text.
    EXPECT_EQ(ReadBytes(saved), body(saved.stem().string().substr(4)));
    // Still the eight requests of the page: the saved file came from the temporary and not from a
    // second fetch.
    EXPECT_EQ(server_.RequestCount("/held"), 8u);
    ASSERT_TRUE(PressStripButton("Discard"));
    // Of the four temporaries one was saved and one discarded, which leaves two hidden files and
    // the saved one.
    EXPECT_TRUE(PumpUntil([&] { return FilesIn(Downloads()).size() == 3; })) << testing::PrintToString(FilesIn(Downloads()));
}

// Nobody can answer a download once its strip has gone with its window: it leaves nothing behind
// and no place among those that may wait.
TEST_F(PageRequestsTest, DownloadsStillWaitingWhenTheirWindowGoesAreDiscarded)
{
    server_.Handle("/orphan", [](const LoopbackServer::Request&) { return Attachment("orphan.bin", "orphan"); });
    ShowPage("/orphaning", LoopbackServer::PageWithTitle("Orphaning", "<iframe src=\"/orphan\"></iframe>"));
    ASSERT_TRUE(IndicatorSays("Save orphan.bin?")) << Indicator();
    // The temporary must be there first, or the wait for an empty folder below would succeed
    // without showing anything.
    ASSERT_TRUE(PumpUntil([] { return FilesIn(Downloads()).size() == 1; }));
    main_->Destroy();
    // The window is gone, so nothing that runs later may reach it through this pointer.
    main_ = nullptr;
    EXPECT_TRUE(PumpUntil([] { return FilesIn(Downloads()).empty(); })) << testing::PrintToString(FilesIn(Downloads()));
}

// What comes in unasked is bounded: a waiting download that says it is large is dropped at once,
// one that keeps sending once it has sent too much.
TEST_F(PageRequestsTest, WaitingDownloadOverTheBoundIsDiscardedAndLeavesNoFile)
{
    testsupport::RawHttpServer large(
        [](std::string_view path) {
            // "/known" announces 100000000 bytes and sends only 1 MiB, so it can be dropped for
            // its announced length alone. The other gives no length and sends 70 MiB, so only
            // counting what arrives can stop it.
            const bool known = path == "/known";
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"" + std::string(path.substr(1)) + ".bin\"\r\n" +
                   (known ? "Content-Length: 100000000\r\n" : "") + "\r\n" +
                   std::string(known ? 1 << 20 : 70 << 20, 'l');
        },
        testsupport::RawHttpServer::AfterAnswer::HoldOpen);
    int n = 0;
    // The name is both the path asked for and the start of the file name the server gives.
    for (const std::string which : {"known", "endless"}) {
        SCOPED_TRACE(which);
        const std::string title = "Large " + std::to_string(++n);
        ShowPage("/large" + std::to_string(n),
                 LoopbackServer::PageWithTitle(title, "<iframe src=\"" + large.Url("/" + which) + "\"></iframe>"));
        // The same words for both ways over the limit. The server holds its connection open, so
        // the end cannot come from the server's side.
        ASSERT_TRUE(IndicatorSays("Download of " + which + ".bin failed: it was not asked for with a click and "
                                  "is over the 64 MB that may wait for an answer. Nothing was saved."))
            << Indicator();
        // The temporary is removed too, though perhaps a moment after the line appears.
        EXPECT_TRUE(PumpUntil([] { return FilesIn(Downloads()).empty(); }))
            << testing::PrintToString(FilesIn(Downloads()));
    }
}

// Points the download folder at the browser's working folder, where the URL file lies.
void DownloadIntoTheWorkingFolder()
{
    // The same file that SetUp writes, so the next test gets its usual folder back.
    WriteBytes(Home() / "config" / "user-dirs.dirs",
              "XDG_DOWNLOAD_DIR=\"" + std::filesystem::current_path().string() + "\"\n");
    // As in SetUp, GLib uses the new folder only once its stored list is thrown away.
    g_reload_user_special_dirs_cache();
}

TEST_F(PageRequestsTest, DownloadsNeverTakeTheNameOfAFileBesideThemNorTheUrlFilesInAnyCase)
{
    DownloadIntoTheWorkingFolder();
    std::filesystem::remove("base.ini");
    // Differs from the name of the URL file only in case, so on a file system that tells case
    // apart the plain name would look free.
    WriteBytes("Base.ini", "my list\r\n");
    WriteBytes("Notes.TXT", "my notes");
    struct Case {
        std::string served;
        std::string saved;
    };
    // Names are compared without regard to case, and so are the numbered ones: "base (1).ini"
    // makes BASE.INI go on to (2), and that makes "bAsE.iNi" go on to (3). The last name comes
    // with a folder and repeats the one before, so it gets (1).
    const Case cases[] = {
        {"base.ini", "base (1).ini"},
        {"BASE.INI", "BASE (2).INI"},
        {"notes.txt", "notes (1).txt"},
        {"dir/bAsE.iNi", "bAsE (3).iNi"},
        {"Q&A.pdf", "Q&A.pdf"},
        {"\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf", "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf"},
        {"d/\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf", "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82 (1).pdf"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        const std::string path = "/file" + std::to_string(++n);
        server_.Handle(path, [c](const LoopbackServer::Request&) { return Attachment(c.served, "bytes"); });
        Open(server_.Url(path));
        // The full path is awaited, as the strip still holds the lines of earlier cases.
        ASSERT_TRUE(IndicatorSays("Saved " + (std::filesystem::current_path() / c.saved).string())) << Indicator();
        EXPECT_EQ(ReadBytes(c.saved), "bytes");
    }
    EXPECT_NE(ReadBytes("Base.ini").find("my list\r\n"), std::string::npos) << ReadBytes("Base.ini");
    EXPECT_EQ(ReadBytes("Notes.TXT"), "my notes");

    // Without a URL file yet, its name is still kept free.
    server_.Handle("/again", [](const LoopbackServer::Request&) { return Attachment("base.ini", "planted"); });
    // A link and not an open, because an open would write the URL file again before the download
    // comes.
    ShowPage("/link", LoopbackServer::PageWithTitle("Link", "<a href=\"/again\" style=\"position:fixed;left:0;"
        "top:0;width:100%;height:100%;display:block\">link</a>"));
    // Removed only after the page was opened, since opening it writes the URL file.
    std::filesystem::remove("Base.ini");
    ClickPage();
    // 1 to 3 were taken above, in whatever case, so the next free number is 4.
    ASSERT_TRUE(IndicatorSays("Saved " + (std::filesystem::current_path() / "base (4).ini").string())) << Indicator();
    EXPECT_FALSE(std::filesystem::exists("base.ini"));
}

TEST_F(PageRequestsTest, FileTheShellFetchesCarriesTheEnginesCookieUserAgentAndReferer)
{
    ::umask(022);
    std::string agent;
    // The handlers run in the server's threads while the test reads the same strings.
    std::mutex mutex;
    server_.Handle("/login", [&](const LoopbackServer::Request& request) {
        std::lock_guard lock(mutex);
        // What the engine sends here is the measure for the later requests, so the test need not
        // know the text itself.
        agent = request.Header("User-Agent");
        return LoopbackServer::Reply{
            PageWithButton("Logged in", "location.href = '/protected'"), "text/html", 200,
            {{"Set-Cookie", "session=s3cret; Path=/"}}};
    });
    std::string referer;
    server_.Handle("/protected", [&](const LoopbackServer::Request& request) {
        std::lock_guard lock(mutex);
        referer = request.Header("Referer");
        // A fetch without the cookie or with another user agent gets an error instead of the file,
        // so a saved file shows that the shell sent both.
        if (request.Header("Cookie").find("session=s3cret") == std::string::npos || request.Header("User-Agent") != agent)
            return LoopbackServer::Reply{"forbidden", "text/plain", 403};
        // Decomposed accents and a right-to-left override go by the engine's path's rules.
        return Attachment("files/re\xcc\x81sume\xcc\x81 \xe2\x80\xae" "fdp.exe", "the protected bytes");
    });
    Open(server_.Url("/login"));
    ASSERT_TRUE(Shows("Logged in"));
    ClickPage();
    // The folder is dropped, the accents are joined to their letters and the override becomes an
    // underscore.
    const std::string saved = "r\xc3\xa9sum\xc3\xa9 _fdp.exe";
    ASSERT_TRUE(IndicatorSays("Saved " + (Downloads() / saved).string())) << Indicator();
    EXPECT_EQ(ReadBytes(Downloads() / saved), "the protected bytes");
    EXPECT_EQ(server_.RequestCount("/protected"), 2u) << "the engine's request, then the shell's";
    {
        // Holds the last request's value, which is the shell's. The block ends the lock before the
        // checks go on.
        std::lock_guard lock(mutex);
        EXPECT_EQ(referer, server_.Url("/login"));
    }
    struct stat info{};
    ASSERT_EQ(::stat((Downloads() / saved).c_str(), &info), 0);
    // The umask was set to 022 at the start of the test, so a new file gets 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A server may send the shell's own fetch on elsewhere: the cookies go with it only within their
// origin, never to another server.
TEST_F(PageRequestsTest, TheShellsFetchTakesTheCookiesOnlyWhereTheyBelong)
{
    // A second server on a port of its own, which makes it another origin although the host is the
    // same.
    LoopbackServer elsewhere;
    std::mutex mutex;
    std::map<std::string, std::string> cookieAt;
    // Keeps the cookie header by the place it arrived at; a request without one is kept as an
    // empty string.
    const auto recorded = [&](const std::string& where, const LoopbackServer::Request& request) {
        std::lock_guard lock(mutex);
        cookieAt[where] = request.Header("Cookie");
    };
    server_.Handle("/login", [](const LoopbackServer::Request& request) {
        // Cuts "to=" off the query, so "/login?to=same" gives a button that leads to "/same".
        return LoopbackServer::Reply{PageWithButton("Logged in", "location.href = '/" + request.query.substr(std::string_view("to=").size()) + "'"),
                                     "text/html", 200, {{"Set-Cookie", "session=s3cret; Path=/"}}};
    });
    // The engine's request gets the file; the shell's, the second, is sent on.
    const auto firstFileThenOn = [&](const std::string& name, std::string target) {
        // The counter is shared because the server may copy the handler, and each copy has to
        // count on from the others. The name and target are held by value, as this function has
        // returned by then.
        return [&, name, target, requests = std::make_shared<int>(0)](const LoopbackServer::Request&) {
            std::lock_guard lock(mutex);
            // The first answer carries a name with a folder, which makes the shell fetch the file
            // itself; that second request is then sent on to the target.
            if ((*requests)++ == 0)
                return Attachment("files/" + name, "the engine's bytes");
            return LoopbackServer::Reply{"", "text/plain", 302, {{"Location", target}}};
        };
    };
    server_.Handle("/same", firstFileThenOn("same.bin", server_.Url("/inside")));
    server_.Handle("/inside", [&](const LoopbackServer::Request& request) {
        recorded("inside", request);
        return Attachment("inside.bin", "the bytes inside");
    });
    server_.Handle("/cross", firstFileThenOn("cross.bin", elsewhere.Url("/outside")));
    elsewhere.Handle("/outside", [&](const LoopbackServer::Request& request) {
        recorded("outside", request);
        return Attachment("outside.bin", "the bytes outside");
    });
    // The same walk twice; only the place the redirect leads to differs, and with it whether the
    // cookie may come along.
    const struct {
        const char* path;
        const char* saved;
        const char* where;
        bool cookie;
    } cases[] = {
        {"same", "same.bin", "inside", true},
        {"cross", "cross.bin", "outside", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Open(server_.Url("/login?to=" + std::string(c.path)));
        ASSERT_TRUE(Shows("Logged in"));
        ClickPage();
        // The file keeps the name from the engine's first answer, though the bytes come from a
        // server answer that gives another name.
        ASSERT_TRUE(IndicatorSays("Saved " + (Downloads() / c.saved).string())) << Indicator();
        std::lock_guard lock(mutex);
        // Without this check the line below would create an empty entry, and the case without a
        // cookie would pass even if the request had never arrived.
        ASSERT_TRUE(cookieAt.count(c.where));
        EXPECT_EQ(cookieAt[c.where].find("session=s3cret") != std::string::npos, c.cookie) << cookieAt[c.where];
    }
}

TEST_F(PageRequestsTest, FormAnswerTheShellWouldHaveToSendAgainIsNotFetchedAndTheStripSaysWhy)
{
    server_.Handle("/answer", [](const LoopbackServer::Request& request) {
        // The two texts tell a form sent again from a plain fetch of the same address. The folder
        // in the name means that the shell would have to do the fetching.
        return Attachment("out/answer.bin", request.method == "POST" ? "answer to the form" : "another document");
    });
    ShowPage("/form", LoopbackServer::PageWithTitle("Form",
        "<form method=\"post\" action=\"/answer\"><input type=\"hidden\" name=\"q\" value=\"1\">"
        "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\">send</button></form>"));
    ClickPage();
    ASSERT_TRUE(IndicatorSays("Download of answer.bin failed: the page sent a form (POST)")) << Indicator();
    PumpFor(500ms);
    // Only the form itself reached the server: it was neither sent twice nor replaced by a GET.
    EXPECT_EQ(server_.RequestCount("/answer"), 1u);
    EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{});
}

TEST_F(PageRequestsTest, DownloadBrokenOffHalfWayLeavesNoFileAndSaysWhy)
{
    // A promised length, half of it sent, and the connection closed.
    testsupport::RawHttpServer broken(
        [](std::string_view) {
            // 4000000 bytes are promised and 2000000 sent, so only the length shows that the file
            // is incomplete.
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"half.bin\"\r\n"
                   "Content-Length: 4000000\r\nConnection: close\r\n\r\n" + std::string(2000000, 'h');
        },
        testsupport::RawHttpServer::AfterAnswer::Close);
    Open(broken.Url("/half"));
    ASSERT_TRUE(IndicatorSays("Download of half.bin failed: ")) << Indicator();
    // Leaves time for the temporary to be removed after the line has appeared.
    PumpFor(300ms);
    EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{}) << "a broken download left a file";
}

TEST_F(PageRequestsTest, StalledDownloadsHaveALineEachAndStopOnCancelOrAfterAMinuteOfSilence)
{
    // The start of a large file named after its path ("/a" gives "a.bin", "/d-b" gives "d/b.bin"),
    // then nothing more while the server lives.
    testsupport::RawHttpServer stalled(
        [](std::string_view requested) {
            // Drops the leading slash, so that "/a" does not already count as a name with a
            // folder.
            std::string path(requested.substr(1));
            std::replace(path.begin(), path.end(), '-', '/');
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"" + path + ".bin\"\r\n"
                   "Content-Length: 100000000\r\n\r\n" + std::string(5000000, 's');
        },
        testsupport::RawHttpServer::AfterAnswer::HoldOpen);
    // The engine saves a plain name itself; a name with folders the shell fetches.
    Open(stalled.Url("/a"));
    // 5000000 of 100000000 bytes are 5 %, and 100000000 / 1048576 is about 95.4. The numbers stay
    // as they are, since nothing more arrives.
    ASSERT_TRUE(IndicatorSays("Downloading a.bin: 5 % of 95.4 MB")) << Indicator();
    Open(stalled.Url("/d-b"));
    ASSERT_TRUE(PumpUntil([&] {
        // The newest download stands on top, so b.bin comes before a.bin.
        return Indicator() == "Downloading b.bin: 5 % of 95.4 MB\nDownloading a.bin: 5 % of 95.4 MB";
    })) << Indicator();
    const auto started = std::chrono::steady_clock::now();

    // Tab out of the page reaches the top line's Cancel, and the space bar presses it.
    auto* indicator = static_cast<DownloadIndicator*>(wxWindow::FindWindowByName("downloads", main_));
    // With two downloads under way this is the button of the top line, so pressing it ends b.bin
    // and leaves a.bin running.
    wxButton* cancel = indicator->Button("Cancel");
    ASSERT_NE(cancel, nullptr);
    main_->Web->Window()->SetFocus();
    PumpFor(300ms);
    wxUIActionSimulator input;
    input.Char(WXK_TAB);
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == cancel; }, 5s))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetLabel() : wxString("nothing"));
    input.Char(' ');
    ASSERT_TRUE(PumpUntil([&] {
        // The finished line keeps its place, and the other download is untouched by the cancel.
        return Indicator() == "Download of b.bin failed: the download was cancelled. Nothing was saved.\n"
                              "Downloading a.bin: 5 % of 95.4 MB";
    })) << Indicator();

    // The wait is much longer than the 60 seconds, so a slow machine does not fail the test; the
    // lower bound is checked below.
    ASSERT_TRUE(IndicatorSays("Download of b.bin failed: the download was cancelled. Nothing was saved.\n"
                              "Download of a.bin failed: nothing arrived for 60 seconds. Nothing was saved.",
                              150s)) << Indicator();
    const auto took = std::chrono::steady_clock::now() - started;
    // The clock was started after both downloads had gone silent, so a little of a.bin's minute
    // was already over. Hence 55 seconds and not 60.
    EXPECT_GE(took, 55s);
    PumpFor(500ms);
    EXPECT_EQ(FilesIn(Downloads()), std::set<std::string>{});
}

// A screen reader listening to the program: what it heard, a line each, as "ROLE|NAME|TEXT".
class ListeningReader {
public:
    // Starts the reader script as a process of its own and gives it this program's process id, so
    // it can tell which program to listen to.
    ListeningReader() : process_({"/usr/bin/python3", READER_PY, "hear", std::to_string(::getpid())}, Collecting()) {}

    // The further half second is spent only if "ready" was seen, since && stops at a failure; the
    // comma then makes the result true.
    bool Ready()
    {
        // The program's side learns of a new listener through the bus, in its own loop.
        return PumpUntil([&] { return Read().rfind("ready\n", 0) == 0; }, 60s) && (PumpFor(500ms), true);
    }

    // Goes through the whole output on each call and leaves out the "ready" line, so the result
    // holds what was heard since the start and not since the last call.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> lines;
        std::istringstream text(Read());
        for (std::string line; std::getline(text, line);) {
            if (line != "ready")
                lines.push_back(line);
        }
        return lines;
    }

    bool HasHeard(const std::string& start)
    {
        // Reads afresh on each try, because the reader's output comes in while the test waits.
        return PumpUntil([&] {
            const auto lines = Heard();
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        });
    }

private:
    static testsupport::Process::Options Collecting()
    {
        testsupport::Process::Options options;
        // Without collected output there would be nothing for Read to return.
        options.collectOutput = true;
        return options;
    }

    const std::string& Read()
    {
        // New output is added to what came before, so a line heard early can still be found later.
        output_ += process_.ReadOutput();
        return output_;
    }

    testsupport::Process process_;
    std::string output_;
};

TEST_F(PageRequestsTest, TheStripIsANotificationThatAnnouncesStartsAndEndsAndEscHidesIt)
{
    testsupport::RawHttpServer stalled(
        [](std::string_view) {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
                   "Content-Length: 100000000\r\n\r\n" + std::string(5000000, 's');
        },
        testsupport::RawHttpServer::AfterAnswer::HoldOpen);
    server_.Handle("/report", [](const LoopbackServer::Request&) { return Attachment("report.bin", "report bytes"); });
    // Listening starts before the first download, so that its start is among what is heard.
    ListeningReader reader;
    ASSERT_TRUE(reader.Ready());
    const std::string strip = "notification|Downloads|";

    Open(stalled.Url("/a"));
    ASSERT_TRUE(IndicatorSays("Downloading a.bin: 5 % of 95.4 MB")) << Indicator();
    ASSERT_TRUE(reader.HasHeard(strip + "Downloading a.bin: ")) << testing::PrintToString(reader.Heard());

    // From the page, Tab reaches the strip; Esc there hides it and gives the keyboard back.
    auto* indicator = static_cast<DownloadIndicator*>(wxWindow::FindWindowByName("downloads", main_));
    wxWindow* page = main_->Web->Window();
    // Puts the keyboard in the page first, so that Tab always starts from the same place, and
    // reports whether it arrived at the strip or at something inside it.
    const auto tabIntoTheStrip = [&] {
        page->SetFocus();
        PumpFor(300ms);
        wxUIActionSimulator().Char(WXK_TAB);
        return PumpUntil([&] {
            const wxWindow* focus = wxWindow::FindFocus();
            return focus == indicator || (focus != nullptr && indicator->IsDescendant(const_cast<wxWindow*>(focus)));
        }, 5s);
    };
    ASSERT_TRUE(tabIntoTheStrip());
    // While a download is under way the first stop in the strip is its Cancel button.
    EXPECT_EQ(wxWindow::FindFocus(), indicator->Button("Cancel"));
    wxUIActionSimulator().Char(' ');
    ASSERT_TRUE(reader.HasHeard(strip + "Download of a.bin failed: the download was cancelled.")) << testing::PrintToString(reader.Heard());
    // Returns nothing, as the assertions inside need. A failed one ends only this helper.
    const auto closeWith = [&](int key) {
        ASSERT_TRUE(tabIntoTheStrip()) << "a strip without a download under way is passed over";
        // No download is under way any more, so "Close" is the first button Tab reaches.
        ASSERT_EQ(wxWindow::FindFocus()->GetLabel(), "Close");
        wxUIActionSimulator().Char(key);
        ASSERT_TRUE(PumpUntil([&] { return !indicator->IsShown(); }, 5s)) << Indicator();
        // The page must have the focus again, or the next key would go to a window that is hidden.
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page; }, 5s)) << "the keyboard was left nowhere";
    };
    // Closed with Esc here and with the space bar further down, so both ways out are tried.
    closeWith(WXK_ESCAPE);

    Open(server_.Url("/report"));
    ASSERT_TRUE(IndicatorSays("Saved ")) << Indicator();
    ASSERT_TRUE(reader.HasHeard(strip + "Saved " + (Downloads() / "report.bin").string()))
        << testing::PrintToString(reader.Heard());
    closeWith(' ');
    // The progress of a download is there to read, not said at every step.
    const auto heard = reader.Heard();
    // The strip showed 5 %, so there was progress to read; still exactly one line may have been
    // announced for it.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                  [&](const std::string& line) { return line.rfind(strip + "Downloading a.bin", 0) == 0; }), 1)
        << testing::PrintToString(heard);
}

TEST_F(PageRequestsTest, DownloadIndicatorShowsInFullScreenModeOverTheViewsBottomEdge)
{
    server_.Handle("/fs", [](const LoopbackServer::Request&) { return Attachment("fs.bin", "x"); });
    // The same call is made at the end of the test, where it leaves full screen again.
    main_->N3Click();
    ASSERT_TRUE(PumpUntil([&] { return platform::InFullScreenState(*main_); }));
    PumpFor(500ms);
    // Measured in full screen and before the strip appears, so a view that shrank to make room
    // would be noticed.
    const wxRect view = main_->Web->Window()->GetRect();
    Open(server_.Url("/fs"));
    ASSERT_TRUE(IndicatorSays("Saved ")) << Indicator();
    auto* indicator = wxWindow::FindWindowByName("downloads", main_);
    EXPECT_TRUE(indicator->IsShownOnScreen());
    // The strip lies over the view: its lower edge is the view's own, and it is as wide as the
    // view.
    EXPECT_EQ(indicator->GetRect().GetBottom(), view.GetBottom());
    EXPECT_EQ(indicator->GetRect().width, view.width);
    EXPECT_EQ(main_->Web->Window()->GetRect(), view) << "the view kept its size";
    main_->N3Click();
}

// --- Failed loads ----------------------------------------------------------------------------

int RefusedPort()
{
    // Port 0 makes the system choose a free port. The socket is closed again without ever
    // listening, so a connection to that port is refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    // The port comes back from the system in network byte order.
    return ntohs(address.sin_port);
}

std::string BodyText(TMain* main)
{
    wxString text;
    auto* view = static_cast<wxWebView*>(main->Web->Window());
    // A page without a body gives an empty text, so the check that follows fails with nothing to
    // show instead of a script error.
    view->RunScript("document.body ? document.body.innerText : ''", &text);
    return webview::FromWx(text);
}

// An HTTPS server on the loopback interface with a certificate made for this run and trusted
// by nobody.
class UntrustedHttpsServer {
public:
    explicit UntrustedHttpsServer(const std::filesystem::path& folder)
    {
        const auto cert = folder / "cert.pem";
        const auto key = folder / "key.pem";
        // Makes a self-signed certificate and an unprotected key, valid for a day, in the test's
        // own folder. It does name the address the server listens on, so what is wrong with it is
        // that nobody trusts it.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                    " -keyout " + key.string() + " -out " + cert.string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openssl could not make a certificate");
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        // Any path gives a page called "Secret"; if that word is ever shown, the browser went past
        // the certificate.
        server_->Get(".*", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(LoopbackServer::PageWithTitle("Secret"), "text/html");
        });
        // Bound before the thread starts, so the port is known and Url() is right as soon as the
        // object exists.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // The constructor returns only once the server runs, so a load right after it meets the
        // certificate and not a closed port.
        while (!server_->is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~UntrustedHttpsServer()
    {
        // Makes the listening call return, so that the thread can be joined. A thread still
        // joinable at its destruction would end the program.
        server_->stop();
        thread_.join();
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/secret"; }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(PageRequestsTest, FailedLoadsShowAPageNamingTheAddressAndTheCause)
{
    UntrustedHttpsServer https(folder_->path());
    struct Case {
        std::string address;
        std::string cause;
        // Follows the address unless a case gives its own, which only the address with the
        // direction control does.
        std::string shown = address; // the address as the page and its title name it
    };
    const std::string port = std::to_string(server_.Port());
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(RefusedPort()) + "/", "refused the connection"},
        {"http://127.0.0.1:1/", "port that the browser never connects to"},
        {https.Url(), "certificate is not trusted"},
        // A direction control would show the rest of the address turned around.
        {"http://127.0.0.1:" + port + "\u202E/x", "could not be loaded", "http://127.0.0.1:" + port + "%E2%80%AE/x"},
    };
    // Failed opens count as visits like any other, so the number rises by one with each case.
    int visits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Open(c.address);
        ++visits;
        ASSERT_TRUE(Shows("Cannot open " + c.shown)) << main_->Web->LocationName();
        const std::string body = BodyText(main_);
        EXPECT_NE(body.find(c.shown), std::string::npos) << body;
        EXPECT_NE(body.find(c.cause), std::string::npos) << body;
        // The page behind the bad certificate must not show through in the error page.
        EXPECT_EQ(body.find("Secret"), std::string::npos);
        // The view answers with the address that failed and not with one of the error page's own,
        // so it can be opened again.
        EXPECT_EQ(main_->Web->LocationURL(), c.address);
        ExpectOpenedAsUsual(c.address, visits);
    }
}

TEST_F(PageRequestsTest, LinksToBlockedPortsShowTheBlockedPortPage)
{
    struct Case {
        std::string target;
        std::string address;
    };
    // The first link would replace the page, the second would open a window. Both must end with
    // the error in the page that was clicked.
    const Case cases[] = {{"_self", "http://127.0.0.1:1/x"}, {"_blank", "http://127.0.0.1:6000/x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ShowPage("/to-blocked" + c.target, LoopbackServer::PageWithTitle("Blocked link " + c.target,
            "<a target=\"" + c.target + "\" href=\"" + c.address + "\" onmouseover=\"fetch('/hovered')\""
            " style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">link</a>"));
        main_->Raise();
        PumpFor(200ms);
        // The engine has told which link is under the pointer by the time the page hears of it.
        const std::size_t hovered = server_.RequestCount("/hovered");
        wxWindow* view = main_->Web->Window();
        wxUIActionSimulator input;
        // Each round moves to another height: 0 pixels below the middle at first, 10 after one
        // hover was counted. At the same spot the second page might hear of no movement at all.
        input.MouseMove(view->ClientToScreen(wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2 + 10 * hovered)));
        // One more than before this round, since the count goes on over both cases.
        ASSERT_TRUE(server_.WaitForRequest("/hovered", kDeadline, hovered + 1));
        // The shell learns of the link on its own path from the engine; a person sees the label first.
        ASSERT_TRUE(PumpUntil([&] { return LinkShown() == c.address; }, kDeadline)) << LinkShown();
        input.MouseClick();
        // The engine never asks for the window, so the page clicked in says why nothing opens.
        ASSERT_TRUE(Shows("Cannot open " + c.address)) << main_->Web->LocationName();
        EXPECT_NE(BodyText(main_).find("port that the browser never connects to"), std::string::npos);
        EXPECT_TRUE(PageWindows().empty());
        // The box names the page shown; the history and the URL file hold only what was opened.
        EXPECT_EQ(main_->URL->Text(), c.address);
        // The last visit is still the page with the link: following a link adds none.
        EXPECT_EQ(main_->history.At(main_->history.Count() - 1), server_.Url("/to-blocked" + c.target));
        // Looks for the end of the first case's address, which must not have been written as if it
        // had been opened.
        EXPECT_EQ(UrlFile().find(":1/x"), std::string::npos);
    }
}

TEST_F(PageRequestsTest, ErrorPagesAServerSendsAreShownAsSent)
{
    // The answer is a complete page with an error status. The browser must show it as it is and
    // not put its own error page in its place.
    server_.Handle("/missing", [](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{LoopbackServer::PageWithTitle("Server says 404"), "text/html", 404};
    });
    server_.Handle("/broken", [](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{LoopbackServer::PageWithTitle("Server says 500"), "text/html", 500};
    });
    Open(server_.Url("/missing"));
    EXPECT_TRUE(Shows("Server says 404"));
    Open(server_.Url("/broken"));
    EXPECT_TRUE(Shows("Server says 500"));
}

// --- Other schemes ---------------------------------------------------------------------------

TEST_F(PageRequestsTest, MailtoClickGoesToTheDesktopsMailProgramAndThePageStays)
{
    // The whole page is the link, so a click in the middle of the view is sure to hit it.
    ShowPage("/mail", LoopbackServer::PageWithTitle("Mail page",
        "<a href=\"mailto:someone@example.com\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;"
        "display:block\">mail</a>"));
    ClickPage();
    // The line ends with the newline that the handler script adds after the address.
    EXPECT_TRUE(PumpUntil([] { return ReadBytes(LaunchMarker()) == "mailto:someone@example.com\n"; }))
        << ReadBytes(LaunchMarker());
    // What the program set for the engine alone stays out of the mail program's environment.
    EXPECT_EQ(ReadBytes(LaunchEnvironment()).find("WEBKIT_DISABLE_COMPOSITING_MODE="), std::string::npos);
    EXPECT_EQ(ReadBytes(LaunchEnvironment()).find("WEBKIT_DISABLE_DMABUF_RENDERER="), std::string::npos);
    // Shows that the environment was really recorded; an empty file would pass the two checks
    // above.
    EXPECT_NE(ReadBytes(LaunchEnvironment()).find("HOME="), std::string::npos);
    PumpFor(300ms);
    EXPECT_EQ(main_->Web->LocationName(), "Mail page");
    // The address must be the page's too: a title could survive a move that had only begun.
    EXPECT_EQ(main_->Web->LocationURL(), server_.Url("/mail"));
}

TEST_F(PageRequestsTest, OtherSchemesWithoutAGestureOrAProgramLaunchNothingAndThePageStays)
{
    // Tries two things: the script goes to a mail address without any click, and the link has a
    // scheme for which this run's desktop has no program.
    ShowPage("/tel", LoopbackServer::PageWithTitle("Tel page",
        "<a href=\"tel:+123\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">call</a>"
        "<script>location.href = 'mailto:unasked@example.com'; fetch('/redirected');</script>"));
    // Sent right after the script's attempt, so the attempt is already made when the click comes.
    EXPECT_TRUE(server_.WaitForRequest("/redirected", kDeadline));
    ClickPage();
    // Long enough for a program started by mistake to write its marker.
    PumpFor(1500ms);
    EXPECT_FALSE(std::filesystem::exists(LaunchMarker())) << ReadBytes(LaunchMarker());
    EXPECT_EQ(main_->Web->LocationName(), "Tel page");
}

TEST_F(PageRequestsTest, TypedMailtoAddressGoesToTheDesktopsMailProgram)
{
    ShowPage("/stay", LoopbackServer::PageWithTitle("Stays"));
    Open("mailto:typed@example.com");
    EXPECT_TRUE(PumpUntil([] { return ReadBytes(LaunchMarker()) == "mailto:typed@example.com\n"; }));
    EXPECT_EQ(main_->Web->LocationName(), "Stays");
    // The page that stays and the typed address: a typed mail address is remembered as a visit
    // although no page is shown for it.
    EXPECT_EQ(main_->history.Count(), 2);
}

TEST_F(PageRequestsTest, OneClickStartsTheDesktopsProgramOnceAndTheStripSaysSo)
{
    // One press makes the script click the mail link a hundred times, all within the same gesture,
    // and then reports.
    ShowPage("/calls", LoopbackServer::PageWithTitle("Calls",
        "<a id=\"mail\" href=\"mailto:flood@example.com\"></a>"
        "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\" onclick=\""
        "var a = document.getElementById('mail'); for (var i = 0; i < 100; ++i) a.click();"
        " fetch('/clicked');\">press</button>"));
    ClickPage();
    ASSERT_TRUE(server_.WaitForRequest("/clicked", kDeadline));
    EXPECT_TRUE(IndicatorSays("Only one program per click: the page's further mailto: requests were refused.")) << Indicator();
    ASSERT_TRUE(PumpUntil([] { return !ReadBytes(LaunchMarker()).empty(); }));
    // What was refused is refused for good: no late launch follows.
    PumpFor(1500ms);
    // The handler appends a line for each start, so a single line means a single start.
    EXPECT_EQ(ReadBytes(LaunchMarker()), "mailto:flood@example.com\n");
    EXPECT_EQ(main_->Web->LocationName(), "Calls");

    // The next click is a gesture of its own.
    main_->Raise();
    PumpFor(200ms);
    ClickPage();
    // Two lines now: the second press started the program once more, and again only once.
    EXPECT_TRUE(PumpUntil([] { return ReadBytes(LaunchMarker()) == "mailto:flood@example.com\nmailto:flood@example.com\n"; }))
        << ReadBytes(LaunchMarker());
}

TEST_F(PageRequestsTest, TypedJavascriptAddressIsRefusedAndNeverRunsInTheShownPage)
{
    // The page has a cookie that a script run in it could read, so a script that did run would ask
    // for /leak or rename the page.
    ShowPage("/secret", LoopbackServer::PageWithTitle("Secret", "<script>document.cookie = 'token=s3cret';</script>"));
    const std::string lower = "javascript:fetch('/leak?'+document.cookie);document.title='Ran'";
    // The same address with capitals in the scheme, which must not get past the refusal.
    const std::string upper = "JavaScript:fetch('/leak?'+document.cookie);document.title='Ran'";
    // Starts at 1 for the page opened just above.
    int visits = 1;
    for (const std::string& address : {lower, upper}) {
        SCOPED_TRACE(address);
        Open(address);
        ++visits;
        ASSERT_TRUE(Shows("Cannot open " + address)) << main_->Web->LocationName();
        EXPECT_NE(BodyText(main_).find("does not open it from the address box"), std::string::npos) << BodyText(main_);
        // A refused address still counts as opened: it stands in the box, in the history and in
        // the URL file.
        ExpectOpenedAsUsual(address, visits);
    }
    // "Назад" opens the remembered entry as typed, and it is refused the same way.
    Open(server_.Url("/secret"));
    ASSERT_TRUE(Shows("Secret"));
    Click(main_->Back);
    // The entry before /secret is the last address of the loop, the one with capitals.
    EXPECT_EQ(main_->URL->Text(), upper);
    EXPECT_TRUE(Shows("Cannot open " + upper)) << main_->Web->LocationName();
    PumpFor(500ms);
    // Checked at the very end, so it covers the typed opens as well as the way back.
    EXPECT_EQ(server_.RequestCount("/leak"), 0u);
}

// --- The shown address -----------------------------------------------------------------------

// A switch a page reads from the server: a page that waits on it moves when the test says so.
class Cue {
public:
    // The handler keeps its own share of the switch, so it can answer even after the Cue itself is
    // gone.
    Cue(LoopbackServer& server, const std::string& path) : path_(path)
    {
        server.Handle(path, [given = given_](const LoopbackServer::Request&) {
            return LoopbackServer::Reply{*given ? "go" : "wait", "text/plain"};
        });
    }
    // Can also be taken back, which a test needs when the page that reads it is shown a second
    // time.
    void Give(bool given = true) { *given_ = given; }
    // A page that runs `move` by itself once the cue is given.
    std::string PageMovingOnCue(const std::string& title, const std::string& move) const
    {
        // Asks every 50 ms and stops its timer before it moves. The move is put into the script as
        // it is, so it must be plain JavaScript.
        return LoopbackServer::PageWithTitle(title, "<script>var poll = setInterval(function () {"
            " fetch('" + path_ + "').then(function (r) { return r.text(); }).then(function (cue) {"
            " if (cue === 'go') { clearInterval(poll); " + move + "; } }); }, 50);</script>");
    }

private:
    std::string path_;
    // Atomic because the test sets it while the server's threads read it.
    std::shared_ptr<std::atomic<bool>> given_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(PageRequestsTest, AddressBoxAndPageMenuFollowAPageThatMovesByItself)
{
    Cue cue(server_, "/cue");
    Cue back(server_, "/back");
    server_.SetPage("/page", cue.PageMovingOnCue("Mover", "location = '/child?EVIL'"));
    server_.SetPage("/child", back.PageMovingOnCue("Child", "history.back()"));
    // An address without its scheme, so the typed form and the engine's form can be told apart.
    const std::string typed = server_.HostAndPath("/page");
    Open(typed);
    ASSERT_TRUE(Shows("Mover"));
    ASSERT_TRUE(PumpUntil([&] { return platform::TopMenuVisible(*main_->N4); }, 30s));
    EXPECT_EQ(main_->URL->Text(), typed);
    // The menu shows the full address, while the box keeps what was typed as long as the page has
    // not moved.
    EXPECT_EQ(platform::MenuCaption(*main_->b1), server_.Url("/page"));

    cue.Give();
    ASSERT_TRUE(Shows("Child"));
    const std::string child = server_.Url("/child?EVIL");
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == child; })) << main_->URL->Text();
    EXPECT_EQ(platform::MenuCaption(*main_->b1), child);
    // What was opened and remembered is what the box held when "Открыть" was clicked.
    ASSERT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->history.At(0), typed);
    // Compared whole: the page's own move must have added nothing to the file.
    EXPECT_EQ(UrlFile(), typed + "\r\n");

    // The engine's own way back is a move of the page too.
    cue.Give(false);
    back.Give();
    ASSERT_TRUE(Shows("Mover"));
    // The box now shows the full address and not the typed one, since the page came here by
    // itself.
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == server_.Url("/page"); })) << main_->URL->Text();
    EXPECT_EQ(platform::MenuCaption(*main_->b1), server_.Url("/page"));
    EXPECT_EQ(main_->history.Count(), 1);
}

TEST_F(PageRequestsTest, AddressBoxShowsWhereARedirectLandsButNeverOverwritesTyping)
{
    server_.Handle("/hop", [](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{"", "text/html", 302, {{"Location", "/landed"}}};
    });
    Open(server_.HostAndPath("/hop"));
    ASSERT_TRUE(Shows("Page LANDED"));
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == server_.Url("/landed"); })) << main_->URL->Text();
    // The history keeps the address that was typed, not the one the redirect led to.
    EXPECT_EQ(main_->history.At(0), server_.HostAndPath("/hop"));

    Cue first(server_, "/first");
    Cue second(server_, "/second");
    // Two moves, each on its own cue, so one can happen while the user types and the other after
    // that.
    server_.SetPage("/one", first.PageMovingOnCue("One", "location = '/two'"));
    server_.SetPage("/two", second.PageMovingOnCue("Two", "location = '/three'"));
    Open(server_.HostAndPath("/one"));
    ASSERT_TRUE(Shows("One"));
    // The user types into the box while the page moves on.
    ASSERT_TRUE(xinput::Activate(*main_));
    wxWindow* field = main_->URL->EditField();
    // Clicks 5 pixels inside the right edge at half height, which gives the field the keyboard.
    ASSERT_TRUE(xinput::ClickAt(field->ClientToScreen(wxPoint(field->GetClientSize().x - 5, field->GetClientSize().y / 2))));
    ASSERT_TRUE(PumpUntil([&] { return field->HasFocus(); }));
    // End puts the cursor behind the address wherever the click set it, so the letters are added
    // at its end.
    ASSERT_TRUE(xinput::Xdotool({"key", "End", "z", "z"}));
    const std::string typing = server_.HostAndPath("/one") + "zz";
    ASSERT_TRUE(PumpUntil([&] { return main_->URL->Text() == typing; })) << main_->URL->Text();
    first.Give();
    ASSERT_TRUE(Shows("Two"));
    // Time for a late change of the box, which would wipe out what was typed.
    PumpFor(300ms);
    EXPECT_EQ(main_->URL->Text(), typing);
    // Once the box has let the keyboard go, the next move shows again.
    main_->Enter->SetFocus();
    // The second cue is given only after the focus has gone, as the box follows the page from that
    // point on.
    ASSERT_TRUE(PumpUntil([&] { return !main_->URL->EditField()->HasFocus(); }));
    second.Give();
    ASSERT_TRUE(Shows("Page THREE"));
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Text() == server_.Url("/three"); })) << main_->URL->Text();
    // The two opens, /hop and /one; the moves to /two and /three are not visits.
    EXPECT_EQ(main_->history.Count(), 2);
}

TEST_F(PageRequestsTest, APageThatMovesOnWithoutPauseCannotKeepTheUserFromLeaving)
{
    // Three ways for a page to keep starting new loads, each of which could push aside the load
    // the user asks for.
    const struct {
        const char* name;
        std::string script;
    } pages[] = {
        {"goes to another page every few milliseconds",
         "setInterval(function () { location.href = '/elsewhere?' + Math.random(); }, 5);"},
        {"replaces itself every few milliseconds",
         "setInterval(function () { location.replace('/mover?' + Math.random()); }, 5);"},
        {"reloads itself every few milliseconds", "setInterval(function () { location.reload(); }, 5);"},
    };
    int visits = 0;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        server_.SetPage("/mover", LoopbackServer::PageWithTitle("Mover", "<script>" + page.script + "</script>"));
        // The same script under the second address, so the movement does not end with the first
        // jump.
        server_.SetPage("/elsewhere", LoopbackServer::PageWithTitle("Mover", "<script>" + page.script + "</script>"));
        Open(server_.Url("/mover"));
        ++visits;
        ASSERT_TRUE(Shows("Mover"));
        // Lets the page go round many times before the user tries to leave.
        PumpFor(300ms);
        const std::string leave = server_.HostAndPath("/left");
        Open(leave);
        ++visits;
        ASSERT_TRUE(Shows("Page LEFT")) << main_->Web->LocationURL();
        // The box names the page left for, as typed or as the engine names it; never the mover.
        const std::string box = main_->URL->Text();
        EXPECT_TRUE(box == leave || box == server_.Url("/left")) << box;
        EXPECT_EQ(main_->Web->LocationURL(), server_.Url("/left"));
        // Only the opens are counted, two for each case, however often the page moved.
        EXPECT_EQ(main_->history.Count(), visits);
    }
}

// --- Hung and killed web processes -----------------------------------------------------------

TEST_F(PageRequestsTest, OpenAfterAPageThatNeverYieldsLoadsTheNextPageWithinFiveSeconds)
{
    struct Case {
        std::string name;
        std::string loop;
    };
    // A script that never returns, and a page that puts up a new dialog as soon as the last one is
    // answered.
    const Case cases[] = {{"script", "for (;;) {}"}, {"dialogs", "for (;;) alert(1);"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/spin-" + c.name;
        // The loop starts only after the server has answered the request, so the title is shown
        // first and the test learns that the loop is near.
        server_.SetPage(path, LoopbackServer::PageWithTitle("Spinning " + c.name, "<script>"
            "setTimeout(function () { fetch('/spinning-" + c.name + "').then(function () { " + c.loop +
            " }); }, 0);</script>"));
        Open(server_.Url(path));
        ASSERT_TRUE(Shows("Spinning " + c.name));
        ASSERT_TRUE(server_.WaitForRequest("/spinning-" + c.name, kDeadline));
        // The request is seen before its answer sets off the loop, so the page gets a moment to
        // start it.
        PumpFor(300ms);
        // The clock covers the whole way from the open to the shown page, with any wait for the
        // hung process in it.
        const auto start = std::chrono::steady_clock::now();
        Open(server_.Url("/next-" + c.name));
        ASSERT_TRUE(Shows(LoopbackServer::TitleFor("/next-" + c.name))) << main_->Web->LocationName();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}

TEST_F(PageRequestsTest, KilledWebProcessShowsAnErrorPageAndTheNextOpenWorks)
{
    Open(server_.Url("/victim"));
    ASSERT_TRUE(Shows("Page VICTIM"));
    // Looks only for web processes of this program, so a browser that the user has open is left
    // alone.
    const auto processes = testsupport::ProcessesNamed("WebKitWebProcess", ::getpid());
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes)
        ::kill(pid, SIGKILL);
    // The error page names the address that was shown, although the user did not ask for a load.
    ASSERT_TRUE(Shows("Cannot open " + server_.Url("/victim"))) << main_->Web->LocationName();
    EXPECT_NE(BodyText(main_).find("stopped unexpectedly"), std::string::npos) << BodyText(main_);
    Open(server_.Url("/revived"));
    EXPECT_TRUE(Shows("Page REVIVED"));
}

// The load a new open replaces reports its end after that open, with the new address already in
// the view: that end is not the new page's arrival, which the restart of a hung page waits for.
// A new view's own blank page may start and end after the first open too.
TEST_F(PageRequestsTest, PageThatHangsWhileASlowOpenWaitsIsRestartedWithThatOpen)
{
    // Shared with the handlers, which wait on it in the server's threads.
    auto held = std::make_shared<std::atomic<bool>>(true);
    // The server waits for its handlers as it goes, whatever the test's end.
    const std::unique_ptr<void, std::function<void(void*)>> release(held.get(), [held](void*) { *held = false; });
    // Makes a handler that gives its page only when the switch is let go. Title and switch are
    // held by value, as the handler stays with the server.
    const auto holding = [held](std::string title) {
        return [held, title](const LoopbackServer::Request&) {
            while (*held)
                std::this_thread::sleep_for(10ms);
            return LoopbackServer::Reply{LoopbackServer::PageWithTitle(title)};
        };
    };
    server_.Handle("/held-image", holding("image"));
    // The image never arrives while it is held, so this page is shown but its load has not ended.
    server_.SetPage("/loading", LoopbackServer::PageWithTitle("Loading", "<img src='/held-image'>"));
    for (const bool overLoadingPage : {true, false}) {
        SCOPED_TRACE(overLoadingPage ? "over a page still loading" : "the first open of a new view");
        const std::string slow = overLoadingPage ? "/slow-over-loading" : "/slow-first";
        server_.Handle(slow, holding("Slow"));
        *held = true;
        if (overLoadingPage) {
            Open(server_.Url("/loading"));
            ASSERT_TRUE(Shows("Loading"));
            ASSERT_TRUE(server_.WaitForRequest("/held-image", kDeadline));
        } else {
            // A new main window has a view in which nothing was opened yet, which is the second
            // case.
            main_->Destroy();
            Start();
        }
        Open(server_.Url(slow));
        ASSERT_TRUE(server_.WaitForRequest(slow, kDeadline));
        // Time for the end of the replaced load, or of the new view's blank page, to be reported
        // before the page is hung.
        PumpFor(300ms);
        // The page shown stops answering only now, once the engine has ended its load.
        static_cast<wxWebView*>(main_->Web->Window())->RunScriptAsync("setTimeout(function () { for (;;) {} }, 0)");
        PumpFor(300ms);
        *held = false;
        // Input the page never reads is how the engine finds it hung.
        ASSERT_TRUE(xinput::Activate(*main_));
        wxWindow* view = main_->Web->Window();
        ASSERT_TRUE(xinput::ClickAt(view->ClientToScreen(wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2))));
        ASSERT_TRUE(xinput::Xdotool({"key", "a"}));
        // The server is free to answer by now, so what stands in the way is the hung page; only a
        // restart that repeats the slow open can bring up its title.
        EXPECT_TRUE(Shows("Slow")) << main_->Web->LocationName();
    }
}

// The engine draws a page's script dialogs inside its view, as a widget of its own.
int ScriptDialogsIn(wxWindow* view)
{
    int count = 0;
    // Unlike gtk_container_foreach, this also visits the children a container keeps as internal
    // ones.
    gtk_container_forall(GTK_CONTAINER(static_cast<wxWebView*>(view)->GetNativeBackend()),
        [](GtkWidget* child, gpointer data) {
            // Compared by the name of the type, because the engine's headers offer no type to test
            // for.
            if (std::string(G_OBJECT_TYPE_NAME(child)) == "WebKitScriptDialogImpl")
                ++*static_cast<int*>(data);
        }, &count);
    return count;
}

TEST_F(PageRequestsTest, EndingAHungPageShowsWhyInThePageWindowsOfItsProcessAndTakesItsDialogAway)
{
    // The popup's message is what sets the opener spinning, so the popup is surely running by
    // then.
    server_.SetPage("/sharing-popup", LoopbackServer::PageWithTitle("Sharing popup",
        "<script>window.opener.postMessage('up', '*');</script>"));
    // The opener waits for its request to be answered and then puts up one alert after another,
    // which leaves a dialog in the view.
    ShowPage("/sharing", PageWithButton("Sharing", "window.open('/sharing-popup', '', 'width=300,height=200')",
        "window.addEventListener('message', function () {"
        " fetch('/sharing-spinning').then(function () { for (;;) alert('still here'); }); });"));
    ClickPage();
    ASSERT_TRUE(PumpUntil([] { return ShownPageWindow("Sharing popup") != nullptr; }));
    PageWindow* page = ShownPageWindow("Sharing popup");
    ASSERT_TRUE(server_.WaitForRequest("/sharing-spinning", kDeadline));
    // The dialog has to be there before the open; otherwise finding none at the end would say
    // nothing.
    ASSERT_TRUE(PumpUntil([&] { return ScriptDialogsIn(main_->Web->Window()) == 1; }));
    PumpFor(300ms);

    Open(server_.Url("/after-sharing"));
    ASSERT_TRUE(Shows("Page AFTER-SHARING")) << main_->Web->LocationName();
    const std::string cannotOpen = "Cannot open " + server_.Url("/sharing-popup");
    // The popup lived in the process that was ended, so it must say what happened instead of
    // standing there dead.
    EXPECT_TRUE(PumpUntil([&] { return webview::FromWx(page->GetTitle()) == cannotOpen; }))
        << webview::FromWx(page->GetTitle());
    EXPECT_EQ(ScriptDialogsIn(main_->Web->Window()), 0) << "the hung page's dialog stayed over the new page";
}


// --- Many page windows -----------------------------------------------------------------------

TEST_F(PageRequestsTest, TwoHundredPageWindowsOpenedAndClosedLeaveMemoryFlat)
{
    // Reports to its opener and closes itself at once, so each click leaves no window behind.
    server_.SetPage("/self-closing", LoopbackServer::PageWithTitle("Self closing",
        "<script>window.addEventListener('load', function () { window.opener.postMessage('up', '*');"
        " setTimeout(function () { window.close(); }, 0); });</script>"));
    ShowPage("/many", PageWithButton("Many", "window.open('/self-closing', '', 'width=200,height=150')",
        "window.addEventListener('message', function () { fetch('/up'); });"));
    long early = 0;
    for (int i = 1; i <= 200; ++i) {
        SCOPED_TRACE(i);
        main_->Raise();
        ClickPage();
        // The i-th report shows that this click's window did open. Without it the wait for no
        // windows could end before the window came.
        ASSERT_TRUE(server_.WaitForRequest("/up", kDeadline, static_cast<std::size_t>(i)));
        ASSERT_TRUE(PumpUntil([] { return PageWindows().empty(); }));
        // The first twenty windows fill what is set up only once; measured from the start, that
        // would look like growth.
        if (i == 20) {
            PumpFor(500ms);
            early = testsupport::ProcessRssKb(::getpid());
        }
    }
    PumpFor(500ms);
    const long late = testsupport::ProcessRssKb(::getpid());
    std::printf("Resident memory of the main process: %ld kB after 20 page windows, %ld kB after 200 (ratio %.3f)\n",
                early, late, static_cast<double>(late) / early);
    // The last 180 windows may add less than a quarter: from 200000 kB the memory must stay below
    // 250000 kB.
    EXPECT_LT(static_cast<double>(late) / early, 1.25);
    EXPECT_EQ(main_->Web->LocationName(), "Many");
}

} // namespace

namespace {

// A home of the run's own: the download folder and a desktop whose only scheme handler writes
// what it was handed to a file.
void PrepareHome()
{
    // The process id keeps two runs at the same time apart.
    Home() = std::filesystem::temp_directory_path() / ("lunvard-pages-" + std::to_string(::getpid()));
    // An earlier process with the same id may have left its folder.
    std::filesystem::remove_all(Home());
    const auto config = Home() / "config";
    const auto data = Home() / "data";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(Downloads());
    // The system's settings schemas and MIME types are needed by the engine; its applications not.
    for (const char* shared : {"glib-2.0", "mime"})
        std::filesystem::create_directory_symlink(std::filesystem::path("/usr/share") / shared, data / shared);
    WriteBytes(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    const auto handler = Home() / "handler.sh";
    // The environment is written before the marker, so a test that has seen the marker can read
    // both. Only the marker is added to; the address comes as the script's first argument.
    WriteBytes(handler, "#!/bin/sh\nenv > '" + LaunchEnvironment().string() + "'\nprintf '%s\\n' \"$1\" >> '" +
                           LaunchMarker().string() + "'\n");
    // The desktop starts the file as a program, so it needs the right to be run.
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    // The %u hands over the address that was clicked. The entry takes mailto and nothing else, so
    // other schemes have no program in this run.
    WriteBytes(data / "applications" / "lunvard-test-mail.desktop",
              "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + handler.string() +
                  " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
    // Makes the entry the default for its scheme, so no choice has to be offered.
    WriteBytes(config / "mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=lunvard-test-mail.desktop\n");
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Home() / "cache").c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before anything that asks GLib for a folder, as GLib reads these variables once
    // and keeps what it found.
    PrepareHome();
    const int status = guitest::RunAllTests(argc, argv);
    // Removed only after the last test; the status is kept first, so the result of the run is
    // still what main returns.
    std::filesystem::remove_all(Home());
    return status;
}
