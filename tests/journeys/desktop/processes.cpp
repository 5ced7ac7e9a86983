// SPDX-License-Identifier: MIT
// The program under test as a process: its windows, as xdotool lists them.
#include "desktop/processes.h"
#include "desktop/x_queries.h"

#include <sstream>

namespace desktop {

namespace {

// Puts the executable ahead of its arguments, since Process takes the whole command as one list.
std::vector<std::string> CommandOf(const std::filesystem::path& executable, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), executable.string());
    return arguments;
}

} // namespace

Program::Program(const std::filesystem::path& executable, const std::filesystem::path& folder,
                 std::vector<std::string> arguments)
    : Process(CommandOf(executable, std::move(arguments)), {.folder = folder})
{
}

std::optional<std::string> Program::WaitForWindow(const std::string& title, std::chrono::seconds timeout)
{
    std::optional<std::string> window;
    // The result of the wait is not needed: window stays empty unless a title matched before the
    // deadline.
    WaitUntil(
        [&] {
            // xdotool matches names without regard to case; the error box is "lunvard", the window "Lunvard".
            for (const std::string& id : VisibleWindows()) {
                if (WindowName(id) == title) {
                    window = id;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return window;
}

// The caller names the window it knows already, and any other visible window of the program ends
// the wait. The loop does not stop at the first one, so with several others open the last that
// xdotool lists is returned.
std::optional<std::string> Program::WaitForWindowBesides(const std::string& window,
                                                         std::chrono::seconds timeout) const
{
    std::optional<std::string> other;
    WaitUntil(
        [&] {
            for (const auto& w : VisibleWindows())
                if (w != window)
                    other = w;
            return other.has_value();
        },
        timeout);
    return other;
}

std::vector<std::string> Program::VisibleWindows() const
{
    std::vector<std::string> windows;
    // xdotool prints one id per line. With no window yet the output is empty and so is the list,
    // which lets the waiting methods above simply ask again.
    std::istringstream lines(
        Run("xdotool search --onlyvisible --pid " + std::to_string(Pid()) + " 2>/dev/null").output);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty())
            windows.push_back(id);
    return windows;
}

} // namespace desktop
