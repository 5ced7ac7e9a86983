// SPDX-License-Identifier: MIT
// What the X server and the window manager say about windows, through xdotool, xwininfo and xprop.
#include "desktop/x_queries.h"
#include "desktop/processes.h"

#include <sstream>

namespace desktop {

// Reads the KEY=value lines that xdotool prints for a shell. A key that does not appear leaves its
// field at 0, so a failed command gives an all-zero geometry.
Geometry WindowGeometry(const std::string& window)
{
    Geometry g;
    std::istringstream lines(Run("xdotool getwindowgeometry --shell " + window).output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        // Converted before the key is looked at, so each line with an equals sign must hold a
        // number; std::stoi throws otherwise.
        const int value = std::stoi(line.substr(eq + 1));
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

namespace {

// The keys are compared with their two leading spaces, as xwininfo indents them. Values are
// converted only after a key has matched, because other lines carry text after the colon.
Geometry ParseWindowInfo(const std::string& arguments)
{
    Geometry g;
    std::istringstream lines(Run("xwininfo " + arguments + " 2>/dev/null").output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        if (key == "  Absolute upper-left X")
            g.x = std::stoi(value);
        else if (key == "  Absolute upper-left Y")
            g.y = std::stoi(value);
        else if (key == "  Width")
            g.width = std::stoi(value);
        else if (key == "  Height")
            g.height = std::stoi(value);
    }
    return g;
}

} // namespace

Geometry AbsoluteGeometry(const std::string& window)
{
    return ParseWindowInfo("-id " + window);
}

// Grows the client area by the frame on each side. A 640 x 480 area at (100, 120) with extents
// left 4, right 4, top 24, bottom 4 becomes 648 x 508 at (96, 96). Without extents the client area
// is returned as it is.
Geometry OuterGeometry(const std::string& window)
{
    Geometry g = AbsoluteGeometry(window);
    if (const auto frame = FrameExtents(window)) {
        g.x -= frame->x;
        g.y -= frame->y;
        g.width += frame->x + frame->width;
        g.height += frame->y + frame->height;
    }
    return g;
}

Geometry ScreenSize()
{
    Geometry root = ParseWindowInfo("-root");
    root.x = 0;
    root.y = 0;
    return root;
}

// Geometry serves here as four margins, not a rectangle: x is left, width is right, y is top and
// height is bottom. "= 4, 4, 24, 4" gives x 4, width 4, y 24, height 4. Output without an equals
// sign means the property is not set.
std::optional<Geometry> FrameExtents(const std::string& window)
{
    const std::string out = Run("xprop -id " + window + " _NET_FRAME_EXTENTS").output;
    const auto eq = out.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    Geometry g;
    char comma = 0;
    std::istringstream values(out.substr(eq + 1));
    // left, right, top, bottom
    values >> g.x >> comma >> g.width >> comma >> g.y >> comma >> g.height;
    return g;
}

std::string WindowName(const std::string& window)
{
    std::string name = Run("xdotool getwindowname " + window).output;
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool HasState(const std::string& window, const std::string& atom)
{
    // A plain substring search over the whole output, the property's own name included, so pass a
    // full atom name such as _NET_WM_STATE_FULLSCREEN.
    return Run("xprop -id " + window + " _NET_WM_STATE").output.find(atom) != std::string::npos;
}

} // namespace desktop
