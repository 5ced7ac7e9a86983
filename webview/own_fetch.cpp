// SPDX-License-Identifier: MIT
#include "own_fetch.h"

#include "c_callback.h"
#include "download_files.h"
#include "downloads.h"
#include "page_rules.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace webview::detail {

namespace {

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

// The cookies were chosen for the first address: a redirect to another origin (another host or
// port, or from https to http) must not carry them there, so it goes without any, as the engine
// only knows the cookies of the first.
void OnRedirected(SoupMessage* message, gpointer data)
{
    const auto* first = static_cast<const SoupURI*>(data);
    if (!soup_uri_host_equal(first, soup_message_get_uri(message)))
        soup_message_headers_remove(message->request_headers, "Cookie");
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
    g_signal_connect_data(message, "restarted", G_CALLBACK(OnRedirected), soup_uri_copy(soup_message_get_uri(message)),
                          [](gpointer first, GClosure*) { soup_uri_free(static_cast<SoupURI*>(first)); },
                          GConnectFlags{});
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

} // namespace

gboolean FetchUnsavableDownload(WebKitWebView* view, WebKitResponsePolicyDecision* decision, ViewState* state)
{
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const gchar* uri = webkit_uri_response_get_uri(response);
    const std::string address = uri ? uri : "";
    const Asked asked = AskedFor(state, decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (disposition == nullptr || !DispositionNameHoldsAFolder(disposition)) {
        // Should the engine save it, the download learns here whether the user opened it; a
        // click is counted only by what the engine saves.
        if (asked == Asked::Opened)
            RememberAsked(state, address);
        return FALSE;
    }
    const std::string name = DispositionName(HeaderBytes(disposition));
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (state->hooks.download)
        FetchOurselves(view, webkit_response_policy_decision_get_request(decision), address, name,
                       asked == Asked::Opened || (asked == Asked::Clicked && TakeClick(state)),
                       webkit_web_view_get_uri(view), state->hooks);
    return TRUE;
}

} // namespace webview::detail
