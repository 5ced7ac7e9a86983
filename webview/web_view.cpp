// SPDX-License-Identifier: MIT
#include "web_view.h"

#include "c_callback.h"
#include "engine_requests.h"
#include "engine_state.h"
#include "load_progress.h"
#include "process_memory.h"
#include "text.h"

#include <gdk/gdkkeysyms.h>
#include <unicode/utf8.h>
#include <webkit2/webkit2.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/webview.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

// TakeOverRequests disconnects wxWidgets' own WebKit handlers by signal and data, which only the
// checked series is known to connect that way.
#if !wxCHECK_VERSION(3, 2, 2) || wxCHECK_VERSION(3, 3, 0)
#error "Checked on wxWidgets 3.2.2: re-check TakeOverRequests (wx's own WebKit handlers) and docs/ARCHITECTURE.md"
#endif

namespace webview {

namespace {

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
bool StartsWithSchemeSyntax(std::string_view text, std::size_t& colon)
{
    if (text.empty() || !IsAsciiAlpha(text.front()))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            colon = i;
            return true;
        }
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// "localhost:8080/x" has scheme syntax but is a host and a port: one or more digits after the
// colon, up to the end of the host part.
bool IsPortAfter(std::string_view text, std::size_t colon)
{
    std::size_t end = colon + 1;
    while (end < text.size() && IsAsciiDigit(text[end]))
        ++end;
    return end > colon + 1 && (end == text.size() || text[end] == '/' || text[end] == '?' || text[end] == '#');
}

bool HasScheme(std::string_view text)
{
    std::size_t colon = 0;
    return StartsWithSchemeSyntax(text, colon) && !IsPortAfter(text, colon);
}

std::string PercentEncoded(unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
}

// A path keeps its separators and the characters a URL path allows; everything else, including
// "%", "?", "#", spaces and every byte of a non-ASCII character, is percent-encoded.
std::string FileUrlFor(std::string_view path)
{
    static constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
    std::string url = "file://";
    for (char c : path) {
        if (IsAsciiAlpha(c) || IsAsciiDigit(c) || kKept.find(c) != std::string_view::npos) {
            url += c;
        } else {
            url += PercentEncoded(static_cast<unsigned char>(c));
        }
    }
    return url;
}

// The engine reads an address as UTF-8; a byte that is not part of valid UTF-8 would reach the
// server as U+FFFD, so it goes percent-encoded, which is how a URL carries a raw byte.
std::string EscapeBytesThatAreNotUtf8(std::string text)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(data, at, length, c);
        if (c >= 0) {
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
            continue;
        }
        for (int32_t i = start; i < at; ++i)
            out += PercentEncoded(data[i]);
    }
    return out;
}

} // namespace

std::string FixUpAddress(std::string_view typed)
{
    // An empty address has nothing to fix; the engine opens it as a blank page.
    if (typed.empty())
        return std::string();
    if (typed.front() == '/')
        return FileUrlFor(typed);
    if (HasScheme(typed))
        return EscapeBytesThatAreNotUtf8(std::string(typed));
    return EscapeBytesThatAreNotUtf8("http://" + std::string(typed));
}

namespace {

// The engine's own switches for drawing without GL compositing, and for showing its pages without
// the renderer that shares GPU buffers with the web process, which has nothing to show then.
constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kNoBufferRenderer = "WEBKIT_DISABLE_DMABUF_RENDERER";
bool compositingSwitchedOff = false;
bool bufferRendererSwitchedOff = false;

} // namespace

bool GpuRenderNodeUsable(const char* dri)
{
    DIR* folder = ::opendir(dri);
    if (folder == nullptr)
        return false;
    bool usable = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
            ::faccessat(::dirfd(folder), entry->d_name, R_OK | W_OK, 0) == 0) {
            usable = true;
            break;
        }
    }
    ::closedir(folder);
    return usable;
}

void ChooseCompositing()
{
    if (std::getenv(kNoCompositing) != nullptr || GpuRenderNodeUsable())
        return;
    ::setenv(kNoCompositing, "1", 1);
    compositingSwitchedOff = true;
    // Set up for nothing then, it would take the window's process 2 MiB.
    if (std::getenv(kNoBufferRenderer) == nullptr) {
        ::setenv(kNoBufferRenderer, "1", 1);
        bufferRendererSwitchedOff = true;
    }
}

void detail::KeepEngineChoicesFrom(GAppLaunchContext* launch)
{
    if (compositingSwitchedOff)
        g_app_launch_context_unsetenv(launch, kNoCompositing);
    if (bufferRendererSwitchedOff)
        g_app_launch_context_unsetenv(launch, kNoBufferRenderer);
}

std::uint64_t WebProcessMemoryLimit(std::uint64_t physicalMiB)
{
    return std::clamp<std::uint64_t>(physicalMiB / 4, 1024, 4096);
}

namespace {

std::uint64_t& ChosenMemoryLimit()
{
    static std::uint64_t limit = 0;
    return limit;
}

std::uint64_t PhysicalMemoryMiB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) >> 20 : 0;
}

void (*engineSetContextProperty)(GObject*, guint, const GValue*, GParamSpec*) = nullptr;

constexpr double kEngineMemoryCheckSeconds = 120.0;

ProcessMemoryWatch& WebProcessMemory()
{
    // Never destroyed: the thread that looks runs until the program ends.
    static auto* watch = new ProcessMemoryWatch("WebKitWebProces", ChosenMemoryLimit() << 20);
    return *watch;
}

// Reading a web process's /proc/PID/statm takes microseconds, where the engine's own measure takes
// milliseconds; a runaway page is ended within a second or so of passing the limit. The look runs
// on a thread of its own, as a turn of the toolkit's loop each second would wake the window's idle
// handling too, which costs more than the look.
void WatchWebProcessMemory()
{
    std::thread([] {
        // Named, so that a count of the program's threads shows its share.
        ::pthread_setname_np(::pthread_self(), "memory watch");
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            WebProcessMemory().Look();
        }
    }).detach();
}

// The engine takes its web processes' memory settings only when its context is made, and the
// toolkit makes the engine's default context without any; so where the context is made without
// settings, ours go in. The engine then frees what it can from a third of the limit on and ends
// the process at the limit. Its own limit for the process of a shown page is 8 GiB and more
// (16 GiB and more on a machine with over 16 GiB), more than many machines have: a runaway page
// took the machine's memory and kept it. Its measure reads the whole of /proc/self/smaps, which
// once a second was most of an idle page's cost, so it looks seldom, for a process the watch
// missed, and WatchWebProcessMemory looks each second.
void SetContextPropertyWithOurMemorySettings(GObject* object, guint id, const GValue* value, GParamSpec* property)
{
    if (std::strcmp(property->name, "memory-pressure-settings") != 0 || g_value_get_boxed(value) != nullptr) {
        engineSetContextProperty(object, id, value, property);
        return;
    }
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(ChosenMemoryLimit()));
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, kEngineMemoryCheckSeconds);
    GValue ours = G_VALUE_INIT;
    g_value_init(&ours, WEBKIT_TYPE_MEMORY_PRESSURE_SETTINGS);
    g_value_take_boxed(&ours, settings);
    engineSetContextProperty(object, id, &ours, property);
    g_value_unset(&ours);
}

// The toolkit's context would keep the engine's data under the program's name with cookies in
// memory only: a context made without a data manager gets one that keeps both in our folders.
void SetContextProperty(GObject* object, guint id, const GValue* value, GParamSpec* property)
{
    if (std::strcmp(property->name, "website-data-manager") != 0 || g_value_get_object(value) != nullptr) {
        SetContextPropertyWithOurMemorySettings(object, id, value, property);
        return;
    }
    const StateFolders folders = detail::PrepareStateFolders();
    WebKitWebsiteDataManager* manager = detail::NewKeptDataManager(folders);
    detail::KeepCookies(manager, folders);
    GValue ours = G_VALUE_INIT;
    g_value_init(&ours, WEBKIT_TYPE_WEBSITE_DATA_MANAGER);
    g_value_take_object(&ours, manager);
    engineSetContextProperty(object, id, &ours, property);
    g_value_unset(&ours);
}

void SetUpContextsMadeFromNowOn()
{
    if (ChosenMemoryLimit() == 0)
        ChosenMemoryLimit() = WebProcessMemoryLimit(PhysicalMemoryMiB());
    // The class stays referenced, so the engine's function under ours stays valid.
    auto* klass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    engineSetContextProperty = klass->set_property;
    klass->set_property = SetContextProperty;
    WatchWebProcessMemory();
}

} // namespace

bool detail::WebProcessEndedForMemory()
{
    return WebProcessMemory().LatestEndsWereOurs();
}

void LimitWebProcessMemory(std::uint64_t mebibytes)
{
    ChosenMemoryLimit() = mebibytes;
}

void EnableSandbox()
{
    // The engine aborts the program if the sandbox is switched after a web process started, so
    // this is done once, and every web view does it before it is created.
    static const bool done = [] {
        SetUpContextsMadeFromNowOn();
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
        // Emitted as the engine is about to start a web process.
        g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions",
                         G_CALLBACK(+[](WebKitWebContext*, gpointer) { WebProcessMemory().ExpectNewProcesses(); }), nullptr);
        return true;
    }();
    (void)done;
}

bool EngineAvailable()
{
    return wxWebView::IsBackendAvailable(wxWebViewBackendWebKit);
}

namespace {

WebKitWebView* NativeOf(wxWebView* view)
{
    return WEBKIT_WEB_VIEW(view->GetNativeBackend());
}

// The toolkit answers a new window with the requesting view itself, which the engine aborts on,
// refuses every target=_blank, and lets failed loads show a bare line: its handlers of these
// requests (connected with the toolkit's view as their data) are taken off, and ours answer.
void TakeOverRequests(wxWebView* view)
{
    WebKitWebView* native = NativeOf(view);
    for (const char* signal : {"create", "decide-policy", "load-failed"}) {
        g_signal_handlers_disconnect_matched(native, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                             g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr,
                                             view);
    }
    detail::ServeRequests(native, PageHooks{});
    detail::ExpectBlankPage(native);
}

// A Tab the page does not use comes back from the engine twice: first the engine moves the
// keyboard out of the page itself, then it sends the key on to the window, whose own tab handling
// would move it once more and skip a control. That second use is dropped.
struct TabHandBack {
    wxWeakRef<wxWebView> view;
    // The time stamp of the last Tab the page was given.
    guint32 time = 0;
    bool given = false;
};

gboolean NoteTabGiven(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    TabHandBack* handBack = static_cast<std::shared_ptr<TabHandBack>*>(data)->get();
    const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
    // A key made up without a time (an input method's, say) cannot be told from another one. A
    // Tab in a dialog the engine draws over the page only passes the view on its way up: the page
    // never sees it, and the window's tab handling must move between the dialog's fields.
    if (tab && event->time != GDK_CURRENT_TIME && gtk_widget_is_focus(widget)) {
        handBack->time = event->time;
        handBack->given = true;
    }
    return FALSE;
}

// Tab from the control before the view (Shift+Tab from the one after it) is handed on to the
// page, so the keyboard lands on its first (last) link at once instead of on the view itself, a
// stop where nothing has the keyboard. The key goes once the toolkit has finished its own move.
struct EdgeKey {
    GWeakRef view;
    guint32 time;
    bool forward;
};

gboolean SendEdgeKey(gpointer data)
{
    std::unique_ptr<EdgeKey> edge(static_cast<EdgeKey*>(data));
    GtkWidget* widget = GTK_WIDGET(g_weak_ref_get(&edge->view));
    g_weak_ref_clear(&edge->view);
    if (widget == nullptr)
        return G_SOURCE_REMOVE;
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    const guint keyval = edge->forward ? GDK_KEY_Tab : GDK_KEY_ISO_Left_Tab;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (window && gtk_widget_is_focus(widget) &&
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        key->key.window = GDK_WINDOW(g_object_ref(window));
        key->key.send_event = TRUE;
        key->key.time = edge->time;
        key->key.state = edge->forward ? 0 : GDK_SHIFT_MASK;
        key->key.keyval = keyval;
        key->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        key->key.group = static_cast<guint8>(keys[0].group);
        gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_widget_event(widget, key);
        gdk_event_free(key);
    }
    g_free(keys);
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

// Whether the keyboard is in the view or a dialog the engine draws over it, or such a dialog is
// up: the engine moves through a dialog's fields itself.
bool KeyboardBelongsInside(GtkWidget* view)
{
    GtkWidget* top = gtk_widget_get_toplevel(view);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (focus && (focus == view || gtk_widget_is_ancestor(focus, view)))
        return true;
    GList* children = gtk_container_get_children(GTK_CONTAINER(view));
    bool shown = false;
    for (GList* child = children; child; child = child->next)
        shown = shown || gtk_widget_get_visible(GTK_WIDGET(child->data));
    g_list_free(children);
    return shown;
}

gboolean EnterAtTheEdge(GtkWidget* widget, GtkDirectionType direction, gpointer)
{
    if ((direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) || KeyboardBelongsInside(widget))
        return FALSE;
    gtk_widget_grab_focus(widget);
    auto* edge = new EdgeKey{{}, gtk_get_current_event_time(), direction == GTK_DIR_TAB_FORWARD};
    g_weak_ref_init(&edge->view, widget);
    g_idle_add(SendEdgeKey, edge);
    return TRUE;
}

void KeepTabToOneMove(wxWebView* view)
{
    wxWindow* top = wxGetTopLevelParent(view);
    if (top == nullptr)
        return;
    auto handBack = std::make_shared<TabHandBack>();
    handBack->view = view;
    WebKitWebView* native = NativeOf(view);
    // Connected before the engine's own handler, so every Tab the page gets is seen.
    g_signal_connect_data(native, "key-press-event", G_CALLBACK(NoteTabGiven), new std::shared_ptr(handBack),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<TabHandBack>*>(data); },
                          GConnectFlags(0));
    g_signal_connect(native, "focus", G_CALLBACK(EnterAtTheEdge), nullptr);
    top->Bind(wxEVT_CHAR_HOOK, [handBack](wxKeyEvent& event) {
        const bool sentBack = handBack->view && handBack->given && event.GetKeyCode() == WXK_TAB &&
            static_cast<guint32>(event.GetTimestamp()) == handBack->time &&
            !gtk_widget_is_focus(GTK_WIDGET(NativeOf(handBack->view.get())));
        if (sentBack) {
            handBack->given = false;
            // The engine passes on, unseen by the page, the next key the view gets after sending
            // one back; that is this one, which never reaches the view now the keyboard has left.
            if (GdkEvent* echo = gtk_get_current_event()) {
                if (echo->type == GDK_KEY_PRESS)
                    gtk_widget_event(GTK_WIDGET(NativeOf(handBack->view.get())), echo);
                gdk_event_free(echo);
            }
            return;
        }
        event.Skip();
    });
}

struct FullScreenHooks {
    std::function<void()> entered;
    std::function<void()> left;
    bool active = false;
    bool escapeTaken = false;
    bool everEntered = false;
};

using SharedFullScreenHooks = std::shared_ptr<FullScreenHooks>;

FullScreenHooks& HooksOf(gpointer data)
{
    return **static_cast<SharedFullScreenHooks*>(data);
}

// In a world of its own, so that a page that replaced exitFullscreen cannot keep the screen.
void AskToLeaveFullScreen(WebKitWebView* view)
{
    static constexpr char kLeave[] = "if (document.fullscreenElement) document.exitFullscreen();";
    webkit_web_view_evaluate_javascript(view, kLeave, -1, "lunvard", nullptr, nullptr, nullptr, nullptr);
}

// Answered as handled, so the engine neither makes the window full screen nor gives it back: the
// window side does, and knows which mode to return to.
gboolean OnEnterFullScreen(WebKitWebView* view, gpointer data)
{
    FullScreenHooks& hooks = HooksOf(data);
    hooks.active = true;
    hooks.everEntered = true;
    if (hooks.entered)
        hooks.entered();
    // Esc goes to the page, whatever the window did with the keyboard meanwhile.
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return TRUE;
}

gboolean OnLeaveFullScreen(WebKitWebView*, gpointer data)
{
    FullScreenHooks& hooks = HooksOf(data);
    hooks.active = false;
    if (hooks.left)
        hooks.left();
    return TRUE;
}

// A page whose process ends says nothing of its full screen, which ends with it.
void OnProcessEndedInFullScreen(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    FullScreenHooks& hooks = HooksOf(data);
    if (!hooks.active)
        return;
    hooks.active = false;
    if (hooks.left)
        hooks.left();
}

// The engine lets the first Esc of a page end its full screen but not the Esc of a later one
// (measured with 2.50). So Esc is the window's here, as F12 is: the window side gives back its
// mode, the page is asked to leave, and the engine sees neither the press nor its release.
gboolean OnKeyInFullScreen(GtkWidget* view, GdkEventKey* event, gpointer data)
{
    FullScreenHooks& hooks = HooksOf(data);
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    if (event->type == GDK_KEY_PRESS && hooks.active) {
        hooks.active = false;
        hooks.escapeTaken = true;
        AskToLeaveFullScreen(WEBKIT_WEB_VIEW(view));
        if (hooks.left)
            hooks.left();
        return TRUE;
    }
    if (event->type == GDK_KEY_RELEASE && hooks.escapeTaken) {
        hooks.escapeTaken = false;
        return TRUE;
    }
    return FALSE;
}

} // namespace

struct WebView::Impl {
    wxWeakRef<wxWebView> view;
    // The toolkit loads "about:blank" into a new view by itself; until the first Navigate that is
    // no document of ours, and the locations read as empty.
    bool navigated = false;
};

WebView::WebView(wxWindow* parent, int id, int left, int top, int width, int height)
    : impl_(std::make_unique<Impl>())
{
    EnableSandbox();
    if (!EngineAvailable())
        throw std::runtime_error("The web engine (WebKitGTK) is not available on this system");
    wxWebView* view = wxWebView::New(wxWebViewBackendWebKit);
    if (view == nullptr ||
        !view->Create(parent, id, wxString(), wxPoint(left, top), wxSize(width, height))) {
        delete view;
        throw std::runtime_error("The web engine (WebKitGTK) could not create a web view");
    }
    impl_->view = view;
    TakeOverRequests(view);
    detail::DrawDialogsInDesktopFont(NativeOf(view));
    KeepTabToOneMove(view);
}

WebView::~WebView()
{
    // A parent that went first has taken the view with it; otherwise the view goes with its wrapper.
    if (impl_->view)
        impl_->view->Destroy();
}

wxWindow* WebView::Window() const
{
    return impl_->view.get();
}

void* WebView::NativeView() const
{
    return NativeOf(impl_->view.get());
}

void WebView::Navigate(const std::string& address)
{
    impl_->navigated = true;
    detail::Open(NativeOf(impl_->view.get()), FixUpAddress(address));
}

void WebView::AskToClose(std::function<void()> agreed)
{
    if (!impl_->view) {
        agreed();
        return;
    }
    detail::AskToClose(NativeOf(impl_->view.get()), std::move(agreed));
}

void WebView::OnLoadProgress(std::function<void(double)> report)
{
    detail::ReportLoadProgress(NativeOf(impl_->view.get()), std::move(report));
}

void WebView::ServePageRequests(PageHooks hooks)
{
    detail::ServeRequests(NativeOf(impl_->view.get()), std::move(hooks));
}

void WebView::FollowLocation(std::function<void()> moved)
{
    // The toolkit's own first blank page is no page of the user's.
    detail::FollowLocation(NativeOf(impl_->view.get()), [impl = impl_.get(), moved = std::move(moved)] {
        if (impl->navigated && moved)
            moved();
    });
}

void WebView::ServePageFullScreen(std::function<void()> entered, std::function<void()> left)
{
    WebKitWebView* native = NativeOf(impl_->view.get());
    const auto hooks = std::make_shared<FullScreenHooks>(FullScreenHooks{std::move(entered), std::move(left)});
    auto forget = +[](gpointer data, GClosure*) { delete static_cast<SharedFullScreenHooks*>(data); };
    g_signal_connect_data(native, "enter-fullscreen", G_CALLBACK(Caught<OnEnterFullScreen>), new SharedFullScreenHooks(hooks),
                          forget, GConnectFlags(0));
    g_signal_connect_data(native, "leave-fullscreen", G_CALLBACK(Caught<OnLeaveFullScreen>), new SharedFullScreenHooks(hooks),
                          forget, GConnectFlags(0));
    g_signal_connect_data(native, "web-process-terminated", G_CALLBACK(Caught<OnProcessEndedInFullScreen>),
                          new SharedFullScreenHooks(hooks), forget, GConnectFlags(0));
    for (const char* signal : {"key-press-event", "key-release-event"}) {
        g_signal_connect_data(native, signal, G_CALLBACK(Caught<OnKeyInFullScreen>), new SharedFullScreenHooks(hooks), forget,
                              GConnectFlags(0));
    }
    wxWindow* view = impl_->view.get();
    view->Bind(wxEVT_DESTROY, [view, native, hooks](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != view)
            return;
        // A view that goes with its window may leave full screen on its way out, when the window
        // side is half gone: from then on it hears nothing.
        const bool everEntered = hooks->everEntered;
        *hooks = {};
        // The engine (2.50) crashes soon after a view goes that once had a page in full screen,
        // unless the view's web process has ended first.
        if (everEntered)
            webkit_web_view_terminate_web_process(native);
    });
}

void WebView::LeavePageFullScreen()
{
    AskToLeaveFullScreen(NativeOf(impl_->view.get()));
}

std::string WebView::LocationName() const
{
    return impl_->navigated ? FromWx(impl_->view->GetCurrentTitle()) : std::string();
}

std::string WebView::LocationURL() const
{
    return impl_->navigated ? FromWx(impl_->view->GetCurrentURL()) : std::string();
}

} // namespace webview
