// SPDX-License-Identifier: MIT
#include "page_window.h"

#include "link_label.h"
#include "permission_bar.h"
#include "platform/window_geometry.h"
#include "platform/window_look.h"
#include "webview/text.h"

#include <algorithm>
#include <wx/sizer.h>
#include <wx/weakref.h>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kSmallest = 100;

} // namespace

PageWindow::PageWindow(wxWindow* owner, const webview::PageOpening& opening)
    : wxFrame(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kDefaultWidth, kDefaultHeight))
    , view_(std::make_unique<webview::PageView>(this, opening))
    , keys_(*this, {}, {})
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view_->Window(), 1, wxEXPAND);
    SetSizer(sizer);
    new PermissionBar(view_->Window(), view_->NativeView());
    new LinkLabel(view_->Window(), view_->NativeView());
    platform::UseCompactLook(*this);
    keys_.Attach(view_->Window(), view_->NativeView());
    // Over the window whose page asked for it, as a person expects a pop-up to appear.
    platform::CentreOverOpenerWhenShown(*this, opening.requester);
    view_->OnReadyToShow = [this](webview::PageView::Size size) { ShowWithSize(size); };
    view_->OnTitleChanged = [this] { UpdateTitle(); };
    // The engine may still be inside its own call: the window goes once that has returned.
    view_->OnCloseRequested = [this] { Destroy(); };
    // The close button asks the page first; the end of the session does not.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!event.CanVeto()) {
            event.Skip();
            return;
        }
        event.Veto();
        AskToClose([this] { Destroy(); });
    });
}

void PageWindow::AskToClose(std::function<void()> agreed)
{
    Raise();
    wxWeakRef<PageWindow> self(this);
    view_->AskToClose([self, agreed = std::move(agreed)] {
        if (self)
            agreed();
    });
}

PageWindow::~PageWindow() = default;

void PageWindow::ShowWithSize(webview::PageView::Size size)
{
    // The sizes a page asks for are those of its view; without them the window gets the main
    // window's first size.
    if (size.width > 0 && size.height > 0)
        SetClientSize(std::max(size.width, kSmallest), std::max(size.height, kSmallest));
    else
        platform::SetOuterSize(*this, kDefaultWidth, kDefaultHeight);
    UpdateTitle();
    Show();
}

void PageWindow::UpdateTitle()
{
    const std::string title = view_->Title();
    SetTitle(webview::ToWx(title.empty() ? view_->Url() : title));
}
