// SPDX-License-Identifier: MIT
#include "link_hover.h"

#include "c_callback.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace webview {

namespace {

struct HoverReport {
    std::function<void(const std::string&)> report;
    std::string shown;
};

void TargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data)
{
    auto* hover = static_cast<HoverReport*>(data);
    const gchar* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    std::string link = uri != nullptr ? uri : "";
    // The engine tells of every move over other content; the label changes only with the link.
    if (link == hover->shown)
        return;
    hover->shown = std::move(link);
    hover->report(hover->shown);
}

} // namespace

void ReportHoveredLink(void* nativeView, std::function<void(const std::string&)> report)
{
    g_signal_connect_data(WEBKIT_WEB_VIEW(nativeView), "mouse-target-changed", G_CALLBACK(Caught<&TargetChanged>),
                          new HoverReport{std::move(report), {}},
                          [](gpointer data, GClosure*) { delete static_cast<HoverReport*>(data); }, GConnectFlags(0));
}

} // namespace webview
