// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/process.h"
#include "tests/support/toolkit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <wx/toplevel.h>

namespace xinput {

// Real X input. The loop keeps running meanwhile, so that each key is read while xdotool's
// keyboard mapping for it still holds.
inline bool Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    try {
        testsupport::Process xdotool(std::move(args));
        std::optional<int> status;
        return testsupport::PumpUntil([&] { return (status = xdotool.Poll()).has_value(); }) && status == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Gives a shown window the keyboard, as a click on its title bar would.
inline bool Activate(wxTopLevelWindow& window)
{
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(window.GetHandle()));
    return Xdotool({"windowactivate", "--sync", std::to_string(xid)})
        && testsupport::PumpUntil([&] { return window.IsActive(); });
}

inline bool ClickAt(wxPoint screen)
{
    // The server takes the move before the click; no need to wait for the pointer in between.
    return Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
}

} // namespace xinput
