// SPDX-License-Identifier: MIT
// The reading of a process's memory from /proc and the watch that ends a descendant over its
// limit, with child processes of the test itself, run as nobody so that rights apply.

#include "webview/process_memory.h"

#include "tests/support/as_nobody.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using webview::AnonymousResidentBytes;
using webview::ProcessMemoryWatch;

// Checks the memory arithmetic on fixed text first, then the watch on real processes. The process
// tests fork holders of a known name and size, wait until each has its memory, let the watch look
// once, and compare who ended with what was expected. Children have to be reaped along the way,
// because an ended child keeps its pid until it is waited for and would still look alive.
TEST(ProcessMemory, AnonymousResidentBytesAreResidentPagesLessSharedOnes)
{
    struct Case {
        const char* statm;
        std::optional<std::uint64_t> bytes;
    };
    // The second and third fields count: 50 resident less 20 shared leaves 30 pages, 122880 bytes.
    // In the fourth row 3 less 5 must give 0, not wrap round to a huge unsigned number. Text cut
    // short or not a number gives no value, which is different from 0.
    const Case cases[] = {
        {"100 50 20 5 0 40 0\n", 30 * 4096},
        {"100 50 20 5 0 40 0", 30 * 4096},
        {"7 3 3 1 0 2 0\n", 0},
        // Shared pages counted a moment after the resident ones may be more.
        {"7 3 5 1 0 2 0\n", 0},
        {"", std::nullopt},
        {"100 50", std::nullopt},
        {"100 5x 20 5 0 40 0", std::nullopt},
        {"-1 50 20 5 0 40 0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statm);
        EXPECT_EQ(AnonymousResidentBytes(c.statm, 4096), c.bytes);
    }
}

constexpr std::uint64_t kMiB = 1 << 20;

// A child process named `name` that holds `mebibytes` of written anonymous memory until it is
// ended; with `stranger` it is a grandchild whose parent has ended, so that it is nobody's
// descendant here. Returns its pid once it holds the memory, or -1.
pid_t StartHolder(const char* name, std::uint64_t mebibytes, bool stranger)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // The middle process exits at once, so the grandchild gets a new parent outside this tree.
        if (stranger && ::fork() != 0)
            ::_exit(0);
        ::prctl(PR_SET_NAME, name);
        // Filling with ones writes to every page, which makes the memory resident; memory only
        // reserved would not count towards the limit.
        std::vector<char> held(mebibytes * kMiB, 1);
        // The holder sends its own pid, as fork gave the test only the middle process's pid when
        // there is a stranger. Sending it after the fill tells the reader that the memory is held.
        const pid_t self = ::getpid();
        [[maybe_unused]] ssize_t written = ::write(ready[1], &self, sizeof self);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    pid_t holder = -1;
    // The write end is closed here by now, so a holder that died early gives end of file instead
    // of a read that never returns.
    if (child < 0 || ::read(ready[0], &holder, sizeof holder) != sizeof holder)
        holder = -1;
    ::close(ready[0]);
    if (stranger)
        ::waitpid(child, nullptr, 0);
    return holder;
}

bool Alive(pid_t pid)
{
    // Signal 0 also succeeds for an ended child not yet reaped, so waitpid must say 0, still
    // running, as well. For a process that is not a child waitpid fails, so this answers false for
    // a stranger.
    return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// Waits (generously) for a child to end and tells whether SIGKILL ended it.
bool EndedByKill(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(ProcessMemory, TheWatchEndsItsOwnDescendantsOfTheNameOverTheLimitOnly)
{
    ASSERT_TRUE(testsupport::CanRunAsNobody());
    const std::string failed = testsupport::AsNobody([]() -> std::string {
        struct Holder {
            const char* what;
            const char* name;
            std::uint64_t mebibytes;
            bool stranger;
            bool ended;
            pid_t pid = -1;
        };
        // The limit of 48 MiB lies well away from both 8 and 96, so the program's own memory
        // cannot tip a case. Each of the last three rows misses just one of the conditions for
        // being ended.
        Holder holders[] = {
            {"over the limit", "lunvard-hog", 96, false, true},
            {"under the limit", "lunvard-hog", 8, false, false},
            {"another name", "lunvard-other", 96, false, false},
            {"not a descendant", "lunvard-hog", 96, true, false},
        };
        for (Holder& holder : holders) {
            holder.pid = StartHolder(holder.name, holder.mebibytes, holder.stranger);
            if (holder.pid < 0)
                return std::string("cannot start the holder ") + holder.what;
        }
        std::string result;
        {
            ProcessMemoryWatch watch("lunvard-hog", 48 * kMiB);
            if (watch.Look() != 1)
                result += "not one process ended; ";
            for (const Holder& holder : holders) {
                if (holder.ended && !EndedByKill(holder.pid))
                    result += std::string(holder.what) + ": not ended; ";
                if (!holder.ended && !Alive(holder.pid) && !holder.stranger)
                    result += std::string(holder.what) + ": ended; ";
                // A stranger can only be probed by signal, as it is not a child to wait for.
                if (holder.stranger && ::kill(holder.pid, 0) != 0)
                    result += std::string(holder.what) + ": ended; ";
            }
        }
        for (const Holder& holder : holders) {
            // The ended holder was reaped above, so its pid may already belong to another process.
            if (!holder.ended) {
                ::kill(holder.pid, SIGKILL);
                if (!holder.stranger)
                    ::waitpid(holder.pid, nullptr, 0);
            }
        }
        return result;
    });
    EXPECT_EQ(failed, "");
}

TEST(ProcessMemory, TheLatestEndsAreOursOnlyWhenTheWatchEndedEveryOneOfThem)
{
    ASSERT_TRUE(testsupport::CanRunAsNobody());
    const std::string failed = testsupport::AsNobody([]() -> std::string {
        struct Case {
            const char* what;
            bool hogEnded;
            bool otherCrashed;
            bool ours;
        };
        const Case cases[] = {
            {"nothing ended", false, false, false},
            {"the watch ended one", true, false, true},
            {"another one crashed", false, true, false},
            {"one ended and another crashed", true, true, false},
        };
        std::string result;
        for (const Case& c : cases) {
            const pid_t hog = StartHolder("lunvard-hog", c.hogEnded ? 96 : 8, false);
            // Both holders have the watched name, so the end of either one matters to the answer.
            const pid_t other = StartHolder("lunvard-hog", 8, false);
            if (hog < 0 || other < 0)
                return std::string("cannot start the holders: ") + c.what;
            ProcessMemoryWatch watch("lunvard-hog", 48 * kMiB);
            watch.Look();
            // Called for its wait alone: the hog must be gone before the watch is asked about it.
            if (c.hogEnded)
                EndedByKill(hog);
            if (c.otherCrashed) {
                ::kill(other, SIGKILL);
                ::waitpid(other, nullptr, 0);
            }
            if (watch.LatestEndsWereOurs() != c.ours)
                result += std::string(c.what) + ": wrong; ";
            // Two rounds later the ends are old news.
            watch.Look();
            watch.Look();
            if (watch.LatestEndsWereOurs())
                result += std::string(c.what) + ": still ours after two rounds; ";
            for (pid_t pid : {hog, other}) {
                // A holder that was already reaped makes kill fail, and the wait is skipped.
                if (::kill(pid, SIGKILL) == 0)
                    ::waitpid(pid, nullptr, 0);
            }
        }
        return result;
    });
    EXPECT_EQ(failed, "");
}

} // namespace
