// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <utility>

typedef struct _GdkWindow GdkWindow;

namespace platform {

// The total width and height of the frame an X11 window manager announces for the window, in the
// screen's pixels; nothing on another display or before the window manager has framed it. Kept
// apart because the X11 header brings Xlib's macros (None, Status, …), which clash with ordinary
// names.
std::optional<std::pair<int, int>> X11FrameExtents(GdkWindow* window);

} // namespace platform
