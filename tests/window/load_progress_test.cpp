// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "address_box.h"

#include <atomic>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

class LoadProgressTest : public MainWindowTest {
protected:
    // The picture is let go first, so that a test that failed early doesn't leave its request
    // waiting until the deadline.
    void TearDown() override
    {
        held_ = false;
        MainWindowTest::TearDown();
    }

    // "/slow" shows its title at once and waits for "/held.png" until the test lets it go.
    void ServeSlowPage()
    {
        server_.SetPage("/slow", LoopbackServer::PageWithTitle("Slow", "<img src=\"/held.png\">"));
        server_.Handle("/held.png", [this](const LoopbackServer::Request&) {
            const auto until = std::chrono::steady_clock::now() + kDeadline;
            // The deadline ends the wait even if the test never lets go.
            while (held_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            return LoopbackServer::Reply{"", "image/png", 404};
        });
    }

    // Atomic because the server's handler reads it on another thread while the test pumps the
    // loop.
    std::atomic<bool> held_{true};
};

TEST_F(LoadProgressTest, TheFieldShowsTheProgressHalfWayAndNothingOnceThePageHasLoaded)
{
    ServeSlowPage();
    Start();
    const wxSize field = main_->URL->GetSize();
    Open(server_.HostAndPath("/slow"));
    // The picture is asked for only after the document naming it has arrived, so the load is now
    // under way and can't finish.
    ASSERT_TRUE(server_.WaitForRequest("/held.png", kDeadline));
    // Half way: the document is in, its picture is not.
    ASSERT_TRUE(PumpUntil([&] { return main_->URL->Progress() > 0.0; })) << "no progress while the page loads";
    EXPECT_LT(main_->URL->Progress(), 1.0);
    EXPECT_EQ(main_->URL->GetSize(), field) << "the progress changed the box's size";
    held_ = false;
    // A finished load reads 0.0, the same as no load, and not 1.0.
    EXPECT_TRUE(PumpUntil([&] { return main_->URL->Progress() == 0.0; })) << "the progress stayed after the load";
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
