// SPDX-License-Identifier: MIT
#pragma once

#include "page_requests.h"

#include <string>
#include <string_view>

class wxWindow;

namespace webview {

// The page display as the window uses it: open an address, read where it is. Views come from the
// engine (engine.h).
class WebView {
public:
    virtual ~WebView() = default;

    virtual wxWindow* Window() const = 0;
    virtual void Navigate(const std::string& address) = 0;
    // Both read as empty text before any document.
    virtual std::string LocationName() const = 0;
    virtual std::string LocationURL() const = 0;

    // Where the page's requests for new windows and downloads go; until this is called, new
    // windows are refused and downloads cancelled.
    virtual void ServePageRequests(PageHooks hooks) = 0;
};

// The engine's own code, reached only by what links the engine in (the engine module, its tests).

// Turns on the engine's web-content sandbox; must run before the first web view exists.
void EnableSandbox();

// Whether the engine can be created at all on this machine.
bool EngineAvailable();

// What the engine is handed for a typed address: no scheme means http, an absolute path a local
// file, anything with a scheme goes unchanged; bytes that are not UTF-8 go percent-encoded.
std::string FixUpAddress(std::string_view typed);

} // namespace webview
