#pragma once

#include "tests/support/toolkit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <wx/toplevel.h>

extern char** environ;

namespace xinput {

// Real X input. The loop keeps running meanwhile, so that each key is read while xdotool's
// keyboard mapping for it still holds.
inline bool Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (!testsupport::PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
