// SPDX-License-Identifier: MIT
#pragma once

#include "webview/permission_requests.h"

#include <memory>
#include <string>
#include <wx/panel.h>

class wxButton;
class wxStaticText;

// A bar over the top edge of the web view that puts a page's permission requests to the user, one
// at a time, with "Allow" and "Deny". It follows the view's size and leaves the layout alone;
// while it has a question the keyboard goes to "Allow". Its window name is "permissions".
class PermissionBar : public wxPanel {
public:
    // `nativeView` is the engine's view whose requests it shows.
    PermissionBar(wxWindow* webView, void* nativeView);
    ~PermissionBar() override;

    std::string Question() const;
    wxButton* AllowButton() const { return allow_; }
    wxButton* DenyButton() const { return deny_; }

private:
    void ShowQuestion(const std::string& question);
    void Place();

    wxWindow* webView_;
    wxStaticText* text_ = nullptr;
    wxButton* allow_ = nullptr;
    wxButton* deny_ = nullptr;
    std::unique_ptr<webview::PermissionRequests> requests_;
};
