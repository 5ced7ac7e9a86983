// SPDX-License-Identifier: MIT
#include "page_service.h"

#include "download_indicator.h"
#include "lists/url_file.h"
#include "page_window.h"
#include "webview/web_view.h"

#include <wx/weakref.h>

#include <sys/stat.h>

namespace {

bool IsWorkingFolder(const std::string& folder)
{
    struct stat there, here;
    return ::stat(folder.c_str(), &there) == 0 && ::stat(".", &here) == 0 && there.st_dev == here.st_dev &&
           there.st_ino == here.st_ino;
}

} // namespace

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
    // A download named like the URL file beside it would become the list the browser reads.
    hooks.reservedName = [](const std::string& folder, const std::string& name) {
        return lists::url_file::IsNameOfTheFile(name) && IsWorkingFolder(folder);
    };
    web.ServePageRequests(std::move(hooks));
    return indicator;
}
