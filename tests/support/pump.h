// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <thread>
#include <wx/app.h>

namespace testsupport {

// The first load starts the engine's processes, which takes a few seconds on a loaded machine.
inline constexpr std::chrono::milliseconds kDeadline{60000};
// How long the pump rests between two turns of the loop; a benchmark that times a reaction
// rests less, or not at all.
inline constexpr std::chrono::milliseconds kPumpPause{2};

// Runs the toolkit's loop until done() holds or the deadline passes.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds timeout = kDeadline,
               std::chrono::milliseconds pause = kPumpPause)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace testsupport
