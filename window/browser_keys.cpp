// SPDX-License-Identifier: MIT
#include "browser_keys.h"

#include "find_strip.h"
#include "webview/text.h"

#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace keys {

namespace {

// Turns keyboard shortcuts into commands on the shown page and displays the zoom level briefly
// after each zoom step. The constructor installs the shortcuts and routes their menu ids to Run;
// the page's history steps go there too, while its zoom wheel calls Zoom directly. Until Attach
// supplies a page, only the address command acts and other commands hand their key on. Run reports
// that through handedOn_, which the menu handler reads and clears. ZoomStep relies on the levels
// here being in ascending order.
constexpr std::array kZoomLevels{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0};
// Levels read back from the engine may differ from ours in the last bits.
constexpr double kSameLevel = 0.005;

} // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<Binding>& Bindings()
{
    using C = Command;
    constexpr int kCtrl = wxACCEL_CTRL;
    constexpr int kCtrlShift = wxACCEL_CTRL | wxACCEL_SHIFT;
    // Plus and minus are on the main keys with and without Shift, depending on the layout, and on
    // the keypad.
    static const std::vector<Binding> bindings{
        {kCtrl, 'L', C::FocusAddress},
        {wxACCEL_NORMAL, WXK_F6, C::FocusAddress},
        {wxACCEL_ALT, 'D', C::FocusAddress},
        {wxACCEL_NORMAL, WXK_F5, C::Reload},
        {kCtrl, 'R', C::Reload},
        {wxACCEL_SHIFT, WXK_F5, C::ReloadWithoutCache},
        {kCtrlShift, 'R', C::ReloadWithoutCache},
        {wxACCEL_NORMAL, WXK_ESCAPE, C::Stop},
        {wxACCEL_ALT, WXK_LEFT, C::PageBack},
        {wxACCEL_ALT, WXK_RIGHT, C::PageForward},
        {kCtrl, '+', C::ZoomIn},
        {kCtrlShift, '+', C::ZoomIn},
        {kCtrl, '=', C::ZoomIn},
        {kCtrlShift, '=', C::ZoomIn},
        {kCtrl, WXK_NUMPAD_ADD, C::ZoomIn},
        {kCtrl, '-', C::ZoomOut},
        {kCtrl, WXK_NUMPAD_SUBTRACT, C::ZoomOut},
        {kCtrl, '0', C::ZoomReset},
        {kCtrl, WXK_NUMPAD0, C::ZoomReset},
        {kCtrl, 'F', C::Find},
        {wxACCEL_NORMAL, WXK_F3, C::FindNext},
        {wxACCEL_SHIFT, WXK_F3, C::FindPrevious},
        {kCtrl, 'P', C::Print},
    };
    return bindings;
}

// Takes the nearest level clearly beyond the current one, so values between levels snap to the
// list: 1.05 goes up to 1.1 or down to 1.0. The tolerance keeps a 1.1 read back as 1.0999 from
// stepping up to 1.1 again; it goes to 1.2. With no level left, the end of the list is returned,
// and direction 0 gives 1.0.
double ZoomStep(double current, int direction)
{
    if (direction == 0)
        return 1.0;
    if (direction > 0) {
        for (double level : kZoomLevels)
            if (level > current + kSameLevel)
                return level;
        return kZoomLevels.back();
    }
    for (auto level = kZoomLevels.rbegin(); level != kZoomLevels.rend(); ++level)
        if (*level < current - kSameLevel)
            return *level;
    return kZoomLevels.front();
}

// Rounds instead of truncating, because a level times 100 need not be exact in floating point;
// 0.67 gives "67 %".
std::string ZoomText(double level)
{
    return std::to_string(static_cast<int>(std::lround(level * 100))) + " %";
}

// Without a search the text is empty, which keeps "not found" for searches that had no match. The
// second of five matches reads "2 of 5".
std::string FindText(const webview::FindState& found, bool searching)
{
    if (!searching)
        return std::string();
    if (found.matches == 0)
        return "not found";
    return std::to_string(found.current) + " of " + std::to_string(found.matches);
}

} // namespace keys

namespace {

// The commands' menu ids, after those the windows give their own items.
constexpr int kFirstId = wxID_HIGHEST + 500;
constexpr int kZoomShownMs = 1500;

// The menu handler subtracts kFirstId to get the command back. It is bound to the ids from
// FocusAddress to Print, so a command whose value lies outside that range would not reach it.
int IdOf(keys::Command command)
{
    return kFirstId + static_cast<int>(command);
}

} // namespace

BrowserKeys::BrowserKeys(wxFrame& window, std::function<void()> focusAddress, std::vector<wxAcceleratorEntry> own)
    : window_(window)
    , focusAddress_(std::move(focusAddress))
    , zoomShown_(kZoomShownMs, false, [this] {
        zoomShown_.SetEnabled(false);
        if (zoomPanel_)
            zoomPanel_->Hide();
    })
{
    // SetAcceleratorTable replaces the window's whole table, so the window's own entries have to
    // be merged into this one.
    std::vector<wxAcceleratorEntry> table = std::move(own);
    for (const keys::Binding& binding : keys::Bindings()) {
        // Run calls focusAddress_ unchecked, so without a callback its keys are not registered.
        if (binding.command == keys::Command::FocusAddress && !focusAddress_)
            continue;
        table.emplace_back(binding.flags, binding.key, IdOf(binding.command));
    }
    window_.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(table.size()), table.data()));
    window_.Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        Run(static_cast<keys::Command>(event.GetId() - kFirstId));
        // A command with nothing to do hands the key on, so Esc still reaches what it is for.
        event.Skip(handedOn_);
        // Run does not reset the flag for most commands, so a leftover value would hand on the
        // next key as well.
        handedOn_ = false;
    }, IdOf(keys::Command::FocusAddress), IdOf(keys::Command::Print));
}

// Stops the timer before the members go, since its callback uses them.
BrowserKeys::~BrowserKeys()
{
    zoomShown_.SetEnabled(false);
}

// Must run before any page command can act. The zoom panel shares the page window's parent, so
// Zoom can place it in the same coordinates as the page; that parent also owns and destroys it.
void BrowserKeys::Attach(wxWindow* pageWindow, void* nativeView)
{
    pageWindow_ = pageWindow;
    page_ = std::make_unique<webview::PageControl>(nativeView);
    page_->OnHistoryStep = [this](int direction) {
        Run(direction < 0 ? keys::Command::PageBack : keys::Command::PageForward);
    };
    page_->OnZoomWheel = [this](int step) { Zoom(step); };
    find_ = new FindStrip(pageWindow, *page_);

    zoomPanel_ = new wxPanel(pageWindow->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE,
        "zoom");
    zoomPanel_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    zoomText_ = new wxStaticText(zoomPanel_, wxID_ANY, "300 %");
    zoomText_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    zoomText_->SetFont(zoomText_->GetFont().Scaled(1.5f));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(zoomText_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    zoomPanel_->SetSizerAndFit(sizer);
    zoomPanel_->Hide();
}

void BrowserKeys::Run(keys::Command command)
{
    using C = keys::Command;
    // Handled ahead of the page check, because reaching the address box needs no page.
    if (command == C::FocusAddress) {
        focusAddress_();
        return;
    }
    if (!page_) {
        handedOn_ = true;
        return;
    }
    switch (command) {
    case C::FocusAddress:
        break;
    case C::Reload:
        page_->Reload(webview::Cache::Use);
        break;
    case C::ReloadWithoutCache:
        page_->Reload(webview::Cache::Bypass);
        break;
    case C::Stop:
        // When there was nothing to stop, Esc is handed on to whatever else wants it.
        handedOn_ = !page_->Stop();
        break;
    case C::PageBack:
        page_->GoBack();
        break;
    case C::PageForward:
        page_->GoForward();
        break;
    case C::ZoomIn:
        Zoom(1);
        break;
    case C::ZoomOut:
        Zoom(-1);
        break;
    case C::ZoomReset:
        Zoom(0);
        break;
    case C::Find:
        find_->Open();
        break;
    case C::FindNext:
        // With the strip closed there is no visible search to continue, so it is opened instead.
        find_->IsShown() ? find_->Next() : find_->Open();
        break;
    case C::FindPrevious:
        find_->IsShown() ? find_->Previous() : find_->Open();
        break;
    case C::Print:
        page_->Print(&window_);
        break;
    }
}

// Uses the page and panel unchecked, so it may run only after Attach; Run's page check and the
// wheel callback set there ensure this.
void BrowserKeys::Zoom(int direction)
{
    const double level = keys::ZoomStep(page_->Zoom(), direction);
    page_->SetZoom(level);
    zoomText_->SetLabel(webview::ToWx(keys::ZoomText(level)));
    // Drops the cached size so that Fit measures the new label; going from "90 %" to "100 %" needs
    // a wider panel.
    zoomText_->InvalidateBestSize();
    zoomPanel_->Fit();
    const wxRect view = pageWindow_->GetRect();
    const wxSize size = zoomPanel_->GetSize();
    // Centres the panel over the page: in a view 800 wide, a panel 100 wide starts 350 from the
    // view's left edge.
    zoomPanel_->SetSize(view.x + (view.width - size.x) / 2, view.y + (view.height - size.y) / 2, size.x, size.y);
    zoomPanel_->Show();
    zoomPanel_->Layout();
    // The page window is a sibling and could otherwise cover the panel.
    zoomPanel_->Raise();
    // Each step shows the level for the whole time again.
    zoomShown_.SetEnabled(false);
    zoomShown_.SetEnabled(true);
}

// Empty before Attach and again once the timer has hidden the panel.
std::string BrowserKeys::ShownZoom() const
{
    return zoomPanel_ && zoomPanel_->IsShown() ? webview::FromWx(zoomText_->GetLabel()) : std::string();
}
