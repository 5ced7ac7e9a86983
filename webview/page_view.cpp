// SPDX-License-Identifier: MIT
#include "engine_requests.h"

#include "c_callback.h"
#include "view_state.h"

#include <wx/nativewin.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace webview {

// --- Page windows' views -----------------------------------------------------------------------

struct PageView::Impl {
    WebKitWebView* native = nullptr;
    wxWeakRef<wxWindow> window;
    // The size the page's window features asked for, and the watch that takes it.
    PageView::Size asked;
    gulong askedWatch = 0;
    guint askedUntil = 0;
};

namespace {

void OnPageTitle(WebKitWebView*, GParamSpec*, PageView* page)
{
    if (page->OnTitleChanged)
        page->OnTitleChanged();
}

// The engine (2.50) crashes soon after a view goes that once had a page in full screen, unless the
// view's web process has ended first; a page window's process is its opener's too, so its pages
// are told that full screen is not offered. The settings are its own copy of its opener's.
void WithoutPageFullScreen(WebKitWebView* view)
{
    GObject* shared = G_OBJECT(webkit_web_view_get_settings(view));
    WebKitSettings* own = webkit_settings_new();
    guint count = 0;
    GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(shared), &count);
    for (guint i = 0; i < count; ++i) {
        const GParamFlags flags = properties[i]->flags;
        if ((flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED)))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, properties[i]->value_type);
        g_object_get_property(shared, properties[i]->name, &value);
        g_object_set_property(G_OBJECT(own), properties[i]->name, &value);
        g_value_unset(&value);
    }
    g_free(properties);
    webkit_settings_set_enable_fullscreen(own, FALSE);
    webkit_web_view_set_settings(view, own);
    g_object_unref(own);
}

} // namespace

PageView::PageView(wxWindow* parent, const PageOpening& opening) : impl_(std::make_unique<Impl>())
{
    auto* requester = static_cast<WebKitWebView*>(opening.requester);
    impl_->native = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(requester));
    // Ours until this object goes, so its handlers can be taken off whichever side goes first.
    g_object_ref_sink(impl_->native);
    WithoutPageFullScreen(impl_->native);
    const detail::ViewState* from = detail::StateOf(requester);
    detail::ServeRequests(impl_->native, from ? from->hooks : PageHooks{});
    detail::DrawDialogsInDesktopFont(impl_->native);
    // The engine applies the size of the page's window features as soon as it has the view back,
    // before the loop turns again. What it sets later, when the page gave none, is its own guess
    // from the opener's window as the toolkit measures it (frames and shadows counted differently
    // on every desktop), and is not the page's.
    constexpr auto takeAsked = +[](WebKitWindowProperties* properties, GParamSpec*, Impl* impl) {
        GdkRectangle geometry{};
        webkit_window_properties_get_geometry(properties, &geometry);
        impl->asked = {std::max(geometry.width, 0), std::max(geometry.height, 0)};
    };
    impl_->askedWatch = g_signal_connect(webkit_web_view_get_window_properties(impl_->native), "notify::geometry",
        G_CALLBACK(takeAsked), impl_.get());
    impl_->askedUntil = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        g_signal_handler_disconnect(webkit_web_view_get_window_properties(impl->native), impl->askedWatch);
        impl->askedWatch = 0;
        impl->askedUntil = 0;
        return G_SOURCE_REMOVE;
    }, impl_.get(), nullptr);
    g_signal_connect(impl_->native, "ready-to-show", G_CALLBACK(Guarded([](WebKitWebView*, PageView* page) {
        if (page->OnReadyToShow)
            page->OnReadyToShow(page->impl_->asked);
    })), this);
    g_signal_connect(impl_->native, "notify::title", G_CALLBACK(Caught<OnPageTitle>), this);
    // A page without a title is named by its address, which moves without the title changing.
    g_signal_connect(impl_->native, "notify::uri", G_CALLBACK(Caught<OnPageTitle>), this);
    detail::WhenPageClosesItself(impl_->native, [this] {
        if (OnCloseRequested)
            OnCloseRequested();
    });
    // The toolkit's window takes a reference of its own and drops it when it is destroyed.
    impl_->window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(impl_->native));
}

PageView::~PageView()
{
    if (impl_->askedUntil) {
        g_source_remove(impl_->askedUntil);
        g_signal_handler_disconnect(webkit_web_view_get_window_properties(impl_->native), impl_->askedWatch);
    }
    g_signal_handlers_disconnect_by_data(impl_->native, this);
    detail::WhenPageClosesItself(impl_->native, nullptr);
    if (impl_->window)
        impl_->window->Destroy();
    g_object_unref(impl_->native);
}

wxWindow* PageView::Window() const
{
    return impl_->window.get();
}

void* PageView::NativeView() const
{
    return impl_->native;
}

void PageView::AskToClose(std::function<void()> agreed)
{
    detail::AskToClose(impl_->native, std::move(agreed));
}

std::string PageView::Title() const
{
    const gchar* title = webkit_web_view_get_title(impl_->native);
    return title ? title : "";
}

std::string PageView::Url() const
{
    const gchar* uri = webkit_web_view_get_uri(impl_->native);
    return uri ? uri : "";
}

} // namespace webview
