// SPDX-License-Identifier: MIT
#pragma once

#include <wx/app.h>

// The application object: prepares the engine, creates the main window and shows every exception
// that escapes a handler in the error box, after which the loop goes on.
class App : public wxApp {
public:
    enum class MainWindow { Create, Leave };
    explicit App(MainWindow mainWindow = MainWindow::Create);

    bool OnInit() override;
    int OnRun() override;
    int FilterEvent(wxEvent& event) override;
    bool OnExceptionInMainLoop() override;

    // The status the program ends with. The loop's own end, which the last window's going brings,
    // always reports success, so a failure is kept here and outlives it.
    void SetExitStatus(int status) { exitStatus_ = status; }

    // Everything that must happen before the first window: the look, and whether the engine is there.
    static bool PreparePlatform();

private:
    MainWindow mainWindow_;
    int exitStatus_ = 0;
};
