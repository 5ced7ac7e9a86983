// SPDX-License-Identifier: MIT
#include "gui_fixture.h"
#include "platform/menu_bar.h"

#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <stdexcept>

namespace {

using namespace guitest;

class StartUpTest : public MainWindowTest {
protected:
    // As the program's entry does it, without waiting for anything.
    void ShowAtOnce()
    {
        main_ = new TMain;
        platform::CentreWhenShown(*main_);
        main_->Show();
    }
};

TEST_F(StartUpTest, WindowIsDrawnBeforeTheWebViewComes)
{
    WriteBytes("base.ini", "a\r\n");
    ShowAtOnce();
    EXPECT_FALSE(main_->Web->Attached());
    EXPECT_EQ(main_->Web->Window(), nullptr);
    // Everything else is there already: the list loaded, the layout timer running.
    EXPECT_EQ(main_->addresses.Entries(), std::vector<std::string>{"a"});
    EXPECT_TRUE(main_->T.Enabled());
    ASSERT_TRUE(PumpUntil([&] { return main_->Web->Attached(); }));
    // The view takes the place the layout gives it, in the "Web" page.
    ASSERT_TRUE(PumpUntil([&] { return main_->Web->Window()->GetSize() == wxSize(622, 362); }));
    EXPECT_EQ(main_->Web->Window()->GetParent(), main_->TN->GetPage(0));
}

TEST_F(StartUpTest, OpenBeforeTheWebViewExistsOpensOnceItComesAndIsRememberedOnce)
{
    WriteBytes("base.ini", "");
    ShowAtOnce();
    ASSERT_FALSE(main_->Web->Attached());
    const std::string a = server_.HostAndPath("/a");
    Open(a);
    // The click's steps all ran: the address waits for the view, nothing was shown yet.
    EXPECT_FALSE(platform::TopMenuVisible(*main_->N4));
    EXPECT_TRUE(main_->T2.Enabled());
    EXPECT_EQ(main_->RE->GetValue(), "");
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->history.HistoryIndex(), 0);
    EXPECT_EQ(UrlFile(), a + "\r\n");
    EXPECT_EQ(main_->Web->LocationURL(), "");

    ASSERT_TRUE(server_.WaitForRequest("/a", kDeadline));
    ASSERT_TRUE(Shows("Page A"));
    // Recorded and remembered once, opened once.
    EXPECT_EQ(main_->history.Count(), 1);
    EXPECT_EQ(main_->addresses.Count(), 1u);
    EXPECT_EQ(UrlFile(), a + "\r\n");
    EXPECT_EQ(server_.RequestCount("/a"), 1u);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUpTest, OpensBeforeTheWebViewGoInTheirOrder)
{
    WriteBytes("base.ini", "");
    ShowAtOnce();
    ASSERT_FALSE(main_->Web->Attached());
    Open(server_.HostAndPath("/a"));
    Open(server_.HostAndPath("/b"));
    EXPECT_EQ(main_->history.Count(), 2);
    EXPECT_EQ(main_->history.HistoryIndex(), 1);
    EXPECT_EQ(UrlFile(), server_.HostAndPath("/a") + "\r\n" + server_.HostAndPath("/b") + "\r\n");
    // The last address handed over is the one shown, and it is asked for once.
    ASSERT_TRUE(server_.WaitForRequest("/b", kDeadline));
    ASSERT_TRUE(Shows("Page B"));
    EXPECT_EQ(server_.RequestCount("/b"), 1u);
}

// Sends the main window a new size from inside its construction, before its controls all exist,
// as the toolkit may when a control is created.
class SizeDuringConstruction : public wxEventFilter {
public:
    int FilterEvent(wxEvent&) override
    {
        if (delivered_ || !Main || Main->Next)
            return Event_Skip;
        delivered_ = true;
        wxSizeEvent size(wxSize(700, 500), Main->GetId());
        size.SetEventObject(Main);
        Main->ProcessWindowEvent(size);
        return Event_Skip;
    }
    bool delivered_ = false;
};

TEST_F(StartUpTest, SizeEventDuringConstructionWaitsForTheControls)
{
    WriteBytes("base.ini", "");
    SizeDuringConstruction filter;
    wxEvtHandler::AddFilter(&filter);
    main_ = new TMain;
    wxEvtHandler::RemoveFilter(&filter);
    EXPECT_TRUE(filter.delivered_);
    EXPECT_TRUE(main_->T.Enabled());
    platform::CentreWhenShown(*main_);
    main_->Show();
    // "Открыть" is designed at 496 and laid out at 498: the timer lays out once it may.
    ASSERT_TRUE(PumpUntil([&] { return main_->Enter->GetPosition().x == 498; }));
}

TEST_F(StartUpTest, AddressListOutlivesTheAddressBox)
{
    WriteBytes("base.ini", "a\r\nb\r\n");
    Start();
    std::vector<std::string> seen;
    main_->URL->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == main_->URL)
            seen = main_->addresses.Entries();
        event.Skip();
    });
    delete main_;
    main_ = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Main, nullptr);
}

TEST_F(StartUpTest, FailedConstructionLeavesNoMainWindowBehind)
{
    // No URL file, so the start-up reports one; the report itself fails.
    platform::SetErrorBoxPresenter([](const platform::ErrorBoxContent&) { throw std::runtime_error("no box"); });
    EXPECT_THROW(new TMain, std::runtime_error);
    EXPECT_EQ(Main, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
