// SPDX-License-Identifier: MIT
#include "page_service.h"

#include "download_indicator.h"
#include "page_window.h"
#include "webview/web_view.h"

#include <wx/weakref.h>

DownloadIndicator* ServePageRequests(webview::WebView& web, wxFrame& owner)
{
    auto* indicator = new DownloadIndicator(web.Window());
    wxWeakRef<DownloadIndicator> shown(indicator);
    webview::PageHooks hooks;
    // Page windows belong to the main window, so they close with it and the program ends.
    hooks.openWindow = [&owner](const webview::PageOpening& opening) -> webview::PageView* {
        return &(new PageWindow(&owner, opening))->View();
    };
    // A download may outlive the window that started it; then there is nothing left to tell.
    hooks.download = [shown](const webview::DownloadReport& report) {
        if (shown)
            shown->Show(report);
    };
    hooks.refused = [shown](const std::string& text) {
        if (shown)
            shown->ShowNotice(text);
    };
    web.ServePageRequests(std::move(hooks));
    return indicator;
}
