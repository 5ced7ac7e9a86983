/*
 * Starts a program as a child process, then works its windows and measures them from outside, as a
 * separate client of the X server. Window queries build a shell command, send it through one
 * function that collects its output, and pick numbers or names out of that text. Window ids stay
 * strings, so they go from one command straight into the next. Clipboard work and some pointer
 * events use Xlib connections instead, and an offered clipboard is served on a thread of its own.
 * Memory figures come from /proc.
 */
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace desktop {

// The command goes through the shell, so callers must quote free text. Only standard output is
// collected. Status is -1 when no pipe could be opened or the shell did not exit normally.
CommandResult Run(const std::string& command)
{
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    // pclose waits for the shell to end, so it comes after reading to end of file; a child blocked
    // on a full pipe would otherwise never finish.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Between single quotes the shell takes every character literally except the quote itself, which
// has to close the string, appear escaped and open it again: it's becomes 'it'\''s'. Empty text
// becomes '', still one argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The parent returns right after the fork, so a failed start is not reported here. It shows up in
// WaitForExit as status 126 (folder not entered) or 127 (program not executed).
Program::Program(const std::filesystem::path& executable, const std::filesystem::path& folder)
{
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The folder is entered first, so a relative executable path is resolved against it. _exit
        // leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

// A program still running is killed and then waited for, so that it does not linger as a zombie.
Program::~Program()
{
    if (!reaped_) {
        Kill(SIGKILL);
        WaitForExit(std::chrono::seconds(10));
    }
}

// Gives the id of the first visible window whose title equals the given one, case included, or
// nothing if none turns up in time.
std::optional<std::string> Program::WaitForWindow(const std::string& title, std::chrono::seconds timeout)
{
    std::optional<std::string> window;
    WaitUntil(
        [&] {
            // xdotool matches names without regard to case; the error box is "lunvard", the window "Lunvard".
            for (const std::string& id : VisibleWindows()) {
                if (WindowName(id) == title) {
                    window = id;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return window;
}

std::optional<std::string> Program::WaitForWindowBesides(const std::string& window,
                                                         std::chrono::seconds timeout) const
{
    std::optional<std::string> other;
    WaitUntil(
        [&] {
            // The loop does not stop at the first hit, so the last other window listed wins: with
            // 10, 20 and 30 listed and 10 given, the result is 30.
            for (const auto& w : VisibleWindows())
                if (w != window)
                    other = w;
            return other.has_value();
        },
        timeout);
    return other;
}

// xdotool's --pid compares the process id a window declares, so windows declared by a helper
// process under another pid are not listed. A failed search yields an empty list.
std::vector<std::string> Program::VisibleWindows() const
{
    std::vector<std::string> windows;
    std::istringstream lines(
        Run("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null").output);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty())
            windows.push_back(id);
    return windows;
}

// The exit status is handed out once: nothing is returned after a timeout, but also on each call
// after the child was reaped. Death by a signal is reported as the shell does it, so SIGKILL (9)
// gives 137.
std::optional<int> Program::WaitForExit(std::chrono::seconds timeout)
{
    if (reaped_)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes waitpid return 0 at once while the child runs, which leaves the deadline
        // in control of the loop.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Once the child is reaped the system may give its pid to another process, so no signal is sent
// after that.
void Program::Kill(int signal)
{
    if (!reaped_)
        ::kill(pid_, signal);
}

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
        // The number is parsed before the key is looked at, so each line with an equals sign must
        // carry one; std::stoi throws otherwise.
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

// Reads xwininfo's "name: value" lines. The two leading spaces are part of the names compared, and
// std::stoi skips the blank before the number: "  Width: 800" gives 800.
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

// Grows the client area by the frame, whose x, y, width and height hold the left, top, right and
// bottom borders. A client of 800x600 at 100,130 with borders 1, 30, 1, 1 becomes 802x631 at
// 99,100. Without known borders the client area is returned as it is.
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

// xprop prints the borders after an equals sign, as in "= 1, 1, 30, 1"; when the property is
// absent there is no such sign and nothing is returned.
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

// This is a plain substring search over xprop's line, which also repeats the property's name, so
// pass the full name of a state: "_NET_WM_STATE" alone would match regardless.
bool HasState(const std::string& window, const std::string& atom)
{
    return Run("xprop -id " + window + " _NET_WM_STATE").output.find(atom) != std::string::npos;
}

// Coordinates count from the window's top left corner. Move and click are chained in one xdotool
// call.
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

// One connection is opened on first use and kept for later calls. A failed open is kept too, so
// the callers then do nothing.
Display* InputDisplay()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

} // namespace

// Presses and releases button 1 wherever the pointer is. Without the flush both events could sit
// in Xlib's buffer; it does not wait for the server to handle them.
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
    // Screen -1 stands for the screen the pointer is on, and the coordinates are relative to its
    // root window.
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XFlush(display);
}

// The "--" ends the options, so text that starts with a dash is typed and not parsed.
void Type(const std::string& text)
{
    Run("xdotool type --delay 30 -- " + Quote(text));
}

// The keys are left unquoted on purpose of splitting: "ctrl+a Delete" reaches xdotool as two
// arguments, pressed one after the other.
void Key(const std::string& keys)
{
    Run("xdotool key --delay 30 " + keys);
}

void Screenshot(const std::filesystem::path& png)
{
    Run("import -window root " + Quote(png.string()));
}

void ScreenshotOf(const std::string& window, const std::filesystem::path& png)
{
    Run("import -window " + window + " " + Quote(png.string()));
}

// Points outside the image read as 0, the same value as black. Inside, rows follow each other with
// three bytes a pixel: in an image 10 wide, x 2 and y 1 start at byte 36.
std::uint32_t Image::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

// An image without pixels is returned if the capture fails, the header is not the expected one or
// the data is cut short.
Image Capture(const std::string& window)
{
    // A binary PPM: "P6", width, height, the maximum value, one white-space character, the pixels.
    const std::string ppm = Run("import -window " + window + " -depth 8 ppm:- 2>/dev/null").output;
    Image image;
    std::istringstream header(ppm);
    std::string magic;
    int maximum = 0;
    header >> magic >> image.width >> image.height >> maximum;
    if (magic != "P6" || maximum != 255 || !header)
        return {};
    // Reading the maximum stops right behind its last digit, so one more byte is skipped. For
    // "P6", "640 480" and "255" on lines of their own that position is 14 and the pixels start at
    // 15.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    if (ppm.size() < start + size)
        return {};
    image.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
        ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

// The area is in image coordinates. Where only one capture has a pixel, the other counts as black.
int DifferingPixels(const Image& a, const Image& b, const Geometry& area)
{
    int differing = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                ++differing;
    return differing;
}

// Asks the clipboard's owner to write its text into a property of a temporary window, then polls
// for the notification that it did. No display, no answer in time and a refusal all give nothing.
std::optional<std::string> ClipboardText(std::chrono::milliseconds timeout)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "LUNVARD_JOURNEY_CLIP", False);
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display);

    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        if (!XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (event.xselection.property == None)
            break; // nobody owns the clipboard, or the owner cannot give text
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length is in units of four bytes, so at most 4 MiB are read. True deletes the
        // property once it has been read to its end.
        if (XGetWindowProperty(display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                &count, &remaining, &data) == Success && data) {
            text = std::string(reinterpret_cast<const char*>(data), count * (format / 8));
            XFree(data);
        }
        break;
    }
    XDestroyWindow(display, requestor);
    XCloseDisplay(display);
    return text;
}

// Taking the selection displaces the earlier owner. Each XSync waits until the server has
// processed the step before it.
void ClearClipboard()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The selection falls back to no owner when its owner's window goes away.
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), owner, CurrentTime);
    XSync(display, False);
    XDestroyWindow(display, owner);
    XSync(display, False);
    XCloseDisplay(display);
}

// Shared by the serving thread and the callers. The mutex guards the text, the counters and
// takenOk; stop is atomic because the loop reads it without the lock.
struct ClipboardOwner::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    std::uint64_t wanted = 0;  // offers asked for
    std::uint64_t taken = 0;   // offers the thread has made
    bool takenOk = false;
    std::uint64_t served = 0;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Serve()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::lock_guard lock(mutex);
            // The largest value satisfies every waiting Offer at once, yet equals no ticket in
            // practice, so Offer returns false without sitting out its timeout.
            taken = UINT64_MAX;
            changed.notify_all();
            return;
        }
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom targets = XInternAtom(display, "TARGETS", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom textAtom = XInternAtom(display, "TEXT", False);
        while (!stop) {
            {
                std::unique_lock lock(mutex);
                // Offers that pile up between two rounds are met by one claim: with wanted at 3
                // and taken at 1, taken jumps to 3.
                if (taken < wanted) {
                    XSetSelectionOwner(display, clipboard, window, CurrentTime);
                    XSync(display, False);
                    // XSetSelectionOwner reports no refusal, so the server is asked who owns the
                    // selection now.
                    takenOk = XGetSelectionOwner(display, clipboard) == window;
                    taken = wanted;
                    changed.notify_all();
                }
            }
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.display = request.display;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                // Older clients may name no property; the convention is then to use the target's
                // name.
                reply.property = request.property == None ? request.target : request.property;
                if (request.target == targets) {
                    const Atom offered[] = {targets, utf8, XA_STRING, textAtom};
                    XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
                } else if (request.target == utf8 || request.target == XA_STRING || request.target == textAtom) {
                    std::lock_guard lock(mutex);
                    XChangeProperty(display, request.requestor, reply.property, request.target == textAtom ? utf8 : request.target,
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
                    ++served;
                    changed.notify_all();
                } else {
                    reply.property = None;
                }
                // The notification goes out after the property is written, since the requestor
                // reads the property on receiving it.
                XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

ClipboardOwner::ClipboardOwner()
    : state_(std::make_unique<State>())
{
    state_->thread = std::thread([state = state_.get()] { state->Serve(); });
}

// The thread uses State through a plain pointer, so it must be joined before State is destroyed.
ClipboardOwner::~ClipboardOwner()
{
    state_->stop = true;
    state_->thread.join();
}

// Returns true only if the thread's latest claim was for this very ticket and succeeded. If a
// second offer overtakes the first before the thread looks, the first one sees taken at 2, not 1,
// and returns false.
bool ClipboardOwner::Offer(const std::string& text)
{
    std::unique_lock lock(state_->mutex);
    state_->text = text;
    const std::uint64_t ticket = ++state_->wanted;
    state_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->taken >= ticket; });
    return state_->taken == ticket && state_->takenOk;
}

std::uint64_t ClipboardOwner::Served() const
{
    std::lock_guard lock(state_->mutex);
    return state_->served;
}

// Take Served() before the action and pass it as after, so that an answer given before this call
// still counts.
bool ClipboardOwner::WaitForServed(std::uint64_t after, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->served > after; });
}

// Takes one snapshot of all parent links, then widens the list from the root: links 11 to 10 and
// 12 to 11 turn root 10 into 10, 11, 12. The root is included even if it has ended.
std::vector<pid_t> ProcessTree(pid_t root)
{
    // Parent links from /proc/<pid>/stat; the name field may hold spaces, so parse after its ")".
    std::vector<std::pair<pid_t, pid_t>> links;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // Skips the bracket and the blank behind it: "42 (a b) S 7" leaves "S 7", so the parent is
        // 7.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        links.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
    }
    std::vector<pid_t> tree{root};
    // An index is used because the list grows inside the loop, which would invalidate iterators.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : links)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

namespace {

long StatusFieldKb(const std::filesystem::path& file, const std::string& field)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // The name must start the line and be followed by a colon, so "Pss" matches neither
        // "Pss_Anon:" nor "SwapPss:". std::stol stops before the unit.
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

// Pss divides each shared page among the processes mapping it, so summing over the tree does not
// count such pages several times. An unreadable process adds 0.
long ProcessTreePssKb(pid_t root)
{
    long total = 0;
    for (pid_t pid : ProcessTree(root))
        total += StatusFieldKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss");
    return total;
}

long ProcessRssKb(pid_t pid)
{
    return StatusFieldKb("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

} // namespace desktop
