// SPDX-License-Identifier: MIT
#include "link_label.h"

#include "webview/link_hover.h"
#include "webview/text.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {

constexpr int kPadding = 2;
constexpr const char* kName = "link";

} // namespace

LinkLabel::LinkLabel(wxWindow* webView, void* nativeView)
    : wxPanel(webView->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, kName)
    , webView_(webView)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    text_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    text_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(text_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, kPadding);
    SetSizer(sizer);
    wxPanel::Show(false);
    // The engine's view may outlive the label while its window is destroyed.
    webview::ReportHoveredLink(nativeView, [self = wxWeakRef<LinkLabel>(this)](const std::string& address) {
        if (self)
            self->ShowLink(address);
    });
}

void LinkLabel::ShowLink(const std::string& address)
{
    if (address.empty()) {
        wxPanel::Show(false);
        return;
    }
    text_->SetLabel(webview::ToWx(address));
    Place();
    wxPanel::Show(true);
    Raise();
}

std::string LinkLabel::Text() const
{
    return IsShown() ? webview::FromWx(text_->GetLabel()) : std::string();
}

void LinkLabel::Place()
{
    const wxRect view = webView_->GetRect();
    const wxSize best = text_->GetBestSize();
    const int width = std::min(best.x + 2 * kPadding + 2, view.width * 2 / 3);
    const int height = best.y + 2;
    int bottom = view.GetBottom() + 1;
    // Above the download strip, whose buttons stay free to click.
    if (wxWindow* strip = FindWindowByName("downloads", GetParent()); strip != nullptr && strip->IsShown())
        bottom = std::min(bottom, strip->GetPosition().y);
    wxRect label(view.x, bottom - height, width, height);
    const wxPoint pointer = GetParent()->ScreenToClient(wxGetMousePosition());
    if (label.Contains(pointer))
        label.x = view.GetRight() + 1 - width;
    SetSize(label);
    Layout();
}
