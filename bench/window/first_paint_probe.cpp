// SPDX-License-Identifier: MIT
// Starts a browser and times, from the exec, when its window is mapped and when the page shows:
// the window's centre pixel takes the page's background colour. Given --type, the address is typed
// into Lunvard's address box and "Открыть" clicked the moment the window is drawn and focused, as
// a person in a hurry would; otherwise the page comes from the program's own arguments.
//
// Prints one line, "start=MS pid=PID mapped=MS input=MS painted=MS" (start in CLOCK_MONOTONIC
// milliseconds, the rest from the exec; input is 0 without --type), then keeps the program running
// until its standard input ends, so the caller can measure it further, and ends its process group.
//
// Usage: first_paint_probe [--type ADDRESS] RRGGBB FOLDER PROGRAM [ARGS...]
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* display = nullptr;

std::vector<unsigned char> Property(Window window, const char* name, Atom type, unsigned long length)
{
    Atom actual;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type, &actual,
            &format, &items, &after, &data) == Success && data)
        bytes.assign(data, data + items * (format == 32 ? sizeof(long) : format / 8));
    if (data)
        XFree(data);
    return bytes;
}

// The viewable client window that the window manager lists for the process.
std::optional<Window> WindowOf(pid_t pid)
{
    const auto list = Property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 4096);
    for (std::size_t i = 0; i + sizeof(long) <= list.size(); i += sizeof(long)) {
        Window client;
        std::memcpy(&client, list.data() + i, sizeof(long));
        const auto owner = Property(client, "_NET_WM_PID", XA_CARDINAL, 1);
        long ownerPid = 0;
        if (owner.size() >= sizeof(long))
            std::memcpy(&ownerPid, owner.data(), sizeof(long));
        XWindowAttributes attributes;
        if (ownerPid == pid && XGetWindowAttributes(display, client, &attributes) && attributes.map_state == IsViewable)
            return client;
    }
    return std::nullopt;
}

bool HasFocus(Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window at = focus; at != 0 && at != DefaultRootWindow(display);) {
        if (at == window)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        at = parent;
    }
    return false;
}

std::optional<unsigned long> PixelAt(Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Lunvard's address box: the first white field framed by one-pixel lines 21 apart in column 450.
std::optional<int> AddressBoxTop(Window window)
{
    XImage* image = XGetImage(display, window, 450, 0, 1, 80, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    auto at = [&](int y) { return XGetPixel(image, 0, y) & 0xFFFFFF; };
    std::optional<int> top;
    for (int y = 0; y + 21 <= 80 && !top; ++y) {
        if (at(y) == at(y + 1) || at(y + 20) != at(y))
            continue;
        bool plain = true;
        for (int inside = y + 1; inside < y + 20 && plain; ++inside)
            plain = at(inside) == at(y + 1);
        if (plain)
            top = y;
    }
    XDestroyImage(image);
    return top;
}

void Click(int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// The window manager holds a click until it has focused the window while keys go on at once;
// a grab of the pointer succeeds once it has let the click through.
void WaitForClickDelivered()
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                CurrentTime) == GrabSuccess) {
            XUngrabPointer(display, CurrentTime);
            XSync(display, False);
            return;
        }
    }
}

void Press(KeySym keysym)
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

void TypeOver(const std::string& text)
{
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    Press(XK_a);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    static const std::map<char, std::string> kNamed = {
        {'.', "period"}, {':', "colon"}, {'/', "slash"}, {'?', "question"}, {'-', "minus"}};
    for (const char c : text) {
        const auto named = kNamed.find(c);
        Press(XStringToKeysym(named != kNamed.end() ? named->second.c_str() : std::string(1, c).c_str()));
    }
    XFlush(display);
}

double MsSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    std::string address;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--type") == 0) {
        address = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg < 3) {
        std::fprintf(stderr, "usage: %s [--type ADDRESS] RRGGBB FOLDER PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const unsigned long colour = std::strtoul(argv[arg], nullptr, 16);
    const char* folder = argv[arg + 1];
    char** program = argv + arg + 2;
    display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // A capture of a window that is being mapped or resized fails now and then; the next try counts.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (chdir(folder) != 0)
            _exit(127);
        execv(program[0], program);
        _exit(127);
    }
    setpgid(child, child);
    auto end = [&](int status) {
        kill(-child, SIGTERM);
        for (int i = 0; i < 200 && waitpid(child, nullptr, WNOHANG) != child; ++i)
            usleep(10000);
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return status;
    };

    const auto deadline = started + std::chrono::seconds(60);
    std::optional<Window> window;
    while (!(window = WindowOf(child))) {
        if (Clock::now() > deadline || waitpid(child, nullptr, WNOHANG) == child)
            return end(1);
        usleep(1000);
    }
    const double mapped = MsSince(started);

    double input = 0;
    if (!address.empty()) {
        std::optional<int> top;
        while (!HasFocus(*window) || !(top = AddressBoxTop(*window))) {
            if (Clock::now() > deadline)
                return end(1);
            usleep(1000);
        }
        int left = 0, up = 0;
        Window unused;
        XTranslateCoordinates(display, *window, DefaultRootWindow(display), 0, 0, &left, &up, &unused);
        input = MsSince(started);
        Click(left + 350, up + *top + 10);
        WaitForClickDelivered();
        TypeOver(address);
        Click(left + 520, up + *top + 9);
    }

    auto centre = [&] {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, *window, &attributes))
            return std::optional<unsigned long>();
        return PixelAt(*window, attributes.width / 2, attributes.height / 2);
    };
    while (centre() != colour) {
        if (Clock::now() > deadline)
            return end(1);
        usleep(1000);
    }
    const double painted = MsSince(started);
    std::printf("start=%.3f pid=%d mapped=%.1f input=%.1f painted=%.1f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6,
        static_cast<int>(child), mapped, input, painted);
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    XCloseDisplay(display);
    return end(0);
}
