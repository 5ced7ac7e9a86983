// SPDX-License-Identifier: MIT
#pragma once

#include "pump.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace testsupport {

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
