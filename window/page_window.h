// SPDX-License-Identifier: MIT
#pragma once

#include "browser_keys.h"
#include "webview/page_requests.h"

#include <memory>
#include <wx/frame.h>

// A window a page opened: one web view, titled with its page's title, and nothing of the main
// window's (no address box, menus, timers, history or URL file). It shows itself when the engine
// says its page is ready and closes when the page or the user closes it.
class PageWindow : public wxFrame {
public:
    PageWindow(wxWindow* owner, const webview::PageOpening& opening);
    ~PageWindow() override;

    webview::PageView& View() { return *view_; }

private:
    void ShowWithSize(webview::PageView::Size size);
    void UpdateTitle();

    std::unique_ptr<webview::PageView> view_;
    BrowserKeys keys_;
};
