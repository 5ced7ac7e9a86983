// SPDX-License-Identifier: MIT
#pragma once

// The link under the pointer in a page, for whichever window shows it.

#include <functional>
#include <string>

#include <wx/gdicmn.h>

namespace webview {

// `report` gets the address of the link the pointer is over, or an empty text once it is over
// none; only when that changes, not on every move. With it comes where the pointer last moved in
// the view, in the view's coordinates, known without asking the display. `nativeView` is the
// engine's view of a WebView or PageView; `report` lives as long as it.
void ReportHoveredLink(void* nativeView, std::function<void(const std::string&, wxPoint)> report);

} // namespace webview
