// SPDX-License-Identifier: MIT
#include "platform/first_frame.h"

#include "platform/error_box.h"

#include <gtk/gtk.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

namespace platform {

namespace {

// What waits for the window, held by one signal handler or the idle turn at a time.
struct Pending {
    wxWeakRef<wxWindow> window;
    std::function<void()> then;
    gulong handler = 0;
};

void DeletePending(gpointer data, GClosure*)
{
    delete static_cast<Pending*>(data);
}

// Takes what a handler held and disconnects it, which deletes what is left of the old holder.
Pending* Take(GtkWidget* widget, gpointer data)
{
    auto* held = static_cast<Pending*>(data);
    auto* taken = new Pending{held->window, std::move(held->then)};
    g_signal_handler_disconnect(widget, held->handler);
    return taken;
}

void Hold(GtkWidget* widget, const char* signal, GCallback handler, Pending* pending)
{
    // A window destroyed first takes its handler, and what the handler holds, along.
    pending->handler = g_signal_connect_data(widget, signal, handler, pending, DeletePending, GConnectFlags(0));
}

gboolean RunPending(gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    if (!pending->window)
        return G_SOURCE_REMOVE;
    try {
        pending->then();
    } catch (...) {
        ShowCurrentException();
    }
    return G_SOURCE_REMOVE;
}

gboolean OnDrawn(GtkWidget* widget, cairo_t*, gpointer data)
{
    // The frame is being painted now; the idle turn comes once it is on the screen.
    g_idle_add_full(G_PRIORITY_LOW, RunPending, Take(widget, data), nullptr);
    return FALSE;
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data)
{
    // The first frame is asked for only when the server reports the window exposed, after this.
    Hold(widget, "draw", G_CALLBACK(OnDrawn), Take(widget, data));
    return FALSE;
}

} // namespace

void AfterFirstFrame(wxWindow& window, std::function<void()> then)
{
    Hold(window.GetHandle(), "map-event", G_CALLBACK(OnMapped), new Pending{&window, std::move(then)});
}

} // namespace platform
