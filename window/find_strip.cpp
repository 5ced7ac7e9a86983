// SPDX-License-Identifier: MIT
#include "find_strip.h"

#include "browser_keys.h"
#include "webview/text.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kPadding = 3;
constexpr int kFieldWidth = 200;
constexpr const char* kName = "find";

} // namespace

// The strip is made a sibling of the page window, not its child, so both are placed in the same
// parent's coordinates. The page window must already have a parent.
FindStrip::FindStrip(wxWindow* pageWindow, webview::PageControl& page)
    : wxPanel(pageWindow->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, kName)
    , pageWindow_(pageWindow)
    , page_(page)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* label = new wxStaticText(this, wxID_ANY, "Find:");
    field_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kFieldWidth, -1),
        wxTE_PROCESS_ENTER, wxDefaultValidator, "find field");
    count_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    sizer->Add(field_, 0, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    sizer->Add(count_, 1, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    SetSizer(sizer);
    wxPanel::Show(false);

    field_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    // A key handled here is not skipped, so the field never sees it. Every other key must be
    // skipped, or typing would stop working.
    field_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers();
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && modifiers == wxMOD_NONE)
            Next();
        else if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && modifiers == wxMOD_SHIFT)
            Previous();
        else if (key == WXK_ESCAPE && modifiers == wxMOD_NONE)
            Close();
        else
            event.Skip();
    });
    // Search relies on this callback to show its count, so replacing it elsewhere would leave the
    // count stale while typing.
    page_.OnFound = [this](const webview::FindState& found) { ShowCount(found); };
    // The event is skipped first so the page window still handles its own resize. A hidden strip
    // needs no placing, as Open does that.
    pageWindow_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown())
            Place();
    });
}

void FindStrip::Open()
{
    wxPanel::Show(true);
    Place();
    field_->SetFocus();
    field_->SelectAll();
    // The highlights went with the strip; the text is still there to search again.
    if (!field_->IsEmpty() && page_.Found().matches == 0)
        Search();
}

void FindStrip::Close()
{
    // Without this check, closing a hidden strip would still pull the keyboard to the page.
    if (!IsShown())
        return;
    page_.EndFind();
    wxPanel::Show(false);
    count_->SetLabel(wxEmptyString);
    pageWindow_->SetFocus();
}

void FindStrip::Next()
{
    page_.FindNext();
    ShowCount(page_.Found());
}

void FindStrip::Previous()
{
    page_.FindPrevious();
    ShowCount(page_.Found());
}

std::string FindStrip::Count() const
{
    return IsShown() ? webview::FromWx(count_->GetLabel()) : std::string();
}

void FindStrip::Search()
{
    page_.Find(webview::FromWx(field_->GetValue()));
}

void FindStrip::ShowCount(const webview::FindState& found)
{
    // The second argument tells an empty field from a text without matches, as both can have zero
    // matches.
    const wxString text = webview::ToWx(keys::FindText(found, !field_->IsEmpty()));
    if (count_->GetLabel() != text)
        count_->SetLabel(text);
    Layout();
}

void FindStrip::Place()
{
    const wxRect view = pageWindow_->GetRect();
    // The tallest child with its padding, plus two pixels: a field 30 high gives 30 + 2 * 3 + 2 =
    // 38.
    const int height = GetSizer()->GetMinSize().y + 2;
    const wxRect strip(view.x, view.y, view.width, height);
    if (GetRect() != strip)
        SetSize(strip);
    Layout();
    // Siblings overlap here, so the strip must be on top to be seen.
    Raise();
}
