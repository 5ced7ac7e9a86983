// SPDX-License-Identifier: MIT
#include "engine_requests.h"

#include "c_callback.h"
#include "downloads.h"
#include "load_failures.h"
#include "own_fetch.h"
#include "page_rules.h"
#include "view_state.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace webview {

namespace detail {

ViewState* StateOf(WebKitWebView* view)
{
    return view ? static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey)) : nullptr;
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

bool OfReplacedLoad(const ViewState* state, const std::string& uri)
{
    return !state->opening.empty() && uri != state->opening;
}

namespace {

// The user's open has been handed to the engine, which now names its address.
void AwaitOpenedLoad(WebKitWebView* view, ViewState* state)
{
    state->opening = UriOf(view);
}

void RestartHungProcess(WebKitWebView* view, ViewState* state)
{
    const std::string address = state->pending;
    state->restarting = true;
    webkit_web_view_terminate_web_process(view);
    state->restarting = false;
    state->pending = address;
    webkit_web_view_load_uri(view, address.c_str());
    AwaitOpenedLoad(view, state);
    // A new process shows no page that could move on by itself.
    state->userLoad.clear();
    ExpectOwnLoad(view, state);
}

// An open answered with a page of the shell's own: nothing of an earlier open is to be opened again.
void RefusedOpen(WebKitWebView* view, ViewState* state)
{
    state->pending.clear();
    state->opening.clear();
    state->userLoad.clear();
    ExpectOwnLoad(view, state);
}

// The view shows `uri` now; the window hears of it when the page went there by itself.
void NoteShown(ViewState* state, const std::string& uri, bool own)
{
    if (uri == state->shown)
        return;
    state->shown = uri;
    // While the user's open is on its way the window names that address already; what the page
    // being left shows meanwhile is no move the window follows.
    if (own || !state->moved || !state->userLoad.empty())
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
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // An answer the engine cannot show becomes a download, and the open ends without a page.
        if (state->userLoadAsked && webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !webkit_response_policy_decision_is_mime_type_supported(response))
            state->userLoad.clear();
        return FetchUnsavableDownload(view, response, state);
    }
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
    // Until the address the user opened has its page, the page it leaves goes nowhere by itself:
    // one that moves on without pause would otherwise cancel every open and keep the user.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !state->userLoad.empty()) {
        if (address == state->userLoad) {
            state->userLoadAsked = true;
        } else if (!webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action)) {
            webkit_policy_decision_ignore(decision);
            // Inside the page's process the move has dropped the open already, often without a
            // word to the shell: the open goes on in a new process, as from a hung page.
            state->pending = state->userLoad;
            RestartHungProcess(view, state);
            return TRUE;
        }
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, ViewState* state)
{
    // The end of the load an open replaced comes after the open, reading the new address, and
    // before the opened load starts; the toolkit's first blank page may start after an open too.
    if (event == WEBKIT_LOAD_STARTED && !std::exchange(state->blankToStart, false))
        state->opening.clear();
    if ((event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) && state->opening.empty())
        state->pending.clear();
    // A redirect takes the shell's latest load elsewhere than the user asked: that is a move.
    if (event == WEBKIT_LOAD_REDIRECTED && !state->expected.empty())
        state->expected.pop_back();
    if (event == WEBKIT_LOAD_REDIRECTED && !state->userLoad.empty())
        state->userLoad = UriOf(view);
    // Once the engine has asked about the open, the next page to commit is its answer (or that of
    // a click); what commits before is the end of a load it replaced.
    if (event == WEBKIT_LOAD_COMMITTED && state->userLoadAsked)
        state->userLoad.clear();
    if (event == WEBKIT_LOAD_COMMITTED) {
        // A new page has its own first dialog.
        state->dialogsShown = 0;
        state->dialogsStopped = false;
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
    // A view whose process the shell has just ended names no page for a moment.
    if (!uri.empty() && uri != state->shown)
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
        return WebProcessEndedForMemory() ? LoadFailure::ProcessOutOfMemory : LoadFailure::ProcessCrashed;
    }
}

// Every view of the process hears of its end: page windows share the main view's process.
void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, ViewState* state)
{
    TakeAwayScriptDialogs(view);
    // An ended page asks nothing: the next close is answered at once.
    state->closeAsked = false;
    // The shell ends a hung process itself and opens the pending address right after.
    if (std::exchange(state->restarting, false))
        return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string address = !state->pending.empty() ? state->pending : uri ? uri : "";
    state->pending.clear();
    state->opening.clear();
    state->userLoad.clear();
    ShowErrorPage(view, address, FailureText(FailureOfEnded(reason), ""));
    // The page that was shown, or the one the user opened: the window names it already.
    ExpectOwnLoad(view, state);
}

// An address the user opened while the page's script never yields reaches that page's process,
// which never reads it; the engine notices the silence, and the address opens in a new process.
void OnResponsiveChanged(WebKitWebView* view, GParamSpec*, ViewState* state)
{
    if (!webkit_web_view_get_is_web_process_responsive(view) && !state->pending.empty())
        RestartHungProcess(view, state);
}

// --- Closing ---------------------------------------------------------------------------------

// The engine sends "close" both when an asked page agrees and when a page's script closes its
// own window; only the program's own question may end the program.
void OnClose(WebKitWebView*, ViewState* state)
{
    state->closeAsked = false;
    if (std::function<void()> agreed = std::exchange(state->closeAgreed, nullptr)) {
        agreed();
        return;
    }
    if (state->closedByPage)
        state->closedByPage();
}

// The engine builds the widget of a dialog after the handlers of "script-dialog" have run; it is
// the view's child by the next turn of the loop.
template <void (*Shown)(WebKitWebView*, GtkWidget*, WebKitScriptDialog*)>
void WhenDialogShown(WebKitWebView* view, WebKitScriptDialog* dialog)
{
    struct Pending {
        WebKitWebView* view;
        WebKitScriptDialog* dialog;
    };
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        const auto* pending = static_cast<Pending*>(data);
        struct Search {
            GType type;
            GtkWidget* found = nullptr;
        } search{g_type_from_name("WebKitScriptDialogImpl")};
        gtk_container_forall(GTK_CONTAINER(pending->view), [](GtkWidget* child, gpointer into) {
            auto* s = static_cast<Search*>(into);
            if (s->type != 0 && G_TYPE_CHECK_INSTANCE_TYPE(child, s->type) && !gtk_widget_in_destruction(child))
                s->found = child;
        }, &search);
        if (search.found != nullptr)
            Caught<Shown>(pending->view, search.found, pending->dialog);
        return G_SOURCE_REMOVE;
    }, new Pending{WEBKIT_WEB_VIEW(g_object_ref(view)), webkit_script_dialog_ref(dialog)}, [](gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        webkit_script_dialog_unref(pending->dialog);
        g_object_unref(pending->view);
        delete pending;
    });
}

// Once the question before leaving has gone, the page has its answer: a person who stayed may ask
// to close again, and one who left is followed by the engine's "close" a moment later.
void LeaveQuestionShown(WebKitWebView* view, GtkWidget* widget, WebKitScriptDialog*)
{
    // The dialog is the view's child, so the view is there as long as it is.
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        if (ViewState* state = StateOf(static_cast<WebKitWebView*>(data)))
            state->closeAsked = false;
    }), view);
}

// From a page's second dialog on, the dialog offers to stop the page's further ones, as a page
// that shows them in a loop would otherwise keep the person answering.
void OfferToStopDialogs(WebKitWebView* view, GtkWidget* widget)
{
    GtkWidget* rows = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (rows == nullptr || !GTK_IS_BOX(rows))
        return;
    GtkWidget* stop = gtk_check_button_new_with_label("Don't let this page show more dialogs");
    gtk_widget_set_name(stop, "lunvard-stop-dialogs");
    gtk_widget_set_halign(stop, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(stop, 6);
    gtk_box_pack_start(GTK_BOX(rows), stop, FALSE, FALSE, 0);
    // Above the buttons, which stay the dialog's last row.
    GList* children = gtk_container_get_children(GTK_CONTAINER(rows));
    gtk_box_reorder_child(GTK_BOX(rows), stop, std::max(0, static_cast<int>(g_list_length(children)) - 2));
    g_list_free(children);
    g_signal_connect(stop, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
        if (ViewState* state = StateOf(static_cast<WebKitWebView*>(data)))
            state->dialogsStopped = gtk_toggle_button_get_active(button);
    }), view);
    gtk_widget_show(stop);
}

void DialogShown(WebKitWebView* view, GtkWidget* widget, WebKitScriptDialog* dialog)
{
    const bool leaving = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    ViewState* state = StateOf(view);
    if (!leaving && state && ++state->dialogsShown > 1)
        OfferToStopDialogs(view, widget);
    ExposeDialogToReaders(view, widget);
    if (leaving)
        LeaveQuestionShown(view, widget, dialog);
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, ViewState* state)
{
    // The question before leaving is the person's own, and always asked.
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (state->dialogsStopped && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // As a person's cancel would answer it.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    WhenDialogShown<DialogShown>(view, dialog);
    // The engine shows the dialog itself.
    return FALSE;
}

} // namespace

void ServeRequests(WebKitWebView* view, PageHooks hooks)
{
    if (ViewState* state = StateOf(view)) {
        state->hooks = std::move(hooks);
        return;
    }
    auto* state = new ViewState;
    state->hooks = std::move(hooks);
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
    g_signal_connect(view, "script-dialog", G_CALLBACK(Caught<OnScriptDialog>), state);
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
    // The page's answer to the question it is asking stands for this ask too.
    if (std::exchange(state->closeAsked, true))
        return;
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
    if (ViewState* state = StateOf(view)) {
        state->expected.push_back("about:blank");
        state->blankToStart = true;
    }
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
            RefusedOpen(view, state);
        return;
    }
    // The engine refuses these ports without a word and leaves the old page standing.
    if (IsBlockedPort(PortOf(uri))) {
        ShowErrorPage(view, uri, FailureText(LoadFailure::BlockedPort, ""));
        if (state)
            RefusedOpen(view, state);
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
    const std::string before = UriOf(view);
    webkit_web_view_load_uri(view, uri.c_str());
    if (state) {
        AwaitOpenedLoad(view, state);
        // While a load of the view's own has yet to start, the engine may go on naming the
        // address it had; the open's is then the one handed over.
        state->userLoad = state->opening != before ? state->opening : uri;
        state->userLoadAsked = false;
        ExpectOwnLoad(view, state);
    }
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

} // namespace webview
