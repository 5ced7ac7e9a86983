// SPDX-License-Identifier: MIT
#include "webview/web_view.h"

#include "tests/support/files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process_tree.h"
#include "tests/support/toolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::LoopbackServer;

namespace {

using testsupport::kDeadline;
using testsupport::PumpUntil;

// Drives a real web view in a frame against a loopback server and checks what the view reports:
// title, address, and that loading does not block the caller. Each test gets a new server, frame
// and view. Loading goes on only while the toolkit's loop runs, so tests navigate and then pump
// the loop until the title or a request shows up. The last test reads the process table to see
// that the content process is sandboxed, and main sets up compositing and the sandbox before any
// view exists.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(webview::EngineAvailable());
        // The server's waits block the thread that runs the loop, so it is given a way to turn the
        // loop meanwhile.
        server_.SetPump([] { wxTheApp->Yield(true); });
        frame_ = new wxFrame(nullptr, wxID_ANY, "web view test", wxDefaultPosition, wxSize(800, 600));
        web_ = std::make_unique<webview::WebView>(frame_, wxID_ANY, 0, 0, 800, 600);
        frame_->Show();
    }

    void TearDown() override
    {
        // The view goes first, while the frame it was built in still exists.
        web_.reset();
        frame_->Destroy();
        // Destroy only queues a top-level window for deletion; idle processing carries it out
        // before the next test.
        wxTheApp->ProcessIdle();
    }

    bool ShowsTitle(const std::string& title)
    {
        return PumpUntil([&] { return web_->LocationName() == title; });
    }

    LoopbackServer server_;
    wxFrame* frame_ = nullptr;
    std::unique_ptr<webview::WebView> web_;
};

TEST_F(WebViewTest, LocationsAreEmptyBeforeAnyDocument)
{
    EXPECT_EQ(web_->LocationName(), "");
    EXPECT_EQ(web_->LocationURL(), "");
    // Letting the loop run must not bring in a start page of the engine's own.
    PumpUntil([] { return false; }, 1s);
    // The condition above never holds, so the loop has run for its full second by now.
    EXPECT_EQ(web_->LocationName(), "");
    EXPECT_EQ(web_->LocationURL(), "");
    EXPECT_TRUE(web_->Window() != nullptr);
}

TEST_F(WebViewTest, NavigateShowsThePageAndReportsItsTitleAndUrl)
{
    struct Case {
        std::string typed;
        std::string path;
        std::string url;
    };
    const Case cases[] = {
        {server_.Url("/a"), "/a", server_.Url("/a")},
        {server_.HostAndPath("/b"), "/b", server_.Url("/b")},
        {"localhost:" + std::to_string(server_.Port()) + "/c", "/c",
         "http://localhost:" + std::to_string(server_.Port()) + "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        web_->Navigate(c.typed);
        EXPECT_TRUE(server_.WaitForRequest(c.path, kDeadline)) << "no request";
        EXPECT_TRUE(ShowsTitle(LoopbackServer::TitleFor(c.path))) << web_->LocationName();
        EXPECT_EQ(web_->LocationURL(), c.url);
    }
}

TEST_F(WebViewTest, NavigateReturnsBeforeThePageArrivesAndNameStaysThePreviousPage)
{
    web_->Navigate(server_.Url("/a"));
    ASSERT_TRUE(ShowsTitle("Page A"));

    // The held page is answered only after Navigate has returned; a waiting Navigate would stall
    // here until the handler gives up.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    server_.Handle("/held", [&](const LoopbackServer::Request&) {
        std::unique_lock lock(mutex);
        // The flag decides, not the notification, so a release that comes before this wait is not
        // lost. The deadline frees the handler if no release comes.
        changed.wait_for(lock, kDeadline, [&] { return released; });
        return LoopbackServer::Reply{LoopbackServer::PageWithTitle("Held page")};
    });
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    };

    const auto before = std::chrono::steady_clock::now();
    web_->Navigate(server_.Url("/held"));
    // A Navigate that waited for the page would be held for the handler's whole 60 seconds, well
    // over the 30 allowed here, while a slow machine still passes.
    const bool returnedAtOnce = std::chrono::steady_clock::now() - before < kDeadline / 2;
    EXPECT_EQ(web_->LocationName(), "Page A");
    const bool requested = server_.WaitForRequest("/held", kDeadline);
    // The request has reached the server but has no answer yet, so this looks at the name in the
    // middle of a load.
    EXPECT_EQ(web_->LocationName(), "Page A") << "the previous page is still shown while loading";
    release();
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_TRUE(requested);
    EXPECT_TRUE(ShowsTitle("Held page")) << web_->LocationName();
}

TEST_F(WebViewTest, TitleAndUrlComeBackAsUtf8)
{
    const std::string title = "Страница — 頁 ✓";
    server_.SetPage("/страница", LoopbackServer::PageWithTitle(title));
    web_->Navigate(server_.Url("/страница"));
    ASSERT_TRUE(ShowsTitle(title)) << web_->LocationName();
    EXPECT_EQ(server_.RequestCount("/страница"), 1u);
    // The title comes back as plain characters, but the address keeps its escaped form: the first
    // letter, bytes D1 81, reads %D1%81.
    EXPECT_EQ(web_->LocationURL(), server_.Url("/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0"));
}

TEST_F(WebViewTest, AbsolutePathOpensTheLocalFile)
{
    const testsupport::TemporaryFolder temporary;
    const auto& folder = temporary.path();
    const auto file = folder / "a b.html";
    // The unnamed stream closes at the end of this statement, so the page is fully written before
    // it is opened.
    std::ofstream(file) << LoopbackServer::PageWithTitle("Local file");

    web_->Navigate(file.string());
    ASSERT_TRUE(ShowsTitle("Local file")) << web_->LocationName();
    EXPECT_EQ(web_->LocationURL(), "file://" + folder.string() + "/a%20b.html");
}

TEST_F(WebViewTest, AboutBlankLeavesAnEmptyTitle)
{
    web_->Navigate(server_.Url("/a"));
    ASSERT_TRUE(ShowsTitle("Page A"));
    web_->Navigate("about:blank");
    // Both are awaited together, so it does not matter which of them changes first.
    EXPECT_TRUE(PumpUntil([&] { return web_->LocationURL() == "about:blank" && web_->LocationName().empty(); }))
        << web_->LocationURL() << " / " << web_->LocationName();
}

TEST_F(WebViewTest, ProbePageReportsEveryLoadEvenOfTheSameAddress)
{
    web_->Navigate(server_.ProbeUrl("same"));
    EXPECT_TRUE(server_.WaitForLoad("same", kDeadline));
    web_->Navigate(server_.ProbeUrl("same"));
    // The first visit has already left one such request, so the wait is for a second.
    EXPECT_TRUE(server_.WaitForRequest("/loaded?same", kDeadline, 2));
    EXPECT_EQ(server_.RequestCount("/loaded-probe?same"), 2u) << "a second visit must not come from a cache";
}

TEST_F(WebViewTest, EmptyAddressOpensNothingHarmful)
{
    web_->Navigate(server_.Url("/a"));
    ASSERT_TRUE(ShowsTitle("Page A"));
    web_->Navigate("");
    // A page that still loads afterwards shows that the empty address left the view usable.
    web_->Navigate(server_.Url("/b"));
    EXPECT_TRUE(ShowsTitle("Page B"));
}

// --- The content process runs in the engine's sandbox -------------------------------------------

std::map<pid_t, testsupport::ProcessEntry> AllProcesses()
{
    std::map<pid_t, testsupport::ProcessEntry> processes;
    for (testsupport::ProcessEntry& process : testsupport::Processes())
        processes[process.pid] = std::move(process);
    return processes;
}

// The chain of names from pid's parent up to, not including, ancestor; empty when pid does not
// descend from ancestor.
std::optional<std::vector<std::string>> NamesBetween(const std::map<pid_t, testsupport::ProcessEntry>& processes,
                                                     pid_t pid, pid_t ancestor)
{
    std::vector<std::string> names;
    // With 30 started by bwrap 20, itself started by ancestor 10, the first turn adds "bwrap" and
    // the second meets 10 and returns it. A direct child gives an empty list, which is not the
    // same as no value.
    for (auto found = processes.find(pid); found != processes.end(); found = processes.find(found->second.parent)) {
        const int parent = found->second.parent;
        if (parent == ancestor)
            return names;
        const auto up = processes.find(parent);
        // A parent missing from the snapshot breaks the chain, so descent cannot be shown.
        if (up == processes.end())
            return std::nullopt;
        names.push_back(up->second.name);
    }
    return std::nullopt;
}

std::string Namespace(int pid, const char* kind)
{
    std::error_code error;
    // The link's text identifies the namespace, so equal texts mean a shared one. A failed read
    // gives an empty string instead of throwing.
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error).string();
}

TEST_F(WebViewTest, ContentProcessRunsInsideTheSandbox)
{
    web_->Navigate(server_.Url("/a"));
    ASSERT_TRUE(ShowsTitle("Page A"));

    // The name has 16 characters and the kernel keeps 15; ProcessesNamed finds it by the full name
    // all the same.
    const std::vector<pid_t> contentProcesses = testsupport::ProcessesNamed("WebKitWebProcess", getpid());
    const auto processes = AllProcesses();
    ASSERT_FALSE(contentProcesses.empty()) << "no content process below the test process";
    for (pid_t pid : contentProcesses) {
        SCOPED_TRACE("content process " + std::to_string(pid));
        const auto between = NamesBetween(processes, pid, getpid());
        // The pids were listed before the snapshot was taken, so a process may have gone in
        // between.
        ASSERT_TRUE(between) << "the content process ended while its ancestors were read";
        const std::vector<std::string>& chain = *between;
        std::string ancestors;
        for (const std::string& name : chain)
            ancestors += " <- " + name;
        // bwrap may stand anywhere in the chain, as other processes can come between it and the
        // content process.
        EXPECT_NE(std::find(chain.begin(), chain.end(), "bwrap"), chain.end())
            << "not started by bubblewrap: WebKitWebProcess" << ancestors;
        for (const char* kind : {"mnt", "pid", "net"}) {
            SCOPED_TRACE(kind);
            const std::string inside = Namespace(pid, kind);
            // An unreadable link would differ from the test's own namespace and pass the next
            // check, so it has to fail here.
            EXPECT_FALSE(inside.empty());
            EXPECT_NE(inside, Namespace(getpid(), kind)) << "shares the test's namespace";
        }
    }
}

} // namespace

namespace {

// Done once before any web view, as the program does at its start.
class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        // Runs from CallOnInit, which RunAllTestsWith calls before the first test.
        webview::EnableSandbox();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The choice is made through environment variables, so it comes before the toolkit starts and
    // before any engine process inherits them.
    webview::ChooseCompositing();
    // The app is on the heap because the toolkit deletes it in its cleanup.
    return testsupport::RunAllTestsWith(new TestApp, argc, argv);
}
