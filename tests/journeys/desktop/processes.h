// SPDX-License-Identifier: MIT
#pragma once

// Other programs: shell commands, the program under test, and waiting for what they do.

#include "tests/support/process.h"
#include "tests/support/process_tree.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::Run;

using testsupport::ProcessRssKb;
using testsupport::ProcessesNamed;
using testsupport::ProcessTreePssKb;

// The program under test, started in its own working folder.
class Program : public testsupport::Process {
public:
    Program(const std::filesystem::path& executable, const std::filesystem::path& folder,
            std::vector<std::string> arguments = {});

    // A mapped window of the program whose title is exactly title (case counts), or nullopt
    // after the deadline.
    std::optional<std::string> WaitForWindow(const std::string& title, std::chrono::seconds timeout);
    // The program's mapped windows, menus and pop-ups included.
    std::vector<std::string> VisibleWindows() const;
    // A mapped window of the program other than `window` (a menu that has opened), or nullopt
    // after the deadline.
    std::optional<std::string> WaitForWindowBesides(const std::string& window, std::chrono::seconds timeout) const;
};

// Polls `done` every `pause` until it holds or the deadline passes.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(50))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    return true;
}

// As WaitUntil, polling without pause, for moments of a few milliseconds.
template <class Condition>
bool WaitUntilFast(Condition done, std::chrono::milliseconds timeout)
{
    return WaitUntil(done, timeout, std::chrono::milliseconds(0));
}

} // namespace desktop
