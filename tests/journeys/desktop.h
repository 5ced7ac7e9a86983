#pragma once

// Drives the real program as a person would: X input through xdotool, what the X server says
// about its windows, screenshots. Everything here talks to the display in $DISPLAY.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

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
    // A mapped window of the program whose title is exactly title (case counts), or nullopt
    // after the deadline.
    std::optional<std::string> WaitForWindow(const std::string& title, std::chrono::seconds timeout);
    // The program's mapped windows, menus and pop-ups included.
    std::vector<std::string> VisibleWindows() const;
    // A mapped window of the program other than `window` (a menu that has opened), or nullopt
    // after the deadline.
    std::optional<std::string> WaitForWindowBesides(const std::string& window, std::chrono::seconds timeout) const;
    // Waits for the process to end; its exit status, or nullopt after the deadline.
    std::optional<int> WaitForExit(std::chrono::seconds timeout);
    void Kill(int signal);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

Geometry WindowGeometry(const std::string& window);
// Where the window's own area lies on the screen, and its size, without the frame.
Geometry AbsoluteGeometry(const std::string& window);
// The window's outer rectangle, frame included, as the window manager shows it.
Geometry OuterGeometry(const std::string& window);
Geometry ScreenSize();
// Frame extents the window manager draws around the window: left, right, top, bottom.
std::optional<Geometry> FrameExtents(const std::string& window);
std::string WindowName(const std::string& window);
bool HasState(const std::string& window, const std::string& atom);

void ClickAt(const std::string& window, int x, int y);
void MoveTo(const std::string& window, int x, int y);
// Input sent straight to the X server through one connection kept open, for the many quick
// actions of a load test: each is on its way when the call returns.
void ClickHere();
void PointerTo(int screenX, int screenY);
void Type(const std::string& text);
void Key(const std::string& keys);
void Screenshot(const std::filesystem::path& png);
void ScreenshotOf(const std::string& window, const std::filesystem::path& png);

// What a window shows, pixel by pixel, as the X server has it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t At(int x, int y) const; // 0xRRGGBB
    bool Empty() const { return width == 0 || height == 0; }
};
Image Capture(const std::string& window);
// How many pixels of the given rectangle differ between two captures of one window.
int DifferingPixels(const Image& a, const Image& b, const Geometry& area);

// The text a program offers as the clipboard (CLIPBOARD, as UTF-8), or nullopt when nobody
// answers within the deadline.
std::optional<std::string> ClipboardText(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// Leaves the clipboard without an owner, so a later read tells whether a copy happened.
void ClearClipboard();

// Offers text as the clipboard from this process, as another program of the person's would,
// so that ctrl+v pastes it; answers requests on a thread of its own until destroyed.
class ClipboardOwner {
public:
    ClipboardOwner();
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Takes the clipboard with this text; false when the X server did not hand it over.
    bool Offer(const std::string& text);
    // How many times a program has fetched the text so far.
    std::uint64_t Served() const;
    // Waits until the text has been fetched more than `after` times.
    bool WaitForServed(std::uint64_t after, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Memory of a process and all its descendants, from /proc, in kB.
long ProcessTreePssKb(pid_t root);
long ProcessRssKb(pid_t pid);
std::vector<pid_t> ProcessTree(pid_t root);

// Polls `done` every 50 ms until it holds or the deadline passes.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// As WaitUntil, polling without pause, for moments of a few milliseconds.
template <class Condition>
bool WaitUntilFast(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

} // namespace desktop
