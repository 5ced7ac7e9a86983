// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace webview {

enum class Cache { Use, Bypass };

// How a search in the page stands: which match is the current one (1 for the first) of how many.
// No matches is "not found".
struct FindState {
    int current = 0;
    int matches = 0;
};

// What a person asks of a shown page with the keys and mouse buttons every browser has, in
// whichever window shows it: reload and stop, the page's own history (the links followed inside
// it), zoom, search and print. `nativeView` is the engine's view of a WebView or PageView.
class PageControl {
public:
    explicit PageControl(void* nativeView);
    ~PageControl();
    PageControl(const PageControl&) = delete;
    PageControl& operator=(const PageControl&) = delete;

    void Reload(Cache cache);
    // Stops a load under way; false when none was.
    bool Stop();
    bool Loading() const;
    // Steps in the page's own history; false when there is no step to take.
    bool GoBack();
    bool GoForward();

    // 1.0 is the page's own size.
    double Zoom() const;
    void SetZoom(double level);

    // Highlights every match of `text` and makes the first the current one; an empty text ends
    // the search. The answer comes through OnFound.
    void Find(const std::string& text);
    void FindNext();
    void FindPrevious();
    // Takes the highlights away.
    void EndFind();
    FindState Found() const;

    // The desktop's print dialog for the page, over `owner`'s window.
    void Print(wxWindow* owner);

    // Set by the window side: a search got its answer; a step in the page's history asked for
    // over the page (-1 back, +1 forward: the mouse's buttons, or Alt with an arrow, which the
    // engine would otherwise take for itself); the wheel with Ctrl over the page (+1 a step in,
    // -1 out).
    std::function<void(FindState)> OnFound;
    std::function<void(int direction)> OnHistoryStep;
    std::function<void(int step)> OnZoomWheel;

    // The engine's side, which its callbacks reach.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace webview
