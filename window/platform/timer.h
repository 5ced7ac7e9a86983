// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

class wxEvtHandler;
class wxEvent;

namespace platform {

// A timer as the window's handlers expect it: enabling one that already runs does not restart it,
// and a tick's escaped exception goes to the error box while the timer keeps its state.
//
// Intervals shorter than a display frame cannot be told apart by anyone looking at the window, so
// such a timer does not poll: it ticks as soon as the event loop has handled anything that can
// change what the tick looks at (input, a resize, a command), and once a second for a few seconds
// after that, in case something settles late; then it sleeps until the next event, so an idle
// window does not wake the processor. A new size of a window is ticked on at once, so it is laid
// out in the frame that shows it.
class Timer {
public:
    Timer(int intervalMs, bool enabled, std::function<void()> onTick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetEnabled(bool enabled);
    bool Enabled() const;
    int Interval() const;

    // How long an idle fast timer waits between ticks, and how many such ticks follow an event.
    static constexpr int kIdleTickMs = 1000;
    static constexpr int kIdleTicks = 3;
    // Intervals below this one tick on activity.
    static constexpr int kFrameMs = 16;

private:
    friend void NoteEventForTimers(const wxEvent& event);
    friend void NoteChangeForTimers();
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Called by the application for every event it handles, so that fast timers can follow.
void NoteEventForTimers(const wxEvent& event);
// Something fast timers look at changed without an event of the toolkit (the window manager's
// frame, say): they tick from the loop.
void NoteChangeForTimers();

} // namespace platform
