// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "link_label.h"
#include "page_window.h"
#include "tests/support/process.h"
#include "x_input.h"

#include <unistd.h>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

// "/links": a link over the left half of the page and one along its whole bottom edge, where
// the label shows. "/opener" opens "/links" in a page window on a click anywhere.
class LinkLabelTest : public MainWindowTest {
protected:
    // The pages are registered before the window starts and opens one, and the label can only be
    // looked up once Start() has made the window. Each test begins with "/links" on show.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server_.SetPage("/links", LoopbackServer::PageWithTitle("Links",
            "<a href=\"/left\" style=\"position:fixed;left:0;top:0;width:50%;height:50%\">left</a>"
            "<a href=\"/bottom\" style=\"position:fixed;left:0;bottom:0;width:100%;height:60px\">bottom</a>"));
        server_.SetPage("/opener", LoopbackServer::PageWithTitle("Opener",
            "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\""
            " onclick=\"window.open('/links', 'w', 'width=500,height=400')\">open</button>"));
        Start();
        // The cast gives null both when no child has that name and when the child is of another
        // type, so the check below covers both.
        label_ = dynamic_cast<LinkLabel*>(wxWindow::FindWindowByName("link", main_));
        ASSERT_NE(label_, nullptr);
        Open(server_.HostAndPath("/links"));
        ASSERT_TRUE(Shows("Links"));
    }

    // Moves the pointer to a point of a web view (the main window's unless given), in its own
    // coordinates.
    void PointAt(int x, int y, wxWindow* view = nullptr)
    {
        // xdotool takes positions on the screen, so the view's own coordinates are converted
        // first.
        const wxPoint screen = (view ? view : main_->Web->Window())->ClientToScreen(wxPoint(x, y));
        ASSERT_TRUE(xinput::Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y)}));
    }

    // Waits for exactly this text and gives false if it doesn't come in time. An empty text waits
    // for the label to be cleared.
    bool Says(const std::string& text, LinkLabel* label = nullptr)
    {
        return PumpUntil([&] { return (label ? label : label_)->Text() == text; });
    }

    LinkLabel* label_ = nullptr;
};

TEST_F(LinkLabelTest, TheLinkUnderThePointerIsShownAndReadAndGoesWhenThePointerLeavesIt)
{
    const wxSize view = main_->Web->Window()->GetSize();
    // A quarter of the way in is the middle of the "/left" link, which covers the upper left half
    // by half. Three quarters across, at the same height, lies on neither link.
    PointAt(view.x / 4, view.y / 4);
    ASSERT_TRUE(Says(server_.Url("/left")));
    const wxRect web = main_->Web->Window()->GetRect();
    EXPECT_EQ(label_->GetPosition().x, web.x);
    EXPECT_EQ(label_->GetRect().GetBottom(), web.GetBottom());

    // A reader finds it as a label with the address.
    testsupport::Process reader({"/usr/bin/python3", READER_PY, "wait", std::to_string(::getpid()), "label", server_.Url("/left")});
    std::optional<int> read;
    // The loop has to keep running while the reader works, since this process must answer its
    // queries. The reader gets 90 seconds of its own.
    ASSERT_TRUE(PumpUntil([&] { return (read = reader.Poll()).has_value(); }, std::chrono::seconds(90)));
    EXPECT_EQ(read, 0) << "no reader saw the label";

    // Moves within the same link draw nothing anew.
    int paints = 0;
    // Skip() passes the event on, so the label still paints itself while it is counted.
    label_->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) { ++paints; event.Skip(); });
    PumpFor(300ms);
    // Paints left over from the label's appearance have had their 300 ms; counting starts from
    // here.
    paints = 0;
    // The last step is 25 to the right and 15 down. In a view of 622 x 362 that goes from (155,
    // 90) to (180, 105), still inside the link's 311 x 181.
    for (int step = 1; step <= 5; ++step)
        PointAt(view.x / 4 + step * 5, view.y / 4 + step * 3);
    PumpFor(500ms);
    EXPECT_EQ(paints, 0);

    PointAt(view.x * 3 / 4, view.y / 4);
    EXPECT_TRUE(Says("")) << "the label outlived the link";
}

TEST_F(LinkLabelTest, TheLabelMovesAsideFromThePointer)
{
    const wxSize view = main_->Web->Window()->GetSize();
    // Five pixels above the bottom edge is within the 60 pixel link and in the left corner, where
    // the label would otherwise sit.
    PointAt(5, view.y - 5);
    ASSERT_TRUE(Says(server_.Url("/bottom")));
    const wxRect web = main_->Web->Window()->GetRect();
    EXPECT_EQ(label_->GetRect().GetRight(), web.GetRight()) << "the label covers the pointer";
}

TEST_F(LinkLabelTest, APageWindowShowsTheLinkUnderThePointerInALabelOfItsOwn)
{
    Open(server_.HostAndPath("/opener"));
    ASSERT_TRUE(Shows("Opener"));
    const wxSize opener = main_->Web->Window()->GetSize();
    PointAt(opener.x / 2, opener.y / 2);
    ASSERT_TRUE(xinput::Xdotool({"click", "1"}));
    PageWindow* page = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            // The title is checked too, so the wait ends only once "/links" has loaded in the new
            // window.
            if (auto* shown = dynamic_cast<PageWindow*>(window); shown && shown->IsShown() && shown->GetTitle() == "Links")
                page = shown;
        }
        return page != nullptr;
    }));
    // The search starts at the page window, so it can't find the main window's label of the same
    // name.
    auto* label = dynamic_cast<LinkLabel*>(wxWindow::FindWindowByName("link", page));
    ASSERT_NE(label, nullptr) << "the page window has no label";
    wxWindow* view = page->View().Window();
    const wxSize size = view->GetSize();

    PointAt(size.x / 4, size.y / 4, view);
    ASSERT_TRUE(Says(server_.Url("/left"), label));
    EXPECT_EQ(label_->Text(), "") << "the main window showed a page window's link";
    EXPECT_EQ(label->GetPosition().x, view->GetRect().x);
    EXPECT_EQ(label->GetRect().GetBottom(), view->GetRect().GetBottom());
    PointAt(5, size.y - 5, view);
    ASSERT_TRUE(Says(server_.Url("/bottom"), label));
    EXPECT_EQ(label->GetRect().GetRight(), view->GetRect().GetRight()) << "the label covers the pointer";
    PointAt(size.x * 3 / 4, size.y / 4, view);
    EXPECT_TRUE(Says("", label)) << "the label outlived the link";
    page->Destroy();
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
