// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: how far the view's page has loaded.

#include <webkit2/webkit2.h>

#include <functional>

namespace webview::detail {

// `report` gets the engine's estimate (0 to 1) as a page loads, and 0 once the load ends, fails
// or is stopped.
void ReportLoadProgress(WebKitWebView* view, std::function<void(double)> report);

} // namespace webview::detail
