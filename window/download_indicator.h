// SPDX-License-Identifier: MIT
#pragma once

#include "webview/page_requests.h"

#include <cstdint>
#include <map>
#include <string>
#include <wx/panel.h>

class wxButton;
class wxBoxSizer;
class wxStaticText;

// What the indicator says about a download, in one line.
std::string DownloadText(const webview::DownloadReport& report);

// A strip over the bottom edge of the web view that says how downloads go (and what a page was
// refused), without a modal box
// and in both window modes (the status bar is hidden in full-screen mode). Each download has a
// line of its own, the newest on top, with its buttons: "Save" and "Discard" for one that asks,
// "Cancel" for one under way. It follows the view's size and leaves the layout alone; a click on
// its text, its "Close" button or Esc while the keyboard is in it hides it and drops the lines of ended downloads
// until the next report. A screen reader finds it as the notification "Downloads" and hears each
// line as it appears and as its download ends, not its progress. Its window name is "downloads".
class DownloadIndicator : public wxPanel {
public:
    explicit DownloadIndicator(wxWindow* webView);
    // Discards the downloads still waiting for an answer, which nobody can give without the strip.
    ~DownloadIndicator() override;

    void Show(const webview::DownloadReport& report);
    // Says what the browser refused a page, on a line of its own above the downloads'.
    void ShowNotice(const std::string& text);
    // The lines as shown, newest first, joined with "\n"; empty while hidden.
    std::string Text() const;
    // The shown button with this label on the newest line that has one; nullptr when none has.
    wxButton* Button(const std::string& label) const;

private:
    struct Line {
        wxPanel* row = nullptr;
        wxStaticText* text = nullptr;
        wxButton* save = nullptr;
        wxButton* discard = nullptr;
        wxButton* cancel = nullptr;
        bool ended = false;
        bool told = false; // a reader has heard of it
    };
    Line& LineFor(std::uint64_t id);
    // Sets a line's text and buttons, keeps the newest few ended lines and shows the strip.
    void ShowLine(Line& line, const std::string& text, bool asking, bool running, bool over);
    void Hide();
    void HideFromTheKeyboard();
    void Place();

    wxWindow* webView_;
    wxBoxSizer* lines_ = nullptr;
    wxButton* close_ = nullptr;
    std::map<std::uint64_t, Line> shown_;
    std::uint64_t notices_ = 0;
};
