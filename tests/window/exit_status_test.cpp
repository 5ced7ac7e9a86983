// SPDX-License-Identifier: MIT
#include "app.h"
#include "platform/error_box.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// An engine that is there but makes no view, as when its libraries load but a view fails.
class NoViewFactory : public wxWebViewFactory {
public:
    wxWebView* Create() override { return nullptr; }
    wxWebView* Create(wxWindow*, wxWindowID, const wxString&, const wxPoint&, const wxSize&, long,
                      const wxString&) override
    {
        return nullptr;
    }
};

// The program's run, as its entry makes it, with every error box written to the error stream.
[[noreturn]] void RunWithoutAWebView()
{
    const auto folder = std::filesystem::temp_directory_path() / ("lunvard-exit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    wxWebView::RegisterFactory(wxWebViewBackendWebKit, wxSharedPtr<wxWebViewFactory>(new NoViewFactory));
    platform::SetErrorBoxPresenter([](const platform::ErrorBoxContent& box) {
        std::fprintf(stderr, "error box: %s\n", box.text.c_str());
    });
    int argc = 1;
    char name[] = "lunvard";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new App);
    const int status = wxEntry(argc, argv);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    std::exit(status);
}

// The last window goes in the toolkit's idle turn, where its going ends the loop while the loop
// still runs, and the loop's own end reports success.
class FailingInIdleTurn : public App {
public:
    FailingInIdleTurn() : App(MainWindow::Leave) {}
    bool OnInit() override
    {
        if (!App::OnInit())
            return false;
        auto* window = new wxFrame(nullptr, wxID_ANY, "window");
        window->Show();
        CallAfter([this, window] {
            SetExitStatus(1);
            window->Destroy();
        });
        return true;
    }
};

[[noreturn]] void RunFailingInIdleTurn()
{
    int argc = 1;
    char name[] = "lunvard";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new FailingInIdleTurn);
    std::exit(wxEntry(argc, argv));
}

TEST(ExitStatusTest, WebViewThatCannotBeMadeIsShownAndEndsTheProgramWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithoutAWebView(), ::testing::ExitedWithCode(1),
                "error box: The web engine \\(WebKitGTK\\) could not create a web view");
}

TEST(ExitStatusTest, FailureOutlivesTheLoopsEndThatTheLastWindowBrings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunFailingInIdleTurn(), ::testing::ExitedWithCode(1), "");
}

} // namespace

