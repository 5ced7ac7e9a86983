// SPDX-License-Identifier: MIT
#include "platform/menu_bar.h"

#include <string>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/menuitem.h>

// SetTopMenuVisible reaches a protected wxWidgets member and the GTK widget behind it.
#if !wxCHECK_VERSION(3, 2, 2) || wxCHECK_VERSION(3, 3, 0) || !GTK_CHECK_VERSION(3, 24, 0) || GTK_CHECK_VERSION(3, 25, 0)
#error "Checked on wxWidgets 3.2.2 and GTK 3.24: re-check SetTopMenuVisible (wxMenu::m_owner) and docs/ARCHITECTURE.md"
#endif

namespace platform {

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

} // namespace platform
