// SPDX-License-Identifier: MIT
#pragma once

#include "platform/timer.h"
#include "webview/page_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/accel.h>

class FindStrip;
class wxFrame;
class wxPanel;
class wxStaticText;

namespace keys {

// What the keys every browser has do.
enum class Command {
    FocusAddress,
    Reload,
    ReloadWithoutCache,
    Stop,
    PageBack,
    PageForward,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Find,
    FindNext,
    FindPrevious,
    Print,
};

struct Binding {
    int flags; // wxACCEL_CTRL, wxACCEL_SHIFT, wxACCEL_ALT, or wxACCEL_NORMAL
    int key;   // a wx key code
    Command command;
};

// Every key and its command, in one table. A window without an address box leaves out
// FocusAddress.
const std::vector<Binding>& Bindings();

// The zoom level after one step in (+1) or out (-1) from `current`, through the usual levels from
// 30 % to 300 %; 0 goes back to the page's own size. A level between two steps goes to the next
// one in that direction.
double ZoomStep(double current, int direction);

// "100 %" for 1.0.
std::string ZoomText(double level);

// "3 of 12", or "not found"; nothing while there is nothing to find.
std::string FindText(const webview::FindState& found, bool searching);

} // namespace keys

// The keys every browser has, wired to a window and the page it shows: the table of them becomes
// the window's accelerator table, so a key the focused control or the page takes for itself
// (with preventDefault) never reaches them. The zoom level shows briefly over the page, and
// Ctrl+F opens the find strip over its top edge.
class BrowserKeys {
public:
    // `focusAddress` is empty in a window without an address box. `own` are the window's own
    // shortcuts, which share its one accelerator table.
    BrowserKeys(wxFrame& window, std::function<void()> focusAddress, std::vector<wxAcceleratorEntry> own);
    ~BrowserKeys();

    // The page's view has come: `pageWindow` is its window, `nativeView` the engine's.
    void Attach(wxWindow* pageWindow, void* nativeView);

    void Run(keys::Command command);
    webview::PageControl* Page() { return page_.get(); }
    FindStrip* Finder() { return find_; }
    // What the zoom indicator shows, or "" while it is hidden.
    std::string ShownZoom() const;

private:
    void Zoom(int direction);

    wxFrame& window_;
    std::function<void()> focusAddress_;
    wxWindow* pageWindow_ = nullptr;
    std::unique_ptr<webview::PageControl> page_;
    FindStrip* find_ = nullptr;
    wxPanel* zoomPanel_ = nullptr;
    wxStaticText* zoomText_ = nullptr;
    platform::Timer zoomShown_;
    // The command just run had nothing to do: its key goes on as if no table had it.
    bool handedOn_ = false;
};
