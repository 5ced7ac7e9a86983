// SPDX-License-Identifier: MIT
// A person's journeys through the program: the real binary, real X input, and only what the
// screen, the URL file and the page server's log show.

#include "journey.h"

#include <csignal>
#include <cstdlib>
#include <utility>

namespace {

using namespace journey;
using testsupport::LoopbackServer;

TEST_F(JourneyTest, FirstStartShowsTheErrorBoxThenTheWindowWithThePlaceholder)
{
    auto program = Launch();
    const auto box = program->WaitForWindow("lunvard", kDeadline);
    ASSERT_TRUE(box) << "no error box titled \"lunvard\"";
    // The box comes from the window's start-up, before the window itself is shown.
    EXPECT_FALSE(program->WaitForWindow("Lunvard", 0s));
    EXPECT_TRUE(desktop::Run("xprop -id " + *box + " _NET_WM_WINDOW_TYPE").output.find("DIALOG") != std::string::npos);
    Keep("error-box");

    // Its one button, OK, fills the bottom row.
    const desktop::Geometry g = desktop::AbsoluteGeometry(*box);
    desktop::ClickAt(*box, g.width / 2, g.height - 6);
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    EXPECT_EQ(program->VisibleWindows(), std::vector<std::string>{window->Id()});

    EXPECT_EQ(desktop::WindowName(window->Id()), "Lunvard");
    const desktop::Geometry outer = desktop::OuterGeometry(window->Id());
    const desktop::Geometry screen = desktop::ScreenSize();
    EXPECT_EQ(outer.width, 640);
    EXPECT_EQ(outer.height, 480);
    EXPECT_EQ(outer.x, (screen.width - 640) / 2);
    EXPECT_EQ(outer.y, (screen.height - 480) / 2);
    EXPECT_EQ(window->BoxText(), "URL");
    EXPECT_FALSE(UrlFile()) << "nothing is written before the first open";
}

TEST_F(JourneyTest, TypedAddressIsRequestedRememberedAndWalkedBackAndForth)
{
    auto program = Launch();
    DismissErrorBox(*program);
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);

    const std::string first = server_.HostAndPath("/first");
    const std::string second = server_.HostAndPath("/second");
    window->Open(first);
    ASSERT_TRUE(server_.WaitForRequest("/first", kDeadline));
    EXPECT_TRUE(WaitForUrlFile(Lines({first})));

    // Typing the second completes from the first until the two part; what is opened is what was typed.
    window->Open(second);
    ASSERT_TRUE(server_.WaitForRequest("/second", kDeadline)) << "requests: " << server_.Requests().size();
    EXPECT_TRUE(WaitForUrlFile(Lines({first, second})));
    EXPECT_EQ(server_.RequestCount("/first"), 1u);

    window->ClickBack();
    EXPECT_TRUE(server_.WaitForRequest("/first", kDeadline, 2)) << "\"Назад\" did not open the first address again";
    EXPECT_EQ(window->BoxText(), first);

    window->ClickForward();
    EXPECT_TRUE(server_.WaitForRequest("/second", kDeadline, 2)) << "\"Вперёд\" did not open the second address again";
    EXPECT_EQ(window->BoxText(), second);

    // Walking the history remembers nothing new.
    EXPECT_EQ(UrlFile(), Lines({first, second}));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(JourneyTest, RestartListsRememberedAddressesSortedAndCompletesInline)
{
    const std::string alpha = server_.HostAndPath("/alpha");
    const std::string beta = server_.HostAndPath("/beta");
    const std::string gamma = server_.HostAndPath("/gamma");
    {
        auto program = Launch();
        DismissErrorBox(*program);
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window);
        // Opened out of order: the list sorts them.
        for (const auto& [address, path] : {std::pair{gamma, "/gamma"}, {alpha, "/alpha"}, {beta, "/beta"}}) {
            window->Open(address);
            ASSERT_TRUE(server_.WaitForRequest(path, kDeadline)) << address;
        }
        ASSERT_TRUE(WaitForUrlFile(Lines({alpha, beta, gamma})));
        program->Kill(SIGTERM);
        program->WaitForExit(kDeadline);
    }

    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window) << "a start with a URL file shows no error box";
    EXPECT_EQ(window->BoxText(), "URL");

    // The drop-down list, opened with its button, holds the three addresses; picking each row in
    // turn puts that row into the box.
    const std::vector<std::string> sorted{alpha, beta, gamma};
    for (std::size_t row = 0; row < sorted.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        window->ClickDropButton();
        std::optional<std::string> list;
        ASSERT_TRUE(desktop::WaitUntil([&] { return (list = window->DropDownList(*program)).has_value(); }, 10s));
        const desktop::Geometry g = desktop::AbsoluteGeometry(*list);
        const int rowHeight = (g.height - 2) / static_cast<int>(sorted.size());
        ASSERT_GT(rowHeight, 10) << "the list shows one row per address";
        if (row == 0)
            Keep("drop-down");
        desktop::ClickAt(*list, 20, 1 + rowHeight * static_cast<int>(row) + rowHeight / 2);
        ASSERT_TRUE(desktop::WaitUntil([&] { return !window->DropDownList(*program); }, 10s)) << "a pick closes the list";
        EXPECT_EQ(window->BoxText(), sorted[row]);
    }
    EXPECT_EQ(server_.RequestCount("/alpha"), 1u) << "a pick does not open the address";

    // Typing a prefix completes it to the first address it begins, with the rest selected...
    const std::string prefix = server_.HostAndPath("/b");
    window->TypeAddress(prefix);
    EXPECT_EQ(window->SelectedText(), "eta");
    Keep("completed");
    // ...and the next character replaces that rest.
    desktop::Type("x");
    EXPECT_EQ(window->BoxText(), prefix + "x");
    EXPECT_EQ(UrlFile(), Lines({alpha, beta, gamma}));
}

TEST_F(JourneyTest, ShiftDeleteOnAHighlightedRowRemovesTheAddressFromTheListAndTheFileButNotTheHistory)
{
    const std::string alpha = server_.HostAndPath("/alpha");
    const std::string beta = server_.HostAndPath("/beta");
    const std::string gamma = server_.HostAndPath("/gamma");
    WriteUrlFile(Lines({alpha, beta, gamma}));
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    window->Open(alpha);
    ASSERT_TRUE(server_.WaitForRequest("/alpha", kDeadline));
    window->Open(beta);
    ASSERT_TRUE(server_.WaitForRequest("/beta", kDeadline));

    window->ClickDropButton();
    std::optional<std::string> list;
    ASSERT_TRUE(desktop::WaitUntil([&] { return (list = window->DropDownList(*program)).has_value(); }, 10s));
    const desktop::Geometry g = desktop::AbsoluteGeometry(*list);
    const int rowHeight = (g.height - 2) / 3;
    desktop::MoveTo(*list, 20, 1 + rowHeight / 2);
    desktop::Key("shift+Delete");
    ASSERT_TRUE(WaitForUrlFile(Lines({beta, gamma})));
    // The list stays down with a row less.
    ASSERT_TRUE(desktop::WaitUntil([&] {
        const auto shown = window->DropDownList(*program);
        return shown && desktop::AbsoluteGeometry(*shown).height < g.height;
    }, 10s));
    Keep("removed");
    desktop::Key("Escape");
    ASSERT_TRUE(desktop::WaitUntil([&] { return !window->DropDownList(*program); }, 10s));

    // The history of the run still holds the removed address.
    window->ClickBack();
    EXPECT_TRUE(server_.WaitForRequest("/alpha", kDeadline, 2)) << "\"Назад\" did not open the removed address";
    EXPECT_EQ(window->BoxText(), alpha);
    EXPECT_EQ(UrlFile(), Lines({beta, gamma}));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(JourneyTest, F12CoversTheScreenAndF12AgainGivesBackTheWindow)
{
    WriteUrlFile("");
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    const int menuBar = window->Top();
    EXPECT_GT(menuBar, 0) << "the menu bar stands over the box";
    const desktop::Geometry screen = desktop::ScreenSize();

    desktop::Key("F12");
    const auto coversScreen = [&] {
        const desktop::Geometry g = desktop::AbsoluteGeometry(window->Id());
        return desktop::HasState(window->Id(), "_NET_WM_STATE_FULLSCREEN") && g.x == 0 && g.y == 0
            && g.width == screen.width && g.height == screen.height;
    };
    ASSERT_TRUE(desktop::WaitUntil(coversScreen, kDeadline)) << "F12 did not cover the screen";
    // Without the menu bar the box moves to the top edge.
    MainWindow full = *window;
    ASSERT_TRUE(desktop::WaitUntil([&] { return full.Measure() && full.Top() == 0; }, 10s))
        << "the menu bar is still shown, the box is at " << full.Top();
    Keep("full-screen");

    desktop::Key("F12");
    const auto normal = [&] {
        const desktop::Geometry g = desktop::OuterGeometry(window->Id());
        return !desktop::HasState(window->Id(), "_NET_WM_STATE_FULLSCREEN") && g.width == 640 && g.height == 480
            && g.x == (screen.width - 640) / 2 && g.y == (screen.height - 480) / 2;
    };
    ASSERT_TRUE(desktop::WaitUntil(normal, kDeadline)) << "F12 again did not give back the 640 x 480 window";
    MainWindow back = *window;
    ASSERT_TRUE(desktop::WaitUntil([&] { return back.Measure() && back.Top() == menuBar; }, 10s))
        << "the menu bar is not back";
    // The window still works.
    back.Open(server_.HostAndPath("/after"));
    EXPECT_TRUE(server_.WaitForRequest("/after", kDeadline));
}

TEST_F(JourneyTest, PageInformationMenuAppearsAboutFiveSecondsAfterAnOpen)
{
    WriteUrlFile("");
    // A title far longer than the address, and an address far longer than the title, so each
    // submenu's width tells which text it shows.
    const std::string longTitle = "Information about this page, with a title much longer than its address";
    server_.SetPage("/i", LoopbackServer::PageWithTitle(longTitle));
    const std::string shortTitle = "Tiny";
    const std::string longPath = "/a-rather-long-path/that-makes-the-address-much-longer-than-the-title";
    server_.SetPage(longPath, LoopbackServer::PageWithTitle(shortTitle));

    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    const int bar = window->Top();
    // The menu bar right of "Файл", where "О сайте" appears.
    const desktop::Geometry menuArea{60, 0, 300, bar - 2};
    const desktop::Image before = desktop::Capture(window->Id());

    // Opens address, waits for the menu to show and returns the widths of the two submenus.
    const auto openAndRead = [&](const std::string& address, const std::string& path) -> std::pair<int, int> {
        window->Open(address);
        const auto opened = std::chrono::steady_clock::now();
        EXPECT_TRUE(server_.WaitForRequest(path, kDeadline));
        // Hidden at once, while the timer runs...
        EXPECT_TRUE(desktop::WaitUntil([&] { return desktop::DifferingPixels(before, desktop::Capture(window->Id()), menuArea) == 0; }, 10s));
        const bool earlyMenu = desktop::WaitUntil(
            [&] { return desktop::DifferingPixels(before, desktop::Capture(window->Id()), menuArea) > 0; },
            std::chrono::duration_cast<std::chrono::milliseconds>(opened + 3500ms - std::chrono::steady_clock::now()));
        EXPECT_FALSE(earlyMenu) << "\"О сайте\" is shown well before five seconds";
        // ...and shown about five seconds after the open.
        desktop::Image shown;
        EXPECT_TRUE(desktop::WaitUntil(
            [&] {
                shown = desktop::Capture(window->Id());
                return desktop::DifferingPixels(before, shown, menuArea) > 0;
            },
            kDeadline));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        std::printf("\"О сайте\" was shown %.1f s after the click\n", seconds);

        // Its caption: the columns of the menu bar that changed.
        int left = -1;
        int right = -1;
        for (int x = menuArea.x; x < menuArea.x + menuArea.width; ++x) {
            for (int y = 0; y < menuArea.height; ++y) {
                if (before.At(x, y) != shown.At(x, y)) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
        }
        desktop::ClickAt(window->Id(), (left + right) / 2, bar / 2);
        const std::optional<std::string> menu = program->WaitForWindowBesides(window->Id(), 10s);
        EXPECT_TRUE(menu);
        if (!menu)
            return {0, 0};
        const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
        // Two items, "URL:" and "LocName:", each leading to a submenu of one entry.
        std::vector<int> widths;
        for (int item = 0; item < 2; ++item) {
            std::optional<desktop::Geometry> sub;
            int jiggle = 0;
            EXPECT_TRUE(desktop::WaitUntil(
                [&] {
                    // A menu keeps an open submenu while the pointer might be heading for it and
                    // looks again only when the pointer moves, so it moves, away from the submenu.
                    desktop::MoveTo(*menu, m.width / 4 - 2 * (jiggle++ % 2), m.height * (2 * item + 1) / 4);
                    for (const auto& w : program->VisibleWindows()) {
                        if (w == window->Id() || w == *menu)
                            continue;
                        const desktop::Geometry g = desktop::AbsoluteGeometry(w);
                        // The submenu of the hovered item opens beside it.
                        if (std::abs(g.y - (m.y + m.height * item / 2)) < m.height / 2)
                            sub = g;
                    }
                    return sub.has_value();
                },
                10s))
                << "no submenu for item " << item;
            Keep("page-info-" + std::to_string(item));
            widths.push_back(sub ? sub->width : 0);
        }
        desktop::Key("Escape Escape");
        EXPECT_TRUE(desktop::WaitUntil([&] { return program->VisibleWindows().size() == 1; }, 10s));
        return {widths[0], widths[1]};
    };

    const auto [urlWidth1, nameWidth1] = openAndRead(server_.HostAndPath("/i"), "/i");
    EXPECT_LT(urlWidth1 * 3 / 2, nameWidth1) << "the title is far longer than the address";
    // A second open hides the menu at once; it comes back with the new page's values.
    const auto [urlWidth2, nameWidth2] = openAndRead(server_.HostAndPath(longPath), longPath);
    EXPECT_GT(urlWidth2, nameWidth2 * 3 / 2) << "the address is far longer than the title";
    EXPECT_GT(urlWidth2, urlWidth1);
}

TEST_F(JourneyTest, ExitFromTheFileMenuEndsWithStatusZeroAndLeavesTheFileAlone)
{
    // Unsorted, LF line ends and no final break: a file the program would not write itself.
    const std::string bytes = "zeta\nalpha\r\n" + server_.HostAndPath("/m") + "\nlast";
    WriteUrlFile(bytes);
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    // Visiting a remembered address neither adds nor writes anything.
    window->Open(server_.HostAndPath("/m"));
    ASSERT_TRUE(server_.WaitForRequest("/m", kDeadline));

    // "Файл" is the first caption of the menu bar; "Выход" the last item of its menu.
    desktop::ClickAt(window->Id(), 20, window->Top() / 2);
    const std::optional<std::string> menu = program->WaitForWindowBesides(window->Id(), 10s);
    ASSERT_TRUE(menu);
    Keep("file-menu");
    const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
    desktop::ClickAt(*menu, m.width / 2, m.height - 12);

    EXPECT_EQ(program->WaitForExit(kDeadline), 0);
    EXPECT_EQ(UrlFile(), bytes);
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(JourneyTest, ReturnInTheBoxOpensTheTypedAddressAsTheOpenButtonDoes)
{
    WriteUrlFile("");
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    const std::string typed = server_.HostAndPath("/returned");
    window->TypeAddress(typed);
    // Typing drops the list down, and Return then only closes it; the next Return opens.
    ASSERT_TRUE(program->WaitForWindowBesides(window->Id(), 10s)) << "no drop-down list while typing";
    desktop::Key("Return");
    ASSERT_TRUE(desktop::WaitUntil([&] { return program->VisibleWindows().size() == 1; }, kDeadline));
    EXPECT_EQ(server_.RequestCount("/returned"), 0u);
    desktop::Key("Return");
    ASSERT_TRUE(server_.WaitForRequest("/returned", kDeadline));
    EXPECT_TRUE(WaitForUrlFile(Lines({typed})));
    EXPECT_EQ(window->BoxText(), typed);
    // The history has the one open: "Назад" stays off, so a click on it opens nothing.
    window->ClickBack();
    window->Open(server_.HostAndPath("/after"));
    ASSERT_TRUE(server_.WaitForRequest("/after", kDeadline));
    EXPECT_EQ(server_.RequestCount("/returned"), 1u);
}

TEST_F(JourneyTest, AddressGivenToTheProgramOpensAfterTheErrorBoxAndIsRemembered)
{
    const std::string given = server_.HostAndPath("/given");
    auto program = Launch({given});
    const auto box = program->WaitForWindow("lunvard", kDeadline);
    ASSERT_TRUE(box) << "no error box for the missing URL file";
    EXPECT_EQ(server_.RequestCount("/given"), 0u) << "opened before the error box was answered";
    DismissErrorBox(*program);
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(server_.WaitForRequest("/given", kDeadline));
    EXPECT_TRUE(WaitForUrlFile(Lines({given})));
    EXPECT_EQ(window->BoxText(), given);
    EXPECT_EQ(server_.RequestCount("/given"), 1u);
}

TEST_F(JourneyTest, PageThatAsksBeforeItIsLeftKeepsTheProgramOnStayAndEndsWithStatusZeroOnLeave)
{
    WriteUrlFile("");
    // Every change of the field reaches the server, so what was typed can be followed there.
    server_.SetPage("/form", LoopbackServer::PageWithTitle("Form",
        "<input id=field style='position:fixed;left:0;top:0;width:100%;height:100%'>"
        "<script>field.oninput = () => fetch('/typed?' + encodeURIComponent(field.value));"
        "addEventListener('beforeunload', e => { if (field.value) { e.preventDefault(); e.returnValue = ''; } });"
        "</script>"));
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    window->Open(server_.HostAndPath("/form"));
    ASSERT_TRUE(server_.WaitForRequest("/form", kDeadline));
    const auto typeIntoThePage = [&](const std::string& text) {
        desktop::ClickAt(window->Id(), 560, window->Top() + 200);
        desktop::Key("End");
        desktop::Type(text);
    };
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        typeIntoThePage("words");
        typed = server_.WaitForRequest("/typed?words", 20s);
    }
    ASSERT_TRUE(typed) << "the page never got the words";

    // "Выход" is the last item of the file menu; the page's question covers the page.
    const desktop::Geometry page{20, window->Top() + 80, 580, 250};
    const auto exitAndWaitForTheQuestion = [&] {
        const desktop::Image before = desktop::Capture(window->Id());
        desktop::ClickAt(window->Id(), 20, window->Top() / 2);
        const std::optional<std::string> menu = program->WaitForWindowBesides(window->Id(), 10s);
        if (!menu)
            return false;
        const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
        desktop::ClickAt(*menu, m.width / 2, m.height - 12);
        // A program that ends without asking has no window left to look at.
        bool ended = false;
        return desktop::WaitUntil([&] {
            ended = program->Poll().has_value();
            return ended || desktop::DifferingPixels(before, desktop::Capture(window->Id()), page) > page.width * page.height / 4;
        }, kDeadline) && !ended;
    };
    ASSERT_TRUE(exitAndWaitForTheQuestion()) << "no question";
    Keep("leave-question");
    // Esc stays on the page: the program runs on, and the text takes more.
    desktop::Key("Escape");
    typeIntoThePage("!");
    EXPECT_TRUE(server_.WaitForRequest("/typed?words!", kDeadline));
    EXPECT_FALSE(program->Poll().has_value()) << "the program ended";

    // Return leaves it, and the program ends as "Выход" always ends it.
    ASSERT_TRUE(exitAndWaitForTheQuestion()) << "no question the second time";
    desktop::Key("Return");
    EXPECT_EQ(program->WaitForExit(kDeadline), 0);
    EXPECT_EQ(UrlFile(), Lines({server_.HostAndPath("/form")}));
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
