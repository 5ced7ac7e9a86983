// SPDX-License-Identifier: MIT
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace dialogtest {

struct ButtonWalk {
    std::string lines;
    bool unmapped = false;
};

inline void CollectButtons(GtkWidget* widget, gpointer data)
{
    auto& walk = *static_cast<ButtonWalk*>(data);
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_visible(widget)) {
        walk.unmapped = walk.unmapped || !gtk_widget_get_mapped(widget);
        GtkRequisition natural{};
        gtk_widget_get_preferred_size(widget, nullptr, &natural);
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        walk.lines += std::string(label ? label : "") + " " + std::to_string(natural.width) + " "
            + std::to_string(natural.height) + "\n";
    }
    // The engine's dialogs are internal children of the view, which only forall reaches.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), CollectButtons, data);
}

// The buttons of the dialog the engine draws inside `view`, one "label width height" a line with
// the size each asks for; empty until the dialog is on the screen.
inline std::string DialogButtons(GtkWidget* view)
{
    ButtonWalk walk;
    gtk_container_forall(GTK_CONTAINER(view), CollectButtons, &walk);
    return walk.unmapped ? std::string() : walk.lines;
}

} // namespace dialogtest
