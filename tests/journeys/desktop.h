#pragma once

// Drives the real program as a person would: X input through xdotool, what the X server says
// about its windows, screenshots. Everything here talks to the display in $DISPLAY.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace desktop {

struct CommandResult {
    int status;
    std::string output;
};

// Runs a shell command and collects what it printed on standard output.
CommandResult Run(const std::string& command);
// Quotes text for the shell.
std::string Quote(const std::string& text);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The program under test, started in its own working folder.
class Program {
public:
    Program(const std::filesystem::path& executable, const std::filesystem::path& folder);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    // The X window of the main window once it is mapped, or nullopt after the deadline.
    std::optional<std::string> WaitForWindow(const std::string& title, std::chrono::seconds timeout);
    // Waits for the process to end; its exit status, or nullopt after the deadline.
    std::optional<int> WaitForExit(std::chrono::seconds timeout);
    void Kill(int signal);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

Geometry WindowGeometry(const std::string& window);
// Frame extents the window manager draws around the window: left, right, top, bottom.
std::optional<Geometry> FrameExtents(const std::string& window);
std::string WindowName(const std::string& window);
bool HasState(const std::string& window, const std::string& atom);

void ClickAt(const std::string& window, int x, int y);
void Type(const std::string& text);
void Key(const std::string& keys);
void Screenshot(const std::filesystem::path& png);

// Polls `done` every 50 ms until it holds or the deadline passes.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Run("sleep 0.05");
    }
    return true;
}

} // namespace desktop
