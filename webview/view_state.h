// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: what the answers to one engine view's requests remember.

#include "page_requests.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace webview::detail {

constexpr const char* kStateKey = "lunvard-requests";

// What one engine view needs to answer its requests; it lives as long as the view.
struct ViewState {
    PageHooks hooks;
    // The address the user last opened, until its page has arrived: the one to open again in a
    // fresh web process when the old one stops answering.
    std::string pending;
    // The address of the user's latest open as the engine wrote it, until that load has started:
    // the loads it replaced still report their end meanwhile, and none of that is its own.
    std::string opening;
    // The address of the user's latest open as the engine names it (after its redirects), until
    // its page commits or its load ends otherwise: the page shown meanwhile goes nowhere by itself.
    std::string userLoad;
    // Whether the engine has asked about that load: what commits after is that load's page.
    bool userLoadAsked = false;
    // Until the blank page the toolkit loads into a new view by itself has started.
    bool blankToStart = false;
    // Set while the shell ends this view's process to open `pending` in a new one.
    bool restarting = false;
    // What the loads the shell started itself will show, oldest first, as the engine writes the
    // addresses, until they are shown: the window already holds what the user asked for, so
    // they are no moves of the page.
    std::deque<std::string> expected;
    // The address last shown, and whom to tell when the page moves to another by itself.
    std::string shown;
    std::function<void()> moved;
    // The link under the pointer, as the engine last reported it.
    std::string pointedLink;
    // While the program has asked the page whether it may close: what follows its agreement.
    std::function<void()> closeAgreed;
    // What follows when the page closes its own window unasked.
    std::function<void()> closedByPage;
    // When the user last clicked or typed in the page, and whether that press has saved a
    // download unasked already: one press saves one, however many the page starts with it.
    std::optional<std::chrono::steady_clock::time_point> lastGesture;
    bool gestureSpent = false;
    // The addresses of responses to the user's opens: downloads from them are saved unasked.
    std::vector<std::string> asked;
    // Whether the next answer for the page itself is to an address the user opened; an earlier
    // load may still commit or finish after the user opened the next one, so only that answer or
    // a failed load ends it.
    bool userOpened = false;
    // From the program's asking the page whether it may close until the page agrees or the person
    // stays: a second ask meanwhile would bring the question up again once it is answered.
    bool closeAsked = false;
    // The page's alerts, confirms and prompts so far, and whether the person stopped the rest: a
    // page that asks in a loop is left to itself once the person has had enough.
    int dialogsShown = 0;
    bool dialogsStopped = false;
};

// The view's state, or nullptr for a view whose requests are not served.
ViewState* StateOf(WebKitWebView* view);
std::string UriOf(WebKitWebView* view);
// The shell's own loads, which are no moves of the page.
void ExpectOwnLoad(WebKitWebView* view, ViewState* state);
bool TakeOwnLoad(ViewState* state, const std::string& uri);
// Whether what the engine reports of the load of `uri` comes from a load the user's latest open
// replaced.
bool OfReplacedLoad(const ViewState* state, const std::string& uri);

} // namespace webview::detail
