// SPDX-License-Identifier: MIT
#pragma once

#include "browser_keys.h"
#include "webview/page_requests.h"

#include <functional>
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
    // Brings the window forward and asks its page whether it may close; `agreed` runs once it
    // may, while the window is still there.
    void AskToClose(std::function<void()> agreed);

private:
    void ShowWithSize(webview::PageView::Size size);
    void UpdateTitle();

    std::unique_ptr<webview::PageView> view_;
    BrowserKeys keys_;
};
