// SPDX-License-Identifier: MIT
#pragma once

#include "page_requests.h"

#include <memory>
#include <string>
#include <string_view>

class wxWindow;

namespace webview {

// Turns on the engine's web-content sandbox; must run before the first web view exists.
void EnableSandbox();
// Whether the engine can be created at all on this machine.
bool EngineAvailable();

// What the engine is handed for a typed address: no scheme means http, an absolute path a local
// file, anything with a scheme goes unchanged; bytes that are not UTF-8 go percent-encoded.
std::string FixUpAddress(std::string_view typed);

// The page display as the window uses it: open an address, read where it is.
class WebView {
public:
    // Throws std::runtime_error when the engine cannot be created.
    WebView(wxWindow* parent, int id, int left, int top, int width, int height);
    ~WebView();

    wxWindow* Window() const;
    void Navigate(const std::string& address);
    // Both read as empty text before any document.
    std::string LocationName() const;
    std::string LocationURL() const;

    // Where the page's requests for new windows and downloads go; until this is called, new
    // windows are refused and downloads cancelled.
    void ServePageRequests(PageHooks hooks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace webview
