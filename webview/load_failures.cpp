// SPDX-License-Identifier: MIT
#include "load_failures.h"

#include "page_rules.h"

#include <cstring>
#include <string>

namespace webview::detail {

namespace {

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

} // namespace

void ShowErrorPage(WebKitWebView* view, const std::string& address, const std::string& cause)
{
    const std::string html = ErrorPageHtml(address, cause);
    // The address stays the failing one, so the location reads what the user asked for.
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, ViewState* state)
{
    // An open the page broke off stays the user's: the page's move that follows is refused and the
    // open goes on; one that failed of itself has its answer.
    if (uri != nullptr && state->userLoad == uri && !IsInterruption(error))
        state->userLoad.clear();
    if (!OfReplacedLoad(state, uri ? uri : "")) {
        state->pending.clear();
        state->opening.clear();
        state->userOpened = false;
    }
    if (IsInterruption(error)) {
        TakeOwnLoad(state, uri ? uri : "");
        return TRUE;
    }
    const LoadFailure failure = FailureOf(error);
    ShowFailure(view, state, uri ? uri : "", FailureText(failure, failure == LoadFailure::Other ? error->message : ""));
    return TRUE;
}

gboolean OnTlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, ViewState* state)
{
    if (uri != nullptr && state->userLoad == uri)
        state->userLoad.clear();
    if (!OfReplacedLoad(state, uri ? uri : "")) {
        state->pending.clear();
        state->opening.clear();
    }
    ShowFailure(view, state, uri ? uri : "", FailureText(LoadFailure::Certificate, CertificateProblems(flags)));
    return TRUE;
}

} // namespace webview::detail
