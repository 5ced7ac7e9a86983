// SPDX-License-Identifier: MIT
// The baseline of the idle cost: a 640 x 480 frame titled "Bare" with nothing that ticks. Given an
// address, it carries the browser's web view filling the frame and shows that page, so that the
// engine's own idle cost is in the baseline too.
#include "platform/window_look.h"
#include "webview/web_view.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>

namespace {

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        platform::ApplyCompactLook();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare", wxDefaultPosition, wxSize(640, 480));
        auto* panel = new wxPanel(frame);
        if (argc > 1) {
            webview::EnableSandbox();
            const wxSize inside = frame->GetClientSize();
            web_ = std::make_unique<webview::WebView>(panel, wxID_ANY, 0, 0, inside.x, inside.y);
            web_->Navigate(std::string(argv[1].utf8_str()));
        }
        frame->Centre();
        frame->Show();
        return true;
    }

    int OnExit() override
    {
        web_.reset(); // the frame has taken the view with it; the wrapper knows
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<webview::WebView> web_;
};

} // namespace

wxIMPLEMENT_APP(BareApp);
