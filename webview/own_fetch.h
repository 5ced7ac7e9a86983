// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: the files the engine cannot save, fetched by the shell itself.

#include "view_state.h"

#include <webkit2/webkit2.h>

namespace webview::detail {

// Takes a response the engine would crash on from it and fetches it here; FALSE leaves it to the
// engine.
gboolean FetchUnsavableDownload(WebKitWebView* view, WebKitResponsePolicyDecision* decision, ViewState* state);

} // namespace webview::detail
