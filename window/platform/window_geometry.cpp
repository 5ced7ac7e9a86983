// SPDX-License-Identifier: MIT
#include "platform/window_geometry.h"

#include "platform/timer.h"
#include "platform/x11_frame.h"

#include <algorithm>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

// ShowDeferral reaches a protected wxWidgets member.
#if !wxCHECK_VERSION(3, 2, 2) || wxCHECK_VERSION(3, 3, 0) || !GTK_CHECK_VERSION(3, 24, 0) || GTK_CHECK_VERSION(3, 25, 0)
#error "Checked on wxWidgets 3.2.2 and GTK 3.24: re-check ShowDeferral (m_deferShow) and docs/ARCHITECTURE.md"
#endif

namespace platform {

namespace {

GtkWindow* Gtk(const wxTopLevelWindow& window)
{
    return GTK_WINDOW(window.GetHandle());
}

struct Decoration {
    int width = 0, height = 0;
    // The same in the screen's pixels, as the window manager draws it.
    int drawnWidth = 0, drawnHeight = 0;
    bool Any() const { return width || height; }
};

// What GTK draws of the window itself: the title bar it draws with client-side decorations and
// the content, without the invisible shadow around them, in the toplevel's coordinates.
GdkRectangle DrawnArea(GtkWindow* window)
{
    struct Union {
        GdkRectangle area{};
        bool any = false;
    } drawn;
    gtk_container_forall(GTK_CONTAINER(window), +[](GtkWidget* child, gpointer data) {
        auto& u = *static_cast<Union*>(data);
        if (!gtk_widget_get_mapped(child))
            return;
        GtkAllocation allocation;
        gtk_widget_get_allocation(child, &allocation);
        if (u.any)
            gdk_rectangle_union(&u.area, &allocation, &u.area);
        else
            u.area = allocation;
        u.any = true;
    }, &drawn);
    if (!drawn.any) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(window), &allocation);
        drawn.area = {0, 0, allocation.width, allocation.height};
    }
    return drawn.area;
}

// A Wayland compositor places windows itself and ignores a position a program asks for.
bool PlacesWindows()
{
    return !GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
}

// The toolkit's flag for waiting with the first show, reached as its subclasses reach it.
struct ShowDeferral : wxTopLevelWindow {
    static constexpr bool wxTopLevelWindow::*Member() { return &ShowDeferral::m_deferShow; }
};

// The decoration of the normal state, kept while full screen takes it away.
constexpr char kNormalDecoration[] = "lunvard-normal-decoration";

constexpr char kWmFrame[] = "lunvard-wm-frame";

// The frame a window manager draws outside the window, asked of GDK whenever the window is
// configured (an X server round trip, too dear for every layout tick); with client-side
// decorations GDK counts nothing outside the window.
Decoration MeasureWmFrame(GtkWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window)))
        return {};
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    // An X11 window manager draws its frame in the screen's pixels, unscaled. In the toolkit's
    // pixels it is counted rounded down, so a frame of an odd size never leaves the window short.
    if (const auto drawn = platform::X11FrameExtents(gdk))
        return {drawn->first / scale, drawn->second / scale, drawn->first, drawn->second};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const int width = std::max(0, frame.width - gdk_window_get_width(gdk));
    const int height = std::max(0, frame.height - gdk_window_get_height(gdk));
    return {width, height, width * scale, height * scale};
}

Decoration& WmFrame(GtkWindow* window)
{
    auto* frame = static_cast<Decoration*>(g_object_get_data(G_OBJECT(window), kWmFrame));
    if (frame)
        return *frame;
    frame = new Decoration(MeasureWmFrame(window));
    g_object_set_data_full(G_OBJECT(window), kWmFrame, frame, [](gpointer data) { delete static_cast<Decoration*>(data); });
    auto remeasure = +[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        auto* f = static_cast<Decoration*>(g_object_get_data(G_OBJECT(widget), kWmFrame));
        if (!f)
            return FALSE;
        const Decoration now = MeasureWmFrame(GTK_WINDOW(widget));
        // The visible size changes with the frame, which the toolkit reports by no event of its own.
        if (now.width != f->width || now.height != f->height) {
            *f = now;
            NoteChangeForTimers();
        }
        return FALSE;
    };
    for (const char* signal : {"configure-event", "property-notify-event", "window-state-event", "map-event"})
        g_signal_connect(window, signal, G_CALLBACK(remeasure), nullptr);
    return *frame;
}

// What the window adds to the size gtk_window_resize takes: the window manager's frame, or the
// title bar GTK draws.
Decoration CurrentDecoration(GtkWindow* window)
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const GdkRectangle drawn = DrawnArea(window);
    const Decoration& frame = WmFrame(window);
    return {std::max(0, drawn.width + frame.width - width), std::max(0, drawn.height + frame.height - height)};
}

// The toolkit's own sizes count GTK's invisible shadow where GTK draws the frame, and a frame in
// device pixels as logical ones at scale 2. So once the window is on the screen (its frame known),
// whenever it is configured or allocated until it shows the visible size asked for, the size is
// corrected by the difference; a few tries at most, so a window manager that insists wins.
void CorrectToVisibleSize(wxTopLevelWindow& window, int width, int height)
{
    struct Target {
        wxTopLevelWindow* window;
        int width, height;
        int triesLeft;
        bool onScreen;
    };
    static constexpr char kTarget[] = "lunvard-visible-size-target";
    GtkWindow* gtk = Gtk(window);
    const bool connected = g_object_get_data(G_OBJECT(gtk), kTarget) != nullptr;
    const bool onScreen = gtk_widget_get_mapped(GTK_WIDGET(gtk)) && gdk_window_is_viewable(gtk_widget_get_window(GTK_WIDGET(gtk)));
    g_object_set_data_full(G_OBJECT(gtk), kTarget, new Target{&window, width, height, 4, onScreen},
        [](gpointer data) { delete static_cast<Target*>(data); });
    if (connected)
        return;
    static constexpr auto check = +[](GtkWidget* widget) {
        auto* t = static_cast<Target*>(g_object_get_data(G_OBJECT(widget), kTarget));
        if (!t || t->triesLeft <= 0 || !t->onScreen)
            return;
        // Until the compositor has taken the window out of full screen, what it reports is the
        // monitor's size; a try spent on that leaves too few for the real one.
        if (InFullScreenState(*t->window))
            return;
        const wxSize visible = VisibleSize(*t->window);
        if (visible == wxSize(t->width, t->height)) {
            t->triesLeft = 0;
            return;
        }
        --t->triesLeft;
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
        gtk_window_resize(GTK_WINDOW(widget), std::max(1, w + t->width - visible.x), std::max(1, h + t->height - visible.y));
    };
    g_signal_connect_after(gtk, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        if (auto* t = static_cast<Target*>(g_object_get_data(G_OBJECT(widget), kTarget)))
            t->onScreen = true;
        check(widget);
        return FALSE;
    }), nullptr);
    g_signal_connect_after(gtk, "configure-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        check(widget);
        return FALSE;
    }), nullptr);
    g_signal_connect_after(gtk, "size-allocate", G_CALLBACK(+[](GtkWidget* widget, GdkRectangle*, gpointer) {
        check(widget);
    }), nullptr);
}

} // namespace

wxSize VisibleSize(const wxTopLevelWindow& window)
{
    GtkWindow* gtk = Gtk(window);
    const GdkRectangle drawn = DrawnArea(gtk);
    const Decoration& frame = WmFrame(gtk);
    return wxSize(drawn.width + frame.width, drawn.height + frame.height);
}

wxSize LayoutSize(const wxTopLevelWindow& window)
{
    GtkWindow* gtk = Gtk(window);
    const GdkRectangle drawn = DrawnArea(gtk);
    const Decoration& frame = WmFrame(gtk);
    return wxSize(drawn.width + frame.drawnWidth, drawn.height + frame.drawnHeight);
}

BorderStyle GetBorderStyle(const wxTopLevelWindow& window)
{
    return gtk_window_get_decorated(Gtk(window)) ? BorderStyle::Sizeable : BorderStyle::None;
}

void SetBorderStyle(wxTopLevelWindow& window, BorderStyle style)
{
    if (style == BorderStyle::None) {
        const Decoration decoration = CurrentDecoration(Gtk(window));
        if (decoration.Any())
            g_object_set_data_full(G_OBJECT(Gtk(window)), kNormalDecoration, new Decoration(decoration),
                [](gpointer data) { delete static_cast<Decoration*>(data); });
    }
    gtk_window_set_decorated(Gtk(window), style == BorderStyle::Sizeable);
}

void SetFullScreenState(wxTopLevelWindow& window, bool fullScreen)
{
    // Through the toolkit, which then keeps the frame extents it knows for the normal state.
    window.ShowFullScreen(fullScreen, 0);
    if (!fullScreen)
        gtk_window_unmaximize(Gtk(window));
}

bool InFullScreenState(const wxTopLevelWindow& window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(Gtk(window)));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

void SetOuterSize(wxTopLevelWindow& window, int width, int height)
{
    GtkWindow* gtk = Gtk(window);
    if (!gtk_widget_get_mapped(GTK_WIDGET(gtk))) {
        // The toolkit would wait with the first show until the window manager announced its
        // frame, realizing the window at 2 x 1 pixels meanwhile, which the menu bar cannot take
        // (a GTK critical). Shown at once instead, the window gets its size once its frame is
        // known, below.
        window.*ShowDeferral::Member() = false;
        window.SetSize(width, height);
    } else if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()) && InFullScreenState(window)) {
        // A size asked for while a Wayland compositor still shows the window full screen is the
        // one GDK falls back to whenever the compositor leaves the size to it, as at every change
        // of focus, with the title bar then counted inside it: the window would shrink by the
        // title bar at its next focus loss. The correction asks once full screen is left.
    } else {
        // Coming back from full screen, neither the window manager's frame nor GTK's title bar
        // is back yet, and the toolkit would make the inside that big; the decoration of the
        // normal state is known, though.
        Decoration decoration = CurrentDecoration(gtk);
        if (auto* saved = static_cast<Decoration*>(g_object_get_data(G_OBJECT(gtk), kNormalDecoration)))
            decoration = *saved;
        gtk_window_resize(gtk, std::max(1, width - decoration.width), std::max(1, height - decoration.height));
    }
    CorrectToVisibleSize(window, width, height);
}

void SetSmallestVisibleSize(wxTopLevelWindow& window, int width, int height)
{
    struct Smallest {
        int width, height;
        int hintedWidth = 0, hintedHeight = 0;
    };
    static constexpr char kSmallest[] = "lunvard-smallest-visible-size";
    GtkWindow* gtk = Gtk(window);
    const bool connected = g_object_get_data(G_OBJECT(gtk), kSmallest) != nullptr;
    g_object_set_data_full(G_OBJECT(gtk), kSmallest, new Smallest{width, height},
        [](gpointer data) { delete static_cast<Smallest*>(data); });
    if (connected)
        return;
    // The toolkit's hints hold the window GDK sizes: without the window manager's frame, but with
    // the title bar and the invisible shadow where GTK draws the frame itself. They follow those,
    // known once the window is on the screen; full screen, which has none, leaves them as they were.
    auto apply = +[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        auto* s = static_cast<Smallest*>(g_object_get_data(G_OBJECT(widget), kSmallest));
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (!s || !gdk || !gtk_widget_get_mapped(widget) || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
            return FALSE;
        // While a configure's new size has not reached the widgets yet, the shadow would be
        // measured between the old size and the new.
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        if (allocation.width != gdk_window_get_width(gdk) || allocation.height != gdk_window_get_height(gdk))
            return FALSE;
        const GdkRectangle drawn = DrawnArea(GTK_WINDOW(widget));
        const Decoration& frame = WmFrame(GTK_WINDOW(widget));
        const int outsideWidth = frame.width - (allocation.width - drawn.width);
        const int outsideHeight = frame.height - (allocation.height - drawn.height);
        GdkGeometry hints{};
        hints.min_width = std::max(1, s->width - outsideWidth);
        hints.min_height = std::max(1, s->height - outsideHeight);
        if (hints.min_width != s->hintedWidth || hints.min_height != s->hintedHeight) {
            s->hintedWidth = hints.min_width;
            s->hintedHeight = hints.min_height;
            gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        return FALSE;
    };
    for (const char* signal : {"map-event", "configure-event", "window-state-event"})
        g_signal_connect_after(gtk, signal, G_CALLBACK(apply), nullptr);
    g_signal_connect_after(gtk, "size-allocate", G_CALLBACK(+[](GtkWidget* widget, GdkRectangle*, gpointer data) {
        reinterpret_cast<decltype(apply)>(data)(widget, nullptr, nullptr);
    }), reinterpret_cast<gpointer>(apply));
}

void CentreOnMonitor(wxTopLevelWindow& window, int width, int height)
{
    if (!PlacesWindows())
        return;
    int monitorWidth = 0;
    int monitorHeight = 0;
    MonitorSize(window, monitorWidth, monitorHeight);
    gtk_window_move(Gtk(window), (monitorWidth - width) / 2, (monitorHeight - height) / 2);
}

void MonitorSize(const wxTopLevelWindow& window, int& width, int& height)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(Gtk(window)));
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    width = area.width;
    height = area.height;
}

void CentreWhenShown(wxTopLevelWindow& window)
{
    if (!PlacesWindows())
        return;
    // A position asked for before the window is mapped is taken as "placed by the program at 0, 0",
    // so the move waits for the map.
    window.Centre();
    struct Target {
        gulong handler;
        int x;
        int y;
    };
    auto* target = new Target{0, window.GetPosition().x, window.GetPosition().y};
    target->handler = g_signal_connect_data(Gtk(window), "map-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
            auto* t = static_cast<Target*>(data);
            gtk_window_move(GTK_WINDOW(widget), t->x, t->y);
            g_signal_handler_disconnect(widget, t->handler);
            return FALSE;
        }),
        target, +[](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags(0));
}

void CentreOverOpenerWhenShown(wxTopLevelWindow& window, void* openerWidget)
{
    if (!PlacesWindows() || openerWidget == nullptr)
        return;
    GtkWidget* opener = gtk_widget_get_toplevel(GTK_WIDGET(openerWidget));
    GdkWindow* openerGdk = gtk_widget_get_window(opener);
    if (!GTK_IS_WINDOW(opener) || openerGdk == nullptr)
        return;
    // The opener's frame is taken now, while it surely exists; the new window's is known only once
    // the window manager has framed it, at its map.
    struct Target {
        gulong handler;
        GdkRectangle opener;
    };
    auto* target = new Target{0, {}};
    gdk_window_get_frame_extents(openerGdk, &target->opener);
    target->handler = g_signal_connect_data(Gtk(window), "map-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
            auto* t = static_cast<Target*>(data);
            GdkRectangle own{};
            gdk_window_get_frame_extents(gtk_widget_get_window(widget), &own);
            gtk_window_move(GTK_WINDOW(widget), t->opener.x + (t->opener.width - own.width) / 2,
                t->opener.y + (t->opener.height - own.height) / 2);
            g_signal_handler_disconnect(widget, t->handler);
            return FALSE;
        }),
        target, +[](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags(0));
}

} // namespace platform
