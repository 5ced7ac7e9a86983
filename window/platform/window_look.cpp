// SPDX-License-Identifier: MIT
#include "platform/window_look.h"

#include <gtk/gtk.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/notebook.h>
#include <wx/window.h>

namespace platform {

void RedrawWhole(wxWindow& window)
{
    if (GdkWindow* gdk = gtk_widget_get_window(window.GetHandle()))
        gdk_window_invalidate_rect(gdk, nullptr, TRUE);
}

void SetTabsShown(wxNotebook& notebook, bool shown)
{
    GtkNotebook* gtk = GTK_NOTEBOOK(notebook.GetHandle());
    gtk_notebook_set_show_tabs(gtk, shown);
    gtk_notebook_set_show_border(gtk, shown);
}

wxFont FormFont()
{
    if (wxFontEnumerator::IsValidFacename("MS Sans Serif"))
        return wxFont(wxFontInfo(8).FaceName("MS Sans Serif"));
    return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
}

wxFont NarrowFormFont()
{
    if (wxFontEnumerator::IsValidFacename("MS Sans Serif"))
        return FormFont();
    // The toolkit lists the condensed cut under no face name of its own, and passes on no width,
    // but fontconfig finds it by this family name.
    wxFont narrow;
    narrow.SetNativeFontInfo("DejaVu Sans Condensed 8");
    return narrow;
}

void UseInstalledIcon()
{
    gtk_window_set_default_icon_name("lunvard");
}

// Every rule selects on the node of a widget that carries the class, never on its descendants:
// the engine draws its dialogs (script dialogs, authentication, the before-unload question) as
// children of the web view inside our window, and they keep the desktop's look.
constexpr char kCompactClass[] = "lunvard-compact";

void ApplyCompactLook()
{
    static const char css[] =
        "button.lunvard-compact { padding: 0; min-height: 0; min-width: 0; }"
        "menubar.lunvard-compact > menuitem { padding: 1px 6px; min-height: 0; }"
        "notebook.lunvard-compact > header > tabs > tab { padding: 1px 6px; min-height: 0; }"
        // The title bar GTK draws itself (GNOME, weston) as high as a window manager's, so the
        // notebook laid out for the window's size ends above the status bar there too.
        "window.lunvard-compact > headerbar.titlebar { min-height: 0; padding: 0 4px; }"
        "window.lunvard-compact > headerbar.titlebar button.titlebutton { padding: 0; margin: 0; min-height: 0; min-width: 0; }"
        "window.lunvard-compact > headerbar.titlebar .title { font-size: 8pt; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void UseCompactLook(wxWindow& control)
{
    gtk_style_context_add_class(gtk_widget_get_style_context(control.GetHandle()), kCompactClass);
}

} // namespace platform
