// SPDX-License-Identifier: MIT
#pragma once

#include "webview/page_control.h"

#include <string>
#include <wx/panel.h>

class wxStaticText;
class wxTextCtrl;

// A strip over the top edge of the page that searches it as one types: every match highlighted,
// "3 of 12" or "not found" beside the field. Return and Shift+Return go to the next and the
// previous match; Esc closes the strip and gives the keyboard back to the page. It follows the
// page's size and leaves the layout alone. Its window name is "find".
class FindStrip : public wxPanel {
public:
    FindStrip(wxWindow* pageWindow, webview::PageControl& page);

    // Shows the strip with the keyboard in its field and its text selected.
    void Open();
    void Close();
    void Next();
    void Previous();

    std::string Count() const;
    wxTextCtrl* Field() const { return field_; }

private:
    void Place();
    void Search();
    void ShowCount(const webview::FindState& found);

    wxWindow* pageWindow_;
    webview::PageControl& page_;
    wxTextCtrl* field_ = nullptr;
    wxStaticText* count_ = nullptr;
};
