// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "platform/menu_bar.h"

#include <gtk/gtk.h>
#include <wx/menu.h>

namespace {

using namespace guitest;
using Clock = std::chrono::steady_clock;

// The five seconds of the page menu, with room for a loop that was busy at the moment.
constexpr auto kNotBefore = std::chrono::milliseconds(4900);
constexpr auto kNotAfter = std::chrono::milliseconds(7000);

// What the menu item shows: its label's text, with no mnemonic, and an item rather than a line.
struct ShownItem {
    std::string text;
    bool separator = false;
    bool visible = false;
    bool mnemonic = false;
};

ShownItem Shown(const wxMenuItem& item)
{
    GtkWidget* widget = item.GetMenuItem();
    ShownItem shown;
    shown.separator = GTK_IS_SEPARATOR_MENU_ITEM(widget);
    shown.visible = gtk_widget_get_visible(widget);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && GTK_IS_LABEL(child)) {
        shown.text = gtk_label_get_text(GTK_LABEL(child));
        shown.mnemonic = gtk_label_get_mnemonic_keyval(GTK_LABEL(child)) != GDK_KEY_VoidSymbol;
    }
    return shown;
}

class PageMenuTest : public MainWindowTest {
protected:
    void StartEmpty()
    {
        WriteBytes("base.ini", "");
        Start();
    }

    bool MenuShown() const { return platform::TopMenuVisible(*main_->N4); }

    // Waits for the page menu and tells how long after `since` it came.
    std::chrono::milliseconds WaitForMenu(Clock::time_point since)
    {
        EXPECT_TRUE(PumpUntil([&] { return MenuShown(); }, 30s));
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    }

    void ExpectMenuReads(const std::string& url, const std::string& name)
    {
        EXPECT_TRUE(MenuShown());
        EXPECT_EQ(platform::MenuCaption(*main_->a1), "URL:");
        EXPECT_EQ(platform::MenuCaption(*main_->b1), url);
        EXPECT_EQ(platform::MenuCaption(*main_->a2), "LocName:");
        EXPECT_EQ(platform::MenuCaption(*main_->b2), name);
    }
};

TEST_F(PageMenuTest, AppearsFiveSecondsAfterAnOpenWithThePagesUrlAndTitleAndGoesAtTheNext)
{
    StartEmpty();
    const auto opened = Clock::now();
    Open(server_.HostAndPath("/a"));
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(main_->T2.Enabled());
    ASSERT_TRUE(Shows("Page A"));
    EXPECT_FALSE(MenuShown());

    const auto after = WaitForMenu(opened);
    EXPECT_GE(after, kNotBefore);
    EXPECT_LT(after, kNotAfter);
    // The location the engine reports, not the text as typed.
    ExpectMenuReads(server_.Url("/a"), "Page A");
    EXPECT_FALSE(main_->T2.Enabled());

    // The next open hides it at once; the items keep their texts until the next tick.
    const auto reopened = Clock::now();
    Open(server_.HostAndPath("/b"));
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(main_->T2.Enabled());
    EXPECT_EQ(platform::MenuCaption(*main_->b1), server_.Url("/a"));
    ASSERT_TRUE(Shows("Page B"));

    const auto again = WaitForMenu(reopened);
    EXPECT_GE(again, kNotBefore);
    EXPECT_LT(again, kNotAfter);
    ExpectMenuReads(server_.Url("/b"), "Page B");
}

TEST_F(PageMenuTest, ASecondOpenWithinTheFiveSecondsDoesNotMoveTheMoment)
{
    StartEmpty();
    const auto opened = Clock::now();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    PumpUntil([&] { return Clock::now() - opened >= 3s; });
    ASSERT_FALSE(MenuShown());
    Open(server_.HostAndPath("/b"));
    EXPECT_TRUE(main_->T2.Enabled());

    // Five seconds after the first open, not after the second.
    const auto after = WaitForMenu(opened);
    EXPECT_GE(after, kNotBefore);
    EXPECT_LT(after, kNotAfter);
    // What the engine reported at that moment.
    ExpectMenuReads(main_->Web->LocationURL(), main_->Web->LocationName());
}

TEST_F(PageMenuTest, BackForwardAndAboutBlankNeitherHideNorRefreshNorRestartIt)
{
    StartEmpty();
    Open(server_.HostAndPath("/a"));
    ASSERT_TRUE(Shows("Page A"));
    Open(server_.HostAndPath("/b"));
    ASSERT_TRUE(Shows("Page B"));
    WaitForMenu(Clock::now());
    ExpectMenuReads(server_.Url("/b"), "Page B");

    // Shown: it stays, with the location of its tick.
    main_->BackClick();
    ASSERT_TRUE(Shows("Page A"));
    main_->NextClick();
    ASSERT_TRUE(Shows("Page B"));
    main_->aboutblank1Click();
    ASSERT_TRUE(PumpUntil([&] { return main_->Web->LocationURL() == "about:blank"; }));
    EXPECT_FALSE(main_->T2.Enabled());
    ExpectMenuReads(server_.Url("/b"), "Page B");

    // Pending: it stays hidden, and the moment stays five seconds after the open.
    const auto opened = Clock::now();
    Open(server_.HostAndPath("/c"));
    ASSERT_TRUE(Shows("Page C"));
    main_->BackClick();
    ASSERT_TRUE(Shows("Page B"));
    main_->aboutblank1Click();
    ASSERT_TRUE(PumpUntil([&] { return main_->Web->LocationURL() == "about:blank"; }));
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(main_->T2.Enabled());
    const auto after = WaitForMenu(opened);
    EXPECT_GE(after, kNotBefore);
    EXPECT_LT(after, kNotAfter);
    ExpectMenuReads("about:blank", "");
}

TEST_F(PageMenuTest, CaptionsAreShownAsTheTextTheyAre)
{
    StartEmpty();
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        // "&" would become an accelerator and "_" a mnemonic in a menu that parses captions.
        {"/amp?x=1&y=2", "Tom & Jerry"},
        {"/under_score", "a_b && c"},
        // A caption of exactly "-" would become a separator line.
        {"/dash", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = std::string(c.path).substr(0, std::string(c.path).find('?'));
        server_.SetPage(path, testsupport::LoopbackServer::PageWithTitle(c.title));
        Open(server_.HostAndPath(c.path));
        ASSERT_TRUE(Shows(c.title));
        WaitForMenu(Clock::now());
        ExpectMenuReads(server_.Url(c.path), c.title);
        for (const auto& [item, text] : {std::pair{main_->b1, server_.Url(c.path)}, std::pair{main_->b2, std::string(c.title)}}) {
            const ShownItem shown = Shown(*item);
            EXPECT_EQ(shown.text, text);
            EXPECT_FALSE(shown.separator);
            EXPECT_TRUE(shown.visible);
            EXPECT_FALSE(shown.mnemonic);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
