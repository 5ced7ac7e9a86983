// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: how a view of the engine gets its requests answered.

#include "page_requests.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace webview::detail {

// Answers the view's requests from now on (new windows, downloads, failed loads, other schemes,
// a web process that hangs or ends); the hooks go with the view and to every window it opens.
void ServeRequests(WebKitWebView* view, PageHooks hooks);

// Asks the view's page whether it may close: a page with a before-unload handler puts its question
// to the person first. `agreed` runs once the page has agreed; when the person stays on the page
// nothing follows, and the next ask replaces it. An ask while the page's question is up asks
// nothing more: the one answer stands for both.
void AskToClose(WebKitWebView* view, std::function<void()> agreed);

// What happens when the page closes its own window (window.close()) without being asked.
void WhenPageClosesItself(WebKitWebView* view, std::function<void()> closes);

// Opens an address the user asked for: another scheme goes to the desktop's application, and a
// web process that no longer answers is ended first so the address opens in a fresh one.
void Open(WebKitWebView* view, const std::string& uri);

// The dialogs the engine draws inside the view (script dialogs, authentication, the before-unload
// question) take the desktop's font, not the one the window gives its own controls.
void DrawDialogsInDesktopFont(WebKitWebView* view);

// A dialog the engine shows inside the view: an alert named by its title, which a screen reader
// finds beside the view (the page under it answers no reader while it waits for the answer).
void ExposeDialogToReaders(WebKitWebView* view, GtkWidget* dialog);

// The toolkit opens a blank page in a new view by itself, which may arrive after the first
// address the user opened; it is no move of the page.
void ExpectBlankPage(WebKitWebView* view);

// Calls `moved` whenever the view comes to show another address than the one it showed, by the
// page's own doing (a link, a redirect, a script, the engine's back and forward), and not by Open.
void FollowLocation(WebKitWebView* view, std::function<void()> moved);

// Takes out of a launch what the program set in its environment for the engine alone, so a
// program of the desktop starts with the user's own environment.
void KeepEngineChoicesFrom(GAppLaunchContext* launch);

// Whether the web processes that ended lately were ended by the program for taking more memory
// than they may: the engine then reports them as crashed.
bool WebProcessEndedForMemory();

} // namespace webview::detail
