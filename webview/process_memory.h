// SPDX-License-Identifier: MIT
#pragma once

// The memory of the program's own child processes, read from /proc: what the engine's web
// processes hold, and the end of one that holds more than it may.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

// The anonymous resident bytes a /proc/PID/statm line tells (resident pages less those backed by
// files or shared memory), or nothing for a line that is not one.
std::optional<std::uint64_t> AnonymousResidentBytes(std::string_view statm, std::uint64_t pageSize);

// The descendants of `root` whose kernel name (as /proc/PID/comm keeps it, cut to 15 bytes) is
// `name`, found by walking the children the kernel lists for each thread from `root` down, so that
// no process of another program can be among them. A found process's own children are not walked.
std::vector<pid_t> DescendantsNamed(pid_t root, std::string_view name);

// Watches this process's descendants of one name and ends (SIGKILL) each whose anonymous resident
// memory goes over the limit. A process is held by a pidfd from the moment it is found, so an
// ended one's number taken by another process later is never read or signalled. Its functions
// may be called from any thread.
class ProcessMemoryWatch {
public:
    ProcessMemoryWatch(std::string name, std::uint64_t limitBytes);
    ~ProcessMemoryWatch();
    ProcessMemoryWatch(const ProcessMemoryWatch&) = delete;
    ProcessMemoryWatch& operator=(const ProcessMemoryWatch&) = delete;

    // One round: reads each watched process's memory and ends those over the limit, and looks for
    // new processes first when told to expect them, and otherwise every kWalkEvery rounds (walking
    // the tree costs tens of reads, a watched process one). Returns how many it ended.
    int Look();
    // New processes may come: the next few rounds look for them.
    void ExpectNewProcesses();
    static constexpr int kWalkEvery = 30;
    // Whether the processes that ended lately (since the round before the last) are ones this
    // watch ended, and there is at least one: how a process's end is told from a crash.
    bool LatestEndsWereOurs();

private:
    struct Watched {
        pid_t pid;
        int pidfd;
        bool endedByUs;
        bool goneAtLastLook;
    };
    static bool HasExited(const Watched& watched);

    std::mutex mutex_;
    std::string name_;
    std::uint64_t limitBytes_;
    std::uint64_t pageSize_;
    std::vector<Watched> watched_;
    int walksExpected_ = 0;
    int roundsSinceWalk_ = kWalkEvery;
};

} // namespace webview
