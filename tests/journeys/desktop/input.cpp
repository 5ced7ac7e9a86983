// SPDX-License-Identifier: MIT
// Input a person would give: pointer and keys, through xdotool or straight through XTest.
#include "desktop/input.h"
#include "desktop/processes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop {

// The coordinates count from the window's own top left corner. Moving and clicking share one
// xdotool command, so the click cannot come before the move.
void ClickAt(const std::string& window, int x, int y)
{
    Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)
        + " click 1");
}

void MoveTo(const std::string& window, int x, int y)
{
    Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
}

namespace {

// Opened on the first call and kept until the process ends. A failed open is kept as well: it is
// not tried again, and ClickHere and PointerTo then do nothing.
Display* InputDisplay()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

} // namespace

void ClickHere()
{
    Display* display = InputDisplay();
    if (!display)
        return;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void PointerTo(int screenX, int screenY)
{
    Display* display = InputDisplay();
    if (!display)
        return;
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XFlush(display);
}

void Type(const std::string& text)
{
    Run("xdotool type --delay 30 -- " + Quote(text));
}

void Key(const std::string& keys)
{
    // The keys go in unquoted, so "ctrl+a ctrl+c" is two chords pressed in turn.
    Run("xdotool key --delay 30 " + keys);
}

} // namespace desktop
