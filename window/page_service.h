// SPDX-License-Identifier: MIT
#pragma once

namespace webview {
class WebView;
}
class wxFrame;
class DownloadIndicator;

// Gives the main window's web view its answers to pages: a page window of the main window's for
// each new window, and the download indicator over the view. Returns the indicator.
DownloadIndicator* ServePageRequests(webview::WebView& web, wxFrame& owner);
