// SPDX-License-Identifier: MIT
// How soon a resize through the window manager is followed by the layout, in the real window and
// in a reference frame that lays the same controls out in its size handler, the toolkit's usual
// way. Run it under tests/support/with-display.sh: resize_follow [samples]
//
// Each sample asks the window manager, over a connection of its own as any other client would,
// for a new width of the window, then waits on the toolkit's thread for: the configure event that
// brings the new size (the window manager's part), the allocation that puts the forward button at
// its new place (the layout has followed), and the button's next draw (the new place is on
// screen). Samples are 150 ms apart, so each starts from an idle window, and they are taken in the
// toolkit's own event loop, as the program runs.
#include "app.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/window_geometry.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pump.h"
#include "webview/web_view.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A resize is timed to the millisecond, so the pump rests no longer than that between turns.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds timeout)
{
    return testsupport::PumpUntil(done, timeout, 1ms);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Sample {
    double configured = 0; // request -> configure event
    double followed = 0;   // configure event -> button allocated at its new place
    double drawn = 0;      // request -> button drawn at its new place
};

// Resizes `frame` through the window manager, sample after sample, and times the follow of
// `button`, driven by the toolkit's own loop (no polling in between).
class Follower {
public:
    Follower(wxTopLevelWindow& frame, wxWindow& button, int samples)
        : frame_(frame)
        , button_(button.GetHandle())
        , samples_(samples)
        , display_(XOpenDisplay(nullptr))
        , xid_(GDK_WINDOW_XID(gtk_widget_get_window(frame.GetHandle())))
    {
        configureHandler_ = g_signal_connect(frame.GetHandle(), "configure-event", G_CALLBACK(OnConfigure), this);
        allocateHandler_ = g_signal_connect_after(button_, "size-allocate", G_CALLBACK(OnAllocate), this);
        drawHandler_ = g_signal_connect_after(button_, "draw", G_CALLBACK(OnDraw), this);
    }

    ~Follower()
    {
        g_signal_handler_disconnect(frame_.GetHandle(), configureHandler_);
        g_signal_handler_disconnect(button_, allocateHandler_);
        g_signal_handler_disconnect(button_, drawHandler_);
        XCloseDisplay(display_);
    }

    // Runs the toolkit's own loop until every sample has been taken.
    std::vector<Sample> Run()
    {
        wxGUIEventLoop loop;
        loop_ = &loop;
        ScheduleNext();
        loop.Run();
        loop_ = nullptr;
        return done_;
    }

    int Misses() const { return misses_; }

private:
    enum class Stage { Idle, Configure, Allocate, Draw };

    void ScheduleNext()
    {
        if (static_cast<int>(done_.size()) + misses_ >= samples_) {
            loop_->Exit();
            return;
        }
        g_timeout_add(150, +[](gpointer data) -> gboolean {
            static_cast<Follower*>(data)->Begin();
            return G_SOURCE_REMOVE;
        }, this);
    }

    void Begin()
    {
        GtkAllocation at{};
        gtk_widget_get_allocation(button_, &at);
        xBefore_ = at.x;
        // Widths of the inside alternate, so every sample moves the button.
        width_ = (done_.size() + misses_) % 2 ? 700 : 820;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(frame_.GetHandle()), nullptr, &height);
        stage_ = Stage::Configure;
        current_ = {};
        guard_ = g_timeout_add(3000, +[](gpointer data) -> gboolean {
            auto* self = static_cast<Follower*>(data);
            self->guard_ = 0;
            self->stage_ = Stage::Idle;
            ++self->misses_;
            self->ScheduleNext();
            return G_SOURCE_REMOVE;
        }, this);
        requested_ = Clock::now();
        XResizeWindow(display_, xid_, width_, height);
        XFlush(display_);
    }

    void Finish()
    {
        done_.push_back(current_);
        stage_ = Stage::Idle;
        if (guard_)
            g_source_remove(guard_);
        guard_ = 0;
        ScheduleNext();
    }

    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
    {
        auto* self = static_cast<Follower*>(data);
        if (self->stage_ == Stage::Configure && event->width == self->width_) {
            self->configured_ = Clock::now();
            self->current_.configured = Ms(self->configured_ - self->requested_);
            self->stage_ = Stage::Allocate;
        }
        return FALSE;
    }

    static void OnAllocate(GtkWidget*, GtkAllocation* at, gpointer data)
    {
        auto* self = static_cast<Follower*>(data);
        if (self->stage_ == Stage::Allocate && at->x != self->xBefore_) {
            self->current_.followed = Ms(Clock::now() - self->configured_);
            self->stage_ = Stage::Draw;
        }
    }

    static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data)
    {
        auto* self = static_cast<Follower*>(data);
        if (self->stage_ == Stage::Draw) {
            self->current_.drawn = Ms(Clock::now() - self->requested_);
            self->Finish();
        }
        return FALSE;
    }

    wxTopLevelWindow& frame_;
    GtkWidget* button_;
    const int samples_;
    Display* display_;
    const Window xid_;
    gulong configureHandler_ = 0, allocateHandler_ = 0, drawHandler_ = 0;
    Stage stage_ = Stage::Idle;
    int width_ = 0;
    int xBefore_ = 0;
    Clock::time_point requested_, configured_;
    Sample current_;
    std::vector<Sample> done_;
    int misses_ = 0;
    guint guard_ = 0;
    wxGUIEventLoop* loop_ = nullptr;
};

// The usual way: the same controls, laid out by the frame's size handler.
class ReferenceFrame : public wxFrame {
public:
    explicit ReferenceFrame(const std::string& page)
        : wxFrame(nullptr, wxID_ANY, "Reference", wxDefaultPosition, wxSize(640, 480))
    {
        auto* panel = new wxPanel(this);
        next_ = new wxButton(panel, wxID_ANY, wxString::FromUTF8("Вперёд"), wxPoint(591, 0), wxSize(40, 19));
        web_ = std::make_unique<webview::WebView>(panel, wxID_ANY, 1, 24, 622, 362);
        web_->Navigate(page);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            const wxSize window = GetSize();
            next_->Move(window.x - 49, 0);
            web_->Window()->SetSize(std::max(window.x - 18, 0), std::max(window.y - 118, 0));
        });
    }

    wxButton* next_ = nullptr;
    std::unique_ptr<webview::WebView> web_;
};

void Report(const char* name, std::vector<Sample> samples, int misses)
{
    auto line = [&](const char* what, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples)
            values.push_back(s.*field);
        std::sort(values.begin(), values.end());
        if (values.empty())
            return;
        auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))]; };
        std::printf("  %-40s median %6.2f ms   p90 %6.2f ms   max %6.2f ms\n", what, at(0.5), at(0.9), values.back());
    };
    std::printf("%s: %zu samples, %d without a follow within 3 s\n", name, samples.size(), misses);
    line("request -> new size reaches the window", &Sample::configured);
    line("new size -> button laid out at its place", &Sample::followed);
    line("request -> button drawn at its place", &Sample::drawn);
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
    const auto folder = std::filesystem::temp_directory_path() / ("lunvard-resize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::ofstream("base.ini").close();
    platform::SetErrorBoxPresenter([](const platform::ErrorBoxContent& box) {
        std::fprintf(stderr, "error box: %s\n", box.text.c_str());
    });

    wxApp::SetInstance(new App(App::MainWindow::Leave));
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    int status = 0;
    {
        testsupport::LoopbackServer server;
        server.SetPump([] { wxTheApp->Yield(true); });

        auto* reference = new ReferenceFrame(server.Url("/r"));
        reference->Show();
        if (!PumpUntil([&] { return reference->IsShownOnScreen() && reference->web_->LocationName() == "Page R"; }, 60s))
            status = 1;
        {
            Follower follower(*reference, *reference->next_, samples);
            auto results = follower.Run();
            Report("reference frame, laid out in its size handler", results, follower.Misses());
        }
        reference->Destroy();
        PumpUntil([] { return false; }, 300ms);

        new TMain;
        platform::CentreWhenShown(*Main);
        Main->Show();
        Main->URL->SetText(server.HostAndPath("/a"));
        Main->EnterClick();
        // The page menu joins the menu bar five seconds after the open; let that happen first.
        if (!PumpUntil([&] { return Main->Web->LocationName() == "Page A" && !Main->T2.Enabled(); }, 60s))
            status = 1;
        {
            Follower follower(*Main, *Main->Next, samples);
            auto results = follower.Run();
            Report("the window, laid out by its layout timer", results, follower.Misses());
        }
        Main->Destroy();
        PumpUntil([] { return false; }, 300ms);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return status;
}
