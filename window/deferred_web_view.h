// SPDX-License-Identifier: MIT
#pragma once

#include "webview/web_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

// The web view as the window's handlers use it from the window's first moment on. The engine's
// view comes once the window is on the screen; until then an address handed over waits for it
// and the locations read as empty, as they do before any document.
class DeferredWebView {
public:
    void Navigate(const std::string& address);
    std::string LocationName() const;
    std::string LocationURL() const;
    // Asks the page whether it may close; without a view yet there is no page to ask.
    void AskToClose(std::function<void()> agreed);
    // The engine's view, or nullptr before it exists.
    wxWindow* Window() const;
    // Before the view exists no page can be full screen, so there is nothing to leave.
    void LeavePageFullScreen();

    // The engine's view has come: the addresses handed over meanwhile are opened in their order.
    void Attach(std::unique_ptr<webview::WebView> view);
    bool Attached() const { return view_ != nullptr; }

private:
    std::unique_ptr<webview::WebView> view_;
    std::vector<std::string> waiting_;
};
