// SPDX-License-Identifier: MIT
#pragma once

// Where web views come from. The program loads the engine, a module of its own, only once its
// window is on the screen, so the first frame does not wait for the engine's libraries (about
// 60 ms of the dynamic loader); tests link the same engine in.

#include "page_requests.h"
#include "web_view.h"

#include <memory>

class wxWindow;

namespace webview {

// What the program chose for the engine before it started, handed to it when it is loaded.
struct EngineSetup {
    // Set when the program switched the engine's compositing off in its environment.
    bool compositingSwitchedOff = false;
};

class Engine {
public:
    // Both throw std::runtime_error when the engine cannot make the view.
    virtual std::unique_ptr<WebView> NewWebView(wxWindow* parent, int id, int left, int top, int width,
                                                int height) = 0;
    virtual std::unique_ptr<PageView> NewPageView(wxWindow* parent, const PageOpening& opening) = 0;

protected:
    ~Engine() = default;
};

// Whether the engine is there to be had, found without loading it.
bool EngineInstalled();

// The engine, loaded on the first call; throws std::runtime_error with the reason when it cannot be.
Engine& TheEngine();

} // namespace webview
