// SPDX-License-Identifier: MIT
// Starts a program in a folder, prints how many milliseconds passed until a window of that title
// was mapped and viewable on the display, then ends the program and its process group.
// Usage: window_shown_probe TITLE FOLDER PROGRAM [ARGS...]
#include "tests/support/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <vector>

namespace {

std::string WindowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data)
            == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data)
        XFree(data);
    return title;
}

// Whether a managed window of that title is viewable now.
bool Shown(Display* display, const std::string& title)
{
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    bool shown = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW, &type,
            &format, &items, &after, &data)
            == Success
        && data) {
        const Window* clients = reinterpret_cast<Window*>(data);
        for (unsigned long i = 0; i < items && !shown; ++i) {
            XWindowAttributes attributes;
            shown = WindowTitle(display, clients[i]) == title && XGetWindowAttributes(display, clients[i], &attributes)
                && attributes.map_state == IsViewable;
        }
    }
    if (data)
        XFree(data);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE FOLDER PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // Each change of the client list or of a window's state wakes the probe up.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | SubstructureNotifyMask);
    XSync(display, False);

    const auto started = std::chrono::steady_clock::now();
    // A group of its own, so that the engine's processes end with the program.
    testsupport::Process child(std::vector<std::string>(argv + 3, argv + argc), {.folder = argv[2], .ownGroup = true});

    int status = 1;
    const auto deadline = started + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Shown(display, title)) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            std::printf("%.1f\n", ms);
            status = 0;
            break;
        }
        if (child.Poll()) {
            std::fprintf(stderr, "the program ended before its window was shown\n");
            return 1;
        }
        // Wait for the next event, or 2 ms, whichever comes first.
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval timeout{0, 2000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    child.Kill(SIGTERM);
    child.WaitForExit(std::chrono::seconds(2));
    child.Kill(SIGKILL);
    XCloseDisplay(display);
    return status;
}
