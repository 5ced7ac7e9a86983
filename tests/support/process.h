// SPDX-License-Identifier: MIT
#pragma once

// Starting other programs from a test or a benchmark: a shell command whose output is wanted, or
// a child process watched and ended by the caller.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct CommandResult {
    int status;
    std::string output;
};

// Runs a shell command and collects what it printed on standard output.
CommandResult Run(const std::string& command);
// Quotes text for the shell.
std::string Quote(const std::string& text);

// A child process started from an argument list (the program is looked up on PATH), killed and
// reaped at destruction if it is still running.
class Process {
public:
    struct Options {
        // The child's working folder; empty for the caller's.
        std::filesystem::path folder;
        // Whether the child's standard output comes back through ReadOutput().
        bool collectOutput = false;
        // Whether the child leads a process group of its own, which Kill() then signals whole.
        bool ownGroup = false;
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit Process(std::vector<std::string> arguments, Options options);
    explicit Process(std::vector<std::string> arguments) : Process(std::move(arguments), Options{}) {}
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    // Without waiting: the exit status once the process has ended (128 + the signal when a
    // signal ended it), nullopt while it runs.
    std::optional<int> Poll();
    // Waits for the process to end; its exit status, or nullopt after the deadline or when it
    // was already reaped.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // Sends a signal to the process, or to its whole group when it leads one.
    void Kill(int signal);
    // What the process has printed since the last call, without waiting for more.
    std::string ReadOutput();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    bool ownGroup_ = false;
    int output_ = -1;
};

} // namespace testsupport
