// SPDX-License-Identifier: MIT
// The CLIPBOARD selection, read, cleared and offered as another program of the person's would.
#include "desktop/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace desktop {

// Reading a selection is a conversation: the owner is asked to convert its text to UTF-8 and store
// it on a window made for this call, and a SelectionNotify event tells when that is done. The
// result is empty if no display opens, nobody answers before the deadline or the conversion is
// refused.
std::optional<std::string> ClipboardText(std::chrono::milliseconds timeout)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "LUNVARD_JOURNEY_CLIP", False);
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display);

    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // This check returns at once when no event is there, so the loop can keep to its deadline.
        if (!XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (event.xselection.property == None)
            break; // nobody owns the clipboard, or the owner cannot give text
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                &count, &remaining, &data) == Success && data) {
            // The property's size comes as a number of items and the bits in each: 5 items of
            // format 8 make 5 bytes.
            text = std::string(reinterpret_cast<const char*>(data), count * (format / 8));
            XFree(data);
        }
        break;
    }
    XDestroyWindow(display, requestor);
    XCloseDisplay(display);
    return text;
}

void ClearClipboard()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The selection falls back to no owner when its owner's window goes away.
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), owner, CurrentTime);
    // The claim has to be processed before the window goes, and the second sync makes sure the
    // selection is without an owner by the time this returns.
    XSync(display, False);
    XDestroyWindow(display, owner);
    XSync(display, False);
    XCloseDisplay(display);
}

// Links the calling threads to the one that talks to X. Callers raise wanted and wait on changed
// until taken catches up; waiters for served share the same condition. Apart from answered and the
// atomic stop, the values that change while the thread runs are guarded by the mutex.
struct ClipboardOwner::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    std::uint64_t wanted = 0;  // offers asked for
    std::uint64_t taken = 0;   // offers the thread has made
    bool takenOk = false;
    std::uint64_t served = 0;  // text answers the server has passed on
    std::uint64_t answered = 0; // text answers written (the serving thread's own)
    std::atomic<bool> stop{false};
    std::thread thread;

    // Runs on the owner's thread with a display connection of its own. Each round first claims the
    // selection if a new offer is waiting, then answers the requests that have come in, then
    // sleeps briefly, so neither stop nor an offer waits on an X event.
    void Serve()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::lock_guard lock(mutex);
            // Wakes a waiting Offer immediately and makes it fail, because its ticket is not this
            // value.
            taken = UINT64_MAX;
            changed.notify_all();
            return;
        }
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom targets = XInternAtom(display, "TARGETS", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom textAtom = XInternAtom(display, "TEXT", False);
        while (!stop) {
            {
                std::unique_lock lock(mutex);
                if (taken < wanted) {
                    XSetSelectionOwner(display, clipboard, window, CurrentTime);
                    XSync(display, False);
                    // Ownership is confirmed with the server, as the claim itself returns no
                    // verdict.
                    takenOk = XGetSelectionOwner(display, clipboard) == window;
                    taken = wanted;
                    changed.notify_all();
                }
            }
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.display = request.display;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                reply.property = request.property == None ? request.target : request.property;
                // TARGETS asks which formats can be had. This reply is not counted as served.
                if (request.target == targets) {
                    const Atom offered[] = {targets, utf8, XA_STRING, textAtom};
                    XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
                } else if (request.target == utf8 || request.target == XA_STRING || request.target == textAtom) {
                    std::lock_guard lock(mutex);
                    // TEXT leaves the encoding to the owner, so the reply names UTF8_STRING as the
                    // type; the other two targets are answered under their own name.
                    XChangeProperty(display, request.requestor, reply.property, request.target == textAtom ? utf8 : request.target,
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
                    ++answered;
                } else {
                    // A reply without a property tells the requestor that the format is refused.
                    reply.property = None;
                }
                XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                // Counted as served once the server has sent the answer on: an input a test makes
                // after that reaches the requestor behind it.
                XSync(display, False);
                // Only a text answer moves answered ahead, for instance to 3 while served is 2; a
                // format list or a refusal leaves them equal and wakes nobody.
                if (answered != served) {
                    std::lock_guard lock(mutex);
                    served = answered;
                    changed.notify_all();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

ClipboardOwner::ClipboardOwner()
    : state_(std::make_unique<State>())
{
    state_->thread = std::thread([state = state_.get()] { state->Serve(); });
}

// The loop sees stop at its next round. Joining first keeps State alive until the thread has
// finished with it.
ClipboardOwner::~ClipboardOwner()
{
    state_->stop = true;
    state_->thread.join();
}

// Waits up to five seconds for the thread to claim the selection. A ticket identifies the offer:
// if a later one is claimed in the same step, taken passes this ticket and the earlier call
// returns false, its text having been replaced.
bool ClipboardOwner::Offer(const std::string& text)
{
    std::unique_lock lock(state_->mutex);
    state_->text = text;
    const std::uint64_t ticket = ++state_->wanted;
    state_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->taken >= ticket; });
    return state_->taken == ticket && state_->takenOk;
}

std::uint64_t ClipboardOwner::Served() const
{
    std::lock_guard lock(state_->mutex);
    return state_->served;
}

// Returns true once the count exceeds after, even if that happened before the call; false means
// the time ran out.
bool ClipboardOwner::WaitForServed(std::uint64_t after, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->served > after; });
}

} // namespace desktop
