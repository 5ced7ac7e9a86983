// SPDX-License-Identifier: MIT
#include "process_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace webview {

// Watches the descendant processes that bear a given name and kills those whose unshared resident
// memory exceeds a limit. Look does one round: it drops entries seen gone the round before, walks
// /proc for new processes when a walk is due, then measures each process through its statm. Each
// watched process is held by a pidfd, which keeps meaning the same process even if its number is
// reused. LatestEndsWereOurs reads the same list to tell kills made here from other ends, and a
// mutex keeps these calls apart.
std::optional<std::uint64_t> AnonymousResidentBytes(std::string_view statm, std::uint64_t pageSize)
{
    // "size resident shared text lib data dt", in pages.
    std::uint64_t fields[3] = {};
    std::size_t at = 0;
    for (std::uint64_t& field : fields) {
        while (at < statm.size() && statm[at] == ' ')
            ++at;
        const std::size_t start = at;
        for (; at < statm.size() && statm[at] >= '0' && statm[at] <= '9'; ++at)
            field = field * 10 + static_cast<std::uint64_t>(statm[at] - '0');
        // A field without digits or with a stray character after them voids the whole reading.
        // Empty text, as from a process that has ended, fails here too.
        if (at == start || (at < statm.size() && statm[at] != ' ' && statm[at] != '\n'))
            return std::nullopt;
    }
    const auto [size, resident, shared] = fields;
    (void)size;
    // With 4096-byte pages "1000 250 100" gives (250 - 100) * 4096 = 614400. A shared count above
    // the resident one gives 0 instead of wrapping round.
    return (resident > shared ? resident - shared : 0) * pageSize;
}

namespace {

// Debian 12's C library declares these without C linkage for C++, so the calls go straight in.
int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// False when the signal could not be sent, for instance because the process is already gone.
bool PidfdKill(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// The whole of a small /proc file, or "" when it cannot be read (its process ended).
std::string ReadSmall(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[512];
    // Files in /proc report no useful size, so this reads until nothing more comes.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// The kernel lists children under the thread that started them, so every thread's list has to be
// read. A parent that has ended adds nothing.
void AppendChildren(pid_t parent, std::vector<pid_t>& children)
{
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* task = ::readdir(folder)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string listed = ReadSmall(tasks + "/" + task->d_name + "/children");
        const char* at = listed.c_str();
        char* end = nullptr;
        // For "120 345 " this takes 120 and 345; then strtol finds no number, returns 0 and the
        // loop ends.
        for (long pid; (pid = std::strtol(at, &end, 10)) > 0 && end != at; at = end)
            children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(folder);
}

} // namespace

// Walks the process tree with a stack instead of recursion. The root itself is not compared, and
// the walk does not go below a match, so a process of that name under another one is not reported.
std::vector<pid_t> DescendantsNamed(pid_t root, std::string_view name)
{
    std::vector<pid_t> found;
    std::vector<pid_t> walk{root};
    while (!walk.empty()) {
        const pid_t parent = walk.back();
        walk.pop_back();
        std::vector<pid_t> children;
        AppendChildren(parent, children);
        for (pid_t child : children) {
            // The kernel cuts this name to 15 characters, so a longer name would match nothing.
            std::string comm = ReadSmall("/proc/" + std::to_string(child) + "/comm");
            if (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            if (comm == name)
                found.push_back(child);
            else
                walk.push_back(child);
        }
    }
    return found;
}

ProcessMemoryWatch::ProcessMemoryWatch(std::string name, std::uint64_t limitBytes)
    : name_(std::move(name)), limitBytes_(limitBytes), pageSize_(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)))
{
}

ProcessMemoryWatch::~ProcessMemoryWatch()
{
    for (const Watched& watched : watched_)
        ::close(watched.pidfd);
}

// A pidfd becomes readable when its process ends, even before it is reaped, and the zero timeout
// makes this a check without waiting. A failed poll also counts as ended.
bool ProcessMemoryWatch::HasExited(const Watched& watched)
{
    pollfd exit{watched.pidfd, POLLIN, 0};
    return ::poll(&exit, 1, 0) != 0;
}

void ProcessMemoryWatch::ExpectNewProcesses()
{
    // A launch takes a moment, and more on a loaded machine.
    const std::lock_guard lock(mutex_);
    // Each of the next five calls of Look walks the process tree, whatever kWalkEvery says.
    walksExpected_ = 5;
}

int ProcessMemoryWatch::Look()
{
    const std::lock_guard lock(mutex_);
    // An ended process is kept one round after it was seen gone, for LatestEndsWereOurs.
    std::erase_if(watched_, [](const Watched& watched) {
        // The predicate runs once for each entry, so each descriptor is closed once, just before
        // its entry goes.
        if (watched.goneAtLastLook)
            ::close(watched.pidfd);
        return watched.goneAtLastLook;
    });
    // An ended entry does not count, since its number may already belong to a new process that
    // needs watching.
    const auto known = [this](pid_t pid) {
        return std::any_of(watched_.begin(), watched_.end(),
                           [&](const Watched& watched) { return watched.pid == pid && !HasExited(watched); });
    };
    std::vector<Watched> added;
    // Rounds are counted only while no walk is expected, and each walk starts the count again.
    const bool walk = walksExpected_ > 0 || ++roundsSinceWalk_ >= kWalkEvery;
    if (walk) {
        walksExpected_ = std::max(walksExpected_ - 1, 0);
        roundsSinceWalk_ = 0;
    }
    for (pid_t pid : walk ? DescendantsNamed(::getpid(), name_) : std::vector<pid_t>()) {
        if (known(pid))
            continue;
        const int pidfd = PidfdOpen(pid);
        // A process that could not be opened is left out and tried again at the next walk that
        // lists it.
        if (pidfd >= 0)
            added.push_back({pid, pidfd, false, false});
    }
    if (!added.empty()) {
        // The number may have passed to another process between the listing and the pidfd: what
        // the pidfd holds is ours only if it is alive and listed among the descendants still.
        const std::vector<pid_t> again = DescendantsNamed(::getpid(), name_);
        for (Watched& watched : added) {
            if (!HasExited(watched) && std::find(again.begin(), again.end(), watched.pid) != again.end())
                watched_.push_back(watched);
            else
                ::close(watched.pidfd);
        }
    }
    int ended = 0;
    for (Watched& watched : watched_) {
        if (HasExited(watched)) {
            // Marks the entry for removal at the start of the next Look; until then
            // LatestEndsWereOurs can still see it.
            watched.goneAtLastLook = true;
            continue;
        }
        // Already sent the signal but not gone yet; it must not be counted a second time.
        if (watched.endedByUs)
            continue;
        const std::string statm = ReadSmall("/proc/" + std::to_string(watched.pid) + "/statm");
        // Read after its end, the number could be another process's.
        if (HasExited(watched))
            continue;
        const std::optional<std::uint64_t> bytes = AnonymousResidentBytes(statm, pageSize_);
        // Memory exactly at the limit is allowed, and an end counts only if the signal was sent.
        if (bytes && *bytes > limitBytes_ && PidfdKill(watched.pidfd)) {
            watched.endedByUs = true;
            ++ended;
        }
    }
    return ended;
}

// One process that ended by itself makes the answer false, even beside others killed here. With no
// ends at all it is false too.
bool ProcessMemoryWatch::LatestEndsWereOurs()
{
    const std::lock_guard lock(mutex_);
    bool ours = false;
    for (const Watched& watched : watched_) {
        if (watched.endedByUs)
            ours = true;
        else if (HasExited(watched))
            return false;
    }
    return ours;
}

} // namespace webview
