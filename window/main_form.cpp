// SPDX-License-Identifier: MIT
#include "main_form.h"

#include "app.h"
#include "layout.h"
#include "link_label.h"
#include "page_closing.h"
#include "page_service.h"
#include "permission_bar.h"
#include "lists/error.h"
#include "lists/url_file.h"
#include "platform/accessible.h"
#include "platform/error_box.h"
#include "platform/first_frame.h"
#include "webview/text.h"
#include "platform/menu_bar.h"
#include "platform/window_geometry.h"
#include "platform/window_look.h"

#include <algorithm>
#include <initializer_list>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>
#include <wx/textctrl.h>

TMain* Main = nullptr;

namespace {

enum : int {
    kIdURL = wxID_HIGHEST + 1,
    kIdEnter,
    kIdBack,
    kIdNext,
    kIdTN,
    kIdWeb,
    kIdRE,
    kIdBase,
    kIdAboutBlank1,
    kIdN3,
    kIdN2,
    kIdB1,
    kIdB2,
};

constexpr int kTimerInterval = 1;
constexpr int kPageInfoInterval = 5000;

// Setting a value a control already has must cost nothing, so every setter compares first.
void SetLeft(wxWindow* control, int left)
{
    const wxPoint at = control->GetPosition();
    if (at.x != left)
        control->Move(left, at.y);
}

// A window smaller than its controls gives negative sizes; the toolkit takes those as zero.
void Resize(wxWindow* control, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (control->GetSize() != wxSize(width, height))
        control->SetSize(width, height);
}

void SetEnabled(wxWindow* control, bool enabled)
{
    if (control->IsEnabled() == enabled)
        return;
    // A control that goes off with the keyboard on it would leave the keyboard nowhere.
    if (!enabled && wxWindow::FindFocus() == control)
        control->Navigate(wxNavigationKeyEvent::IsForward);
    control->Enable(enabled);
}

void SetShown(std::initializer_list<wxWindow*> controls, bool shown)
{
    for (wxWindow* control : controls)
        control->Show(shown);
}

} // namespace

TMain::TMain()
    : wxFrame(nullptr, wxID_ANY, "Lunvard", wxPoint(155, 96), wxSize(640, 480))
    , T(kTimerInterval, false, [this] { TTimer(); })
    , T2(kPageInfoInterval, false, [this] { T2Timer(); })
{
    Main = this;
    try {
        platform::SetSmallestVisibleSize(*this, layout::kSmallestWidth, layout::kSmallestHeight);
        SetFont(platform::FormFont());
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        CreateMenu();
        CreateControls();
        Wire();
        // The layout timer lays out the controls, so it starts once they are there.
        T.SetEnabled(true);
        FormCreate();
    } catch (...) {
        // The destructor does not run for a window that was never made.
        delete client_;
        Main = nullptr;
        throw;
    }
    // The engine's view comes once the page it goes into, and so the window around it, is drawn.
    platform::AfterFirstDrawn(*webPage_, [this] { CreateWebView(); });
}

TMain::~TMain()
{
    platform::WithdrawFromReaders(*this);
    T.SetEnabled(false);
    T2.SetEnabled(false);
    addresses.OnChange = nullptr;
    // The controls go before the lists they read, which are members and would otherwise go first.
    delete client_;
    client_ = nullptr;
    if (Main == this)
        Main = nullptr;
}

void TMain::CreateMenu()
{
    MainMenu = new wxMenuBar;

    N1 = new wxMenu;
    aboutblank1 = N1->Append(kIdAboutBlank1, "about:blank");
    // Drawn as a separator, so it is reached only through its shortcut F12.
    N3 = N1->AppendSeparator();
    N2 = N1->Append(kIdN2, wxString::FromUTF8("Выход"));
    MainMenu->Append(N1, wxString::FromUTF8("Файл"));

    N4 = new wxMenu;
    auto* a1Menu = new wxMenu;
    auto* a2Menu = new wxMenu;
    // The toolkit wants a caption to create an item; the real, empty ones are set right after.
    b1 = a1Menu->Append(kIdB1, " ");
    b2 = a2Menu->Append(kIdB2, " ");
    a1 = N4->AppendSubMenu(a1Menu, " ");
    a2 = N4->AppendSubMenu(a2Menu, " ");
    MainMenu->Append(N4, wxString::FromUTF8("О сайте"));

    SetMenuBar(MainMenu);
    for (wxMenuItem* item : {a1, b1, a2, b2})
        platform::SetMenuCaption(*item, "");
    platform::SetTopMenuVisible(*N4, false);

    keys = std::make_unique<BrowserKeys>(*this, [this] { URL->FocusWithTextSelected(); },
        std::vector<wxAcceleratorEntry>{{wxACCEL_NORMAL, WXK_F12, kIdN3}});
}

void TMain::CreateControls()
{
    // The client area carries the controls at the window's coordinates; creation order is tab order.
    client_ = new wxPanel(this, wxID_ANY);
    client_->SetBackgroundColour(GetBackgroundColour());

    Enter = new wxButton(client_, kIdEnter, wxString::FromUTF8("Открыть"), wxPoint(496, 0), wxSize(50, 19));
    URL = new AddressBox(client_, kIdURL, addresses, wxPoint(0, 0), wxSize(489, 21));
    URL->SetText("URL");
    Base = new wxListBox(client_, kIdBase, wxPoint(9, 326), wxSize(70, 80));
    Base->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    Base->Append("Name = Base");
    Base->Hide();
    Back = new wxButton(client_, kIdBack, wxString::FromUTF8("Назад"), wxPoint(552, 0), wxSize(40, 19));
    Next = new wxButton(client_, kIdNext, wxString::FromUTF8("Вперёд"), wxPoint(591, 0), wxSize(40, 19));
    // "Вперёд" overlaps "Назад" by a pixel and is drawn over it.
    Next->Raise();
    // In the desktop's sans-serif "Вперёд" is 42 pixels wide, and 38 is what the button leaves
    // inside its border.
    Back->SetFont(platform::NarrowFormFont());
    Next->SetFont(platform::NarrowFormFont());

    TN = new wxNotebook(client_, kIdTN, wxPoint(1, 24), wxSize(630, 390));
    auto* webPage = new wxPanel(TN, wxID_ANY);
    auto* htmlPage = new wxPanel(TN, wxID_ANY);
    TN->AddPage(webPage, "Web", true);
    TN->AddPage(htmlPage, "Html", false);
    // The controls of the form's small sizes, and the title bar GTK may draw for the window.
    for (wxWindow* control : std::initializer_list<wxWindow*>{this, MainMenu, Enter, Back, Next, TN})
        platform::UseCompactLook(*control);
    webPage_ = webPage;
    Web = std::make_unique<DeferredWebView>();
    RE = new wxTextCtrl(htmlPage, kIdRE, wxEmptyString, wxPoint(0, 0), wxSize(622, 362),
        wxTE_MULTILINE | wxTE_RICH2 | wxBORDER_NONE);

    SB = CreateStatusBar(3);
    // The last panel takes the rest, so "Full Screen - F12" stays readable in the desktop's font.
    const int widths[] = {50, 280, -1};
    SB->SetStatusWidths(3, widths);
    SB->SetStatusText("[v.1.00]", 0);
    SB->SetStatusText(wxString::FromUTF8("Lunvard — a small browser"), 1);
    SB->SetStatusText("Full Screen - F12", 2);

    // What the window draws itself, readable by a screen reader.
    platform::ExposeStatusBar(*SB, {[this] { return SB->GetFieldsCount(); },
        [this](int panel) { return SB->GetStatusText(panel).utf8_string(); }, {}, {}});
    platform::ExposeList(*Base, {[this] { return static_cast<int>(Base->GetCount()); },
        [this](int row) { return Base->GetString(static_cast<unsigned>(row)).utf8_string(); }, {}, {}});
    // The first control of the tab order has the keyboard at start.
    Enter->SetFocus();
}

void TMain::CreateWebView()
{
    std::unique_ptr<webview::WebView> view;
    try {
        view = std::make_unique<webview::WebView>(webPage_, kIdWeb, 0, 0, webSize_.x, webSize_.y);
    } catch (...) {
        // Without its web view the window is of no use: say why and end with a failure.
        platform::ShowCurrentException();
        if (auto* app = dynamic_cast<App*>(wxTheApp))
            app->SetExitStatus(1);
        Destroy();
        return;
    }
    ServePageRequests(*view, *this);
    view->FollowLocation([this] { ShownPageMoved(); });
    view->ServePageFullScreen([this] { EnterPageFullScreen(); }, [this] { LeavePageFullScreen(); });
    keys->Attach(view->Window(), view->NativeView());
    new PermissionBar(view->Window(), view->NativeView());
    new LinkLabel(view->Window(), view->NativeView());
    view->OnLoadProgress([box = wxWeakRef<AddressBox>(URL)](double fraction) {
        if (box)
            box->ShowProgress(fraction);
    });
    Web->Attach(std::move(view));
}

void TMain::Wire()
{
    Enter->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EnterClick(); });
    Back->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BackClick(); });
    Next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextClick(); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { aboutblank1Click(); }, kIdAboutBlank1);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { N3Click(); }, kIdN3);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { N2Click(); }, kIdN2);
    URL->OnChange = [this] { URLChange(); };
    URL->OnEnter = [this] { EnterClick(); };
    URL->OnForget = [this](const std::string& address) { addresses.Forget(address); };
    addresses.OnChange = [this] { URL->EntriesChanged(); };
    urlFilePickUp_ = std::make_unique<UrlFilePickUp>(addresses);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { CloseOnceThePagesAgree(event, *this, *Web); });
    Bind(wxEVT_SIZE, &TMain::OnSize, this);
    // Some compositors announce the full-screen state after the size that goes with it.
    Bind(wxEVT_FULLSCREEN, [this](wxFullScreenEvent& event) {
        event.Skip();
        LayOutFullScreen();
    });
}

void TMain::FormCreate()
{
    // A missing URL file is only reported: the window opens with an empty list.
    try {
        addresses.Load();
    } catch (const lists::Error& e) {
        platform::ShowErrorBox(e.what());
    }
    URL->EntriesChanged();
    history.Start();
    Base->Clear();
    platform::SetOuterSize(*this, 640, 480);
}

void TMain::EnterClick()
{
    platform::SetTopMenuVisible(*N4, false);
    T2.SetEnabled(true);
    Web->Navigate(URL->Text());
    RE->ChangeValue(webview::ToWx(Web->LocationName()));
    history.RecordVisit(URL->Text());
    Base->Append(webview::ToWx(URL->Text()));
    addresses.Remember(URL->Text());
}

void TMain::BackClick()
{
    const std::string entry = history.StepBack();
    URL->SetText(entry);
    Web->Navigate(history.At(history.HistoryIndex()));
}

void TMain::NextClick()
{
    const std::string entry = history.StepForward();
    URL->SetText(entry);
    Web->Navigate(history.At(history.HistoryIndex()));
}

void TMain::aboutblank1Click()
{
    Web->Navigate("about:blank");
}

void TMain::N2Click()
{
    Close();
}

void TMain::URLChange()
{
    // The placeholder goes, the remembered entries stay.
    if (URL->Text() == "URL")
        URL->ClearText();
}

void TMain::TTimer()
{
    const wxSize window = platform::LayoutSize(*this);
    ApplyLayout(layout::NormalLayout(window.x, window.y));
    const bool back = history.CanStepBack();
    const bool next = history.CanStepForward();
    // What comes on goes first, so a button going off hands the keyboard to one that just came on.
    for (const auto& [button, on] : {std::pair{Back, back}, std::pair{Next, next}})
        if (on)
            SetEnabled(button, true);
    SetEnabled(Back, back);
    SetEnabled(Next, next);
}

void TMain::ApplyLayout(const layout::Layout& l)
{
    SetLeft(Next, l.nextLeft);
    SetLeft(Back, l.backLeft);
    SetLeft(Enter, l.enterLeft);
    Resize(URL, l.urlWidth, URL->GetSize().y);
    Resize(TN, l.notebookWidth, l.notebookHeight);
    webSize_ = wxSize(std::max(l.webWidth, 0), std::max(l.webHeight, 0));
    if (wxWindow* web = Web->Window())
        Resize(web, webSize_.x, webSize_.y);
    Resize(RE, l.richTextWidth, l.richTextHeight);
}

void TMain::N3Click()
{
    // F12 first gives back the mode a page's full screen covers.
    if (pageFullScreen_) {
        Web->LeavePageFullScreen();
        LeavePageFullScreen();
        return;
    }
    if (platform::GetBorderStyle(*this) == platform::BorderStyle::Sizeable) {
        platform::SetBorderStyle(*this, platform::BorderStyle::None);
        platform::SetFullScreenState(*this, true);
        platform::SetTopMenuVisible(*N1, false);
        SB->Hide();
        T.SetEnabled(false);
        fullScreenLayoutPending_ = true;
        LayOutFullScreen();
    } else {
        fullScreenLayoutPending_ = false;
        platform::SetBorderStyle(*this, platform::BorderStyle::Sizeable);
        platform::SetFullScreenState(*this, false);
        platform::SetOuterSize(*this, 640, 480);
        platform::CentreOnMonitor(*this, 640, 480);
        platform::SetTopMenuVisible(*N1, true);
        SB->Show();
        T.SetEnabled(true);
    }
}

void TMain::LayOutFullScreen()
{
    // The window manager applies the state later; laying out from the old size would be wrong.
    if (!fullScreenLayoutPending_ || pageFullScreen_ || !platform::InFullScreenState(*this))
        return;
    int monitorWidth = 0;
    int monitorHeight = 0;
    platform::MonitorSize(*this, monitorWidth, monitorHeight);
    const wxSize window = platform::VisibleSize(*this);
    if (window != wxSize(monitorWidth, monitorHeight))
        return;
    fullScreenLayoutPending_ = false;
    ApplyLayout(layout::FullScreenLayout(window.x, window.y));
}

void TMain::EnterPageFullScreen()
{
    if (pageFullScreen_)
        return;
    pageFullScreen_ = true;
    T.SetEnabled(false);
    // Nothing of the window is shown around the page, whichever mode is under it.
    MainMenu->Hide();
    SB->Hide();
    SetShown({URL, Enter, Back, Next}, false);
    pageShownBeforeFullScreen_ = TN->GetSelection();
    // Changing to the page already shown would still give the keyboard to the notebook page.
    if (pageShownBeforeFullScreen_ != 0)
        TN->ChangeSelection(0);
    platform::SetTabsShown(*TN, false);
    TN->Move(0, 0);
    ShowFullScreen(true, 0);
    LayOutPageFullScreen();
}

void TMain::LeavePageFullScreen()
{
    if (!pageFullScreen_)
        return;
    pageFullScreen_ = false;
    platform::SetTabsShown(*TN, true);
    if (pageShownBeforeFullScreen_ != 0)
        TN->ChangeSelection(pageShownBeforeFullScreen_);
    TN->Move(1, 24);
    SetShown({URL, Enter, Back, Next}, true);
    MainMenu->Show();
    if (platform::GetBorderStyle(*this) == platform::BorderStyle::Sizeable) {
        // The window manager gives the window back where and as big as it was, maximized or not.
        ShowFullScreen(false, 0);
        SB->Show();
        T.SetEnabled(true);
    } else {
        fullScreenLayoutPending_ = true;
        LayOutFullScreen();
    }
}

void TMain::LayOutPageFullScreen()
{
    if (!pageFullScreen_)
        return;
    const wxSize area = GetClientSize();
    Resize(TN, area.x, area.y);
    webSize_ = wxSize(std::max(area.x, 0), std::max(area.y, 0));
    if (wxWindow* web = Web->Window())
        Resize(web, webSize_.x, webSize_.y);
}

void TMain::OnSize(wxSizeEvent& event)
{
    event.Skip();
    LayOutFullScreen();
    LayOutPageFullScreen();
}

void TMain::ShownPageMoved()
{
    // The box names the page shown, as long as it does not hold what the user is typing.
    const std::string shown = Web->LocationURL();
    if (!URL->BeingEdited())
        URL->SetText(shown);
    if (platform::TopMenuVisible(*N4))
        platform::SetMenuCaption(*b1, shown);
}

void TMain::T2Timer()
{
    platform::SetTopMenuVisible(*N4, true);
    platform::SetMenuCaption(*a1, "URL:");
    platform::SetMenuCaption(*b1, Web->LocationURL());
    platform::SetMenuCaption(*a2, "LocName:");
    platform::SetMenuCaption(*b2, Web->LocationName());
    T2.SetEnabled(false);
}
