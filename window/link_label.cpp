// SPDX-License-Identifier: MIT
#include "link_label.h"

#include "platform/accessible.h"
#include "webview/link_hover.h"

#include <wx/settings.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {

constexpr int kPadding = 2;
constexpr int kBorder = 1;
// The label grows and shrinks in steps of this many pixels, so that most changes of the link
// leave its size, and with it the layout of the window, alone.
constexpr int kWidthStep = 32;
constexpr const char* kName = "link";

} // namespace

LinkLabel::LinkLabel(wxWindow* webView, void* nativeView)
    : wxPanel(webView->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, kName)
    , webView_(webView)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    // Colours and font of its own spare each paint a look-up in the theme.
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    SetFont(GetFont());
    line_ = std::make_unique<platform::TextLine>(*this);
    // Each change repaints the windows under the label as well. None of them handles the erase
    // event, for which each paint would first build a device context that asks the theme again.
    for (wxWindow* under = GetParent(); under != nullptr; under = under->IsTopLevel() ? nullptr : under->GetParent())
        if (under->GetBackgroundStyle() == wxBG_STYLE_ERASE)
            under->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    Bind(wxEVT_PAINT, &LinkLabel::Paint, this);
    for (const auto type : {wxEVT_MOTION, wxEVT_ENTER_WINDOW}) {
        Bind(type, [this](wxMouseEvent& event) {
            pointer_ = GetPosition() + event.GetPosition();
            event.Skip();
        });
    }
    wxPanel::Show(false);
    // The engine's view may outlive the label while its window is destroyed.
    webview::ReportHoveredLink(nativeView, [self = wxWeakRef<LinkLabel>(this)](const std::string& address, wxPoint pointer) {
        if (!self)
            return;
        if (pointer != wxDefaultPosition)
            self->pointer_ = self->webView_->GetPosition() + pointer;
        self->ShowLink(address);
    });
}

void LinkLabel::ShowLink(const std::string& address)
{
    if (address.empty()) {
        wxPanel::Show(false);
        return;
    }
    text_ = address;
    line_->SetText(text_);
    platform::ExposeLabel(*this, address);
    Place();
    Refresh();
    wxPanel::Show(true);
    Raise();
}

std::string LinkLabel::Text() const
{
    return IsShown() ? text_ : std::string();
}

void LinkLabel::Place()
{
    const wxRect view = webView_->GetRect();
    const int natural = line_->Width() + 2 * (kPadding + kBorder);
    const int width = std::min((natural + kWidthStep - 1) / kWidthStep * kWidthStep, view.width * 2 / 3);
    const int height = line_->LineHeight() + 2 * kBorder;
    int bottom = view.GetBottom() + 1;
    // Above the download strip, whose buttons stay free to click.
    if (wxWindow* strip = FindWindowByName("downloads", GetParent()); strip != nullptr && strip->IsShown())
        bottom = std::min(bottom, strip->GetPosition().y);
    wxRect label(view.x, bottom - height, width, height);
    if (label.Contains(pointer_))
        label.x = view.GetRight() + 1 - width;
    if (label != GetRect())
        SetSize(label);
}

void LinkLabel::Paint(wxPaintEvent&)
{
    // Cut in the middle, where an address keeps its host and its last part.
    line_->Paint(*this, kPadding, (GetClientSize().y - line_->LineHeight()) / 2, GetClientSize().x - 2 * kPadding);
}
