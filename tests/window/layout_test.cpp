// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "layout.h"
#include "platform/menu_bar.h"
#include "platform/window_geometry.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's macro would hide the border style's name.
#undef None
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "tests/support/process.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using namespace guitest;

struct CommandResult {
    bool ok = false;
    std::string output;
};

// Runs a command of the desktop (xdotool, xprop, xwininfo) while the loop keeps running, so that
// the window can answer whatever the command sets off.
CommandResult RunCommand(std::vector<std::string> args)
{
    CommandResult result;
    try {
        testsupport::Process::Options options;
        options.collectOutput = true;
        testsupport::Process command(std::move(args), options);
        std::optional<int> status;
        const bool ended = PumpUntil([&] {
            result.output += command.ReadOutput();
            return (status = command.Poll()).has_value();
        });
        result.output += command.ReadOutput();
        result.ok = ended && status == 0;
    } catch (const std::runtime_error&) {
    }
    return result;
}

std::string Xid(const wxWindow& window)
{
    GdkWindow* gdk = gtk_widget_get_window(window.GetHandle());
    return gdk ? std::to_string(GDK_WINDOW_XID(gdk)) : std::string();
}

// The value after "label" on a line of xwininfo's report.
int ReportValue(const std::string& report, const std::string& label)
{
    const auto at = report.find(label);
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + label.size());
}

// Where the X server has the window's inside, and the frame the window manager announces
// around it.
struct OnScreen {
    wxRect inside;
    int left = 0, right = 0, top = 0, bottom = 0;

    wxRect Outer() const
    {
        return wxRect(inside.x - left, inside.y - top, inside.width + left + right, inside.height + top + bottom);
    }
};

OnScreen WhereOnScreen(const wxWindow& window)
{
    const std::string xid = Xid(window);
    const std::string info = RunCommand({"xwininfo", "-id", xid}).output;
    OnScreen where;
    where.inside = wxRect(ReportValue(info, "Absolute upper-left X:"), ReportValue(info, "Absolute upper-left Y:"),
        ReportValue(info, "Width:"), ReportValue(info, "Height:"));
    const std::string extents = RunCommand({"xprop", "-id", xid, "_NET_FRAME_EXTENTS"}).output;
    const auto equals = extents.find('=');
    if (equals != std::string::npos) {
        std::istringstream values(extents.substr(equals + 1));
        char comma;
        values >> where.left >> comma >> where.right >> comma >> where.top >> comma >> where.bottom;
    }
    return where;
}

wxRect OuterRectOnScreen(const wxWindow& window)
{
    return WhereOnScreen(window).Outer();
}

// The window manager's states of the window, as xprop prints them.
std::string WmState(const wxWindow& window)
{
    return RunCommand({"xprop", "-id", Xid(window), "_NET_WM_STATE"}).output;
}

bool HasWmState(const wxWindow& window, const std::string& state)
{
    const std::string states = WmState(window);
    return states.find(state + ",") != std::string::npos || states.find(state + "\n") != std::string::npos;
}

wxPoint CentreOnScreen(const wxWindow& window)
{
    return window.ClientToScreen(wxPoint(window.GetClientSize().x / 2, window.GetClientSize().y / 2));
}

// A person's click: the pointer goes there and the button is pressed and released.
void ClickAt(wxPoint at, int repeat = 1)
{
    // xdotool's --sync waits for the pointer to move, so a pointer already there must not be moved.
    const std::string pointer = RunCommand({"xdotool", "getmouselocation", "--shell"}).output;
    if (ReportValue(pointer, "X=") != at.x || ReportValue(pointer, "Y=") != at.y) {
        ASSERT_TRUE(RunCommand({"xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)}).ok);
    }
    ASSERT_TRUE(RunCommand({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "80", "1"}).ok);
}

bool LaidOutNormally(TMain& main)
{
    const wxSize window = main.GetSize();
    const layout::Layout l = layout::NormalLayout(window.x, window.y);
    return main.Next->GetPosition().x == l.nextLeft && main.Back->GetPosition().x == l.backLeft
        && main.Enter->GetPosition().x == l.enterLeft && main.URL->GetSize().x == std::max(l.urlWidth, 0)
        && main.TN->GetSize() == wxSize(std::max(l.notebookWidth, 0), std::max(l.notebookHeight, 0))
        && main.Web->Window()->GetSize() == wxSize(std::max(l.webWidth, 0), std::max(l.webHeight, 0))
        && main.RE->GetSize() == wxSize(std::max(l.richTextWidth, 0), std::max(l.richTextHeight, 0));
}

// What the layout must give a window of its size in normal mode, as a person would check it.
void ExpectNormalLayout(TMain& main)
{
    const wxSize window = main.GetSize();
    EXPECT_EQ(main.Next->GetRect().GetRight() + 1, window.x - 9);
    EXPECT_EQ(main.Back->GetPosition(), wxPoint(main.Next->GetPosition().x - 39, 0));
    EXPECT_EQ(main.Enter->GetPosition(), wxPoint(main.Back->GetPosition().x - 54, 0));
    EXPECT_EQ(main.URL->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(main.URL->GetSize().x, main.Enter->GetPosition().x - 5);
    EXPECT_EQ(main.TN->GetRect(), wxRect(1, 24, window.x - 10, window.y - 90));
    EXPECT_EQ(main.Web->Window()->GetSize(), main.TN->GetSize() - wxSize(8, 28));
    EXPECT_EQ(main.RE->GetSize(), main.Web->Window()->GetSize());
}

// Normal mode as the window shows it: border, menu "Файл" and status bar, the layout timer on.
void ExpectNormalMode(TMain& main)
{
    EXPECT_EQ(platform::GetBorderStyle(main), platform::BorderStyle::Sizeable);
    EXPECT_FALSE(HasWmState(main, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(platform::TopMenuVisible(*main.N1));
    EXPECT_TRUE(main.SB->IsShown());
    EXPECT_TRUE(main.T.Enabled());
}

class LayoutTest : public MainWindowTest {
protected:
    void StartLaidOut()
    {
        WriteBytes("base.ini", "");
        Start();
        // "Открыть" is designed at 496 and laid out at 498: the first tick has run.
        ASSERT_TRUE(PumpUntil([&] { return main_->Enter->GetPosition().x == 498; }));
        // The toolkit knows the size it asked for before the window manager has applied it.
        ASSERT_TRUE(PumpUntil([&] { return OuterRectOnScreen(*main_).GetSize() == wxSize(640, 480); }));
    }

    // Gives the window the keyboard, as a click on its title bar would.
    void Activate()
    {
        ASSERT_TRUE(RunCommand({"xdotool", "windowactivate", "--sync", Xid(*main_)}).ok);
        ASSERT_TRUE(PumpUntil([&] { return main_->IsActive(); }));
    }

    void PressF12()
    {
        ASSERT_TRUE(RunCommand({"xdotool", "key", "F12"}).ok);
    }

    bool InFullScreenLayout()
    {
        int width = 0, height = 0;
        platform::MonitorSize(*main_, width, height);
        return main_->GetSize() == wxSize(width, height) && main_->TN->GetSize() == main_->GetSize();
    }

    bool BackInNormalMode()
    {
        return platform::GetBorderStyle(*main_) == platform::BorderStyle::Sizeable
            && main_->GetSize() == wxSize(640, 480) && OuterRectOnScreen(*main_).GetSize() == wxSize(640, 480)
            && LaidOutNormally(*main_);
    }

    void ExpectFullScreenMode()
    {
        int monitorWidth = 0, monitorHeight = 0;
        platform::MonitorSize(*main_, monitorWidth, monitorHeight);
        EXPECT_EQ(platform::GetBorderStyle(*main_), platform::BorderStyle::None);
        EXPECT_TRUE(HasWmState(*main_, "_NET_WM_STATE_FULLSCREEN")) << WmState(*main_);
        EXPECT_EQ(OuterRectOnScreen(*main_), wxRect(0, 0, monitorWidth, monitorHeight));
        EXPECT_FALSE(platform::TopMenuVisible(*main_->N1));
        EXPECT_FALSE(main_->SB->IsShown());
        EXPECT_FALSE(main_->T.Enabled());
        // One layout with the full-screen formulas, from the size the window really has.
        const wxSize window = main_->GetSize();
        EXPECT_EQ(window, wxSize(monitorWidth, monitorHeight));
        EXPECT_EQ(main_->Next->GetPosition(), wxPoint(window.x - 49, 0));
        EXPECT_EQ(main_->Back->GetPosition(), wxPoint(window.x - 49 - 39, 0));
        EXPECT_EQ(main_->Enter->GetPosition(), wxPoint(window.x - 49 - 39 - 54, 0));
        EXPECT_EQ(main_->URL->GetSize().x, main_->Enter->GetPosition().x - 5);
        EXPECT_EQ(main_->TN->GetRect(), wxRect(wxPoint(1, 24), window));
        EXPECT_EQ(main_->Web->Window()->GetSize(), main_->TN->GetSize() - wxSize(8, 51));
        EXPECT_EQ(main_->RE->GetSize(), main_->Web->Window()->GetSize() - wxSize(8, 51));
    }

    void ExpectBackToNormalCentred()
    {
        int monitorWidth = 0, monitorHeight = 0;
        platform::MonitorSize(*main_, monitorWidth, monitorHeight);
        const wxRect centred((monitorWidth - 640) / 2, (monitorHeight - 480) / 2, 640, 480);
        EXPECT_EQ(OuterRectOnScreen(*main_), centred);
        EXPECT_EQ(main_->GetRect(), centred);
        ExpectNormalMode(*main_);
        ExpectNormalLayout(*main_);
    }
};

TEST_F(LayoutTest, ResizeThroughTheWindowManagerIsFollowedInNormalMode)
{
    StartLaidOut();
    // Sizes of the window's inside, as a window manager's resize hands them to the window.
    const wxSize insides[] = {{900, 700}, {500, 360}, {1100, 400}, {320, 240}, {640, 480}};
    for (const wxSize inside : insides) {
        SCOPED_TRACE(testing::Message() << inside.x << " x " << inside.y);
        const wxSize before = main_->GetSize();
        ASSERT_TRUE(RunCommand({"xdotool", "windowsize", Xid(*main_), std::to_string(inside.x), std::to_string(inside.y)}).ok);
        ASSERT_TRUE(PumpUntil([&] { return main_->GetSize() != before && LaidOutNormally(*main_); }))
            << "window " << main_->GetSize().x << " x " << main_->GetSize().y;
        EXPECT_EQ(main_->GetSize(), OuterRectOnScreen(*main_).GetSize());
        ExpectNormalLayout(*main_);
        ExpectNormalMode(*main_);
    }
}

TEST_F(LayoutTest, MaximizingFromTheTitleBarKeepsNormalModeAndIsFollowed)
{
    StartLaidOut();
    const OnScreen where = WhereOnScreen(*main_);
    ASSERT_GT(where.top, 4) << "no title bar";
    const wxPoint titleBar(where.inside.x + where.inside.width / 2, where.inside.y - where.top / 2);
    ClickAt(titleBar, 2);
    ASSERT_TRUE(PumpUntil([&] { return HasWmState(*main_, "_NET_WM_STATE_MAXIMIZED_VERT"); })) << WmState(*main_);
    ASSERT_TRUE(PumpUntil([&] { return main_->GetSize().x > 640 && LaidOutNormally(*main_); }));
    ExpectNormalMode(*main_);
    ExpectNormalLayout(*main_);
    EXPECT_TRUE(main_->IsMaximized());
}

// The page's own text field has the keyboard, so F12 is first offered to the page.
bool PageHasKeyboard(TMain& main)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(main.GetHandle()));
    GtkWidget* page = main.Web->Window()->GetHandle();
    return main.IsActive() && focus && (focus == page || gtk_widget_is_ancestor(focus, page))
        && gtk_widget_has_focus(focus);
}

TEST_F(LayoutTest, F12TogglesFullScreenAndBackTo640By480Centred)
{
    StartLaidOut();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    ASSERT_TRUE(PumpUntil([&] { return !main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));
    // Moved and resized by the person first, so that coming back is more than the window
    // manager restoring the place it had.
    ASSERT_TRUE(RunCommand({"xdotool", "windowmove", Xid(*main_), "30", "40"}).ok);
    ASSERT_TRUE(RunCommand({"xdotool", "windowsize", Xid(*main_), "900", "700"}).ok);
    ASSERT_TRUE(PumpUntil([&] { return main_->GetSize().x > 900 && LaidOutNormally(*main_); }));

    Activate();
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return InFullScreenLayout(); }));
    ExpectFullScreenMode();
    EXPECT_FALSE(main_->Back->IsEnabled());
    EXPECT_FALSE(main_->Next->IsEnabled());
    if (const char* png = std::getenv("LUNVARD_SCREENSHOT")) {
        EXPECT_TRUE(RunCommand({"import", "-window", "root", png}).ok);
    }

    // An open in full screen records the visit, but nothing refreshes the buttons or the layout.
    ASSERT_TRUE(PumpUntil([&] { return !main_->T2.Enabled(); }));
    main_->URL->SetText(server_.HostAndPath("/b"));
    ClickAt(CentreOnScreen(*main_->Enter));
    ASSERT_TRUE(Shows("Page B"));
    EXPECT_EQ(main_->history.HistoryIndex(), 1);
    EXPECT_FALSE(main_->Back->IsEnabled());
    ExpectFullScreenMode();

    // Again, while "Файл" is hidden: the window comes back and the layout follows.
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return BackInNormalMode(); }));
    ExpectBackToNormalCentred();
    ASSERT_TRUE(PumpUntil([&] { return main_->Back->IsEnabled(); }));
    EXPECT_FALSE(main_->Next->IsEnabled());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LayoutTest, InFullScreenABackThatTheRuleForbidsGivesTheListError)
{
    StartLaidOut();
    const std::string a = server_.HostAndPath("/a");
    Open(a);
    ASSERT_TRUE(Shows("Page A"));
    Open(server_.HostAndPath("/b"));
    ASSERT_TRUE(Shows("Page B"));
    ASSERT_TRUE(PumpUntil([&] { return main_->Back->IsEnabled() && !main_->Next->IsEnabled(); }));
    // The page menu joins the menu bar and moves the buttons down; let it come first.
    ASSERT_TRUE(PumpUntil([&] { return !main_->T2.Enabled(); }));
    Activate();
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return InFullScreenLayout(); }));

    ClickAt(CentreOnScreen(*main_->Back));
    ASSERT_TRUE(PumpUntil([&] { return main_->history.HistoryIndex() == 0; }));
    EXPECT_EQ(main_->URL->Text(), a);
    ASSERT_TRUE(Shows("Page A"));
    // The rule now forbids another step back, but the button keeps the state it had.
    EXPECT_TRUE(main_->Back->IsEnabled());
    EXPECT_FALSE(main_->Next->IsEnabled());

    ClickAt(CentreOnScreen(*main_->Back));
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"List index out of bounds (-1)"});
    EXPECT_EQ(main_->history.HistoryIndex(), -1);
    EXPECT_EQ(main_->URL->Text(), a);
    EXPECT_EQ(server_.RequestCount("/a"), 2u);

    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return BackInNormalMode(); }));
    ASSERT_TRUE(PumpUntil([&] { return !main_->Back->IsEnabled() && main_->Next->IsEnabled(); }));
}

TEST_F(LayoutTest, F12WorksWhileThePageHasTheKeyboard)
{
    StartLaidOut();
    server_.SetPage("/form", testsupport::LoopbackServer::PageWithTitle("Form",
        "<input style='width: 90%; height: 120px; font-size: 40px' value='type here'>"));
    Open(server_.HostAndPath("/form"));
    ASSERT_TRUE(Shows("Form"));
    Activate();
    // Into the page's text field.
    ClickAt(main_->Web->Window()->ClientToScreen(wxPoint(60, 40)));
    ASSERT_TRUE(PumpUntil([&] { return PageHasKeyboard(*main_); }));

    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return InFullScreenLayout(); }));
    ExpectFullScreenMode();

    ClickAt(main_->Web->Window()->ClientToScreen(wxPoint(60, 40)));
    ASSERT_TRUE(PumpUntil([&] { return PageHasKeyboard(*main_); }));
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return BackInNormalMode(); }));
    ExpectBackToNormalCentred();
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
