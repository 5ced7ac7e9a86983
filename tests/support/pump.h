#pragma once

#include <chrono>
#include <thread>
#include <wx/app.h>

namespace testsupport {

// The first load starts the engine's processes, which takes a few seconds on a loaded machine.
inline constexpr std::chrono::milliseconds kDeadline{60000};

// Runs the toolkit's loop until done() holds or the deadline passes.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds timeout = kDeadline)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
