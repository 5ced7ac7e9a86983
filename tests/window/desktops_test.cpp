// SPDX-License-Identifier: MIT
// The window's layout, full-screen mode, error box and an open, with every size read from the
// toolkit only, so that the same tests run on X11, on Wayland with client-side decorations and at
// scale 2. The program itself moves and sizes the window: a headless compositor has no input.
#include "gui_fixture.h"

#include "layout.h"
#include "page_window.h"
#include "platform/window_geometry.h"
#include "tests/support/process.h"
#include "x_input.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace guitest;

class DesktopTest : public MainWindowTest {
protected:
    void StartLaidOut()
    {
        WriteBytes("base.ini", "");
        main_ = new TMain;
        platform::CentreWhenShown(*main_);
        main_->Show();
        // The engine's view comes after the window's first frame; the layout checks read its size.
        ASSERT_TRUE(PumpUntil(
            [&] { return main_->IsShownOnScreen() && Visible() == wxSize(640, 480) && main_->Web->Attached(); }))
            << "visible " << Visible().x << " x " << Visible().y;
        ASSERT_TRUE(PumpUntil([&] { return LaidOutNormally(); }));
    }

    // What the layout reads: the visible size, the window manager's frame counted in the pixels
    // it is drawn with.
    wxSize ForLayout() const { return platform::LayoutSize(*main_); }

    bool LaidOutNormally() const
    {
        const wxSize window = ForLayout();
        const layout::Layout l = layout::NormalLayout(window.x, window.y);
        return main_->Next->GetPosition().x == l.nextLeft && main_->URL->GetSize().x == l.urlWidth
            && main_->TN->GetSize() == wxSize(l.notebookWidth, l.notebookHeight)
            && main_->Web->Window()->GetSize() == wxSize(l.webWidth, l.webHeight);
    }

    // The table of the layout for the visible window, and every control inside what is shown.
    void ExpectNormalLayout()
    {
        const wxSize window = ForLayout();
        EXPECT_EQ(main_->Next->GetRect().GetRight() + 1, window.x - 9);
        EXPECT_EQ(main_->Back->GetPosition(), wxPoint(main_->Next->GetPosition().x - 39, 0));
        EXPECT_EQ(main_->Enter->GetPosition(), wxPoint(main_->Back->GetPosition().x - 54, 0));
        EXPECT_EQ(main_->URL->GetRect(), wxRect(0, 0, main_->Enter->GetPosition().x - 5, 21));
        EXPECT_EQ(main_->TN->GetRect(), wxRect(1, 24, window.x - 10, window.y - 90));
        EXPECT_EQ(main_->Web->Window()->GetSize(), main_->TN->GetSize() - wxSize(8, 28));
        EXPECT_EQ(main_->RE->GetSize(), main_->Web->Window()->GetSize());
        // The controls' area is what the window shows between its title, menu and status bars.
        const wxSize area = main_->Next->GetParent()->GetClientSize();
        EXPECT_LE(main_->Next->GetRect().GetRight() + 1, area.x) << "area " << area.x << " x " << area.y;
        EXPECT_LE(main_->TN->GetRect().GetBottom() + 1, area.y) << "area " << area.x << " x " << area.y;
        // Under a window manager's frame the notebook ends as close above the status bar at scale
        // 2 as at scale 1, 4 pixels.
        if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
            EXPECT_LE(area.y - main_->TN->GetRect().GetBottom() - 1, 4) << "area " << area.x << " x " << area.y;
        }
        // The status bar sits right under the controls' area, with no gap of its own; the frame
        // places it after the size has changed.
        EXPECT_TRUE(main_->SB->IsShown());
        const wxWindow& controls = *main_->Next->GetParent();
        auto gap = [&] { return main_->SB->GetScreenPosition().y - controls.GetScreenPosition().y - controls.GetSize().y; };
        PumpUntil([&] { return gap() >= 0 && gap() <= 1; }, 5s);
        EXPECT_GE(gap(), 0);
        EXPECT_LE(gap(), 1);
    }

    bool InFullScreenLayout() const
    {
        return Visible() == Monitor() && main_->TN->GetSize() == Visible();
    }
};

TEST_F(DesktopTest, LayoutFollowsTheVisibleWindowAtStartAndAfterResizes)
{
    StartLaidOut();
    ExpectNormalLayout();
    const wxSize sizes[] = {{900, 700}, {500, 360}, {1100, 400}, {640, 480}};
    for (const wxSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        platform::SetOuterSize(*main_, size.x, size.y);
        ASSERT_TRUE(PumpUntil([&] { return Visible() == size && LaidOutNormally(); }))
            << "visible " << Visible().x << " x " << Visible().y;
        ExpectNormalLayout();
    }
}

// Below the smallest size the window takes, the top row's controls would get less than they need
// and draw over each other, or lie outside the window; the window stops at that size.
TEST_F(DesktopTest, TheWindowGoesNoSmallerThanItsControlsNeed)
{
    StartLaidOut();
    const wxSize smallest(layout::kSmallestWidth, layout::kSmallestHeight);
    const wxSize sizes[] = {{60, 50}, {170, 100}, smallest};
    for (const wxSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        platform::SetOuterSize(*main_, size.x, size.y);
        ASSERT_TRUE(PumpUntil([&] { return Visible().x < 640 && LaidOutNormally(); }))
            << "visible " << Visible().x << " x " << Visible().y;
        PumpFor(300ms);
        ASSERT_TRUE(PumpUntil([&] { return LaidOutNormally(); }));
        EXPECT_EQ(Visible(), smallest);
        std::vector<wxWindow*> controls{main_->Enter, main_->Back, main_->Next};
        for (wxWindow* child : main_->URL->GetChildren())
            controls.push_back(child);
        for (wxWindow* control : controls) {
            SCOPED_TRACE(control->GetName().utf8_string());
            int needed = 0;
            gtk_widget_get_preferred_width(control->GetHandle(), &needed, nullptr);
            EXPECT_LE(needed, control->GetSize().x);
            EXPECT_LE(control->GetRect().GetRight(), control->GetParent()->GetClientSize().x);
        }
        const wxSize area = main_->Next->GetParent()->GetClientSize();
        EXPECT_LE(main_->TN->GetRect().GetBottom() + 1, area.y) << "area " << area.x << " x " << area.y;
        EXPECT_GE(main_->Web->Window()->GetSize().y, 0);
    }
}

TEST_F(DesktopTest, TheWindowCoversItsSizeOnTheScreenAtEveryScale)
{
    StartLaidOut();
    if (!ScreenPixelsOuterSize(*main_))
        GTEST_SKIP() << "no window manager's frame here";
    ExpectCoversOnTheScreen(*main_, 640, 480);
}

// A window a page opened without asking for a size has the main window's first size as seen,
// whatever the engine makes of the opener's size meanwhile. A key the page takes opens it: the
// engine opens windows only for a person's press, which a desktop without a seat cannot deliver.
TEST_F(DesktopTest, APageWindowWithoutASizeOfItsOwnIsSeenAt640By480)
{
    if (!gdk_display_get_default_seat(gdk_display_get_default()) || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "no seat for a key here";
    StartLaidOut();
    server_.SetPage("/opener", testsupport::LoopbackServer::PageWithTitle("Opener",
        "<script>addEventListener('keydown', function () { window.open('/opened'); });</script>"));
    server_.SetPage("/opened", testsupport::LoopbackServer::PageWithTitle("Opened"));
    Open(server_.HostAndPath("/opener"));
    ASSERT_TRUE(Shows("Opener"));
    // X11 gives the keyboard to the window the window manager is asked to activate; weston
    // gives it to the window it maps.
    if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
        ASSERT_TRUE(xinput::Activate(*main_));
    }
    GtkWidget* view = GTK_WIDGET(static_cast<wxWebView*>(main_->Web->Window())->GetNativeBackend());
    gtk_widget_grab_focus(view);
    ASSERT_TRUE(PumpUntil([&] { return main_->IsActive() && gtk_widget_has_focus(view); }));
    ASSERT_TRUE(xinput::Xdotool({"key", "space"}));
    PageWindow* page = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* p = dynamic_cast<PageWindow*>(window); p && p->IsShownOnScreen())
                page = p;
        return page != nullptr;
    })) << "no page window";
    const auto seen = [&] { return platform::VisibleSize(*page); };
    EXPECT_TRUE(PumpUntil([&] { return seen() == wxSize(640, 480); })) << "visible " << seen().x << " x " << seen().y;
    // And it stays so once nothing moves any more.
    PumpFor(500ms);
    EXPECT_EQ(seen(), wxSize(640, 480));
    ExpectCoversOnTheScreen(*page, 640, 480);
    page->Destroy();
}

TEST_F(DesktopTest, F12GoesFullScreenAndComesBackTo640By480)
{
    StartLaidOut();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        main_->N3Click();
        ASSERT_TRUE(PumpUntil([&] { return InFullScreenLayout(); }))
            << "visible " << Visible().x << " x " << Visible().y << ", notebook " << main_->TN->GetSize().x << " x "
            << main_->TN->GetSize().y;
        EXPECT_TRUE(platform::InFullScreenState(*main_));
        EXPECT_FALSE(main_->SB->IsShown());
        EXPECT_EQ(main_->Next->GetPosition(), wxPoint(Visible().x - 49, 0));
        EXPECT_EQ(main_->Web->Window()->GetSize(), Visible() - wxSize(8, 51));

        main_->N3Click();
        ASSERT_TRUE(PumpUntil([&] { return Visible() == wxSize(640, 480) && LaidOutNormally(); }))
            << "visible " << Visible().x << " x " << Visible().y;
        EXPECT_FALSE(platform::InFullScreenState(*main_));
        EXPECT_EQ(platform::GetBorderStyle(*main_), platform::BorderStyle::Sizeable);
        ExpectNormalLayout();
    }
}

// GTK draws its shadow and title bar differently while another program has the focus; the size
// seen stays what it was, also after full screen there and back.
TEST_F(DesktopTest, AfterF12ThereAndBackAFocusLossKeepsTheSizeSeen)
{
    if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()) || !gdk_display_get_default_seat(gdk_display_get_default()))
        GTEST_SKIP() << "another program takes the focus from a Wayland window with a seat only";
    StartLaidOut();
    ASSERT_TRUE(PumpUntil([&] { return main_->IsActive(); }));
    main_->N3Click();
    ASSERT_TRUE(PumpUntil([&] { return InFullScreenLayout(); })) << "visible " << Visible().x << " x " << Visible().y;
    // A moment in full screen, as a person stays there: the compositor has settled the state by then.
    PumpFor(1s);
    main_->N3Click();
    ASSERT_TRUE(PumpUntil([&] { return Visible() == wxSize(640, 480) && LaidOutNormally(); }))
        << "visible " << Visible().x << " x " << Visible().y;
    // A window of our own would not do: the compositor gives the focus to the program it maps.
    testsupport::Process other({"weston-terminal"});
    ASSERT_TRUE(PumpUntil([&] { return !main_->IsActive(); })) << "the focus stayed";
    PumpFor(500ms);
    ASSERT_TRUE(PumpUntil([&] { return LaidOutNormally(); }));
    EXPECT_EQ(Visible(), wxSize(640, 480));
    ExpectNormalLayout();
}

TEST_F(DesktopTest, AnOpenShowsThePageAndAStepOutsideTheHistoryTheErrorBox)
{
    StartLaidOut();
    server_.SetPage("/a", testsupport::LoopbackServer::PageWithTitle("Page A",
        "<h1>Page A</h1><p>Served from 127.0.0.1 for the window's tests.</p>"));
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    EXPECT_EQ(server_.RequestCount("/a"), 1u);
    // A picture of the whole screen for the documentation, taken by the compositor's own tool
    // (weston started with --debug) into the folder of the file asked for.
    if (const char* png = std::getenv("LUNVARD_WAYLAND_SCREENSHOT")) {
        PumpFor(1500ms);
        const std::filesystem::path target = std::filesystem::absolute(png);
        const std::string command = "cd '" + target.parent_path().string()
            + "' && weston-screenshooter && mv -f wayland-screenshot-*.png '" + target.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    Click(main_->Back);
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"List index out of bounds (-1)"});
    ExpectNormalLayout();
}

TEST_F(DesktopTest, ButtonCaptionsShowWholeInsideTheirButtons)
{
    StartLaidOut();
    for (wxButton* button : {main_->Enter, main_->Back, main_->Next}) {
        SCOPED_TRACE(button->GetLabel().utf8_string());
        GtkWidget* caption = gtk_bin_get_child(GTK_BIN(button->GetHandle()));
        ASSERT_TRUE(GTK_IS_LABEL(caption));
        int needed = 0;
        gtk_widget_get_preferred_width(caption, nullptr, &needed);
        GtkAllocation inside{};
        gtk_widget_get_allocation(caption, &inside);
        EXPECT_LE(needed, inside.width);
    }
    // The three buttons at four times their size for the documentation, "Назад" and "Вперёд"
    // enabled: three pages opened and a step back.
    if (const char* png = std::getenv("LUNVARD_CAPTIONS_SCREENSHOT")) {
        for (const char* path : {"/a", "/b", "/c"})
            Open(server_.HostAndPath(path));
        ASSERT_TRUE(Shows("Page C"));
        Click(main_->Back);
        ASSERT_TRUE(PumpUntil([&] { return main_->Back->IsEnabled() && main_->Next->IsEnabled(); }));
        PumpFor(500ms);
        const wxRect buttons = main_->Enter->GetScreenRect().Union(main_->Next->GetScreenRect()).Inflate(2);
        const std::string crop = std::to_string(buttons.width) + "x" + std::to_string(buttons.height) + "+"
            + std::to_string(buttons.x) + "+" + std::to_string(buttons.y);
        const std::string command = "import -window root -crop " + crop + " +repage -filter point -resize 400% '"
            + std::filesystem::absolute(png).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
