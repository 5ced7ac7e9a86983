// SPDX-License-Identifier: MIT
#include "link_hover.h"

#include "c_callback.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace webview {

namespace {

struct HoverReport {
    std::function<void(const std::string&, wxPoint)> report;
    std::string shown;
    wxPoint pointer = wxDefaultPosition;
};

// A motion or a crossing: the engine takes a pointer leaving the view for a window over it, such
// as the label, as a move too.
template <typename Event>
gboolean PointerMoved(GtkWidget*, Event* event, gpointer data)
{
    static_cast<HoverReport*>(data)->pointer = wxPoint(static_cast<int>(event->x), static_cast<int>(event->y));
    return FALSE;
}

void TargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data)
{
    auto* hover = static_cast<HoverReport*>(data);
    const gchar* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    std::string link = uri != nullptr ? uri : "";
    // The engine tells of every move over other content; the label changes only with the link.
    if (link == hover->shown)
        return;
    hover->shown = std::move(link);
    hover->report(hover->shown, hover->pointer);
}

} // namespace

void ReportHoveredLink(void* nativeView, std::function<void(const std::string&, wxPoint)> report)
{
    auto* hover = new HoverReport{std::move(report), {}};
    // The engine answers a move after it has seen it, so the position is the one its answer is for.
    g_signal_connect(nativeView, "motion-notify-event", G_CALLBACK(PointerMoved<GdkEventMotion>), hover);
    g_signal_connect(nativeView, "enter-notify-event", G_CALLBACK(PointerMoved<GdkEventCrossing>), hover);
    g_signal_connect(nativeView, "leave-notify-event", G_CALLBACK(PointerMoved<GdkEventCrossing>), hover);
    g_signal_connect_data(WEBKIT_WEB_VIEW(nativeView), "mouse-target-changed", G_CALLBACK(Caught<&TargetChanged>),
                          hover, [](gpointer data, GClosure*) { delete static_cast<HoverReport*>(data); },
                          GConnectFlags(0));
}

} // namespace webview
