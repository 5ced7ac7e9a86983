#include "platform/window_look.h"

#include <algorithm>
#include <cstdio>
#include <gtk/gtk.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/toplevel.h>

namespace platform {

namespace {

GtkWindow* Gtk(const wxTopLevelWindow& window)
{
    return GTK_WINDOW(window.GetHandle());
}

struct Extents {
    long left = 0, right = 0, top = 0, bottom = 0;
    bool Any() const { return left || right || top || bottom; }
};

// The frame the window manager draws around the window, as it announces it.
Extents FrameExtents(const wxTopLevelWindow& window)
{
    Extents extents;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(Gtk(window)));
    if (!gdk)
        return extents;
    GdkAtom type{};
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    const gboolean found = gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format, &length, &data);
    if (found && data && format == 32 && length >= 4 * static_cast<gint>(sizeof(long))) {
        const long* values = reinterpret_cast<const long*>(data);
        extents = {values[0], values[1], values[2], values[3]};
    }
    g_free(data);
    return extents;
}

constexpr char kNormalExtents[] = "lunvard-normal-frame-extents";

} // namespace

bool OpenDisplay(int& argc, char**& argv)
{
    if (gtk_init_check(&argc, &argv))
        return true;
    const char* name = gdk_get_display_arg_name();
    if (!name)
        name = g_getenv("WAYLAND_DISPLAY");
    if (!name)
        name = g_getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display: %s\n", name ? name : "(neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return false;
}

BorderStyle GetBorderStyle(const wxTopLevelWindow& window)
{
    return gtk_window_get_decorated(Gtk(window)) ? BorderStyle::Sizeable : BorderStyle::None;
}

void SetBorderStyle(wxTopLevelWindow& window, BorderStyle style)
{
    if (style == BorderStyle::None) {
        const Extents extents = FrameExtents(window);
        if (extents.Any())
            g_object_set_data_full(G_OBJECT(Gtk(window)), kNormalExtents, new Extents(extents),
                [](gpointer data) { delete static_cast<Extents*>(data); });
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
    // While the window manager has not yet put its frame back, the toolkit takes the frame as
    // empty and would make the inside that big; the frame of the normal state is known, though.
    Extents extents = FrameExtents(window);
    if (!extents.Any()) {
        if (auto* saved = static_cast<Extents*>(g_object_get_data(G_OBJECT(Gtk(window)), kNormalExtents)))
            extents = *saved;
    }
    gtk_window_resize(Gtk(window), std::max<long>(1, width - extents.left - extents.right),
        std::max<long>(1, height - extents.top - extents.bottom));
}

void CentreOnMonitor(wxTopLevelWindow& window, int width, int height)
{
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

void SetTopMenuVisible(wxMenu& menu, bool visible)
{
    // The menu's item in the bar; hiding it keeps the menu and its accelerators in place.
    if (visible)
        gtk_widget_show(menu.m_owner);
    else
        gtk_widget_hide(menu.m_owner);
}

bool TopMenuVisible(const wxMenu& menu)
{
    return gtk_widget_get_visible(menu.m_owner);
}

void SetMenuCaption(wxMenuItem& item, std::string_view text)
{
    GtkMenuItem* widget = GTK_MENU_ITEM(item.GetMenuItem());
    gtk_menu_item_set_use_underline(widget, FALSE);
    gtk_menu_item_set_label(widget, std::string(text).c_str());
}

std::string MenuCaption(const wxMenuItem& item)
{
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item.GetMenuItem()));
    return label ? label : "";
}

wxFont FormFont()
{
    if (wxFontEnumerator::IsValidFacename("MS Sans Serif"))
        return wxFont(wxFontInfo(8).FaceName("MS Sans Serif"));
    return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
}

void UseInstalledIcon()
{
    gtk_window_set_default_icon_name("lunvard");
}

void ApplyCompactLook()
{
    static const char css[] =
        "button { padding: 0; min-height: 0; min-width: 0; }"
        "menubar > menuitem { padding: 1px 6px; min-height: 0; }"
        "notebook > header > tabs > tab { padding: 1px 6px; min-height: 0; }"
        "statusbar { padding: 0; margin: 0; min-height: 0; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

} // namespace platform
