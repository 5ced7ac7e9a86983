// SPDX-License-Identifier: MIT
// The URL file under faults and load: kills in the middle of saves, two programs in one folder,
// and a long run of opens. The program is driven with real X input, pasting addresses with ctrl+v
// so that hundreds of opens take seconds; figures are printed for the record.

#include "journey.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace journey;

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start)); // a torn last line
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// True when after is before with the one line added somewhere, the others kept in their order.
bool IsOneLineMore(const std::string& before, const std::string& after, const std::string& line)
{
    if (after.size() != before.size() + line.size() + 2 || after.size() < 2 || after.substr(after.size() - 2) != "\r\n")
        return false;
    std::vector<std::string> lines = SplitLines(after);
    const auto added = std::find(lines.begin(), lines.end(), line);
    if (added == lines.end())
        return false;
    lines.erase(added);
    return Lines(lines) == before;
}

std::string Numbered(const std::string& stem, int n)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", n);
    return stem + digits;
}

class FaultTest : public JourneyTest {
protected:
    // Many remembered addresses make every save write a file of some size, so kills land inside saves.
    std::string SeedFile(int entries) const
    {
        std::vector<std::string> seed;
        for (int i = 0; i < entries; ++i)
            seed.push_back(Numbered("seed.invalid/page-", i));
        return Lines(seed);
    }

    desktop::ClipboardOwner clipboard_;
};

TEST_F(FaultTest, KilledWhileSavingLeavesTheListBeforeOrAfterTheAddition)
{
    const int opens = Heavy() ? 200 : 60;
    WriteUrlFile(SeedFile(50000));
    std::string current = *UrlFile();
    std::mt19937 random(20261222);
    int runs = 0, kills = 0, checked = 0, keptBefore = 0, keptAfter = 0, interrupted = 0, lost = 0;
    std::size_t strayBefore = 0;

    int next = 0;
    while (next < opens) {
        auto program = Launch();
        const auto window = WaitForMainWindow(*program);
        ASSERT_TRUE(window) << "run " << runs;
        ++runs;
        // Each run begins where the last ended: nothing of a whole save is ever lost.
        const auto atStart = UrlFile();
        ++checked;
        if (atStart != current)
            ++lost;
        ASSERT_EQ(atStart, current) << "run " << runs;

        const int inThisRun = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < inThisRun && next < opens; ++i) {
            const std::string address = Numbered(server_.HostAndPath("/kill/"), next++);
            const bool last = i + 1 == inThisRun || next == opens;
            ASSERT_TRUE(window->PasteAndOpen(address, clipboard_));
            if (!last) {
                // Not killed: the addition reaches the file whole.
                ASSERT_TRUE(desktop::WaitUntil([&] { return UrlFile() != current; }, kDeadline)) << address;
                const std::string after = *UrlFile();
                ++checked;
                ASSERT_TRUE(IsOneLineMore(current, after, address)) << address;
                current = after;
                continue;
            }
            // Killed at a random moment around the save that the click starts: every other time
            // a little after the click, else once the save's temporary file shows, a little later.
            if (kills % 2 == 1) {
                desktop::WaitUntilFast([&] { return StrayFiles().size() > strayBefore; }, 3s);
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1000)(random)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(random)));
            }
            program->Kill(SIGKILL);
            ASSERT_TRUE(program->WaitForExit(kDeadline));
            ++kills;
            const auto found = UrlFile();
            ++checked;
            ASSERT_TRUE(found) << "the URL file is gone after a kill";
            if (*found == current) {
                ++keptBefore;
            } else {
                ASSERT_TRUE(IsOneLineMore(current, *found, address))
                    << "torn or foreign file after a kill: " << found->size() << " bytes";
                ++keptAfter;
                current = *found;
            }
            // A temporary file left behind shows the kill landed inside a save.
            if (StrayFiles().size() > strayBefore)
                ++interrupted;
            strayBefore = StrayFiles().size();
        }
        if (program->WaitForExit(0s) == std::nullopt) {
            program->Kill(SIGKILL);
            program->WaitForExit(kDeadline);
        }
    }
    std::printf("kill figures: %d opens, %d runs, %d kills (%d inside a save, by the temporary file left), "
                "%d files checked, %d kept the list before the addition, %d the list after, %d lost\n",
        opens, runs, kills, interrupted, checked, keptBefore, keptAfter, lost);
    EXPECT_EQ(lost, 0);
}

TEST_F(FaultTest, TwoProgramsInOneFolderAlwaysLeaveAWholeFile)
{
    const int perProgram = Heavy() ? 100 : 25;
    const std::string seed = SeedFile(2000);
    WriteUrlFile(seed);
    const std::vector<std::string> seedLines = SplitLines(seed);

    auto first = Launch();
    auto a = WaitForMainWindow(*first);
    ASSERT_TRUE(a);
    auto second = Launch();
    std::optional<MainWindow> b;
    // Both start centred; the second moves aside so that each can be clicked.
    ASSERT_TRUE(desktop::WaitUntil(
        [&] {
            for (const auto& w : second->VisibleWindows())
                if (w != a->Id() && desktop::WindowName(w) == "Lunvard")
                    b = MainWindow(w);
            return b.has_value();
        },
        kDeadline));
    desktop::Run("xdotool windowmove " + b->Id() + " 0 0");
    desktop::Run("xdotool windowmove " + a->Id() + " 640 520");
    ASSERT_TRUE(desktop::WaitUntil([&] { return desktop::OuterGeometry(b->Id()).x == 0; }, 10s));
    ASSERT_TRUE(a->Measure() && b->Measure());

    std::vector<std::string> planA, planB;
    for (int i = 0; i < perProgram; ++i) {
        planA.push_back(Numbered(server_.HostAndPath("/a/"), i));
        planB.push_back(Numbered(server_.HostAndPath("/b/"), i));
    }
    // Whole means: every seed line and additions of either program, no line torn or foreign; a
    // save takes in what the other program wrote first. Checked as fast as the file can be read,
    // while both write.
    const std::set<std::string> fromA(planA.begin(), planA.end());
    const std::set<std::string> fromB(planB.begin(), planB.end());
    std::atomic<bool> done{false};
    std::atomic<long> checked{0}, broken{0}, firstsList{0}, secondsList{0};
    std::string firstBroken;
    std::thread watcher([&] {
        while (!done) {
            const auto bytes = UrlFile();
            if (!bytes)
                continue;
            ++checked;
            const std::vector<std::string> lines = SplitLines(*bytes);
            std::size_t seedSeen = 0, aSeen = 0, bSeen = 0;
            for (const auto& line : lines) {
                if (fromA.count(line))
                    ++aSeen;
                else if (fromB.count(line))
                    ++bSeen;
                else if (std::binary_search(seedLines.begin(), seedLines.end(), line))
                    ++seedSeen;
            }
            const bool whole = bytes->size() >= 2 && bytes->substr(bytes->size() - 2) == "\r\n"
                && seedSeen == seedLines.size() && seedSeen + aSeen + bSeen == lines.size();
            if (!whole && broken++ == 0)
                firstBroken = *bytes;
            if (aSeen > 0)
                ++firstsList;
            if (bSeen > 0)
                ++secondsList;
        }
    });

    for (int i = 0; i < perProgram; ++i) {
        // One open in each, back to back, so that their saves overlap.
        ASSERT_TRUE(a->PasteAndOpen(planA[i], clipboard_));
        ASSERT_TRUE(b->PasteAndOpen(planB[i], clipboard_));
    }
    ASSERT_TRUE(server_.WaitForRequest("/a/" + Numbered("", perProgram - 1), kDeadline));
    ASSERT_TRUE(server_.WaitForRequest("/b/" + Numbered("", perProgram - 1), kDeadline));
    // Neither program loses the other's additions: the file ends as the seed and both plans, each once.
    std::set<std::string> both(seedLines.begin(), seedLines.end());
    both.insert(planA.begin(), planA.end());
    both.insert(planB.begin(), planB.end());
    const bool settled = desktop::WaitUntil(
        [&] {
            const auto bytes = UrlFile();
            if (!bytes)
                return false;
            const std::vector<std::string> lines = SplitLines(*bytes);
            const std::set<std::string> found(lines.begin(), lines.end());
            return lines.size() == found.size() && found == both;
        },
        kDeadline);
    done = true;
    watcher.join();
    std::printf("two programs: %d opens each, %ld files checked while they wrote (%ld the first's list, %ld the "
                "second's), %ld not whole\n",
        perProgram, checked.load(), firstsList.load(), secondsList.load(), broken.load());
    EXPECT_GT(firstsList.load(), 0) << "the first program's saves were never seen";
    EXPECT_EQ(broken.load(), 0) << "first broken file: " << firstBroken.size() << " bytes";
    EXPECT_TRUE(settled) << "the file does not hold both programs' additions";
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(FaultTest, ManyOpensKeepTheWindowResponsiveAndItsMemoryFlat)
{
    // The suite's run stops at 300, which shows the same flat curve; --heavy makes the full 1,000.
    const int opens = Heavy() ? 1000 : 300;
    const int every = Heavy() ? 100 : 50;
    WriteUrlFile("");
    auto program = Launch();
    const auto window = WaitForMainWindow(*program);
    ASSERT_TRUE(window);

    struct Sample {
        int opens;
        long rssKb;
        long treePssKb;
        double answerMs;
    };
    std::vector<Sample> curve;
    const auto sample = [&](int done) {
        // Responsive: the window answers a copy of its box through the clipboard.
        const auto asked = std::chrono::steady_clock::now();
        const auto text = window->BoxText();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_TRUE(text) << "no answer after " << done << " opens";
        curve.push_back({done, desktop::ProcessRssKb(program->Pid()), desktop::ProcessTreePssKb(program->Pid()), ms});
    };
    sample(0);
    std::string expected;
    for (int i = 0; i < opens; ++i) {
        const std::string address = Numbered(server_.HostAndPath("/load/"), i);
        ASSERT_TRUE(window->PasteAndOpen(address, clipboard_)) << address;
        if ((i + 1) % every == 0) {
            ASSERT_TRUE(server_.WaitForRequest("/load/" + Numbered("", i), kDeadline)) << address;
            sample(i + 1);
        }
    }
    ASSERT_TRUE(desktop::WaitUntil([&] { return UrlFile() && SplitLines(*UrlFile()).size() == static_cast<std::size_t>(opens); }, kDeadline));
    // Every address was opened once, in order, and the last is still the one shown.
    EXPECT_EQ(server_.RequestCount("/load/" + Numbered("", opens - 1)), 1u);
    window->ClickBack();
    EXPECT_TRUE(server_.WaitForRequest("/load/" + Numbered("", opens - 2), kDeadline, 2));

    std::printf("memory over %d opens (main process RSS, whole tree PSS, clipboard answer):\n", opens);
    for (const Sample& s : curve)
        std::printf("  %5d opens: RSS %7ld kB, tree PSS %7ld kB, answer %6.1f ms\n", s.opens, s.rssKb, s.treePssKb,
            s.answerMs);
    // The history and the list of up to a thousand addresses of 30 bytes need well under a
    // megabyte; the engine's own bookkeeping of its back-forward list adds a few kB per page. Past
    // the warm-up of the first sample (50 opens, 100 with --heavy) the main process may not grow
    // by more than 20 kB per open.
    const Sample& warm = curve.at(1);
    const Sample& last = curve.back();
    EXPECT_LT(last.rssKb - warm.rssKb, 20L * (last.opens - warm.opens))
        << "RSS grew from " << warm.rssKb << " kB to " << last.rssKb << " kB";
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
