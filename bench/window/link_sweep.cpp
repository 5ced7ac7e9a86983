// SPDX-License-Identifier: MIT
// What the link under the pointer costs the main thread: the real window shows a page of 1,000
// links, and the pointer sweeps across all of them through XTest, row after row, a few moves over
// each link. The same sweep over the same page with plain text instead of links, in the same run,
// is the baseline: the moves themselves, the engine's hit tests and the loop. The figure is the
// main thread's CPU time above the baseline per change of the link under the pointer, and how
// often the link label was drawn (it should be drawn only when the link changes, never on a move
// within one). Each round also splits that time: the engine's report of the link with the label's
// handling of it, the frame's layout and the frame's paint. Run it with link_sweep.sh, or under
// tests/support/with-display.sh: link_sweep [rounds]
#include "app.h"
#include "link_label.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/window_geometry.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pump.h"
#include "webview/web_view.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/init.h>
#include <wx/webview.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kMovesPerCell = 3;
// Long enough for the engine to answer each move before the next, the same for both pages.
constexpr auto kPace = 4ms;

// The size of one cell, so that kColumns x kRows of them fill the view.
struct Cell {
    int width = 0;
    int height = 0;
};

// kColumns x kRows cells that touch, each a link to its own address or, for the baseline, the
// same cell of text.
std::string Page(bool links, Cell cell)
{
    std::string html = "<!doctype html><html><head><title>" + std::string(links ? "Links" : "Text") +
                       "</title><style>body{margin:0;overflow:hidden}i{position:absolute;display:block;width:" +
                       std::to_string(cell.width) + "px;height:" + std::to_string(cell.height) +
                       "px;overflow:hidden;font-size:8px}</style></head><body>";
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const std::string place = "left:" + std::to_string(column * cell.width) + "px;top:" +
                                      std::to_string(row * cell.height) + "px";
            const std::string n = std::to_string(row * kColumns + column);
            html += links ? "<a href=\"/l" + n + "\"><i style=\"" + place + "\">" + n + "</i></a>"
                          : "<i style=\"" + place + "\">" + n + "</i>";
        }
    }
    return html + "</body></html>";
}

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The toolkit's loop runs as in the program, waiting in poll between events rather than spinning,
// so the thread's CPU time is the work alone.
void Pace()
{
    bool done = false;
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kPace.count()), +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &done, nullptr);
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
}

struct Sweep {
    double cpuMs = 0;
    int changes = 0;
    int paints = 0;
    // Where the main thread's time went: the engine's report of what is under the pointer (our
    // label's handling of it included), and the toolkit's frame cycle of the main window.
    double hoverMs = 0;
    double layoutMs = 0;
    double paintMs = 0;
    int frames = 0;
};

// Thread CPU time spent in the phases of the main window's frame cycle and in the engine's reports
// of the target under the pointer. Each phase's handlers run after the toolkit's own, which were
// connected when the window was realized, so a phase's time runs from the end of the one before it.
class PhaseClock {
public:
    PhaseClock(GtkWidget* toplevel, void* nativeView)
    {
        GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(toplevel));
        g_signal_connect_after(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, PhaseClock* self) {
            self->mark_ = ThreadCpuMs();
            ++self->frames_;
        }), this);
        // The engine's animation ticks run in the update phase, before the layout.
        g_signal_connect_after(clock, "update", G_CALLBACK(+[](GdkFrameClock*, PhaseClock* self) {
            self->mark_ = ThreadCpuMs();
        }), this);
        g_signal_connect_after(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, PhaseClock* self) {
            const double now = ThreadCpuMs();
            self->layoutMs_ += now - self->mark_;
            self->mark_ = now;
        }), this);
        g_signal_connect_after(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, PhaseClock* self) {
            self->paintMs_ += ThreadCpuMs() - self->mark_;
        }), this);
        // A hook runs before every handler, the label's included.
        g_signal_add_emission_hook(g_signal_lookup("mouse-target-changed", G_OBJECT_TYPE(nativeView)), 0,
                                   +[](GSignalInvocationHint*, guint, const GValue*, gpointer self) -> gboolean {
                                       static_cast<PhaseClock*>(self)->hoverStart_ = ThreadCpuMs();
                                       return TRUE;
                                   }, this, nullptr);
        g_signal_connect_after(nativeView, "mouse-target-changed", G_CALLBACK(+[](GObject*, gpointer, guint, PhaseClock* self) {
            self->hoverMs_ += ThreadCpuMs() - self->hoverStart_;
        }), this);
    }

    void Reset() { hoverMs_ = layoutMs_ = paintMs_ = 0, frames_ = 0; }
    void Fill(Sweep& sweep) const
    {
        sweep.hoverMs = hoverMs_;
        sweep.layoutMs = layoutMs_;
        sweep.paintMs = paintMs_;
        sweep.frames = frames_;
    }

private:
    double mark_ = 0;
    double hoverStart_ = 0;
    double hoverMs_ = 0;
    double layoutMs_ = 0;
    double paintMs_ = 0;
    int frames_ = 0;
};

class Sweeper {
public:
    Sweeper(Display* display, Cell cell)
        : display_(display)
        , cell_(cell)
        , phases_(GTK_WIDGET(Main->GetHandle()), dynamic_cast<wxWebView*>(Main->Web->Window())->GetNativeBackend())
    {
        label_ = dynamic_cast<LinkLabel*>(wxWindow::FindWindowByName("link", Main));
        label_->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints_;
            event.Skip();
        });
    }

    bool Valid() const { return label_ != nullptr; }

    // Row after row, left to right, over every square; `within` keeps the pointer inside the first
    // square instead, moving as often, where nothing should change and nothing be drawn.
    Sweep Run(bool within)
    {
        wxWindow* view = Main->Web->Window();
        // From the corner past the squares, or from inside the first square already.
        MoveTo(view->ClientToScreen(within ? wxPoint(2, 2) : wxPoint(view->GetSize().x - 3, view->GetSize().y - 3)));
        for (int i = 0; i < 50; ++i)
            Pace();
        paints_ = 0;
        phases_.Reset();
        int changes = 0;
        std::string shown = label_->Text();
        const double start = ThreadCpuMs();
        const int step = std::max(cell_.width / kMovesPerCell, 1);
        for (int row = 0; row < kRows; ++row) {
            for (int x = step / 2; x < kColumns * cell_.width; x += step) {
                const wxPoint inView = within ? wxPoint(1 + x % (cell_.width - 2), 1 + row % (cell_.height - 2))
                                              : wxPoint(x, row * cell_.height + cell_.height / 2);
                MoveTo(view->ClientToScreen(inView));
                Pace();
                // The label says what the engine last reported.
                if (std::string now = label_->Text(); now != shown) {
                    shown = std::move(now);
                    ++changes;
                }
            }
        }
        for (int i = 0; i < 50; ++i)
            Pace();
        Sweep sweep{ThreadCpuMs() - start, changes, paints_};
        phases_.Fill(sweep);
        return sweep;
    }

private:
    void MoveTo(wxPoint screen)
    {
        XTestFakeMotionEvent(display_, -1, screen.x, screen.y, CurrentTime);
        XFlush(display_);
    }

    Display* display_;
    Cell cell_;
    PhaseClock phases_;
    LinkLabel* label_ = nullptr;
    int paints_ = 0;
};

bool Show(testsupport::LoopbackServer& server, const std::string& path, const std::string& title)
{
    Main->URL->SetText(server.HostAndPath(path));
    Main->EnterClick();
    return testsupport::PumpUntil([&] { return Main->Web->LocationName() == title; }, 60s, 1ms);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto folder = std::filesystem::temp_directory_path() / ("lunvard-sweep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::ofstream("base.ini").close();
    platform::SetErrorBoxPresenter([](const platform::ErrorBoxContent& box) {
        std::fprintf(stderr, "error box: %s\n", box.text.c_str());
    });
    Display* display = XOpenDisplay(nullptr);
    wxApp::SetInstance(new App(App::MainWindow::Leave));
    if (display == nullptr || !wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    int status = 0;
    {
        testsupport::LoopbackServer server;
        server.SetPump([] { wxTheApp->Yield(true); });
        new TMain;
        platform::CentreWhenShown(*Main);
        Main->Show();
        // The page menu joins the menu bar five seconds after an open; that happens first.
        const bool shown = testsupport::PumpUntil([] { return Main->IsShownOnScreen() && Main->Web->Attached(); }, 60s, 1ms);
        const wxSize view = Main->Web->Window()->GetClientSize();
        const Cell cell{view.x / kColumns, view.y / kRows};
        server.SetPage("/links", Page(true, cell));
        server.SetPage("/text", Page(false, cell));
        std::printf("%d x %d cells of %d x %d pixels over a view of %d x %d\n", kColumns, kRows, cell.width, cell.height,
                    view.x, view.y);
        if (!shown || !Show(server, "/text", "Text") ||
            !testsupport::PumpUntil([] { return !Main->T2.Enabled(); }, 60s, 1ms)) {
            status = 1;
        } else {
            Sweeper sweeper(display, cell);
            std::vector<double> perChange;
            for (int round = 0; round < rounds && status == 0; ++round) {
                if (!Show(server, "/text", "Text")) {
                    status = 1;
                    break;
                }
                const Sweep baseline = sweeper.Run(false);
                if (!Show(server, "/links", "Links")) {
                    status = 1;
                    break;
                }
                const Sweep links = sweeper.Run(false);
                const Sweep within = sweeper.Run(true);
                const double cost = (links.cpuMs - baseline.cpuMs) / std::max(links.changes, 1);
                perChange.push_back(cost);
                std::printf("round %d: links %.1f ms over %d link changes (label drawn %d times), text %.1f ms "
                            "(%d changes, drawn %d times), moves within one link drawn %d times (%d changes): "
                            "%.3f ms per link change\n",
                            round + 1, links.cpuMs, links.changes, links.paints, baseline.cpuMs, baseline.changes,
                            baseline.paints, within.paints, within.changes, cost);
                const int changes = std::max(links.changes, 1);
                std::printf("  per link change above the text: engine's report %.3f ms, frame layout %.3f ms, frame "
                            "paint %.3f ms, the rest %.3f ms; frames %d against %d\n",
                            (links.hoverMs - baseline.hoverMs) / changes, (links.layoutMs - baseline.layoutMs) / changes,
                            (links.paintMs - baseline.paintMs) / changes,
                            cost - ((links.hoverMs - baseline.hoverMs) + (links.layoutMs - baseline.layoutMs) +
                                    (links.paintMs - baseline.paintMs)) / changes,
                            links.frames, baseline.frames);
            }
            if (!perChange.empty()) {
                std::sort(perChange.begin(), perChange.end());
                std::printf("main thread per link change over the same sweep without links: median %.3f ms "
                            "(goal under 1 ms)\n",
                            perChange[perChange.size() / 2]);
            }
        }
        Main->Destroy();
        testsupport::PumpUntil([] { return false; }, 300ms, 1ms);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    XCloseDisplay(display);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return status;
}
