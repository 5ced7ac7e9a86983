// SPDX-License-Identifier: MIT
// A page's element in full screen over the whole screen, and the window's two modes given back
// whole whatever the order of F12, Esc and the page's own requests. Sizes come from the toolkit,
// so the same tests run on X11 and on Wayland; keys and clicks are real input.
#include "gui_fixture.h"
#include "x_input.h"

#include "tests/support/process_tree.h"

#include "layout.h"
#include "platform/menu_bar.h"
#include "platform/window_geometry.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
// Xlib's macro would hide the border style's name.
#undef None
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

using namespace guitest;

// A button that asks for the whole document in full screen, "f" that does the same from the
// keyboard and "x" with which the page leaves by itself; the title says which it is in.
constexpr char kPage[] =
    "<button id='b' style='width: 400px; height: 200px; font-size: 30px'>Full screen</button>"
    "<script>"
    "b.onclick = () => document.documentElement.requestFullscreen();"
    "addEventListener('keydown', e => {"
    "  if (e.key == 'f') document.documentElement.requestFullscreen();"
    "  if (e.key == 'x') document.exitFullscreen();"
    "});"
    "document.addEventListener('fullscreenchange',"
    "  () => document.title = document.fullscreenElement ? 'full' : 'normal');"
    "</script>";

bool OnWayland()
{
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
}

enum class Mode { Normal, FullScreen };
enum class Step { F12, Esc, PageEnters, PageLeaves };

const char* Name(Step step)
{
    switch (step) {
    case Step::F12: return "F12";
    case Step::Esc: return "Esc";
    case Step::PageEnters: return "page enters";
    case Step::PageLeaves: return "page leaves";
    }
    return "?";
}

class PageFullScreenTest : public MainWindowTest {
protected:
    void StartWithThePage()
    {
        WriteBytes("base.ini", "");
        main_ = new TMain;
        platform::CentreWhenShown(*main_);
        main_->Show();
        ASSERT_TRUE(PumpUntil([&] {
            return main_->IsShownOnScreen() && Visible() == wxSize(640, 480) && main_->Web->Attached()
                && main_->Enter->GetPosition().x == 498;
        }));
        server_.SetPage("/fs", testsupport::LoopbackServer::PageWithTitle("normal", kPage));
        Open(server_.HostAndPath("/fs"));
        ASSERT_TRUE(Shows("normal"));
        // X11 gives the keyboard to the window the window manager is asked to activate; weston
        // gives it to the window it maps.
        if (!OnWayland()) {
            ASSERT_TRUE(xinput::Activate(*main_));
        }
    }

    // The engine's own view, inside what the toolkit puts around it.
    GtkWidget* Page() const
    {
        GtkWidget* widget = main_->Web->Window()->GetHandle();
        while (GTK_IS_BIN(widget) && std::string(G_OBJECT_TYPE_NAME(widget)) != "WebKitWebView")
            widget = gtk_bin_get_child(GTK_BIN(widget));
        return widget;
    }

    bool PageHasKeyboard() const
    {
        return gtk_window_get_focus(GTK_WINDOW(main_->GetHandle())) == Page() && gtk_widget_has_focus(Page());
    }

    bool TabsShown() const { return gtk_notebook_get_show_tabs(GTK_NOTEBOOK(main_->TN->GetHandle())); }

    bool TopRowShown() const
    {
        return main_->URL->IsShown() && main_->Enter->IsShown() && main_->Back->IsShown() && main_->Next->IsShown();
    }

    // The page's element over the whole screen: nothing of the window around it.
    bool InPageFullScreen() const
    {
        return main_->Web->LocationName() == "full" && platform::InFullScreenState(*main_) && Visible() == Monitor()
            && main_->Web->Window()->GetSize() == Monitor() && main_->TN->GetPosition() == wxPoint(0, 0)
            && !main_->MainMenu->IsShown() && !main_->SB->IsShown() && !TopRowShown() && !TabsShown();
    }

    bool InMode(Mode mode, wxSize normalSize) const
    {
        return main_->Web->LocationName() == "normal" && ShellInMode(mode, normalSize);
    }

    // The window's own part of a mode, whatever the page shows.
    bool ShellInMode(Mode mode, wxSize normalSize) const
    {
        const bool shell = main_->MainMenu->IsShown() && TopRowShown() && TabsShown()
            && main_->TN->GetPosition() == wxPoint(1, 24);
        if (mode == Mode::Normal) {
            const wxSize window = Visible();
            const layout::Layout l = layout::NormalLayout(window.x, window.y);
            return shell && window == normalSize && !platform::InFullScreenState(*main_)
                && platform::GetBorderStyle(*main_) == platform::BorderStyle::Sizeable
                && platform::TopMenuVisible(*main_->N1) && main_->SB->IsShown() && main_->T.Enabled()
                && main_->Next->GetPosition().x == l.nextLeft && main_->URL->GetSize().x == l.urlWidth
                && main_->TN->GetSize() == wxSize(l.notebookWidth, l.notebookHeight)
                && main_->Web->Window()->GetSize() == wxSize(l.webWidth, l.webHeight);
        }
        const wxSize window = Visible();
        return shell && window == Monitor() && platform::InFullScreenState(*main_)
            && platform::GetBorderStyle(*main_) == platform::BorderStyle::None
            && !platform::TopMenuVisible(*main_->N1) && !main_->SB->IsShown() && !main_->T.Enabled()
            && main_->Next->GetPosition().x == window.x - 49 && main_->TN->GetSize() == window
            && main_->Web->Window()->GetSize() == window - wxSize(8, 51);
    }

    std::string Describe() const
    {
        std::ostringstream out;
        out << "title '" << main_->Web->LocationName() << "', visible " << Visible().x << " x " << Visible().y
            << ", full screen " << platform::InFullScreenState(*main_) << ", border "
            << (platform::GetBorderStyle(*main_) == platform::BorderStyle::Sizeable ? "sizeable" : "none")
            << ", menu bar " << main_->MainMenu->IsShown() << ", Файл " << platform::TopMenuVisible(*main_->N1)
            << ", status bar " << main_->SB->IsShown() << ", top row " << TopRowShown() << ", tabs " << TabsShown()
            << ", notebook " << main_->TN->GetSize().x << " x " << main_->TN->GetSize().y << " at ("
            << main_->TN->GetPosition().x << ", " << main_->TN->GetPosition().y << "), view "
            << main_->Web->Window()->GetSize().x << " x " << main_->Web->Window()->GetSize().y << ", Next at "
            << main_->Next->GetPosition().x << ", timer " << main_->T.Enabled()
            << ", active " << main_->IsActive() << ", page has the keyboard " << PageHasKeyboard();
        return out.str();
    }

    // What a person does: the page's button clicked on X11; on Wayland, where a program does not
    // know where its window is, the page's key.
    void Take(Step step)
    {
        switch (step) {
        case Step::F12:
            ASSERT_TRUE(xinput::Xdotool({"key", "F12"}));
            break;
        case Step::Esc:
            ASSERT_TRUE(xinput::Xdotool({"key", "Escape"}));
            break;
        case Step::PageEnters:
            if (OnWayland()) {
                gtk_widget_grab_focus(Page());
                ASSERT_TRUE(PumpUntil([&] { return PageHasKeyboard(); }));
                ASSERT_TRUE(xinput::Xdotool({"key", "f"}));
            } else {
                ASSERT_TRUE(xinput::ClickAt(main_->Web->Window()->ClientToScreen(wxPoint(60, 40))));
            }
            break;
        case Step::PageLeaves:
            ASSERT_TRUE(xinput::Xdotool({"key", "x"}));
            break;
        }
    }

    void Picture(const std::string& name)
    {
        if (const char* folder = std::getenv("LUNVARD_SCREENSHOTS")) {
            const std::string png = std::string(folder) + "/" + name + (OnWayland() ? "-wayland" : "-x11") + ".png";
            EXPECT_TRUE(xinput::Xdotool({"sleep", "0.5"}));
            EXPECT_EQ(std::system(("import -window root '" + png + "'").c_str()), 0);
        }
    }
};

struct Order {
    const char* name;
    std::vector<Step> steps;
    Mode end;
};

TEST_F(PageFullScreenTest, EveryOrderOfF12AndThePagesFullScreenEndsInAWholeMode)
{
    const Order orders[] = {
        {"esc-leaves", {Step::PageEnters, Step::Esc}, Mode::Normal},
        {"page-leaves", {Step::PageEnters, Step::PageLeaves}, Mode::Normal},
        {"f12-leaves", {Step::PageEnters, Step::F12}, Mode::Normal},
        {"f12-then-esc", {Step::PageEnters, Step::F12, Step::Esc}, Mode::Normal},
        {"f12-twice", {Step::PageEnters, Step::F12, Step::F12}, Mode::FullScreen},
        {"esc-then-f12", {Step::PageEnters, Step::Esc, Step::F12}, Mode::FullScreen},
        {"over-f12-esc", {Step::F12, Step::PageEnters, Step::Esc}, Mode::FullScreen},
        {"over-f12-page-leaves", {Step::F12, Step::PageEnters, Step::PageLeaves}, Mode::FullScreen},
        {"over-f12-f12", {Step::F12, Step::PageEnters, Step::F12}, Mode::FullScreen},
        {"over-f12-esc-f12", {Step::F12, Step::PageEnters, Step::Esc, Step::F12}, Mode::Normal},
        {"over-f12-f12-f12", {Step::F12, Step::PageEnters, Step::F12, Step::F12}, Mode::Normal},
    };
    StartWithThePage();
    const wxSize normalSize = Visible();
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        Mode mode = Mode::Normal;
        bool page = false;
        for (std::size_t i = 0; i < order.steps.size(); ++i) {
            const Step step = order.steps[i];
            SCOPED_TRACE(Name(step));
            Take(step);
            // Only F12 outside the page's full screen changes the mode; everything else gives
            // back the one under it.
            if (step == Step::PageEnters)
                page = true;
            else if (page)
                page = false;
            else if (step == Step::F12)
                mode = mode == Mode::Normal ? Mode::FullScreen : Mode::Normal;
            if (page) {
                ASSERT_TRUE(PumpUntil([&] { return InPageFullScreen(); }, 20s)) << Describe();
            } else {
                ASSERT_TRUE(PumpUntil([&] { return InMode(mode, normalSize); }, 20s)) << Describe();
            }
            Picture(std::string(order.name) + "-" + std::to_string(i + 1));
        }
        EXPECT_EQ(mode, order.end);
        // Back to normal mode for the next order.
        if (mode == Mode::FullScreen) {
            Take(Step::F12);
            ASSERT_TRUE(PumpUntil([&] { return InMode(Mode::Normal, normalSize); }, 20s)) << Describe();
        }
        EXPECT_TRUE(boxes_.empty());
    }
}

TEST_F(PageFullScreenTest, LeavingGivesBackTheNormalWindowAsItWas)
{
    StartWithThePage();
    struct Case {
        const char* name;
        bool maximized;
        Step leave;
    };
    for (const Case c : {Case{"resized", false, Step::PageLeaves}, Case{"maximized", true, Step::Esc}}) {
        SCOPED_TRACE(c.name);
        if (c.maximized) {
            main_->Maximize();
            ASSERT_TRUE(PumpUntil([&] { return main_->IsMaximized() && Visible().x > 900; }, 20s)) << Describe();
        } else {
            platform::SetOuterSize(*main_, 900, 700);
            ASSERT_TRUE(PumpUntil([&] { return Visible() == wxSize(900, 700); }, 20s)) << Describe();
        }
        const wxSize before = Visible();
        ASSERT_TRUE(PumpUntil([&] { return InMode(Mode::Normal, before); }, 20s)) << Describe();
        Take(Step::PageEnters);
        ASSERT_TRUE(PumpUntil([&] { return InPageFullScreen(); }, 20s)) << Describe();
        Take(c.leave);
        ASSERT_TRUE(PumpUntil([&] { return InMode(Mode::Normal, before); }, 20s)) << Describe();
        EXPECT_EQ(main_->IsMaximized(), c.maximized);
    }
}

// Each mode with a window of its own: a page opened again in the same view after its process
// ended in full screen did not get full screen again (seen with 2.50).
class ProcessEndsTest : public PageFullScreenTest, public testing::WithParamInterface<Mode> {};

TEST_P(ProcessEndsTest, APageWhoseProcessEndsInFullScreenGivesBackTheMode)
{
    const Mode mode = GetParam();
    StartWithThePage();
    const wxSize normalSize = Visible();
    if (mode == Mode::FullScreen) {
        Take(Step::F12);
        ASSERT_TRUE(PumpUntil([&] { return InMode(mode, normalSize); }, 20s)) << Describe();
    }
    Take(Step::PageEnters);
    ASSERT_TRUE(PumpUntil([&] { return InPageFullScreen(); }, 20s)) << Describe();
    int ended = 0;
    for (const pid_t pid : testsupport::ProcessesNamed("WebKitWebProcess", ::getpid()))
        ended += ::kill(pid, SIGKILL) == 0;
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(PumpUntil([&] { return ShellInMode(mode, normalSize); }, 20s)) << Describe();
    if (mode == Mode::FullScreen) {
        Take(Step::F12);
        ASSERT_TRUE(PumpUntil([&] { return ShellInMode(Mode::Normal, normalSize); }, 20s)) << Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, ProcessEndsTest, testing::Values(Mode::Normal, Mode::FullScreen),
    [](const testing::TestParamInfo<Mode>& tested) { return tested.param == Mode::Normal ? "Normal" : "FullScreen"; });

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
