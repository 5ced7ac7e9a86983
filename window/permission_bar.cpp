// SPDX-License-Identifier: MIT
#include "permission_bar.h"

#include "platform/accessible.h"
#include "webview/text.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kPadding = 3;
constexpr const char* kName = "permissions";

} // namespace

// The bar is a child of the web view's parent, not of the view, so the view's rectangle can be
// used as it is to place the bar.
PermissionBar::PermissionBar(wxWindow* webView, void* nativeView)
    : wxPanel(webView->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxTAB_TRAVERSAL, kName)
    , webView_(webView)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    text_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    text_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    allow_ = new wxButton(this, wxID_ANY, "Allow");
    deny_ = new wxButton(this, wxID_ANY, "Deny");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(text_, 1, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    sizer->Add(allow_, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, kPadding);
    sizer->Add(deny_, 0, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    SetSizer(sizer);
    wxPanel::Show(false);
    allow_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requests_->Answer(true); });
    deny_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requests_->Answer(false); });
    // Skipping the event leaves the view's own size handling in force. A hidden bar needs no
    // placing here, as ShowQuestion places it when it appears.
    webView_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown())
            Place();
    });
    // Made last, so that the text and buttons ShowQuestion touches exist before a question can
    // arrive.
    requests_ = std::make_unique<webview::PermissionRequests>(
        nativeView, [this](const std::string& question) { ShowQuestion(question); });
}

// The requests are denied while the bar is still whole.
PermissionBar::~PermissionBar()
{
    requests_.reset();
}

// Empty while the bar is hidden, although the label still holds the last question's text.
std::string PermissionBar::Question() const
{
    return IsShown() ? webview::FromWx(text_->GetLabel()) : std::string();
}

// An empty question takes the bar away; any other replaces the text and shows the bar.
void PermissionBar::ShowQuestion(const std::string& question)
{
    if (question.empty()) {
        // Read before hiding, since a hidden button may no longer hold the focus.
        const bool hadFocus = FindFocus() == allow_ || FindFocus() == deny_;
        wxPanel::Show(false);
        // The keyboard goes back to the page it was taken from.
        if (hadFocus)
            webView_->SetFocus();
        return;
    }
    const wxString text = webview::ToWx(question);
    text_->SetLabel(text);
    // The reader names the bar by its question and says it as the bar appears.
    platform::ExposeAlert(*this, question);
    wxPanel::Show(true);
    Place();
    allow_->SetFocus();
}

void PermissionBar::Place()
{
    const wxRect view = webView_->GetRect();
    // The taller of text and button, padding above and below, and 2 more: heights of 20 and 34
    // give 34 + 6 + 2 = 42.
    const int height = std::max(text_->GetBestSize().y, allow_->GetBestSize().y) + 2 * kPadding + 2;
    const wxRect bar(view.x, view.y, view.width, height);
    if (GetRect() != bar)
        SetSize(bar);
    // Needed even when the rectangle stays the same, because a new question changes the text's
    // size.
    Layout();
    Raise();
}
