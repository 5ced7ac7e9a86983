// SPDX-License-Identifier: MIT
#include "platform/timer.h"

#include "platform/error_box.h"

#include <algorithm>
#include <vector>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace platform {

namespace {

std::vector<Timer*>& FastTimers()
{
    static std::vector<Timer*> timers;
    return timers;
}

bool CanChangeWhatTicksSee(const wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    // Our own ticks, painting and idle processing change nothing a tick looks at; counting them
    // would keep the loop busy for ever.
    return type != wxEVT_TIMER && type != wxEVT_IDLE && type != wxEVT_PAINT
        && type != wxEVT_ERASE_BACKGROUND && type != wxEVT_NC_PAINT && type != wxEVT_UPDATE_UI
        && type != wxEVT_ASYNC_METHOD_CALL;
}

} // namespace

class Timer::Impl : public wxTimer {
public:
    Impl(int intervalMs, std::function<void()> onTick)
        : interval_(intervalMs)
        , onTick_(std::move(onTick))
    {
    }

    bool Fast() const { return interval_ < kFrameMs; }

    void SetEnabled(bool enabled)
    {
        if (enabled == enabled_)
            return;
        enabled_ = enabled;
        if (!enabled) {
            Stop();
            tickQueued_ = false;
            return;
        }
        if (Fast())
            QueueTick();
        else
            Start(interval_);
    }

    // A tick at once, inside the current event.
    void TickNow()
    {
        if (!enabled_)
            return;
        tickQueued_ = false;
        Notify();
    }

    // A fast timer's next tick comes from the loop right after the current event.
    void QueueTick()
    {
        idleTicksLeft_ = kIdleTicks;
        if (!enabled_ || tickQueued_)
            return;
        tickQueued_ = true;
        Start(1, wxTIMER_ONE_SHOT);
    }

    void Notify() override
    {
        if (Fast()) {
            tickQueued_ = false;
            // An idle tick; activity brings the next one sooner.
            if (idleTicksLeft_ > 0) {
                --idleTicksLeft_;
                Start(kIdleTickMs, wxTIMER_ONE_SHOT);
            }
        }
        try {
            onTick_();
        } catch (...) {
            ShowCurrentException();
        }
    }

    const int interval_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    bool tickQueued_ = false;
    int idleTicksLeft_ = kIdleTicks;
};

Timer::Timer(int intervalMs, bool enabled, std::function<void()> onTick)
    : impl_(std::make_unique<Impl>(intervalMs, std::move(onTick)))
{
    if (impl_->Fast())
        FastTimers().push_back(this);
    SetEnabled(enabled);
}

Timer::~Timer()
{
    impl_->Stop();
    auto& timers = FastTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void Timer::SetEnabled(bool enabled) { impl_->SetEnabled(enabled); }
bool Timer::Enabled() const { return impl_->enabled_; }
int Timer::Interval() const { return impl_->interval_; }

void NoteEventForTimers(const wxEvent& event)
{
    if (!CanChangeWhatTicksSee(event))
        return;
    // A window's new size comes while the toolkit lays the window out for its next frame; a tick
    // then puts the controls in place for that same frame, where a tick from the loop would come
    // a frame late and the window would be drawn once with the old layout.
    // The object may be a menu or the application, which are no windows: a cast would be undefined.
    const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
    const bool resized = event.GetEventType() == wxEVT_SIZE && window && window->IsTopLevel();
    auto& timers = FastTimers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        if (resized)
            timers[i]->impl_->TickNow();
        if (i < timers.size())
            timers[i]->impl_->QueueTick();
    }
}

void NoteChangeForTimers()
{
    for (Timer* timer : FastTimers())
        timer->impl_->QueueTick();
}

} // namespace platform
