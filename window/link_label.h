// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <wx/panel.h>

class wxStaticText;

// The address of the link under the pointer, in a small label over the bottom-left corner of the
// web view: at the bottom-right while the pointer is where it would be, and above the download
// strip while that shows. A screen reader reads it as a label. Its window name is "link".
class LinkLabel : public wxPanel {
public:
    // `nativeView` is the engine's view whose links it shows: the main window's or a page window's.
    LinkLabel(wxWindow* webView, void* nativeView);

    // An empty address hides it.
    void ShowLink(const std::string& address);
    std::string Text() const;

private:
    void Place();

    wxWindow* webView_;
    wxStaticText* text_ = nullptr;
};
