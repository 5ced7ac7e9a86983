// SPDX-License-Identifier: MIT
// A page's requests in the real program, with real X input: a window the page opens on a click.

#include "journey.h"

#include <algorithm>

namespace {

using namespace journey;
using testsupport::LoopbackServer;

TEST_F(JourneyTest, PageWindowOpenedByAClickLivesBesideTheMainWindowAndEndsWithIt)
{
    WriteUrlFile("");
    server_.SetPage("/popup", LoopbackServer::PageWithTitle("Popup page"));
    server_.SetPage("/opener", LoopbackServer::PageWithTitle("Opener",
        "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\""
        " onclick=\"window.open('/popup', '', 'width=320,height=240')\">open</button>"));
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);
    const std::string opener = server_.HostAndPath("/opener");
    window->Open(opener);
    ASSERT_TRUE(server_.WaitForRequest("/opener", kDeadline));
    ASSERT_TRUE(WaitForUrlFile(Lines({opener})));

    // Into the middle of the web view, well below the top row and the notebook's tabs.
    bool opened = false;
    std::optional<std::string> popup;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        desktop::ClickAt(window->Id(), 320, window->Top() + 220);
        popup = program->WaitForWindow("Popup page", 20s);
        opened = popup.has_value();
    }
    ASSERT_TRUE(opened) << "no page window";
    Keep("page-window");
    const desktop::Geometry size = desktop::AbsoluteGeometry(*popup);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240);
    EXPECT_EQ(server_.RequestCount("/popup"), 1u);
    // Over its opener, centred on it, frames included.
    const desktop::Geometry main = desktop::OuterGeometry(window->Id());
    const desktop::Geometry framed = desktop::OuterGeometry(*popup);
    EXPECT_NEAR(framed.x + framed.width / 2, main.x + main.width / 2, 1);
    EXPECT_NEAR(framed.y + framed.height / 2, main.y + main.height / 2, 1);

    // The main window goes on: it opens the next address as before.
    const std::string next = server_.HostAndPath("/next");
    window->Open(next);
    ASSERT_TRUE(server_.WaitForRequest("/next", kDeadline));
    EXPECT_TRUE(WaitForUrlFile(Lines({next, opener})));

    // "Выход" ends the program with its page window, and nothing more was written.
    const std::vector<std::string> before = program->VisibleWindows();
    ASSERT_NE(std::find(before.begin(), before.end(), *popup), before.end()) << "the page window went";
    desktop::ClickAt(window->Id(), 20, window->Top() / 2);
    std::optional<std::string> menu;
    ASSERT_TRUE(desktop::WaitUntil([&] {
        for (const std::string& shown : program->VisibleWindows()) {
            if (std::find(before.begin(), before.end(), shown) == before.end())
                menu = shown;
        }
        return menu.has_value();
    }, 10s)) << "the file menu did not open";
    const desktop::Geometry m = desktop::AbsoluteGeometry(*menu);
    desktop::ClickAt(*menu, m.width / 2, m.height - 12);
    EXPECT_EQ(program->WaitForExit(kDeadline), 0);
    EXPECT_EQ(UrlFile(), Lines({next, opener}));
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
