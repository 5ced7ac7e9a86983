// SPDX-License-Identifier: MIT
#include "page_control.h"

#include "c_callback.h"
#include "view_state.h"

#include <webkit2/webkit2.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>

namespace webview {

namespace {

// More matches than this are counted as this many; a search of one letter in a long page would
// otherwise keep the engine busy marking them.
constexpr guint kMostMatches = 9999;
// The buttons X and Wayland number 8 and 9 are the mouse's back and forward.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

} // namespace

struct PageControl::Impl {
    WebKitWebView* view = nullptr;
    PageControl* owner = nullptr;
    FindState found;
    // The engine counts the matches for a new search only; a step to the next one says 1. Each
    // letter typed is a new search, answered in their order.
    bool counting = false;
    // Smooth scrolling with Ctrl held, not yet a whole step.
    double wheel = 0;
};

namespace {

void OnFoundText(WebKitFindController*, guint matches, PageControl::Impl* impl)
{
    if (!impl->counting)
        return;
    impl->found.matches = static_cast<int>(std::min(matches, kMostMatches));
    impl->found.current = impl->found.matches > 0 ? 1 : 0;
    if (impl->owner->OnFound)
        impl->owner->OnFound(impl->found);
}

void OnNotFound(WebKitFindController*, PageControl::Impl* impl)
{
    impl->found = FindState{};
    if (impl->owner->OnFound)
        impl->owner->OnFound(impl->found);
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, PageControl::Impl* impl)
{
    if (event->type != GDK_BUTTON_PRESS || (event->button != kBackButton && event->button != kForwardButton))
        return FALSE;
    if (impl->owner->OnHistoryStep)
        impl->owner->OnHistoryStep(event->button == kBackButton ? -1 : 1);
    return TRUE;
}

// The engine takes Alt with an arrow for moving in the page even where the page does nothing with
// it, so it would never come back to the window: the page's history steps come first.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, PageControl::Impl* impl)
{
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_MOD1_MASK)
        return FALSE;
    int direction = 0;
    if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left)
        direction = -1;
    else if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right)
        direction = 1;
    if (direction == 0 || !impl->owner->OnHistoryStep)
        return FALSE;
    impl->owner->OnHistoryStep(direction);
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, PageControl::Impl* impl)
{
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK)
        return FALSE;
    int step = 0;
    if (event->direction == GDK_SCROLL_UP)
        step = 1;
    else if (event->direction == GDK_SCROLL_DOWN)
        step = -1;
    else if (event->direction == GDK_SCROLL_SMOOTH) {
        // A touchpad sends many small deltas for one swipe; a wheel's notch is one whole.
        impl->wheel += event->delta_y;
        if (std::abs(impl->wheel) >= 1.0) {
            step = impl->wheel < 0 ? 1 : -1;
            impl->wheel = 0;
        }
    }
    // A sideways Ctrl+wheel neither zooms nor scrolls the page.
    if (step != 0 && impl->owner->OnZoomWheel)
        impl->owner->OnZoomWheel(step);
    return TRUE;
}

WebKitFindController* FinderOf(WebKitWebView* view)
{
    return webkit_web_view_get_find_controller(view);
}

} // namespace

PageControl::PageControl(void* nativeView) : impl_(std::make_unique<Impl>())
{
    impl_->view = WEBKIT_WEB_VIEW(nativeView);
    impl_->owner = this;
    g_object_ref(impl_->view);
    WebKitFindController* finder = FinderOf(impl_->view);
    g_signal_connect(finder, "found-text", G_CALLBACK(Caught<OnFoundText>), impl_.get());
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(Caught<OnNotFound>), impl_.get());
    // Before the engine's own handlers, which would hand the buttons and the wheel to the page.
    gtk_widget_add_events(GTK_WIDGET(impl_->view), GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(impl_->view, "button-press-event", G_CALLBACK(Caught<OnButtonPress>), impl_.get());
    g_signal_connect(impl_->view, "scroll-event", G_CALLBACK(Caught<OnScroll>), impl_.get());
    g_signal_connect(impl_->view, "key-press-event", G_CALLBACK(Caught<OnKeyPress>), impl_.get());
}

PageControl::~PageControl()
{
    g_signal_handlers_disconnect_by_data(FinderOf(impl_->view), impl_.get());
    g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
    g_object_unref(impl_->view);
}

namespace {

// A load the user starts here replaces the address the user opened before, which is no longer
// waited for.
void ForgetUserOpen(WebKitWebView* view)
{
    if (detail::ViewState* state = detail::StateOf(view))
        state->userLoad.clear();
}

} // namespace

void PageControl::Reload(Cache cache)
{
    ForgetUserOpen(impl_->view);
    if (cache == Cache::Bypass)
        webkit_web_view_reload_bypass_cache(impl_->view);
    else
        webkit_web_view_reload(impl_->view);
}

bool PageControl::Stop()
{
    if (!webkit_web_view_is_loading(impl_->view))
        return false;
    ForgetUserOpen(impl_->view);
    webkit_web_view_stop_loading(impl_->view);
    return true;
}

bool PageControl::Loading() const
{
    return webkit_web_view_is_loading(impl_->view);
}

bool PageControl::GoBack()
{
    if (!webkit_web_view_can_go_back(impl_->view))
        return false;
    ForgetUserOpen(impl_->view);
    webkit_web_view_go_back(impl_->view);
    return true;
}

bool PageControl::GoForward()
{
    if (!webkit_web_view_can_go_forward(impl_->view))
        return false;
    ForgetUserOpen(impl_->view);
    webkit_web_view_go_forward(impl_->view);
    return true;
}

double PageControl::Zoom() const
{
    return webkit_web_view_get_zoom_level(impl_->view);
}

void PageControl::SetZoom(double level)
{
    webkit_web_view_set_zoom_level(impl_->view, level);
}

void PageControl::Find(const std::string& text)
{
    WebKitFindController* finder = FinderOf(impl_->view);
    if (text.empty()) {
        EndFind();
        if (OnFound)
            OnFound(impl_->found);
        return;
    }
    impl_->counting = true;
    webkit_find_controller_search(finder, text.c_str(),
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, kMostMatches);
}

void PageControl::FindNext()
{
    FindState& found = impl_->found;
    if (found.matches == 0)
        return;
    impl_->counting = false;
    found.current = found.current % found.matches + 1;
    webkit_find_controller_search_next(FinderOf(impl_->view));
}

void PageControl::FindPrevious()
{
    FindState& found = impl_->found;
    if (found.matches == 0)
        return;
    impl_->counting = false;
    found.current = found.current == 1 ? found.matches : found.current - 1;
    webkit_find_controller_search_previous(FinderOf(impl_->view));
}

void PageControl::EndFind()
{
    impl_->found = FindState{};
    webkit_find_controller_search_finish(FinderOf(impl_->view));
}

FindState PageControl::Found() const
{
    return impl_->found;
}

void PageControl::Print(wxWindow* owner)
{
    WebKitPrintOperation* operation = webkit_print_operation_new(impl_->view);
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    GtkWindow* parent = top ? GTK_WINDOW(top->GetHandle()) : nullptr;
    // The dialog runs its own loop until it is answered; printing then goes on without it and
    // holds the operation until it has finished.
    if (webkit_print_operation_run_dialog(operation, parent) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        g_object_unref(operation);
        return;
    }
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
}

} // namespace webview
