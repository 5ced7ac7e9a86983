// SPDX-License-Identifier: MIT
#pragma once

#include "address_box.h"
#include "browser_keys.h"
#include "deferred_web_view.h"
#include "layout.h"
#include "lists/address_list.h"
#include "lists/history.h"
#include "platform/timer.h"
#include "url_file_pick_up.h"

#include <memory>
#include <wx/frame.h>

class wxButton;
class wxListBox;
class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxNotebook;
class wxPanel;
class wxStatusBar;
class wxTextCtrl;

// The browser's one window: the address box, the three buttons, the "Web" / "Html" notebook, the
// menus and the two timers, with one handler per event.
class TMain : public wxFrame {
public:
    TMain();
    ~TMain() override;

    // Controls, named as the window's description names them.
    AddressBox* URL = nullptr;
    wxButton* Enter = nullptr;
    wxButton* Back = nullptr;
    wxButton* Next = nullptr;
    wxNotebook* TN = nullptr;
    // There from the start; the engine's view inside it comes after the first frame (CreateWebView).
    std::unique_ptr<DeferredWebView> Web;
    wxTextCtrl* RE = nullptr;
    wxListBox* Base = nullptr;
    wxStatusBar* SB = nullptr;

    wxMenuBar* MainMenu = nullptr;
    wxMenu* N1 = nullptr;
    wxMenuItem* aboutblank1 = nullptr;
    wxMenuItem* N3 = nullptr;
    wxMenuItem* N2 = nullptr;
    wxMenu* N4 = nullptr;
    wxMenuItem* a1 = nullptr;
    wxMenuItem* b1 = nullptr;
    wxMenuItem* a2 = nullptr;
    wxMenuItem* b2 = nullptr;

    platform::Timer T;
    platform::Timer T2;

    // The keys every browser has, over the page the window shows.
    std::unique_ptr<BrowserKeys> keys;

    lists::History history;
    lists::AddressList addresses;

    // Handlers.
    void FormCreate();
    void EnterClick();
    void BackClick();
    void NextClick();
    void aboutblank1Click();
    void N2Click();
    void N3Click();
    void URLChange();
    void TTimer();
    void T2Timer();
    // The page shown went to another address by itself.
    void ShownPageMoved();

private:
    void CreateControls();
    void CreateMenu();
    // The one place the engine's view comes into being, in the "Web" page.
    void CreateWebView();
    void Wire();
    void OnSize(wxSizeEvent& event);
    void LayOutFullScreen();
    // A page's element over the whole screen, above whichever mode the window is in; leaving
    // gives that mode back as it was.
    void EnterPageFullScreen();
    void LeavePageFullScreen();
    void LayOutPageFullScreen();
    void ApplyLayout(const layout::Layout& l);

    wxPanel* client_ = nullptr;
    wxPanel* webPage_ = nullptr;
    // What the layout last gave the web view, for a view that comes later.
    wxSize webSize_{622, 362};
    std::unique_ptr<UrlFilePickUp> urlFilePickUp_;
    // Entering full-screen mode lays out once, from the size the window manager then gives.
    bool fullScreenLayoutPending_ = false;
    // The mode under a page's full screen is still read from the border style alone.
    bool pageFullScreen_ = false;
    int pageShownBeforeFullScreen_ = 0;
};

// The main window, set before any of its handlers runs.
extern TMain* Main;
