// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "permission_bar.h"
#include "x_input.h"

#include <gtk/gtk.h>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

// A page that covers itself with a button: the engine lets a page ask for notifications only on
// a click.
std::string AskingPage(const std::string& title, const std::string& onClick)
{
    // The button covers the whole viewport, so a click at the centre of the view lands on it. The
    // handler sits inside a double-quoted attribute and must use single quotes only. The script
    // comes after the button, so "/shown" is fetched once the button has been parsed; OpenAndClick
    // waits for that request before it clicks.
    return LoopbackServer::PageWithTitle(title,
        "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%\" onclick=\"" + onClick +
        "\">ask</button><script>fetch('/shown')</script>");
}

// "/notify" asks to show notifications and tells "/answer" what it got; "/both" asks for
// notifications and the location at once.
class PermissionTest : public MainWindowTest {
protected:
    // The pages are set before Start, and the bar is looked up after it, because the lookup
    // searches below the main window.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server_.SetPage("/notify", AskingPage("Notify", "Notification.requestPermission().then(p => fetch('/answer?' + p))"));
        server_.SetPage("/both", AskingPage("Both",
            "Notification.requestPermission().then(p => fetch('/answer?' + p));"
            "navigator.geolocation.getCurrentPosition(() => fetch('/where?found'), e => fetch('/where?' + e.code))"));
        // A page of frames that each ask for the location every 30 ms, telling "/asked" each time
        // and "/where?ANSWER&FRAME" what they got.
        server_.SetPage("/where-frame", "<script>const me = location.search.slice(1);"
            "function ask() { fetch('/asked'); navigator.geolocation.getCurrentPosition("
            "() => fetch('/where?found&' + me), e => fetch('/where?' + e.code + '&' + me)); }"
            "ask(); setInterval(ask, 30);</script>");
        // Each frame carries its number as the query string. The frame's script cuts off the
        // leading "?" and adds the number to its answers, so frame 7 being denied arrives as
        // "/where?1&7".
        server_.SetPage("/where-again", LoopbackServer::PageWithTitle("Where again",
            "<script>for (let i = 0; i < " + std::to_string(kFrames) + "; i++) {"
            "const frame = document.createElement('iframe'); frame.src = '/where-frame?' + i;"
            "document.body.appendChild(frame); }</script>"));
        Start();
        // The cast gives null both when no window has that name and when it is of another type;
        // the assertion then ends the set-up before a test can use the pointer.
        bar_ = dynamic_cast<PermissionBar*>(wxWindow::FindWindowByName("permissions", main_));
        ASSERT_NE(bar_, nullptr);
    }

    // Runs the event loop until the bar shows exactly this text. On a timeout it records what the
    // bar shows instead, with the requests the server got, and returns false so that the caller
    // can stop with ASSERT_TRUE.
    bool Asks(const std::string& question)
    {
        const bool asked = PumpUntil([&] { return bar_->Question() == question; });
        if (!asked)
            ADD_FAILURE() << "the bar asks \"" << bar_->Question() << "\"; requests: " << testing::PrintToString(server_.Requests());
        return asked;
    }

    // Opens the page and clicks into it once it is shown.
    void OpenAndClick(const std::string& path)
    {
        // Counted before opening: a test may visit the same page several times, and a "/shown"
        // left from an earlier visit must not let the click go out too soon.
        const std::size_t shown = server_.RequestCount("/shown");
        Open(server_.HostAndPath(path));
        ASSERT_TRUE(server_.WaitForRequest("/shown", kDeadline, shown + 1));
        wxWindow* web = main_->Web->Window();
        // The click is real X input, so the view's centre has to be turned into screen coordinates
        // first.
        ASSERT_TRUE(xinput::ClickAt(web->ClientToScreen(wxPoint(web->GetSize().x / 2, web->GetSize().y / 2))));
    }

    std::string Origin() const { return server_.Url(""); }

    static constexpr int kFrames = 20;

    PermissionBar* bar_ = nullptr;
};

TEST_F(PermissionTest, TheBarNamesTheSiteAndThePageGetsTheAnswerForThisVisitOnly)
{
    struct Case {
        bool allow;
        const char* pageSees;
    };
    // Allow, deny, allow: each answer follows its opposite on the same site, so one carried over
    // from the visit before would suppress the question or give the page the wrong result.
    for (const Case& c : {Case{true, "granted"}, Case{false, "denied"}, Case{true, "granted"}}) {
        SCOPED_TRACE(c.pageSees);
        OpenAndClick("/notify");
        // Every visit asks anew: no answer is kept.
        ASSERT_TRUE(Asks(Origin() + " wants to show notifications."));
        const wxRect web = main_->Web->Window()->GetRect();
        EXPECT_EQ(bar_->GetPosition(), web.GetPosition()) << "the bar lies over the page's top edge";
        EXPECT_EQ(bar_->GetSize().x, web.width);
        EXPECT_EQ(wxWindow::FindFocus(), bar_->AllowButton()) << "the keyboard is on Allow";
        // A screen reader takes its text from the accessible object, so that object's name must be
        // the same sentence the bar shows.
        AtkObject* read = gtk_widget_get_accessible(bar_->GetHandle());
        EXPECT_EQ(atk_object_get_role(read), ATK_ROLE_ALERT) << "a reader announces an alert";
        EXPECT_STREQ(atk_object_get_name(read), bar_->Question().c_str());
        const std::string answer = std::string("/answer?") + c.pageSees;
        // Taken before the click, since "granted" comes up twice: in the third round one such
        // answer is already counted, and the wait is for the second.
        const std::size_t answered = server_.RequestCount(answer);
        Click(c.allow ? bar_->AllowButton() : bar_->DenyButton());
        EXPECT_TRUE(server_.WaitForRequest(answer, kDeadline, answered + 1));
        EXPECT_EQ(bar_->Question(), "");
    }
}

TEST_F(PermissionTest, RequestsComeOneAtATimeAndLeavingThePageDeniesWhatIsLeft)
{
    OpenAndClick("/both");
    ASSERT_TRUE(Asks(Origin() + " wants to show notifications."));
    Click(bar_->DenyButton());
    ASSERT_TRUE(server_.WaitForRequest("/answer?denied", kDeadline));
    // The second request waited its turn.
    ASSERT_TRUE(Asks(Origin() + " wants to know your location."));
    // The location question is left unanswered on purpose, and opening another page is what has to
    // clear it.
    Open(server_.HostAndPath("/other"));
    ASSERT_TRUE(Shows("Page OTHER"));
    EXPECT_EQ(bar_->Question(), "") << "the question outlived its page";
    EXPECT_FALSE(bar_->IsShown());
}

TEST_F(PermissionTest, APageAskingAgainAndAgainIsAnsweredOnceForTheWholeVisit)
{
    struct Case {
        bool allow;
        // The numbers are the codes of the geolocation error: 1 is permission denied, 2 position
        // unavailable, 3 timeout. Once allowed, a machine that can't find its position still
        // answers 2 or 3, so these count as allowed too.
        std::vector<const char*> pageSees; // the answers a frame may get for its position
    };
    for (const Case& c : {Case{true, {"found", "2", "3"}}, Case{false, {"1"}}}) {
        SCOPED_TRACE(c.allow ? "allowed" : "denied");
        const std::size_t asked = server_.RequestCount("/asked");
        std::vector<std::size_t> before(kFrames);
        // Adds up the acceptable answers one frame has received so far. The server's counts run on
        // through both rounds, so the result means something only against the baseline in
        // "before".
        const auto heard = [&](int frame) {
            std::size_t count = 0;
            for (const char* answer : c.pageSees)
                count += server_.RequestCount("/where?" + std::string(answer) + "&" + std::to_string(frame));
            return count;
        };
        for (int frame = 0; frame < kFrames; ++frame)
            before[frame] = heard(frame);
        Open(server_.HostAndPath("/where-again"));
        ASSERT_TRUE(Asks(Origin() + " wants to know your location."));
        // Every frame asks, and goes on asking, while the question is up.
        ASSERT_TRUE(server_.WaitForRequest("/asked", kDeadline, asked + 3 * kFrames));
        Click(c.allow ? bar_->AllowButton() : bar_->DenyButton());
        // Lists the frames that have had no new acceptable answer since the baseline. An empty
        // string means that all are served; otherwise the same text names the missing ones in the
        // failure message.
        const auto waiting = [&] {
            std::string frames;
            for (int frame = 0; frame < kFrames; ++frame)
                frames += heard(frame) > before[frame] ? "" : " " + std::to_string(frame);
            return frames;
        };
        EXPECT_TRUE(PumpUntil([&] { return waiting().empty(); })) << "frames waiting for another answer:" << waiting();
        // Forty more requests after the answer, about two per frame, give the page time to bring
        // the question back before the bar is checked.
        const std::size_t after = server_.RequestCount("/asked");
        ASSERT_TRUE(server_.WaitForRequest("/asked", kDeadline, after + 2 * kFrames));
        EXPECT_EQ(bar_->Question(), "") << "the page's asking again brought the question back";
        // This checks for no denial at all, not for none since the baseline, so it holds only
        // while the allowing round runs first: the denying round produces these very requests.
        if (c.allow) {
            for (int frame = 0; frame < kFrames; ++frame)
                EXPECT_EQ(server_.RequestCount("/where?1&" + std::to_string(frame)), 0u) << "frame " << frame << " was denied";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
