// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: how a view of the engine gets its requests answered.

#include "engine.h"
#include "page_requests.h"
#include "web_view.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace webview::detail {

// Answers the view's requests from now on (new windows, downloads, failed loads, other schemes,
// a web process that hangs or ends); the hooks go with the view and to every window it opens.
void ServeRequests(WebKitWebView* view, PageHooks hooks);

// Opens an address the user asked for: another scheme goes to the desktop's application, and a
// web process that no longer answers is ended first so the address opens in a fresh one.
void Open(WebKitWebView* view, const std::string& uri);

// What the program chose for the engine, as the engine was handed it when it was made.
const EngineSetup& Setup();

// Takes out of a launch what the program set in its environment for the engine alone, so a
// program of the desktop starts with the user's own environment.
void KeepEngineChoicesFrom(GAppLaunchContext* launch);

// The views the engine makes (engine.h).
std::unique_ptr<WebView> NewWebView(wxWindow* parent, int id, int left, int top, int width, int height);
std::unique_ptr<PageView> NewPageView(wxWindow* parent, const PageOpening& opening);

// The engine, made once with the program's choices.
Engine& MakeEngine(const EngineSetup& setup);

} // namespace webview::detail
