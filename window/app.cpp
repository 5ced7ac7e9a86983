// SPDX-License-Identifier: MIT
#include "app.h"

#include "main_form.h"
#include "platform/accessible.h"
#include "platform/error_box.h"
#include "platform/timer.h"
#include "platform/window_geometry.h"
#include "platform/window_look.h"
#include "webview/web_view.h"

App::App(MainWindow mainWindow)
    : mainWindow_(mainWindow)
{
}

bool App::PreparePlatform()
{
    platform::ApplyCompactLook();
    platform::UseInstalledIcon();
    platform::KeepGoneAccessiblesAnswering();
    // The engine's context (its sandbox, display and process set-up) costs about 100 ms; the first
    // web view makes it after the window's first frame.
    if (!webview::EngineAvailable()) {
        platform::ShowErrorBox("The web engine is not available on this system");
        return false;
    }
    return true;
}

bool App::OnInit()
{
    if (!PreparePlatform())
        return false;
    if (mainWindow_ == MainWindow::Leave)
        return true;
    try {
        new TMain;
    } catch (...) {
        // A window that could not be made leaves nothing to run: say why and end.
        platform::ShowCurrentException();
        return false;
    }
    platform::CentreWhenShown(*Main);
    Main->Show();
    // Built once the window is up, so that neither start-up nor the first typed key waits for it.
    Main->CallAfter([] { Main->addresses.PrepareCompletion(); });
    // In the loop, so that a failure of the open is shown in the error box like any other.
    if (!startAddress_.empty()) {
        Main->CallAfter([address = startAddress_] {
            Main->URL->SetText(address);
            Main->EnterClick();
        });
    }
    return true;
}

int App::OnRun()
{
    const int loop = wxApp::OnRun();
    return exitStatus_ != 0 ? exitStatus_ : loop;
}

int App::FilterEvent(wxEvent& event)
{
    platform::NoteEventForTimers(event);
    return Event_Skip;
}

bool App::OnExceptionInMainLoop()
{
    platform::ShowCurrentException();
    return true;
}
