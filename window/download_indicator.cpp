// SPDX-License-Identifier: MIT
#include "download_indicator.h"

#include "webview/text.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>

namespace {

constexpr int kPadding = 3;
constexpr const char* kName = "downloads";

std::string Bytes(std::uint64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

} // namespace

std::string DownloadText(const webview::DownloadReport& report)
{
    using State = webview::DownloadReport::State;
    switch (report.state) {
    case State::Running:
        if (report.total > 0) {
            const auto percent = std::min<std::uint64_t>(report.received * 100 / report.total, 100);
            return "Downloading " + report.name + ": " + std::to_string(percent) + " % of " + Bytes(report.total);
        }
        return "Downloading " + report.name + ": " + Bytes(report.received) + " so far";
    case State::Saved:
        return "Saved " + report.path;
    case State::Failed:
        break;
    }
    return "Download of " + report.name + " failed: " + report.cause + ". Nothing was saved.";
}

DownloadIndicator::DownloadIndicator(wxWindow* webView)
    : wxPanel(webView->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, kName)
    , webView_(webView)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    text_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    text_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(text_, 1, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    SetSizer(sizer);
    wxPanel::Show(false);
    const auto hide = [this](wxMouseEvent&) { wxPanel::Show(false); };
    Bind(wxEVT_LEFT_UP, hide);
    text_->Bind(wxEVT_LEFT_UP, hide);
    webView_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown())
            Place();
    });
}

void DownloadIndicator::Show(const webview::DownloadReport& report)
{
    ShowNotice(DownloadText(report));
}

void DownloadIndicator::ShowNotice(const std::string& notice)
{
    const wxString text = webview::ToWx(notice);
    if (text_->GetLabel() != text)
        text_->SetLabel(text);
    text_->SetToolTip(text);
    wxPanel::Show(true);
    Place();
}

std::string DownloadIndicator::Text() const
{
    return IsShown() ? webview::FromWx(text_->GetLabel()) : std::string();
}

void DownloadIndicator::Place()
{
    const wxRect view = webView_->GetRect();
    const int height = text_->GetBestSize().y + 2 * kPadding + 2;
    const wxRect strip(view.x, view.y + view.height - height, view.width, height);
    if (GetRect() != strip)
        SetSize(strip);
    Layout();
    Raise();
}
