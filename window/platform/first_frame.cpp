// SPDX-License-Identifier: MIT
#include "platform/first_frame.h"

#include "platform/error_box.h"

#include <gtk/gtk.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

namespace platform {

namespace {

struct Pending {
    wxWeakRef<wxWindow> window;
    std::function<void()> then;
    gulong mapHandler = 0;
};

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

void DeletePending(gpointer data, GClosure*)
{
    delete static_cast<Pending*>(data);
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data)
{
    auto* connected = static_cast<Pending*>(data);
    auto* next = new Pending{connected->window, std::move(connected->then)};
    // Disconnecting deletes what the handler held.
    g_signal_handler_disconnect(widget, connected->mapHandler);
    // The toolkit paints at a higher priority than this, so the frame the map asked for comes first.
    g_idle_add_full(G_PRIORITY_LOW, RunPending, next, nullptr);
    return FALSE;
}

} // namespace

void AfterFirstFrame(wxWindow& window, std::function<void()> then)
{
    auto* pending = new Pending{&window, std::move(then)};
    // A window destroyed before it was mapped takes its handler, and what the handler holds, along.
    pending->mapHandler = g_signal_connect_data(window.GetHandle(), "map-event", G_CALLBACK(OnMapped), pending,
        DeletePending, GConnectFlags(0));
}

} // namespace platform
