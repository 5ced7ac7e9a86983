// SPDX-License-Identifier: MIT
#include "permission_requests.h"

#include "c_callback.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>

namespace webview {

// Collects a WebKit view's permission requests and puts them to the user as one question at a
// time. Each request becomes a key of question text and GObject type name; ArrivalOf then decides
// whether it queues, joins a queued question, gets an earlier answer again or is denied. Answer
// settles the front of the queue and shows the next question, while the start of a load and the
// destructor deny what is left. Every request is held by one reference from its arrival until
// Settle releases it.
std::string PermissionQuestion(const std::string& origin, Permission permission)
{
    // Stands for Permission::Other, which leaves it unchanged. With an empty origin and Camera the
    // result is "This page wants to use your camera."
    const char* what = "do something that needs your permission";
    switch (permission) {
    case Permission::Notifications: what = "show notifications"; break;
    case Permission::Location: what = "know your location"; break;
    case Permission::Camera: what = "use your camera"; break;
    case Permission::Microphone: what = "use your microphone"; break;
    case Permission::CameraAndMicrophone: what = "use your camera and microphone"; break;
    case Permission::Screen: what = "see your screen"; break;
    case Permission::Devices: what = "know which cameras and microphones you have"; break;
    case Permission::ClipboardReading: what = "read your clipboard"; break;
    case Permission::PointerLock: what = "hide and lock the pointer"; break;
    case Permission::StorageAccess: what = "use its cookies and data on this site"; break;
    case Permission::ProtectedMedia: what = "play protected media"; break;
    case Permission::MediaPlugins: what = "install media plugins"; break;
    case Permission::Other: break;
    }
    return (origin.empty() ? std::string("This page") : origin) + " wants to " + what + ".";
}

namespace {

// Tells requests apart by their GObject type, except that one user media type covers screen,
// camera and microphone and has to be asked which devices it is for.
Permission KindOf(WebKitPermissionRequest* request)
{
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return Permission::Notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return Permission::Location;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return Permission::Screen;
        const bool camera = webkit_user_media_permission_is_for_video_device(media);
        const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
        // A request for neither device would be put as one for the microphone.
        return camera && microphone ? Permission::CameraAndMicrophone : camera ? Permission::Camera : Permission::Microphone;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
        return Permission::Devices;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        return Permission::ClipboardReading;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
        return Permission::PointerLock;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
        return Permission::StorageAccess;
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
        return Permission::ProtectedMedia;
    if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request))
        return Permission::MediaPlugins;
    // A type not tested above is still asked about, in the general wording; its type name in the
    // key keeps it apart from other such types.
    return Permission::Other;
}

// Gives a bare domain for a website data request and the origin of the view's current address for
// the others. Empty, which PermissionQuestion words as "This page", when the view has no address
// or its origin has no text form.
std::string OriginOf(WebKitWebView* view, WebKitPermissionRequest* request)
{
    // A frame embedded in the page asks in its own name.
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
        return webkit_website_data_access_permission_request_get_requesting_domain(
            WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    // The view owns this string, so it is not freed, unlike the origin's text below.
    const gchar* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr)
        return std::string();
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    gchar* text = webkit_security_origin_to_string(origin);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    webkit_security_origin_unref(origin);
    return result;
}

// One question the user is to answer, and every request of the page that reads alike.
struct Asked {
    QuestionKey key;
    std::vector<WebKitPermissionRequest*> requests; // referenced
};

} // namespace

// The order of the tests matters: the limit comes last, so a repeated question still joins or gets
// its answer when the queue is full. With kMostWaiting at 13, a new question is queued while 12
// wait and refused while 13 do.
Arrival ArrivalOf(const QuestionKey& asked, const std::vector<QuestionKey>& waiting,
                  const std::vector<QuestionKey>& answered)
{
    if (std::find(waiting.begin(), waiting.end(), asked) != waiting.end())
        return Arrival::JoinsWaiting;
    if (std::find(answered.begin(), answered.end(), asked) != answered.end())
        return Arrival::AnsweredAlready;
    return waiting.size() < kMostWaiting ? Arrival::Asks : Arrival::TooMany;
}

struct PermissionRequests::Impl {
    WebKitWebView* view = nullptr; // weak: cleared when the view goes first
    std::function<void(const std::string&)> show;
    std::deque<Asked> waiting;
    // This visit's answers, so that a page asking again and again hears the one it got.
    std::vector<QuestionKey> answered;
    // Runs parallel to answered: answers[i] is the reply to answered[i], so both are appended to
    // and cleared together.
    std::vector<bool> answers;
    gulong requested = 0;
    gulong loading = 0;

    void ShowFirst() { show(waiting.empty() ? std::string() : waiting.front().key.question); }

    // Uses up the reference taken in Requested, so a request must be settled exactly once and not
    // touched afterwards.
    static void Settle(WebKitPermissionRequest* request, bool allow)
    {
        if (allow)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        g_object_unref(request);
    }

    void AnswerFirst(bool allow)
    {
        if (waiting.empty())
            return;
        // The question leaves the queue and its answer is recorded before WebKit is told, so a
        // request arriving during those calls would find the answer instead of joining a question
        // already dealt with.
        Asked asked = std::move(waiting.front());
        waiting.pop_front();
        answered.push_back(asked.key);
        answers.push_back(allow);
        for (WebKitPermissionRequest* request : asked.requests)
            Settle(request, allow);
    }

    // Leaves the display alone; a caller that wants it updated calls ShowFirst afterwards.
    void DenyAll()
    {
        while (!waiting.empty())
            AnswerFirst(false);
    }

    static gboolean Requested(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
    {
        auto* impl = static_cast<Impl*>(data);
        QuestionKey key{PermissionQuestion(OriginOf(view, request), KindOf(request)), G_OBJECT_TYPE_NAME(request)};
        std::vector<QuestionKey> waitingKeys;
        for (const Asked& asked : impl->waiting)
            waitingKeys.push_back(asked.key);
        // The answer may come long after this handler returns, so the request needs a reference of
        // its own. Each case below either stores it in waiting or hands it to Settle.
        auto* held = WEBKIT_PERMISSION_REQUEST(g_object_ref(request));
        switch (ArrivalOf(key, waitingKeys, impl->answered)) {
        case Arrival::Asks:
            impl->waiting.push_back({std::move(key), {held}});
            // Only a question that finds the queue empty is shown now; a later one waits until
            // those before it are answered.
            if (impl->waiting.size() == 1)
                impl->ShowFirst();
            break;
        case Arrival::JoinsWaiting:
            // The search cannot fail: ArrivalOf has just found this key in a copy of the same
            // queue.
            std::find_if(impl->waiting.begin(), impl->waiting.end(), [&](const Asked& a) { return a.key == key; })
                ->requests.push_back(held);
            break;
        case Arrival::AnsweredAlready: {
            // The position in answered is also the position of the reply in answers.
            const auto at = std::find(impl->answered.begin(), impl->answered.end(), key) - impl->answered.begin();
            Settle(held, impl->answers[at]);
            break;
        }
        case Arrival::TooMany:
            // Not recorded as answered, so the same question can still be asked once the queue has
            // room.
            Settle(held, false);
            break;
        }
        // Tells WebKit the request is taken care of; otherwise its default handling would deny it.
        return TRUE;
    }

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* impl = static_cast<Impl*>(data);
        // Leaving the page ends what it asked, and what it was answered.
        if (event != WEBKIT_LOAD_STARTED)
            return;
        // Noted before DenyAll empties the queue, so that show is called only if a question was
        // up. The answers are cleared after DenyAll because it records its denials there, and
        // these must not carry over to the next page.
        const bool asking = !impl->waiting.empty();
        impl->DenyAll();
        impl->answered.clear();
        impl->answers.clear();
        if (asking)
            impl->ShowFirst();
    }
};

PermissionRequests::PermissionRequests(void* nativeView, std::function<void(const std::string&)> show)
    : impl_(std::make_unique<Impl>())
{
    impl_->view = WEBKIT_WEB_VIEW(nativeView);
    impl_->show = std::move(show);
    // Sets impl_->view to null if the view is destroyed first, which the destructor relies on.
    g_object_add_weak_pointer(G_OBJECT(impl_->view), reinterpret_cast<gpointer*>(&impl_->view));
    impl_->requested = g_signal_connect(impl_->view, "permission-request", G_CALLBACK(Caught<&Impl::Requested>), impl_.get());
    impl_->loading = g_signal_connect(impl_->view, "load-changed", G_CALLBACK(Caught<&Impl::LoadChanged>), impl_.get());
}

PermissionRequests::~PermissionRequests()
{
    // The handlers and the weak pointer all refer to Impl, so they must be gone before it is
    // freed. A view that went first took its handlers with it.
    if (impl_->view != nullptr) {
        g_signal_handler_disconnect(impl_->view, impl_->requested);
        g_signal_handler_disconnect(impl_->view, impl_->loading);
        g_object_remove_weak_pointer(G_OBJECT(impl_->view), reinterpret_cast<gpointer*>(&impl_->view));
    }
    // Works without the view, since the queued requests have references of their own. The show
    // callback is not called here.
    impl_->DenyAll();
}

// With nothing waiting, no request is settled and show gets an empty text again.
void PermissionRequests::Answer(bool allow)
{
    impl_->AnswerFirst(allow);
    impl_->ShowFirst();
}

} // namespace webview
