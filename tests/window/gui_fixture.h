// SPDX-License-Identifier: MIT
#pragma once

#include "app.h"
#include "lists/url_file.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/window_geometry.h"
#include "tests/support/files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/toolkit.h"
#include "webview/web_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

// Readable failures for the toolkit's geometry.
inline void PrintTo(const wxPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const wxSize& s, std::ostream* os) { *os << s.x << " x " << s.y; }
inline void PrintTo(const wxRect& r, std::ostream* os)
{
    *os << r.width << " x " << r.height << " at (" << r.x << ", " << r.y << ")";
}

namespace guitest {

using namespace std::chrono_literals;

using testsupport::kDeadline;
using testsupport::PumpUntil;

inline void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A fresh working directory, the error box recorded instead of shown, and the real main window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.emplace();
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
        folder_.reset();
    }

    // The window's size as the user sees it, and that of its monitor.
    wxSize Visible() const { return platform::VisibleSize(*main_); }
    wxSize Monitor() const
    {
        int width = 0, height = 0;
        platform::MonitorSize(*main_, width, height);
        return {width, height};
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

    std::string UrlFile() const { return ReadBytes(lists::url_file::Resolve()); }

    testsupport::LoopbackServer server_;
    std::optional<testsupport::TemporaryWorkingFolder> folder_;
    std::vector<platform::ErrorBoxContent> boxes_;
    TMain* main_ = nullptr;
};

// The window's outer size on the screen, frame included, in the screen's pixels, as the X server
// and the window manager tell it; nothing where no window manager frames windows.
inline std::optional<wxSize> ScreenPixelsOuterSize(wxTopLevelWindow& window)
{
    GdkWindow* gdk = gtk_widget_get_window(window.GetHandle());
    // GDK's X11 header brings Xlib's macros, which clash with the test servers' names.
    if (gdk == nullptr || std::string(G_OBJECT_TYPE_NAME(gdk)) != "GdkX11Window")
        return std::nullopt;
    const std::string id = std::to_string(gdk_x11_window_get_xid(gdk));
    const auto output = [](const std::string& command) {
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe))
                text += buffer;
            ::pclose(pipe);
        }
        return text;
    };
    int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
    const std::string info = output("xwininfo -id " + id);
    const std::string extents = output("xprop -id " + id + " _NET_FRAME_EXTENTS");
    const auto at = [&](const std::string& text, const std::string& key) { return text.find(key); };
    if (at(info, "  Width: ") == std::string::npos || at(extents, " = ") == std::string::npos)
        return std::nullopt;
    width = std::stoi(info.substr(at(info, "  Width: ") + 9));
    height = std::stoi(info.substr(at(info, "  Height: ") + 10));
    if (std::sscanf(extents.c_str() + at(extents, " = ") + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return std::nullopt;
    return wxSize(width + left + right, height + top + bottom);
}

// A window given the visible size `width` x `height` covers it on the screen at any scale: a
// frame of an odd number of the screen's pixels at scale 2 leaves it a pixel over, never under.
inline void ExpectCoversOnTheScreen(wxTopLevelWindow& window, int width, int height)
{
    const auto outer = ScreenPixelsOuterSize(window);
    if (!outer)
        return;
    const int scale = gdk_window_get_scale_factor(gtk_widget_get_window(window.GetHandle()));
    EXPECT_GE(outer->x, width * scale);
    EXPECT_GE(outer->y, height * scale);
    EXPECT_LE(outer->x, width * scale + scale - 1);
    EXPECT_LE(outer->y, height * scale + scale - 1);
}

// Starts the toolkit and the engine once for the whole test program, without a window of its own.
inline int RunAllTests(int argc, char** argv)
{
    // The engine draws as it does in the program.
    webview::ChooseCompositing();
    return testsupport::RunAllTestsWith(new App(App::MainWindow::Leave), argc, argv);
}

} // namespace guitest
