// SPDX-License-Identifier: MIT
#include "platform/display.h"

#include <cstdio>
#include <gdk/gdk.h>

namespace platform {

bool OpenDisplay()
{
    // Only the display: starting GTK here would come before the toolkit's own locale setup. The
    // display opened becomes the default one GTK then uses.
    if (gdk_display_open(nullptr))
        return true;
    const char* name = gdk_get_display_arg_name();
    if (!name)
        name = g_getenv("WAYLAND_DISPLAY");
    if (!name)
        name = g_getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display: %s\n", name ? name : "(neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return false;
}

} // namespace platform
