// SPDX-License-Identifier: MIT
// The start-up as a person meets it: input sent the moment the window is drawn, while the
// program is still bringing up its web engine.

#include "journey.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace journey;

// Columns of the address box and of "Открыть" both before and after the first tick of the layout,
// in window coordinates; AddressBoxTop looks at column 450 of the top 80 rows.
constexpr int kBoxColumn = 350;
constexpr int kOpenColumn = 520;
constexpr int kCornerWidth = 451;
constexpr int kCornerHeight = 80;

class Screen {
public:
    Screen()
        : display_(XOpenDisplay(nullptr))
    {
    }
    ~Screen()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    explicit operator bool() const { return display_ != nullptr; }

    void Click(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }

    // The window manager holds a click until it has raised and focused the window, while keys go
    // on at once; keys sent before it lets the click through would reach the window first.
    // A grab of the pointer succeeds once nobody holds one any more.
    bool WaitForClickDelivered()
    {
        XFlush(display_);
        return desktop::WaitUntilFast(
            [&] {
                const int grabbed = XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync,
                    GrabModeAsync, None, None, CurrentTime);
                if (grabbed != GrabSuccess)
                    return false;
                XUngrabPointer(display_, CurrentTime);
                XSync(display_, False);
                return true;
            },
            std::chrono::seconds(10));
    }

    void SelectAll()
    {
        const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        Press(XK_a);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
    }

    // ASCII letters, digits and the characters of a loopback probe address.
    void Type(const std::string& text)
    {
        static const std::map<char, std::string> kNamed = {
            {'.', "period"}, {':', "colon"}, {'/', "slash"}, {'?', "question"}, {'-', "minus"}};
        for (const char c : text) {
            const auto named = kNamed.find(c);
            Press(XStringToKeysym(named != kNamed.end() ? named->second.c_str() : std::string(1, c).c_str()));
        }
    }

    // Everything goes out at once: the program meets it in its next turns, whatever it is doing.
    void Send() { XFlush(display_); }

    // The program's viewable top-level window of that title, asked straight from the X server so
    // that no helper program stands between the map and the test.
    std::optional<Window> ViewableWindow(const std::string& title)
    {
        std::optional<Window> found;
        for (const Window client : Clients()) {
            XWindowAttributes attributes;
            if (Title(client) == title && XGetWindowAttributes(display_, client, &attributes)
                && attributes.map_state == IsViewable)
                found = client;
        }
        return found;
    }

    // The window's top left corner, quick enough to catch its first frame.
    desktop::Image CaptureCorner(Window window, int width, int height)
    {
        XWindowAttributes attributes;
        desktop::Image image;
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.width < width
            || attributes.height < height)
            return image;
        XImage* pixels = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!pixels)
            return image;
        image.width = width;
        image.height = height;
        image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const unsigned long pixel = XGetPixel(pixels, x, y);
                image.rgb.push_back(static_cast<std::uint8_t>((pixel & pixels->red_mask) >> 16));
                image.rgb.push_back(static_cast<std::uint8_t>((pixel & pixels->green_mask) >> 8));
                image.rgb.push_back(static_cast<std::uint8_t>(pixel & pixels->blue_mask));
            }
        }
        XDestroyImage(pixels);
        return image;
    }

    // Whether keys typed now go to the window: the window manager hands new windows the focus
    // a moment after they are mapped, and keys sent before that go elsewhere.
    bool HasFocus(Window window)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        for (Window at = focus; at != 0 && at != DefaultRootWindow(display_);) {
            if (at == window)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, at, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            at = parent;
        }
        return false;
    }

    // Where the window's own area starts on the screen.
    std::pair<int, int> Origin(Window window)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }

private:
    std::vector<Window> Clients()
    {
        const Atom clientList = XInternAtom(display_, "_NET_CLIENT_LIST", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::vector<Window> clients;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), clientList, 0, 4096, False, XA_WINDOW, &type,
                &format, &items, &after, &data) == Success && data)
            clients.assign(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + items);
        if (data)
            XFree(data);
        return clients;
    }

    std::string Title(Window window)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success && data)
            title.assign(reinterpret_cast<char*>(data), items);
        if (data)
            XFree(data);
        return title;
    }

    void Press(KeySym keysym)
    {
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    }

    Display* display_;
};

bool RunsWebProcess(pid_t program)
{
    return !desktop::ProcessesNamed("WebKitWebProcess", program).empty();
}

TEST_F(JourneyTest, OpenClickedAsSoonAsTheWindowIsDrawnOpensThePageAndRemembersItOnce)
{
    WriteUrlFile("");
    Screen screen;
    ASSERT_TRUE(screen);
    auto program = Launch();
    // The first frame shows the address box; the input follows it, and the focus, without a pause.
    std::optional<Window> window;
    std::optional<int> top;
    ASSERT_TRUE(desktop::WaitUntilFast(
        [&] {
            window = screen.ViewableWindow("Lunvard");
            return window && screen.HasFocus(*window)
                && (top = AddressBoxTop(screen.CaptureCorner(*window, kCornerWidth, kCornerHeight))).has_value();
        },
        30s));
    const bool engineUp = RunsWebProcess(program->Pid());
    const auto [left, up] = screen.Origin(*window);
    const std::string address = server_.ProbeUrl("early");
    screen.Click(left + kBoxColumn, up + *top + 10);
    ASSERT_TRUE(screen.WaitForClickDelivered());
    screen.SelectAll();
    screen.Type(address);
    screen.Click(left + kOpenColumn, up + *top + 9);
    screen.Send();
    std::printf("the window was drawn and focused with the engine's web process %s\n",
        engineUp ? "already running" : "not running yet");

    const bool loaded = server_.WaitForLoad("early", kDeadline);
    if (!loaded)
        Keep("not-loaded");
    ASSERT_TRUE(loaded) << "the page opened right after start never loaded";
    EXPECT_TRUE(WaitForUrlFile(Lines({address})));
    // Once: one request for the page, one line in the file, also a while later.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(UrlFile(), Lines({address}));
    EXPECT_EQ(server_.RequestCount("/loaded-probe"), 1u);
}

} // namespace

int main(int argc, char** argv)
{
    return journey::RunAll(argc, argv);
}
