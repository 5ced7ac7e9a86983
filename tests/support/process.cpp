// SPDX-License-Identifier: MIT
#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts other programs in two ways: Run hands a command to the shell and waits for it, while
// Process spawns an argument list directly and leaves the caller to poll, signal and read. Poll is
// the one place that reaps the child and stores its status; WaitForExit and the destructor go
// through it. Once reaped_ is set, the pid is neither waited for nor signalled singly, since the
// system may give it to another process. A child whose output is collected can block on a full
// pipe until ReadOutput empties it.
extern char** environ;

namespace testsupport {

CommandResult Run(const std::string& command)
{
    // The status stays -1 when the pipe cannot be opened, and is -1 too when the shell did not
    // exit normally.
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads to the end of the output before pclose waits for the command. Appending by length
    // keeps zero bytes.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Within single quotes the shell takes everything literally except the single quote itself, so
// each one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
// Empty text gives '', which is still one argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

Process::Process(std::vector<std::string> arguments, Options options)
    : ownGroup_(options.ownGroup)
{
    if (arguments.empty())
        throw std::runtime_error("no program to start");
    int out[2] = {-1, -1};
    if (options.collectOutput) {
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    }
    // posix_spawn rather than fork: the caller has the toolkit's and the engine's threads running.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.collectOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid the group's id, which is what lets Kill address the
        // group as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn
    // returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end; one left open here would keep the pipe from
    // ever reaching its end.
    if (options.collectOutput)
        ::close(out[1]);
    // posix_spawnp returns the error number instead of setting errno. The destructor does not run
    // after a throw from here, so the read end is closed by hand.
    if (spawned != 0) {
        if (options.collectOutput)
            ::close(out[0]);
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(spawned));
    }
    output_ = out[0];
}

Process::~Process()
{
    if (!reaped_) {
        // SIGKILL cannot be caught or ignored; the wait after it reaps the child, so that no
        // zombie is left.
        Kill(SIGKILL);
        WaitForExit(std::chrono::seconds(10));
    }
    if (output_ >= 0)
        ::close(output_);
}

std::optional<int> Process::Poll()
{
    if (!reaped_) {
        int status = 0;
        // waitpid gives 0 while the child still runs.
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return std::nullopt;
        reaped_ = true;
        // A child ended by SIGKILL, signal 9, gives 137. The stored value answers later calls, as
        // a child can be reaped only once.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
}

std::optional<int> Process::WaitForExit(std::chrono::milliseconds timeout)
{
    if (reaped_)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms. A timeout of zero ends the loop before the first poll, so use Poll for a
    // check without waiting.
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto status = Poll())
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void Process::Kill(int signal)
{
    // A group can outlive its leader, so it is signalled even after the leader was reaped.
    if (ownGroup_)
        ::kill(-pid_, signal);
    else if (!reaped_)
        ::kill(pid_, signal);
}

std::string Process::ReadOutput()
{
    std::string text;
    if (output_ < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    // The read end does not block, so the loop stops both at the end of the output and when
    // nothing more has been printed yet.
    while ((n = ::read(output_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

} // namespace testsupport
