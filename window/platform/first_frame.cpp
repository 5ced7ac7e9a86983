// SPDX-License-Identifier: MIT
#include "platform/first_frame.h"

#include "platform/error_box.h"
#include "webview/c_callback.h"

#include <gtk/gtk.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

namespace platform {

namespace {

// What waits for the window, held by its signal handler, then by the idle turn.
struct Pending {
    wxWeakRef<wxWindow> window;
    std::function<void()> then;
    gulong handler = 0;
};

void DeletePending(gpointer data, GClosure*)
{
    delete static_cast<Pending*>(data);
}

gboolean RunPending(gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    if (!pending->window)
        return G_SOURCE_REMOVE;
    // The frame's drawing may still wait in the connection's buffer until the loop next polls;
    // it goes out now, so the window is on the screen while `then` runs.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
    try {
        pending->then();
    } catch (...) {
        ShowCurrentException();
    }
    return G_SOURCE_REMOVE;
}

gboolean OnDrawn(GtkWidget* widget, cairo_t*, gpointer data)
{
    auto* held = static_cast<Pending*>(data);
    auto* next = new Pending{held->window, std::move(held->then)};
    // Disconnecting deletes what the handler held.
    g_signal_handler_disconnect(widget, held->handler);
    // The frame is being painted now, so the turn comes once the frame is done; it comes before
    // input that is waiting by then, which is taken afterwards in its order. Keys typed the moment
    // the window shows would otherwise each go first, and the work after them: measured, a page
    // opened right after start then painted about 70 ms later.
    g_idle_add_full(G_PRIORITY_HIGH, RunPending, next, nullptr);
    return FALSE;
}

} // namespace

void AfterFirstDrawn(wxWindow& window, std::function<void()> then)
{
    auto* pending = new Pending{&window, std::move(then)};
    // A window destroyed first takes its handler, and what the handler holds, along.
    pending->handler = g_signal_connect_data(window.GetHandle(), "draw", G_CALLBACK(webview::Caught<OnDrawn>), pending,
        DeletePending, GConnectFlags(0));
}

} // namespace platform
