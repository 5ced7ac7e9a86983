// SPDX-License-Identifier: MIT
#include "download_indicator.h"

#include "platform/accessible.h"
#include "webview/text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPadding = 3;
constexpr const char* kName = "downloads";
// Lines of ended downloads kept below the running ones, newest first.
constexpr std::size_t kEndedLines = 3;
// Notices take ids above any download's, so their lines stand on top.
constexpr std::uint64_t kFirstNoticeId = std::uint64_t{1} << 62;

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
    case State::Asking:
        return "Save " + report.name + "? The page asked for it without a click.";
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
    lines_ = new wxBoxSizer(wxVERTICAL);
    // Last in the keyboard's path through the strip, so a strip of ended lines can be reached too.
    close_ = new wxButton(this, wxID_ANY, "Close", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter([this] { HideFromTheKeyboard(); }); });
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(lines_, 1, wxEXPAND);
    sizer->Add(close_, 0, wxALIGN_TOP | wxRIGHT, kPadding);
    SetSizer(sizer);
    wxPanel::Show(false);
    platform::ExposeNotification(*this, "Downloads");
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { CallAfter([this] { Hide(); }); });
    // Keys pressed on the strip's buttons come up here before the window's own.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
            event.Skip();
            return;
        }
        HideFromTheKeyboard();
    });
    webView_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (IsShown())
            Place();
    });
}

DownloadIndicator::~DownloadIndicator()
{
    std::vector<std::uint64_t> asking;
    for (const auto& [id, line] : shown_) {
        if (line.save->IsShown())
            asking.push_back(id);
    }
    // After the strip has gone, so their reports find nothing left to show.
    if (!asking.empty() && wxTheApp)
        wxTheApp->CallAfter([asking] {
            for (const std::uint64_t id : asking)
                webview::StopDownload(id);
        });
}

DownloadIndicator::Line& DownloadIndicator::LineFor(std::uint64_t id)
{
    const auto found = shown_.find(id);
    if (found != shown_.end())
        return found->second;
    Line& line = shown_[id];
    line.row = new wxPanel(this);
    line.text = new wxStaticText(line.row, wxID_ANY, wxEmptyString);
    line.text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    // The line may go with the hiding, so nothing of it runs then.
    const auto hide = [this](wxMouseEvent&) { CallAfter([this] { Hide(); }); };
    line.text->Bind(wxEVT_LEFT_UP, hide);
    line.row->Bind(wxEVT_LEFT_UP, hide);
    line.save = new wxButton(line.row, wxID_ANY, "Save", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    line.discard = new wxButton(line.row, wxID_ANY, "Discard", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    line.cancel = new wxButton(line.row, wxID_ANY, "Cancel", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // Answered after the click, as the answer's report may drop the line of the button.
    line.save->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { CallAfter([id] { webview::SaveDownload(id); }); });
    line.discard->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { CallAfter([id] { webview::StopDownload(id); }); });
    line.cancel->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { CallAfter([id] { webview::StopDownload(id); }); });
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(line.text, 1, wxALIGN_CENTER_VERTICAL | wxALL, kPadding);
    for (wxButton* button : {line.save, line.discard, line.cancel})
        sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kPadding);
    line.row->SetSizer(sizer);
    // Newest on top: ids grow with each download.
    std::size_t above = 0;
    for (const auto& [other, _] : shown_)
        above += other > id ? 1 : 0;
    lines_->Insert(above, line.row, 0, wxEXPAND);
    // The keyboard walks the lines as they are seen, from the top.
    if (above + 1 < lines_->GetItemCount())
        line.row->MoveBeforeInTabOrder(lines_->GetItem(above + 1)->GetWindow());
    else
        line.row->MoveBeforeInTabOrder(close_);
    return line;
}

void DownloadIndicator::Show(const webview::DownloadReport& report)
{
    using State = webview::DownloadReport::State;
    ShowLine(LineFor(report.id), DownloadText(report), report.state == State::Asking, report.state == State::Running,
        report.state == State::Saved || report.state == State::Failed);
}

void DownloadIndicator::ShowNotice(const std::string& text)
{
    ShowLine(LineFor(kFirstNoticeId + ++notices_), text, false, false, true);
}

void DownloadIndicator::ShowLine(Line& line, const std::string& shownText, bool asking, bool running, bool over)
{
    // Shown as it is: a plain label, so "&" in a name is no mnemonic.
    const wxString text = webview::ToWx(shownText);
    if (line.text->GetLabelText() != text)
        line.text->SetLabelText(text);
    line.text->SetToolTip(text);
    line.save->Show(asking);
    line.discard->Show(asking);
    line.cancel->Show(running);
    // A reader hears a download start and end; its progress it reads when it looks.
    const bool news = !line.told || (over && !line.ended);
    line.told = true;
    line.ended = over;
    // Only the newest few ended lines stay.
    std::vector<std::uint64_t> ended;
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        if (it->second.ended)
            ended.push_back(it->first);
    }
    for (std::size_t i = kEndedLines; i < ended.size(); ++i) {
        shown_[ended[i]].row->Destroy();
        shown_.erase(ended[i]);
    }
    wxPanel::Show(true);
    // The toolkit builds the keyboard's path through the page's controls anew only when their
    // order changes, and a strip hidden then, or a new button, is left out of it.
    MoveAfterInTabOrder(webView_);
    Place();
    if (news)
        platform::Announce(*this, shownText);
}

void DownloadIndicator::Hide()
{
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it->second.ended) {
            it->second.row->Destroy();
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    wxPanel::Show(false);
}

void DownloadIndicator::HideFromTheKeyboard()
{
    const wxWindow* focus = FindFocus();
    const bool hadFocus = focus != nullptr && IsDescendant(const_cast<wxWindow*>(focus));
    Hide();
    // The keyboard goes back to the page rather than nowhere.
    if (hadFocus)
        webView_->SetFocus();
}

std::string DownloadIndicator::Text() const
{
    if (!IsShown())
        return {};
    std::string text;
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        text += (text.empty() ? "" : "\n") + webview::FromWx(it->second.text->GetLabelText());
    return text;
}

wxButton* DownloadIndicator::Button(const std::string& label) const
{
    if (!IsShown())
        return nullptr;
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        for (wxButton* button : {it->second.save, it->second.discard, it->second.cancel}) {
            if (button->IsShown() && webview::FromWx(button->GetLabel()) == label)
                return button;
        }
    }
    return nullptr;
}

void DownloadIndicator::Place()
{
    Layout();
    const wxRect view = webView_->GetRect();
    const int height = GetSizer()->GetMinSize().y + 2;
    const wxRect strip(view.x, view.y + view.height - height, view.width, height);
    if (GetRect() != strip)
        SetSize(strip);
    Layout();
    Raise();
}
