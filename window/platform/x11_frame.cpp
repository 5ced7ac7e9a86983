// SPDX-License-Identifier: MIT
#include "platform/x11_frame.h"

#include <gdk/gdkx.h>

#include <cstring>

namespace platform {

// Reads the window's _NET_FRAME_EXTENTS property in one call and sums opposite borders; a failed
// read or an unexpected format or size gives nullopt, not zeros.
std::optional<std::pair<int, int>> X11FrameExtents(GdkWindow* window)
{
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return std::nullopt;
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    const bool read = gdk_property_get(window, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * sizeof(long), FALSE, &type, &format, &length, &data);
    std::optional<std::pair<int, int>> extents;
    // Left, right, top, bottom; 32-bit items come as longs, as Xlib hands them over.
    if (read && format == 32 && data) {
        long e[4] = {};
        // GDK counts the length in bytes, so exactly four longs must have arrived before the copy.
        if (length == static_cast<gint>(sizeof e)) {
            std::memcpy(e, data, sizeof e);
            // Borders 1, 1, 30, 1 give {2, 31}.
            extents = std::pair{static_cast<int>(e[0] + e[1]), static_cast<int>(e[2] + e[3])};
        }
    }
    // g_free accepts null, so this also serves a failed read.
    g_free(data);
    return extents;
}

} // namespace platform
