// SPDX-License-Identifier: MIT
// The folder watch in GLib's main loop: what it tells, and that a held watch wakes nobody.

#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lunvard-watch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string& name)
    {
        std::ofstream(folder_ / name, std::ios::app) << "https://example.test/\n";
    }

    // Turns the loop until `done`, with a generous deadline.
    template <class Condition>
    static bool RunUntil(Condition done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return done();
    }

    // Handles whatever the loop has ready now.
    static void RunPending()
    {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::filesystem::path folder_;
};

TEST_F(FolderWatchTest, a_held_watch_tells_nothing_until_released_then_tells_what_came_meanwhile)
{
    std::vector<std::string> told;
    std::vector<std::string> witnessed;
    platform::FolderWatch watch(folder_.string(), [&](const std::string& name) { told.push_back(name); });
    platform::FolderWatch witness(folder_.string(), [&](const std::string& name) { witnessed.push_back(name); });

    Write("base.ini");
    ASSERT_TRUE(RunUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"base.ini"});

    told.clear();
    witnessed.clear();
    watch.Hold(true);
    Write("base.ini");
    Write("other.txt");
    // Both notices reached a watch that is not held, in a turn of the loop the held one had too.
    ASSERT_TRUE(RunUntil([&] { return witnessed.size() == 2; }));
    RunPending();
    EXPECT_TRUE(told.empty());

    watch.Hold(false);
    ASSERT_TRUE(RunUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (std::vector<std::string>{"base.ini", "other.txt"}));
}

TEST_F(FolderWatchTest, a_handler_may_hold_the_watch_that_calls_it_and_release_it_later)
{
    platform::FolderWatch* self = nullptr;
    int told = 0;
    platform::FolderWatch watch(folder_.string(), [&](const std::string&) {
        ++told;
        self->Hold(true);
    });
    self = &watch;
    int witnessed = 0;
    platform::FolderWatch witness(folder_.string(), [&](const std::string&) { ++witnessed; });

    Write("base.ini");
    ASSERT_TRUE(RunUntil([&] { return told == 1 && witnessed == 1; }));
    Write("base.ini");
    ASSERT_TRUE(RunUntil([&] { return witnessed == 2; }));
    RunPending();
    EXPECT_EQ(told, 1);
    watch.Hold(false);
    ASSERT_TRUE(RunUntil([&] { return told == 2; }));
}

} // namespace
