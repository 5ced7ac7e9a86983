// SPDX-License-Identifier: MIT
#include "platform/x11_frame.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>

namespace platform {

std::optional<std::pair<int, int>> X11FrameExtents(GdkWindow* window)
{
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, GDK_WINDOW_XID(window),
        XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
        &data);
    std::optional<std::pair<int, int>> extents;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Format 32 comes as longs: left, right, top, bottom.
        const auto* e = reinterpret_cast<const long*>(data);
        extents = std::pair{static_cast<int>(e[0] + e[1]), static_cast<int>(e[2] + e[3])};
    }
    if (data)
        XFree(data);
    return extents;
}

} // namespace platform
