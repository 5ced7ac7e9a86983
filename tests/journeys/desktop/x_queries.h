// SPDX-License-Identifier: MIT
#pragma once

// What the X server and the window manager say about windows, named by their X ids.

#include <optional>
#include <string>

namespace desktop {

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Geometry WindowGeometry(const std::string& window);
// Where the window's own area lies on the screen, and its size, without the frame.
Geometry AbsoluteGeometry(const std::string& window);
// The window's outer rectangle, frame included, as the window manager shows it.
Geometry OuterGeometry(const std::string& window);
Geometry ScreenSize();
// Frame extents the window manager draws around the window: left, right, top, bottom.
std::optional<Geometry> FrameExtents(const std::string& window);
std::string WindowName(const std::string& window);
bool HasState(const std::string& window, const std::string& atom);

} // namespace desktop
