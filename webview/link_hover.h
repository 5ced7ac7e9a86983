// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: the link under the pointer.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace webview::detail {

// `report` gets the address of the link the pointer is over, or an empty text once it is over
// none; only when that changes, not on every move.
void ReportHoveredLink(WebKitWebView* view, std::function<void(const std::string&)> report);

} // namespace webview::detail
