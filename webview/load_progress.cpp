// SPDX-License-Identifier: MIT
#include "c_callback.h"
#include "load_progress.h"

#include <functional>
#include <memory>

namespace webview::detail {

namespace {

// Passes a view's load progress on to one callback. Two signal handlers share a single state:
// "load-changed" switches its loading flag and reports at each stage of a load, while the
// estimate's change notices are passed on only as long as that flag is set.
struct ProgressReport {
    std::function<void(double)> report;
    bool loading = false;
};

void ProgressChanged(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto* progress = static_cast<ProgressReport*>(data);
    if (progress->loading)
        progress->report(webkit_web_view_get_estimated_load_progress(view));
}

// A load that fails or is stopped ends with FINISHED too.
void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* progress = static_cast<ProgressReport*>(data);
    // Every event but FINISHED, such as a redirect or a commit, keeps the estimates flowing; after
    // it, late changes of the estimate are dropped, so the 0 stands until the next load.
    progress->loading = event != WEBKIT_LOAD_FINISHED;
    progress->report(progress->loading ? webkit_web_view_get_estimated_load_progress(view) : 0.0);
}

} // namespace

// Each call adds its own pair of handlers and replaces no earlier report.
void ReportLoadProgress(WebKitWebView* view, std::function<void(double)> report)
{
    auto progress = std::make_shared<ProgressReport>(ProgressReport{std::move(report)});
    // GLib runs this once for each connection as its closure goes; the state dies with the last of
    // the two.
    const auto destroy = [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ProgressReport>*>(data); };
    g_signal_connect_data(view, "notify::estimated-load-progress",
                          G_CALLBACK(+[](WebKitWebView* v, GParamSpec* s, gpointer d) {
                              Caught<&ProgressChanged>(v, s, static_cast<std::shared_ptr<ProgressReport>*>(d)->get());
                          }),
                          new std::shared_ptr(progress), destroy, GConnectFlags(0));
    g_signal_connect_data(view, "load-changed",
                          G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
                              Caught<&LoadChanged>(v, e, static_cast<std::shared_ptr<ProgressReport>*>(d)->get());
                          }),
                          new std::shared_ptr(progress), destroy, GConnectFlags(0));
}

} // namespace webview::detail
