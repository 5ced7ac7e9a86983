// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text_line.h"

#include <memory>
#include <string>
#include <wx/panel.h>

class wxPaintEvent;

// The address of the link under the pointer, in a small label over the bottom-left corner of the
// web view: at the bottom-right while the pointer is where it would be, and above the download
// strip while that shows. A screen reader reads it as a label. Its window name is "link".
//
// It draws its text itself and keeps its size while a new address fits: a native label asks the
// whole window to lay itself out anew for every text, which cost more than the rest of a change.
class LinkLabel : public wxPanel {
public:
    // `nativeView` is the engine's view whose links it shows: the main window's or a page window's.
    LinkLabel(wxWindow* webView, void* nativeView);

    // An empty address hides it.
    void ShowLink(const std::string& address);
    std::string Text() const;

private:
    void Place();
    void Paint(wxPaintEvent&);

    wxWindow* webView_;
    std::string text_;
    std::unique_ptr<platform::TextLine> line_;
    // Where the pointer was last seen over the view or the label, in the parent's coordinates:
    // asking the display for it would cost two round trips per change.
    wxPoint pointer_ = wxDefaultPosition;
};
