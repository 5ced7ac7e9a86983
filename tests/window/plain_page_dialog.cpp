// SPDX-License-Identifier: MIT
// A plain GTK program with the engine's view and nothing else: it opens the address it is given
// and prints the buttons of the dialog the page brings up (see DialogButtons), as the desktop
// draws them for any program.
#include "dialog_buttons.h"

#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_page_dialog ADDRESS\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

    static int status = 1;
    g_timeout_add(20, +[](gpointer shown) -> gboolean {
        const std::string buttons = dialogtest::DialogButtons(static_cast<GtkWidget*>(shown));
        if (buttons.empty())
            return G_SOURCE_CONTINUE;
        std::fputs(buttons.c_str(), stdout);
        status = 0;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, view);
    g_timeout_add_seconds(60, +[](gpointer) -> gboolean {
        std::fprintf(stderr, "no dialog came up\n");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
    gtk_main();
    return status;
}
