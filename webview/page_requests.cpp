// SPDX-License-Identifier: MIT
#include "engine_requests.h"

#include "c_callback.h"
#include "download_files.h"
#include "page_rules.h"

#include <wx/nativewin.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace webview {

namespace detail {

namespace {

constexpr const char* kStateKey = "lunvard-requests";

// What one engine view needs to answer its requests; it lives as long as the view.
struct ViewState {
    PageHooks hooks;
    // The address the user last opened, until its page has arrived: the one to open again in a
    // fresh web process when the old one stops answering.
    std::string pending;
    // Set while the shell ends this view's process to open `pending` in a new one.
    bool restarting = false;
    // What the loads the shell started itself will show, oldest first, as the engine writes the
    // addresses, until they are shown: the window already holds what the user asked for, so
    // they are no moves of the page.
    std::deque<std::string> expected;
    // The address last shown, and whom to tell when the page moves to another by itself.
    std::string shown;
    std::function<void()> moved;
    // The link under the pointer, as the engine last reported it.
    std::string pointedLink;
    // While the program has asked the page whether it may close: what follows its agreement.
    std::function<void()> closeAgreed;
    // What follows when the page closes its own window unasked.
    std::function<void()> closedByPage;
    // When the user last clicked or typed in the page, and the addresses of responses the user
    // asked for (opened, or clicked a moment before): downloads from them are saved unasked.
    std::optional<std::chrono::steady_clock::time_point> lastGesture;
    std::vector<std::string> asked;
    // Whether the next answer for the page itself is to an address the user opened; an earlier
    // load may still commit or finish after the user opened the next one, so only that answer or
    // a failed load ends it.
    bool userOpened = false;
};

ViewState* StateOf(WebKitWebView* view)
{
    return view ? static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey)) : nullptr;
}

void ShowErrorPage(WebKitWebView* view, const std::string& address, const std::string& cause)
{
    const std::string html = ErrorPageHtml(address, cause);
    // The address stays the failing one, so the location reads what the user asked for.
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

std::string UriOf(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

// Right after the shell started a load, the view's address is that load's, as the engine wrote it.
void ExpectOwnLoad(WebKitWebView* view, ViewState* state)
{
    state->expected.push_back(UriOf(view));
}

// Whether `uri` is what one of the shell's own loads shows; that one and every older one, which
// the engine has dropped by now, are no longer waited for.
bool TakeOwnLoad(ViewState* state, const std::string& uri)
{
    const auto own = std::find(state->expected.begin(), state->expected.end(), uri);
    if (own == state->expected.end())
        return false;
    state->expected.erase(state->expected.begin(), own + 1);
    return true;
}

// The view shows `uri` now; the window hears of it when the page went there by itself.
void NoteShown(ViewState* state, const std::string& uri, bool own)
{
    if (uri == state->shown)
        return;
    state->shown = uri;
    if (own || !state->moved)
        return;
    try {
        state->moved();
    } catch (...) {
        g_warning("The shown address could not be followed");
    }
}

// --- Gestures --------------------------------------------------------------------------------

// The user's presses of a key, a mouse button or a finger on any of the engine's views. Whatever a
// page asks while it handles one counts as the user's, however often it asks, so each press may
// open one page window and start one program of the desktop; the rest is refused.
struct Gestures {
    std::uint64_t latest = 0;
    std::uint64_t window = 0; // the press that last opened a page window
    std::uint64_t launch = 0; // the press that last started a program
    std::uint64_t told = 0;   // the press whose refused launches the user was told of
};

Gestures& UserGestures()
{
    static Gestures gestures;
    return gestures;
}

// Whether the latest press may still do the thing `use` counts; if so, it now has.
bool TakeGesture(std::uint64_t Gestures::*use)
{
    Gestures& gestures = UserGestures();
    if (gestures.*use == gestures.latest)
        return false;
    gestures.*use = gestures.latest;
    return true;
}

gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN)
        ++UserGestures().latest;
    return FALSE;
}

void TellLaunchRefused(const ViewState* state, const std::string& address)
{
    Gestures& gestures = UserGestures();
    if (gestures.told == gestures.latest || !state->hooks.refused)
        return;
    gestures.told = gestures.latest;
    try {
        state->hooks.refused("Only one program per click: the page's further " + SchemeOf(address) +
                             ": requests were refused.");
    } catch (...) {
        g_warning("A refused request could not be shown");
    }
}

// The port of an http or https address, or -1 when it has none of its own.
int PortOf(const std::string& uri)
{
    const std::string scheme = SchemeOf(uri);
    if (scheme != "http" && scheme != "https")
        return -1;
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr)
        return -1;
    const int port = g_uri_get_port(parsed);
    g_uri_unref(parsed);
    return port;
}

// Hands an address of another scheme to the desktop's application for that scheme; where there
// is none, nothing happens.
void LaunchOutside(WebKitWebView* view, const std::string& uri)
{
    const std::string scheme = SchemeOf(uri);
    if (scheme.empty())
        return;
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (app == nullptr)
        return;
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
    KeepEngineChoicesFrom(G_APP_LAUNCH_CONTEXT(context));
    GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    if (!g_app_info_launch_uris(app, &uris, G_APP_LAUNCH_CONTEXT(context), &error)) {
        g_warning("Could not hand %s to %s: %s", scheme.c_str(), g_app_info_get_name(app), error->message);
        g_error_free(error);
    }
    g_object_unref(context);
    g_object_unref(app);
}

std::uint64_t NextDownloadId()
{
    static std::uint64_t last = 0;
    return ++last;
}

void FetchOurselves(WebKitWebView* view, WebKitURIRequest* request, const std::string& uri,
                    const std::string& suggested, bool asked, const char* page, const PageHooks& hooks);
bool AskedFor(ViewState* state, WebKitResponsePolicyDecision* decision);
void RememberAsked(ViewState* state, const std::string& address);
void OnGesture(ViewState* state);
gboolean OnViewInput(GtkWidget*, GdkEvent*, ViewState* state);

// The engine crashes (in the network process when it saves, in this one when asked for the
// name) on a file name from the server that holds a folder, and every later load waits for it;
// such a response is taken from the engine before it reads the name and fetched here. Every
// other response follows the engine's rule: shown when it can be, else saved.
// The engine hands a header on as text it read as Latin-1, so a server's raw UTF-8 name arrives
// as one character a byte; such a value is taken back to its bytes, as the engine reads names.
std::string HeaderBytes(const char* value)
{
    gsize size = 0;
    gchar* bytes = g_convert(value, -1, "ISO-8859-1", "UTF-8", nullptr, &size, nullptr);
    std::string header = value;
    if (bytes != nullptr && g_utf8_validate(bytes, static_cast<gssize>(size), nullptr))
        header.assign(bytes, size);
    g_free(bytes);
    return header;
}

gboolean FetchUnsavableDownload(WebKitWebView* view, WebKitResponsePolicyDecision* decision, ViewState* state)
{
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const gchar* uri = webkit_uri_response_get_uri(response);
    const std::string address = uri ? uri : "";
    const bool asked = AskedFor(state, decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (disposition == nullptr || !DispositionNameHoldsAFolder(disposition)) {
        // Should the engine save it, the download learns here whether the user asked for it.
        if (asked)
            RememberAsked(state, address);
        return FALSE;
    }
    const std::string name = DispositionName(HeaderBytes(disposition));
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (state->hooks.download)
        FetchOurselves(view, webkit_response_policy_decision_get_request(decision), address, name, asked,
                       webkit_web_view_get_uri(view), state->hooks);
    return TRUE;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction*, ViewState* state)
{
    if (!state->hooks.openWindow)
        return nullptr;
    // Refused without a word, as the engine refuses a window asked for without a click.
    if (!TakeGesture(&Gestures::window))
        return nullptr;
    // A window that cannot be made throws, and the engine is refused it.
    PageView* page = state->hooks.openWindow(PageOpening{view});
    return page ? GTK_WIDGET(page->NativeView()) : nullptr;
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        ViewState* state)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FetchUnsavableDownload(view, WEBKIT_RESPONSE_POLICY_DECISION(decision), state);
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    if (webkit_navigation_action_is_user_gesture(action))
        OnGesture(state);
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    if (!address.empty() && !EngineShowsScheme(SchemeOf(address))) {
        webkit_policy_decision_ignore(decision);
        // Only the user's own click may start another program, once.
        if (webkit_navigation_action_is_user_gesture(action)) {
            if (TakeGesture(&Gestures::launch))
                LaunchOutside(view, address);
            else
                TellLaunchRefused(state, address);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && !state->hooks.openWindow) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

LoadFailure FailureOf(const GError* error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return LoadFailure::Refused;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return LoadFailure::TimedOut;
    if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
        return LoadFailure::HostNotFound;
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return LoadFailure::BlockedPort;
    if (error->domain == G_TLS_ERROR)
        return LoadFailure::Certificate;
    // The engine reports network failures with the old network library's transport codes, whose
    // header is not ours to include: 2 cannot resolve, 4 cannot connect, 10 too many redirects.
    const char* domain = g_quark_to_string(error->domain);
    if (domain != nullptr && std::strcmp(domain, "soup-http-error-quark") == 0) {
        const std::string message = error->message ? error->message : "";
        if (error->code == 2)
            return LoadFailure::HostNotFound;
        if (error->code == 4 && message.find("refused") != std::string::npos)
            return LoadFailure::Refused;
        if (error->code == 10)
            return LoadFailure::TooManyRedirects;
        if (message.find("timed out") != std::string::npos)
            return LoadFailure::TimedOut;
    }
    return LoadFailure::Other;
}

// A load that the shell or the user stopped is no failure to show.
bool IsInterruption(const GError* error)
{
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
           g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
           g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
}

// The error page of a load the shell started is its own too; that of a page's own load is a move.
void ShowFailure(WebKitWebView* view, ViewState* state, const std::string& address, const std::string& cause)
{
    const bool own = TakeOwnLoad(state, address);
    ShowErrorPage(view, address, cause);
    if (own)
        ExpectOwnLoad(view, state);
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, ViewState* state)
{
    state->pending.clear();
    state->userOpened = false;
    if (IsInterruption(error)) {
        TakeOwnLoad(state, uri ? uri : "");
        return TRUE;
    }
    const LoadFailure failure = FailureOf(error);
    ShowFailure(view, state, uri ? uri : "", FailureText(failure, failure == LoadFailure::Other ? error->message : ""));
    return TRUE;
}

std::string CertificateProblems(GTlsCertificateFlags flags)
{
    struct Problem {
        GTlsCertificateFlags flag;
        const char* text;
    };
    static const Problem kProblems[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "it is not signed by an authority this system trusts"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "it was issued for another name"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "it was revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm"},
    };
    std::string text;
    for (const Problem& problem : kProblems) {
        if (flags & problem.flag)
            text += (text.empty() ? "" : "; ") + std::string(problem.text);
    }
    return text.empty() ? "it could not be checked" : text;
}

gboolean OnTlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, ViewState* state)
{
    state->pending.clear();
    ShowFailure(view, state, uri ? uri : "", FailureText(LoadFailure::Certificate, CertificateProblems(flags)));
    return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, ViewState* state)
{
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        state->pending.clear();
    // A redirect takes the shell's latest load elsewhere than the user asked: that is a move.
    if (event == WEBKIT_LOAD_REDIRECTED && !state->expected.empty())
        state->expected.pop_back();
    if (event == WEBKIT_LOAD_COMMITTED) {
        const std::string uri = UriOf(view);
        NoteShown(state, uri, TakeOwnLoad(state, uri));
    }
}

void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, ViewState* state)
{
    const gchar* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    state->pointedLink = link ? link : "";
}

// The engine drops a link to a blocked port before it asks the shell anything, in whatever window
// the link targets, so the click on it is seen here and the view it was clicked in says why
// nothing opens.
gboolean OnButtonReleased(WebKitWebView* view, GdkEventButton* event, ViewState* state)
{
    if ((event->button == 1 || event->button == 2) && IsBlockedPort(PortOf(state->pointedLink)))
        ShowErrorPage(view, state->pointedLink, FailureText(LoadFailure::BlockedPort, ""));
    return FALSE;
}

// While a load runs, the view's address is that of the page still to come; a change without a
// load (a fragment, the page's own history entries) and the end of a load show where it is.
void OnUriOrLoadingChanged(WebKitWebView* view, GParamSpec*, ViewState* state)
{
    if (webkit_web_view_is_loading(view))
        return;
    const std::string uri = UriOf(view);
    if (uri != state->shown)
        NoteShown(state, uri, TakeOwnLoad(state, uri));
}

// The engine draws a page's script dialog inside its view and leaves it there when the page's
// process ends, over whatever the view shows next; it goes with its page. Destroying it answers
// the dialog, which the engine then forgets.
void TakeAwayScriptDialogs(WebKitWebView* view)
{
    const GType dialog = g_type_from_name("WebKitScriptDialogImpl");
    if (dialog == 0)
        return; // no page has shown one yet
    std::vector<GtkWidget*> found;
    gtk_container_forall(GTK_CONTAINER(view), [](GtkWidget* child, gpointer data) {
        static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
    }, &found);
    for (GtkWidget* child : found) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, dialog))
            gtk_widget_destroy(child);
    }
}

LoadFailure FailureOfEnded(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return LoadFailure::ProcessOutOfMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return LoadFailure::ProcessEnded;
    default:
        return LoadFailure::ProcessCrashed;
    }
}

// Every view of the process hears of its end: page windows share the main view's process.
void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, ViewState* state)
{
    TakeAwayScriptDialogs(view);
    // The shell ends a hung process itself and opens the pending address right after.
    if (std::exchange(state->restarting, false))
        return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string address = !state->pending.empty() ? state->pending : uri ? uri : "";
    state->pending.clear();
    ShowErrorPage(view, address, FailureText(FailureOfEnded(reason), ""));
    // The page that was shown, or the one the user opened: the window names it already.
    ExpectOwnLoad(view, state);
}

void RestartHungProcess(WebKitWebView* view, ViewState* state)
{
    const std::string address = state->pending;
    state->restarting = true;
    webkit_web_view_terminate_web_process(view);
    state->restarting = false;
    state->pending = address;
    webkit_web_view_load_uri(view, address.c_str());
    ExpectOwnLoad(view, state);
}

// An address the user opened while the page's script never yields reaches that page's process,
// which never reads it; the engine notices the silence, and the address opens in a new process.
void OnResponsiveChanged(WebKitWebView* view, GParamSpec*, ViewState* state)
{
    if (!webkit_web_view_get_is_web_process_responsive(view) && !state->pending.empty())
        RestartHungProcess(view, state);
}

// --- Downloads -------------------------------------------------------------------------------

std::string DownloadFolder()
{
    const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder != nullptr && *folder != '\0') {
        if (g_file_test(folder, G_FILE_TEST_IS_DIR) || g_mkdir_with_parents(folder, 0755) == 0)
            return folder;
    }
    return g_get_home_dir();
}

// One download, engine's or ours, from its start to its end.
struct Job {
    std::function<void(const DownloadReport&)> report;
    ReservedName reserved;
    DownloadReport state;
    std::string folder;
    std::string temporary; // in the download folder, hidden
    bool ended = false;
    // What the strip's buttons do: go on with a download that asks, stop one that asks or runs.
    std::function<void()> go;
    std::function<void()> stop;
    // Why the browser stopped the download itself, told instead of a cancellation.
    std::string stopCause;
    guint silence = 0; // the timeout that stops a download nothing arrives for
};

// The downloads that have not ended, by id, for the user's answers.
std::map<std::uint64_t, Job*>& Unended()
{
    static std::map<std::uint64_t, Job*> jobs;
    return jobs;
}

void Begin(Job* job, const PageHooks& hooks)
{
    job->report = hooks.download;
    job->reserved = hooks.reservedName;
    job->state.id = NextDownloadId();
    Unended()[job->state.id] = job;
}

void Report(Job* job)
{
    if (!job->report)
        return;
    // The download goes on whatever showing it throws.
    try {
        job->report(job->state);
    } catch (...) {
        ShowAfterCallback(std::current_exception());
    }
}

// A download that receives nothing for this long is stopped: a server that stalls would keep it
// at the same percentage for ever.
constexpr guint kSilenceSeconds = 60;

gboolean OnSilence(gpointer data)
{
    auto* job = static_cast<Job*>(data);
    job->silence = 0;
    job->stopCause = "nothing arrived for " + std::to_string(kSilenceSeconds) + " seconds";
    if (job->stop) {
        const auto stop = std::move(job->stop);
        job->stop = nullptr;
        stop();
    }
    return G_SOURCE_REMOVE;
}

void Unwatch(Job* job)
{
    if (job->silence != 0)
        g_source_remove(job->silence);
    job->silence = 0;
}

// Starts the time of silence anew: called as the download starts and whenever data arrives.
void Watch(Job* job)
{
    Unwatch(job);
    job->silence = g_timeout_add_seconds(kSilenceSeconds, Caught<OnSilence>, job);
}

void RemoveTemporary(Job* job)
{
    if (job->temporary.empty())
        return;
    ::unlink(job->temporary.c_str());
    ::unlink((job->temporary + ".wkdownload").c_str());
    ForgetAbout(job->temporary);
    job->temporary.clear();
}

void End(Job* job, DownloadReport::State state, const std::string& cause)
{
    Unwatch(job);
    job->ended = true;
    job->go = nullptr;
    job->stop = nullptr;
    Unended().erase(job->state.id);
    job->state.state = state;
    job->state.cause = cause;
    Report(job);
}

void Fail(Job* job, const std::string& cause)
{
    if (job->ended)
        return;
    RemoveTemporary(job);
    End(job, DownloadReport::State::Failed, job->stopCause.empty() ? cause : job->stopCause);
}

void Finish(Job* job)
{
    if (job->ended)
        return;
    std::string cause;
    job->state.path = MoveIntoPlace(job->temporary, job->folder, job->state.name, job->reserved, cause);
    if (job->state.path.empty()) {
        Fail(job, cause);
        return;
    }
    ForgetAbout(job->temporary);
    job->temporary.clear();
    End(job, DownloadReport::State::Saved, "");
}

// Makes the hidden temporary file of the download in the download folder; its descriptor, or -1
// when the download failed for want of it.
int OpenTemporary(Job* job)
{
    std::string cause;
    const int fd = MakeTemporary(job->folder, job->state.name, job->temporary, cause);
    if (fd < 0) {
        Fail(job, cause);
        return -1;
    }
    KeepTrackOf(job->temporary);
    return fd;
}

// Where a download comes from is known only while the engine decides on its response: the
// user opened the address, or clicked a moment before, or neither (a frame, a script).
constexpr auto kGestureLasts = std::chrono::seconds(5);

bool RecentGesture(const ViewState* state)
{
    return state->lastGesture && std::chrono::steady_clock::now() - *state->lastGesture < kGestureLasts;
}

bool AskedFor(ViewState* state, WebKitResponsePolicyDecision* decision)
{
    // The first answer for the page after the user opened an address is that address's (after its
    // redirects); a frame's answer is never the page's main resource.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision) && state->userOpened) {
        state->userOpened = false;
        return true;
    }
    return RecentGesture(state);
}

void RememberAsked(ViewState* state, const std::string& address)
{
    state->asked.push_back(address);
    if (state->asked.size() > 16)
        state->asked.erase(state->asked.begin());
}

bool TakeAsked(ViewState* state, const std::string& address)
{
    const auto it = std::find(state->asked.begin(), state->asked.end(), address);
    if (it == state->asked.end())
        return false;
    state->asked.erase(it);
    return true;
}

void OnGesture(ViewState* state)
{
    state->lastGesture = std::chrono::steady_clock::now();
}

gboolean OnViewInput(GtkWidget*, GdkEvent*, ViewState* state)
{
    OnGesture(state);
    return FALSE;
}

// Holds a download until the user answers in the strip: `go` starts it, `stop` discards it.
void Ask(Job* job, std::function<void()> go, std::function<void()> discard)
{
    job->state.state = DownloadReport::State::Asking;
    job->go = std::move(go);
    job->stop = std::move(discard);
    Report(job);
}

// --- The engine's downloads ------------------------------------------------------------------

// Gives the engine a temporary file of ours in the download folder to write to.
void ChooseDestination(WebKitDownload* download, Job* job)
{
    if (job->ended)
        return;
    // The temporary name is made and owned here, so the engine writes only over a file of ours.
    const int fd = OpenTemporary(job);
    if (fd < 0) {
        webkit_download_cancel(download);
        return;
    }
    ::close(fd);
    gchar* uri = g_filename_to_uri(job->temporary.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    job->state.state = DownloadReport::State::Running;
    job->go = nullptr;
    job->stop = [download] { webkit_download_cancel(download); };
    Watch(job);
    Report(job);
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, Job* job)
{
    if (job->ended || !job->temporary.empty())
        return TRUE;
    job->folder = DownloadFolder();
    job->state.name = PlainFileName(suggested ? suggested : "");
    WebKitURIResponse* response = webkit_download_get_response(download);
    const gchar* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    ViewState* state = StateOf(webkit_download_get_web_view(download));
    if ((state && uri && TakeAsked(state, uri)) || (state && RecentGesture(state))) {
        ChooseDestination(download, job);
        return TRUE;
    }
    // The engine waits for a destination as long as the download lives, so it is kept meanwhile.
    g_object_ref(download);
    Ask(job,
        [download, job] {
            ChooseDestination(download, job);
            g_object_unref(download);
        },
        [download, job] {
            Fail(job, "it was not asked for with a click and was discarded");
            webkit_download_cancel(download);
            g_object_unref(download);
        });
    return TRUE;
}

void OnReceivedData(WebKitDownload* download, guint64, Job* job)
{
    if (job->ended)
        return;
    Watch(job);
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const std::uint64_t total = response ? webkit_uri_response_get_content_length(response) : 0;
    // Shown at each percent when the size is known, else at each 256 KiB.
    const auto step = [&](std::uint64_t bytes) { return total ? bytes * 100 / total : bytes >> 18; };
    const bool changed = step(received) != step(job->state.received) || total != job->state.total;
    job->state.received = received;
    job->state.total = total;
    if (changed)
        Report(job);
}

void OnDownloadFailed(WebKitDownload*, GError* error, Job* job)
{
    Fail(job, g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
                  ? "the download was cancelled"
                  : error->message);
}

void OnDownloadFinished(WebKitDownload* download, Job* job)
{
    if (job->ended)
        return;
    // The engine ends a download whose connection closed early as if it were whole.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const std::uint64_t promised = response ? webkit_uri_response_get_content_length(response) : 0;
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    if (promised > 0 && received < promised) {
        Fail(job, "the connection was broken off after " + std::to_string(received) + " of " +
                      std::to_string(promised) + " bytes");
        return;
    }
    Finish(job);
}

void DeleteJob(gpointer job)
{
    auto* j = static_cast<Job*>(job);
    // A download dropped unfinished leaves nothing behind.
    Unwatch(j);
    if (!j->ended) {
        RemoveTemporary(j);
        Unended().erase(j->state.id);
    }
    delete j;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    ViewState* state = StateOf(webkit_download_get_web_view(download));
    // Nobody would see it: a download without a window to show it in is refused.
    if (state == nullptr || !state->hooks.download) {
        webkit_download_cancel(download);
        return;
    }
    auto* job = new Job;
    Begin(job, state->hooks);
    g_object_set_data_full(G_OBJECT(download), kStateKey, job, DeleteJob);
    g_signal_connect(download, "decide-destination", G_CALLBACK(Caught<OnDecideDestination>), job);
    g_signal_connect(download, "received-data", G_CALLBACK(Caught<OnReceivedData>), job);
    g_signal_connect(download, "failed", G_CALLBACK(Caught<OnDownloadFailed>), job);
    g_signal_connect(download, "finished", G_CALLBACK(Caught<OnDownloadFinished>), job);
}

// --- Files the engine cannot save ------------------------------------------------------------

// The engine crashes on a server's file name that holds a folder, so such a file is fetched
// here, by the same rules as the engine's downloads and with the request the engine would have
// sent: its cookies, its User-Agent, the page as the Referer.
struct OwnFetch {
    Job job;
    int fd = -1;
    SoupSession* session = nullptr;
    SoupMessage* message = nullptr;
    GInputStream* body = nullptr;
    GCancellable* cancellable = nullptr;
    WebKitCookieManager* cookies = nullptr;
};

void EndFetch(OwnFetch* fetch, const std::string& cause)
{
    if (fetch->fd >= 0)
        ::close(fetch->fd);
    fetch->fd = -1;
    if (!cause.empty())
        Fail(&fetch->job, cause);
    else
        Finish(&fetch->job);
    if (fetch->body)
        g_object_unref(fetch->body);
    g_object_unref(fetch->cancellable);
    g_object_unref(fetch->message);
    g_object_unref(fetch->session);
    delete fetch;
}

void ReadNext(OwnFetch* fetch);

// The cause to show for a failed read or send: a cancellation is the user's.
std::string CauseOf(GError* error)
{
    std::string cause = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "the download was cancelled"
                                                                                 : error->message;
    g_error_free(error);
    return cause;
}

void OnChunk(GObject* stream, GAsyncResult* result, gpointer data)
{
    auto* fetch = static_cast<OwnFetch*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
    if (bytes == nullptr) {
        EndFetch(fetch, CauseOf(error));
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const int failure = WriteAll(fetch->fd, std::string_view(chunk, size));
    g_bytes_unref(bytes);
    Job& job = fetch->job;
    if (failure != 0) {
        EndFetch(fetch, "Cannot write " + job.temporary + ": " + std::strerror(failure));
        return;
    }
    if (size == 0) {
        if (job.state.total > 0 && job.state.received < job.state.total) {
            EndFetch(fetch, "the connection was broken off after " + std::to_string(job.state.received) + " of " +
                                std::to_string(job.state.total) + " bytes");
        } else {
            EndFetch(fetch, "");
        }
        return;
    }
    Watch(&job);
    const std::uint64_t before = job.state.received;
    job.state.received += size;
    if ((job.state.total ? before * 100 / job.state.total : before >> 18) !=
        (job.state.total ? job.state.received * 100 / job.state.total : job.state.received >> 18))
        Report(&job);
    ReadNext(fetch);
}

void ReadNext(OwnFetch* fetch)
{
    g_input_stream_read_bytes_async(fetch->body, 64 * 1024, G_PRIORITY_DEFAULT, fetch->cancellable, Caught<OnChunk>,
                                    fetch);
}

void OnSent(GObject*, GAsyncResult* result, gpointer data)
{
    auto* fetch = static_cast<OwnFetch*>(data);
    GError* error = nullptr;
    fetch->body = soup_session_send_finish(fetch->session, result, &error);
    if (fetch->body == nullptr) {
        EndFetch(fetch, CauseOf(error));
        return;
    }
    if (!SOUP_STATUS_IS_SUCCESSFUL(fetch->message->status_code)) {
        EndFetch(fetch, "the server answered " + std::to_string(fetch->message->status_code));
        return;
    }
    const goffset length = soup_message_headers_get_content_length(fetch->message->response_headers);
    fetch->job.state.total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    ReadNext(fetch);
}

void OnCookies(GObject* manager, GAsyncResult* result, gpointer data)
{
    auto* fetch = static_cast<OwnFetch*>(data);
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
    if (error != nullptr) {
        EndFetch(fetch, CauseOf(error));
        return;
    }
    GSList* list = nullptr;
    for (GList* it = cookies; it != nullptr; it = it->next)
        list = g_slist_prepend(list, it->data);
    list = g_slist_reverse(list);
    soup_cookies_to_request(list, fetch->message);
    g_slist_free(list);
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    soup_session_send_async(fetch->session, fetch->message, fetch->cancellable, Caught<OnSent>, fetch);
}

void StartFetch(OwnFetch* fetch)
{
    fetch->fd = OpenTemporary(&fetch->job);
    if (fetch->fd < 0) {
        EndFetch(fetch, fetch->job.state.cause);
        return;
    }
    fetch->job.state.state = DownloadReport::State::Running;
    fetch->job.go = nullptr;
    fetch->job.stop = [cancellable = fetch->cancellable] { g_cancellable_cancel(cancellable); };
    Watch(&fetch->job);
    Report(&fetch->job);
    SoupURI* uri = soup_message_get_uri(fetch->message);
    char* address = soup_uri_to_string(uri, FALSE);
    webkit_cookie_manager_get_cookies(fetch->cookies, address, fetch->cancellable, Caught<OnCookies>, fetch);
    g_free(address);
}

// The engine's response to a request the shell is to repeat; a request that cannot be repeated
// as it was (a form's POST, anything with a body) is refused with the reason, as nothing else
// would be the same file. `page` is the view's address, the referring page of a frame's request
// (for the page itself it is already the request's own address).
void FetchOurselves(WebKitWebView* view, WebKitURIRequest* request, const std::string& uri,
                    const std::string& suggested, bool asked, const char* page, const PageHooks& hooks)
{
    auto* fetch = new OwnFetch;
    Job* job = &fetch->job;
    Begin(job, hooks);
    job->folder = DownloadFolder();
    job->state.name = PlainFileName(suggested);
    const gchar* method = webkit_uri_request_get_http_method(request);
    if (method != nullptr && std::strcmp(method, "GET") != 0) {
        Fail(job, "the page sent a form (" + std::string(method) +
                      ") whose answer would have to be fetched again, and a second sending is not the same "
                      "request");
        delete fetch;
        return;
    }
    fetch->message = soup_message_new("GET", uri.c_str());
    if (fetch->message == nullptr) {
        Fail(job, "its address cannot be fetched again");
        delete fetch;
        return;
    }
    SoupMessage* message = fetch->message;
    fetch->session = soup_session_new();
    fetch->cancellable = g_cancellable_new();
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    fetch->cookies = webkit_website_data_manager_get_cookie_manager(data);
    const gchar* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
    if (agent != nullptr)
        soup_message_headers_replace(message->request_headers, "User-Agent", agent);
    SoupMessageHeaders* sent = webkit_uri_request_get_http_headers(request);
    const char* referer = sent ? soup_message_headers_get_one(sent, "Referer") : nullptr;
    if (referer != nullptr)
        soup_message_headers_replace(message->request_headers, "Referer", referer);
    else if (page != nullptr && page != uri && (SchemeOf(page) == "http" || SchemeOf(page) == "https"))
        soup_message_headers_replace(message->request_headers, "Referer", page);
    if (asked) {
        StartFetch(fetch);
        return;
    }
    Ask(&fetch->job, [fetch] { StartFetch(fetch); },
        [fetch] { EndFetch(fetch, "it was not asked for with a click and was discarded"); });
}

// --- Closing ---------------------------------------------------------------------------------

// The engine sends "close" both when an asked page agrees and when a page's script closes its
// own window; only the program's own question may end the program.
void OnClose(WebKitWebView*, ViewState* state)
{
    if (std::function<void()> agreed = std::exchange(state->closeAgreed, nullptr)) {
        agreed();
        return;
    }
    if (state->closedByPage)
        state->closedByPage();
}

void ServeDownloads(WebKitWebContext* context)
{
    // Every view of the program shares the one context, which reports downloads of them all.
    static const bool connected = [context] {
        g_signal_connect(context, "download-started", G_CALLBACK(Caught<OnDownloadStarted>), nullptr);
        return true;
    }();
    (void)connected;
}

} // namespace

void ServeRequests(WebKitWebView* view, PageHooks hooks)
{
    if (ViewState* state = StateOf(view)) {
        state->hooks = std::move(hooks);
        return;
    }
    auto* state = new ViewState{std::move(hooks), {}, false, {}, {}, {}, {}, {}, {}, {}, {}, false};
    g_object_set_data_full(G_OBJECT(view), kStateKey, state, [](gpointer p) { delete static_cast<ViewState*>(p); });
    g_signal_connect(view, "create", G_CALLBACK(Caught<OnCreate>), state);
    g_signal_connect(view, "decide-policy", G_CALLBACK(Caught<OnDecidePolicy>), state);
    g_signal_connect(view, "load-failed", G_CALLBACK(Caught<OnLoadFailed>), state);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(Caught<OnTlsFailed>), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(Caught<OnLoadChanged>), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Caught<OnProcessTerminated>), state);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(Caught<OnResponsiveChanged>), state);
    g_signal_connect(view, "notify::uri", G_CALLBACK(Caught<OnUriOrLoadingChanged>), state);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(Caught<OnUriOrLoadingChanged>), state);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(Caught<OnMouseTarget>), state);
    g_signal_connect(view, "button-release-event", G_CALLBACK(Caught<OnButtonReleased>), state);
    // Ahead of the engine's own handlers, so every press is counted before the page hears of it.
    for (const char* signal : {"button-press-event", "key-press-event", "touch-event"})
        g_signal_connect(view, signal, G_CALLBACK(OnUserInput), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(Caught<OnClose>), state);
    // Downloads a page starts within a moment of the user's own input there are the user's.
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnViewInput), state);
    g_signal_connect(view, "key-press-event", G_CALLBACK(OnViewInput), state);
    ServeDownloads(webkit_web_view_get_context(view));
}

void AskToClose(WebKitWebView* view, std::function<void()> agreed)
{
    ViewState* state = StateOf(view);
    if (state == nullptr) {
        agreed();
        return;
    }
    state->closeAgreed = std::move(agreed);
    // Without a running web process the engine agrees at once, inside this call.
    webkit_web_view_try_close(view);
}

void WhenPageClosesItself(WebKitWebView* view, std::function<void()> closes)
{
    if (ViewState* state = StateOf(view))
        state->closedByPage = std::move(closes);
}

void ExpectBlankPage(WebKitWebView* view)
{
    if (ViewState* state = StateOf(view))
        state->expected.push_back("about:blank");
}

void FollowLocation(WebKitWebView* view, std::function<void()> moved)
{
    if (ViewState* state = StateOf(view))
        state->moved = std::move(moved);
}

void Open(WebKitWebView* view, const std::string& uri)
{
    if (!uri.empty() && !EngineShowsScheme(SchemeOf(uri))) {
        // The click on the open button is the user's own.
        LaunchOutside(view, uri);
        return;
    }
    ViewState* state = StateOf(view);
    // The engine runs such an address inside the page shown, with that page's rights; typed or
    // remembered, it never comes from that page, so it is refused with a page that says why.
    if (SchemeOf(uri) == "javascript") {
        ShowErrorPage(view, uri, FailureText(LoadFailure::ScriptAddress, ""));
        if (state)
            ExpectOwnLoad(view, state);
        return;
    }
    // The engine refuses these ports without a word and leaves the old page standing.
    if (IsBlockedPort(PortOf(uri))) {
        ShowErrorPage(view, uri, FailureText(LoadFailure::BlockedPort, ""));
        if (state)
            ExpectOwnLoad(view, state);
        return;
    }
    if (state) {
        state->pending = uri;
        state->userOpened = true;
    }
    if (state && !webkit_web_view_get_is_web_process_responsive(view)) {
        RestartHungProcess(view, state);
        return;
    }
    webkit_web_view_load_uri(view, uri.c_str());
    if (state)
        ExpectOwnLoad(view, state);
}

void DrawDialogsInDesktopFont(WebKitWebView* view)
{
    // The font the window sets on its own controls reaches the view's children by inheritance;
    // the view starts that afresh from the desktop's settings.
    static GtkCssProvider* const desktopFont = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "webkitwebview { font: initial; }", -1, nullptr);
        return provider;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view)), GTK_STYLE_PROVIDER(desktopFont),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace detail

void SaveDownload(std::uint64_t id)
{
    const auto it = detail::Unended().find(id);
    if (it != detail::Unended().end() && it->second->go) {
        const auto go = std::move(it->second->go);
        it->second->go = nullptr;
        go();
    }
}

void StopDownload(std::uint64_t id)
{
    const auto it = detail::Unended().find(id);
    if (it != detail::Unended().end() && it->second->stop) {
        const auto stop = std::move(it->second->stop);
        it->second->stop = nullptr;
        stop();
    }
}

// --- Page windows' views -----------------------------------------------------------------------

struct PageView::Impl {
    WebKitWebView* native = nullptr;
    wxWeakRef<wxWindow> window;
    // The size the page's window features asked for, and the watch that takes it.
    PageView::Size asked;
    gulong askedWatch = 0;
    guint askedUntil = 0;
};

namespace {

void OnPageTitle(WebKitWebView*, GParamSpec*, PageView* page)
{
    if (page->OnTitleChanged)
        page->OnTitleChanged();
}

} // namespace

PageView::PageView(wxWindow* parent, const PageOpening& opening) : impl_(std::make_unique<Impl>())
{
    auto* requester = static_cast<WebKitWebView*>(opening.requester);
    impl_->native = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester));
    // Ours until this object goes, so its handlers can be taken off whichever side goes first.
    g_object_ref_sink(impl_->native);
    const detail::ViewState* from = detail::StateOf(requester);
    detail::ServeRequests(impl_->native, from ? from->hooks : PageHooks{});
    detail::DrawDialogsInDesktopFont(impl_->native);
    // The engine applies the size of the page's window features as soon as it has the view back,
    // before the loop turns again. What it sets later, when the page gave none, is its own guess
    // from the opener's window as the toolkit measures it (frames and shadows counted differently
    // on every desktop), and is not the page's.
    constexpr auto takeAsked = +[](WebKitWindowProperties* properties, GParamSpec*, Impl* impl) {
        GdkRectangle geometry{};
        webkit_window_properties_get_geometry(properties, &geometry);
        impl->asked = {std::max(geometry.width, 0), std::max(geometry.height, 0)};
    };
    impl_->askedWatch = g_signal_connect(webkit_web_view_get_window_properties(impl_->native), "notify::geometry",
        G_CALLBACK(takeAsked), impl_.get());
    impl_->askedUntil = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        g_signal_handler_disconnect(webkit_web_view_get_window_properties(impl->native), impl->askedWatch);
        impl->askedWatch = 0;
        impl->askedUntil = 0;
        return G_SOURCE_REMOVE;
    }, impl_.get(), nullptr);
    g_signal_connect(impl_->native, "ready-to-show", G_CALLBACK(Guarded([](WebKitWebView*, PageView* page) {
        if (page->OnReadyToShow)
            page->OnReadyToShow(page->impl_->asked);
    })), this);
    g_signal_connect(impl_->native, "notify::title", G_CALLBACK(Caught<OnPageTitle>), this);
    detail::WhenPageClosesItself(impl_->native, [this] {
        if (OnCloseRequested)
            OnCloseRequested();
    });
    // The toolkit's window takes a reference of its own and drops it when it is destroyed.
    impl_->window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(impl_->native));
}

PageView::~PageView()
{
    if (impl_->askedUntil) {
        g_source_remove(impl_->askedUntil);
        g_signal_handler_disconnect(webkit_web_view_get_window_properties(impl_->native), impl_->askedWatch);
    }
    g_signal_handlers_disconnect_by_data(impl_->native, this);
    detail::WhenPageClosesItself(impl_->native, nullptr);
    if (impl_->window)
        impl_->window->Destroy();
    g_object_unref(impl_->native);
}

wxWindow* PageView::Window() const
{
    return impl_->window.get();
}

void* PageView::NativeView() const
{
    return impl_->native;
}

void PageView::AskToClose(std::function<void()> agreed)
{
    detail::AskToClose(impl_->native, std::move(agreed));
}

std::string PageView::Title() const
{
    const gchar* title = webkit_web_view_get_title(impl_->native);
    return title ? title : "";
}

std::string PageView::Url() const
{
    const gchar* uri = webkit_web_view_get_uri(impl_->native);
    return uri ? uri : "";
}

} // namespace webview
