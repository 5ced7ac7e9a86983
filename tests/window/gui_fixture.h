// SPDX-License-Identifier: MIT
#pragma once

#include "app.h"
#include "lists/url_file.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/window_look.h"
#include "tests/support/loopback_server.h"
#include "tests/support/toolkit.h"
#include "webview/web_view.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/init.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace guitest {

using namespace std::chrono_literals;

using testsupport::kDeadline;
using testsupport::PumpUntil;

inline void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh working directory, the error box recorded instead of shown, and the real main window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path()
            / ("lunvard-window-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        platform::SetErrorBoxPresenter([this](const platform::ErrorBoxContent& box) { boxes_.push_back(box); });
        // The engine only moves while the loop runs, so waiting for the server must pump it.
        server_.SetPump([] { wxTheApp->Yield(true); });
    }

    void TearDown() override
    {
        if (main_)
            main_->Destroy();
        PumpFor(50ms);
        platform::SetErrorBoxPresenter({});
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // Creates and shows the window, as the program's entry does, and waits for its web view.
    void Start()
    {
        main_ = new TMain;
        platform::CentreWhenShown(*main_);
        main_->Show();
        ASSERT_TRUE(PumpUntil([&] {
            return main_->IsShownOnScreen() && main_->GetSize() == wxSize(640, 480) && main_->Web->Attached();
        }));
    }

    // A click as the toolkit delivers it, so an escaping exception reaches the error box.
    void Click(wxButton* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->SafelyProcessEvent(click);
    }

    void Open(const std::string& address)
    {
        main_->URL->SetText(address);
        Click(main_->Enter);
    }

    bool Shows(const std::string& title)
    {
        return PumpUntil([&] { return main_->Web->LocationName() == title; });
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes_)
            texts.push_back(box.text);
        return texts;
    }

    std::string UrlFile() const { return ReadFile(lists::url_file::Resolve()); }

    testsupport::LoopbackServer server_;
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::vector<platform::ErrorBoxContent> boxes_;
    TMain* main_ = nullptr;
    static inline int counter_ = 0;
};

// Starts the toolkit and the engine once for the whole test program, without a window of its own.
inline int RunAllTests(int argc, char** argv)
{
    // The engine draws as it does in the program.
    webview::ChooseCompositing();
    return testsupport::RunAllTestsWith(new App(App::MainWindow::Leave), argc, argv);
}

} // namespace guitest
