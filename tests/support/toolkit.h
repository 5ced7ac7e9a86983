#pragma once

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <wx/app.h>
#include <wx/init.h>

namespace testsupport {

// The first load starts the engine's processes, which takes a few seconds on a loaded machine.
inline constexpr std::chrono::milliseconds kDeadline{60000};

// Runs the toolkit's loop until done() holds or the deadline passes.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds timeout = kDeadline)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs every test with the toolkit started once under `app`, which owns no window of its own.
inline int RunAllTestsWith(wxApp* app, int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "The toolkit could not start; is there a display?\n");
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}

} // namespace testsupport
