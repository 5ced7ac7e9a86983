// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: loads that fail, and the error pages that say why.

#include "view_state.h"

#include <webkit2/webkit2.h>

#include <string>

namespace webview::detail {

// Shows the error page of `address` in the view, with the cause in a sentence.
void ShowErrorPage(WebKitWebView* view, const std::string& address, const std::string& cause);

// The view's "load-failed" and "load-failed-with-tls-errors".
gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, ViewState* state);
gboolean OnTlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, ViewState* state);

} // namespace webview::detail
