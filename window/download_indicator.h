// SPDX-License-Identifier: MIT
#pragma once

#include "webview/page_requests.h"

#include <string>
#include <wx/panel.h>

class wxStaticText;

// What the indicator says about a download, in one line.
std::string DownloadText(const webview::DownloadReport& report);

// A strip over the bottom edge of the web view that says how downloads go (and what a page was
// refused), without a modal box
// and in both window modes (the status bar is hidden in full-screen mode). It follows the view's
// size and leaves the layout alone; a click hides it until the next report. Its window name is
// "downloads".
class DownloadIndicator : public wxPanel {
public:
    explicit DownloadIndicator(wxWindow* webView);

    void Show(const webview::DownloadReport& report);
    // Says what the browser refused a page, in the same place.
    void ShowNotice(const std::string& text);
    std::string Text() const;

private:
    void Place();

    wxWindow* webView_;
    wxStaticText* text_ = nullptr;
};
