// SPDX-License-Identifier: MIT
#include "deferred_web_view.h"

#include "platform/error_box.h"

// Passes calls on to the engine's view once Attach has supplied it. Until then addresses queue in
// waiting_ and the other calls answer at once without it.
void DeferredWebView::Navigate(const std::string& address)
{
    if (view_)
        view_->Navigate(address);
    else
        waiting_.push_back(address);
}

std::string DeferredWebView::LocationName() const
{
    return view_ ? view_->LocationName() : std::string();
}

std::string DeferredWebView::LocationURL() const
{
    return view_ ? view_->LocationURL() : std::string();
}

void DeferredWebView::AskToClose(std::function<void()> agreed)
{
    // Without a view, agreed runs before this call returns, so the caller must be ready for it by
    // then.
    if (view_)
        view_->AskToClose(std::move(agreed));
    else
        agreed();
}

wxWindow* DeferredWebView::Window() const
{
    return view_ ? view_->Window() : nullptr;
}

void DeferredWebView::LeavePageFullScreen()
{
    if (view_)
        view_->LeavePageFullScreen();
}

void DeferredWebView::Attach(std::unique_ptr<webview::WebView> view)
{
    view_ = std::move(view);
    // The queue is moved out after view_ is set, so a Navigate call made during the loop goes to
    // the view and leaves the list being walked alone.
    const std::vector<std::string> waiting = std::move(waiting_);
    waiting_.clear();
    // Each open is its own command: one the engine refuses is shown and the next still goes.
    for (const std::string& address : waiting) {
        try {
            view_->Navigate(address);
        } catch (...) {
            platform::ShowCurrentException();
        }
    }
}
