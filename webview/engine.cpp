// SPDX-License-Identifier: MIT
#include "compositing.h"
#include "engine_requests.h"

namespace webview {

namespace {

// Hands out views through one engine object without state of its own; the choices given to
// MakeEngine are kept beside it and read through Setup.
class WebKitEngine final : public Engine {
public:
    std::unique_ptr<WebView> NewWebView(wxWindow* parent, int id, int left, int top, int width,
                                        int height) override
    {
        return detail::NewWebView(parent, id, left, top, width, height);
    }

    std::unique_ptr<PageView> NewPageView(wxWindow* parent, const PageOpening& opening) override
    {
        return detail::NewPageView(parent, opening);
    }
};

EngineSetup setup;

} // namespace

const EngineSetup& detail::Setup()
{
    return setup;
}

void detail::KeepEngineChoicesFrom(GAppLaunchContext* launch)
{
    // Without the flag the variable is left alone, so a value the user set still reaches the
    // launched program.
    if (setup.compositingSwitchedOff)
        g_app_launch_context_unsetenv(launch, kNoCompositing);
}

Engine& detail::MakeEngine(const EngineSetup& chosen)
{
    static WebKitEngine engine;
    // Runs on every call, unlike the construction above: a later call returns the same engine but
    // replaces its choices.
    setup = chosen;
    return engine;
}

} // namespace webview
