// SPDX-License-Identifier: MIT
#pragma once

#include <wx/app.h>

#include <string>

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
    // An address given to the program, opened once the window is up as if typed and opened.
    void OpenAtStart(std::string address) { startAddress_ = std::move(address); }

private:
    MainWindow mainWindow_;
    std::string startAddress_;
    int exitStatus_ = 0;
};
