// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include "dialog_buttons.h"
#include "tests/support/process.h"
#include "x_input.h"

#include <cstdio>
#include <mutex>
#include <optional>

namespace {

using namespace guitest;
using testsupport::LoopbackServer;

// The plain GTK program that shows the same dialogs for comparison.
std::string plainProgram;

// What the plain program prints for the dialog at address; empty when it could not show one.
std::string PlainDialogButtons(const std::string& address)
{
    testsupport::Process::Options options;
    options.collectOutput = true;
    testsupport::Process plain({plainProgram, address}, options);
    std::string output;
    std::optional<int> status;
    PumpUntil([&] {
        output += plain.ReadOutput();
        return (status = plain.Poll()).has_value();
    });
    output += plain.ReadOutput();
    return status == 0 ? output : std::string();
}

constexpr char kUserAndPass[] = "Basic dXNlcjpwYXNz"; // "user:pass"

class PageDialogTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server_.SetPage("/alert", LoopbackServer::PageWithTitle("alert", "<script>alert('A')</script>"));
        server_.SetPage("/confirm", LoopbackServer::PageWithTitle("confirm", "<script>confirm('C')</script>"));
        server_.SetPage("/prompt", LoopbackServer::PageWithTitle("prompt", "<script>prompt('P', 'p')</script>"));
        server_.SetPage("/alerts", LoopbackServer::PageWithTitle("alerts",
            "<script>let i = 0; for (; i < 1000; i++) alert('again ' + i); fetch('/done?' + i)</script>"));
        server_.Handle("/secret", [this](const LoopbackServer::Request& request) {
            std::lock_guard lock(mutex_);
            authorizations_.push_back(request.authorization);
            if (request.authorization == kUserAndPass)
                return LoopbackServer::Reply{LoopbackServer::PageWithTitle("in")};
            return LoopbackServer::Reply{"", "text/plain", 401, {{"WWW-Authenticate", "Basic realm=\"R\""}}};
        });
    }

    GtkWidget* View() const { return main_->Web->Window()->GetHandle(); }

    std::vector<std::string> Authorizations()
    {
        std::lock_guard lock(mutex_);
        return authorizations_;
    }

    // Dismisses the dialog as its cancel button would, and waits until it has gone.
    bool Dismiss()
    {
        GtkWidget* cancel = nullptr;
        gtk_container_forall(GTK_CONTAINER(View()), FindCancel, &cancel);
        if (cancel == nullptr)
            return false;
        // The click takes the dialog down, so it comes after the walk.
        gtk_button_clicked(GTK_BUTTON(cancel));
        return PumpUntil([&] { return dialogtest::DialogButtons(View()).empty(); });
    }

    // The first button of the dialog's row of buttons, whatever the language calls it.
    static void FindCancel(GtkWidget* widget, gpointer found)
    {
        if (GTK_IS_BUTTON_BOX(widget)) {
            GList* buttons = gtk_container_get_children(GTK_CONTAINER(widget));
            if (buttons && !*static_cast<GtkWidget**>(found))
                *static_cast<GtkWidget**>(found) = GTK_WIDGET(buttons->data);
            g_list_free(buttons);
        } else if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), FindCancel, found);
        }
    }

    // The dialog's check button that stops the page's further dialogs, while one is shown.
    GtkWidget* StopButton() const
    {
        GtkWidget* found = nullptr;
        gtk_container_forall(GTK_CONTAINER(View()), FindStop, &found);
        return found;
    }

    static void FindStop(GtkWidget* widget, gpointer found)
    {
        if (GTK_IS_CHECK_BUTTON(widget) && gtk_widget_get_mapped(widget))
            *static_cast<GtkWidget**>(found) = widget;
        else if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(GTK_CONTAINER(widget), FindStop, found);
    }

    // Answers the dialog shown with its first button, without waiting for what follows.
    bool Close()
    {
        GtkWidget* cancel = nullptr;
        gtk_container_forall(GTK_CONTAINER(View()), FindCancel, &cancel);
        if (cancel == nullptr)
            return false;
        gtk_button_clicked(GTK_BUTTON(cancel));
        return true;
    }

    std::mutex mutex_;
    std::vector<std::string> authorizations_;
};

TEST_F(PageDialogTest, EngineDialogsKeepTheButtonsOfAPlainProgram)
{
    Start();
    for (const char* path : {"/alert", "/confirm", "/prompt", "/secret"}) {
        SCOPED_TRACE(path);
        const std::string plain = PlainDialogButtons(server_.Url(path));
        ASSERT_NE(plain, "");
        Open(server_.HostAndPath(path));
        std::string ours;
        ASSERT_TRUE(PumpUntil([&] { return !(ours = dialogtest::DialogButtons(View())).empty(); }));
        EXPECT_EQ(ours, plain);
        ASSERT_TRUE(Dismiss());
    }
}

TEST_F(PageDialogTest, APageShowingDialogsInALoopIsStoppedFromTheSecondDialogOn)
{
    Start();
    Open(server_.HostAndPath("/alerts"));
    ASSERT_TRUE(PumpUntil([&] { return !dialogtest::DialogButtons(View()).empty(); }));
    EXPECT_EQ(StopButton(), nullptr) << "the page's first dialog offers to stop it";
    ASSERT_TRUE(Close());
    GtkWidget* stop = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (stop = StopButton()) != nullptr; })) << "the second dialog offers nothing";
    gtk_button_clicked(GTK_BUTTON(stop));
    ASSERT_TRUE(Close());
    // The rest of the loop runs without asking anyone.
    EXPECT_TRUE(server_.WaitForRequest("/done?1000", kDeadline));
    EXPECT_EQ(dialogtest::DialogButtons(View()), "");
    // The next page has dialogs of its own again.
    Open(server_.HostAndPath("/alert"));
    EXPECT_TRUE(PumpUntil([&] { return !dialogtest::DialogButtons(View()).empty(); }));
    EXPECT_TRUE(Dismiss());
}

TEST_F(PageDialogTest, TabMovesFromUserNameToPasswordInTheAuthenticationDialog)
{
    Start();
    Open(server_.HostAndPath("/secret"));
    ASSERT_TRUE(PumpUntil([&] { return !dialogtest::DialogButtons(View()).empty(); }));
    ASSERT_TRUE(xinput::Activate(*main_));
    for (std::vector<std::string> keys : {std::vector<std::string>{"type", "user"}, {"key", "Tab"},
             {"type", "pass"}, {"key", "Return"}})
        ASSERT_TRUE(xinput::Xdotool(keys));
    ASSERT_TRUE(server_.WaitForRequest("/secret", kDeadline, 2));
    EXPECT_EQ(Authorizations().at(1), kUserAndPass);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_page_dialogs_test PLAIN_PAGE_DIALOG\n");
        return 2;
    }
    // The tests work in folders of their own.
    plainProgram = std::filesystem::absolute(argv[1]).string();
    return guitest::RunAllTests(argc, argv);
}
