// SPDX-License-Identifier: MIT
// A page that takes ever more memory, in the real main window, with the web processes' limit set
// low so that the run does not need gigabytes: the engine ends the page's process, the window
// says why, and the next address opens.

#include "gui_fixture.h"
#include "webview/text.h"

#include <wx/webview.h>

#include <cstdio>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

constexpr std::uint64_t kLimitMiB = 512;

std::string BodyText(TMain* main)
{
    wxString text;
    static_cast<wxWebView*>(main->Web->Window())->RunScript("document.body ? document.body.innerText : ''", &text);
    return webview::FromWx(text);
}

TEST_F(MainWindowTest, APageThatTakesMoreMemoryThanTheLimitIsEndedAndTheWindowSaysWhy)
{
    // 64 MiB more every turn, each byte written so that it is really taken, and kept; it stops at
    // 2 GiB, four times the limit, so that a run without the limit fails without taking the machine.
    // At 640 MiB a second it reaches that in about three seconds: a page ended at the limit, in the
    // second or so a look at its memory may take, never gets there.
    server_.SetPage("/hungry", LoopbackServer::PageWithTitle("Hungry", "<script>"
        "var kept = []; function more() { var block = new Uint8Array(64 << 20); block.fill(kept.length + 1);"
        " kept.push(block); fetch('/taken?' + kept.length * 64); if (kept.length < 32) setTimeout(more, 100); }"
        " window.addEventListener('load', function () { setTimeout(more, 0); });</script>"));
    WriteBytes("base.ini", "");
    Start();
    const auto start = std::chrono::steady_clock::now();
    Open(server_.Url("/hungry"));
    ASSERT_TRUE(Shows("Cannot open " + server_.Url("/hungry"))) << main_->Web->LocationName();
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("The page was ended %lld ms after the open, having taken %zu MiB\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                server_.RequestCount("/taken") * 64);
    EXPECT_LT(server_.RequestCount("/taken"), 32u) << "the page took all it asked for before it was ended";
    EXPECT_NE(BodyText(main_).find("more memory than the browser allows"), std::string::npos) << BodyText(main_);
    EXPECT_TRUE(boxes_.empty());

    Open(server_.Url("/after"));
    EXPECT_TRUE(Shows("Page AFTER"));
}

} // namespace

int main(int argc, char** argv)
{
    webview::LimitWebProcessMemory(kLimitMiB);
    return guitest::RunAllTests(argc, argv);
}
