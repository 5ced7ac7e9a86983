// SPDX-License-Identifier: MIT
#include "webview/kept_state.h"

#include <gtest/gtest.h>

namespace {

// Checks how the data and cache folders are worked out from two variables' values and a home
// folder, all passed as arguments, so the rows need no change to the real environment. Each folder
// is chosen on its own: in the last row data follows its variable while cache falls back.
TEST(StateFolders, FollowTheXdgVariablesAndFallBackBelowHomeWhenTheyAreUnsetEmptyOrRelative)
{
    struct Case {
        const char* dataHome;
        const char* cacheHome;
        std::string data;
        std::string cache;
    };
    const Case cases[] = {
        {"/x/data", "/x/cache", "/x/data/lunvard", "/x/cache/lunvard"},
        {nullptr, nullptr, "/home/me/.local/share/lunvard", "/home/me/.cache/lunvard"},
        {"", "", "/home/me/.local/share/lunvard", "/home/me/.cache/lunvard"},
        // The base directory rules ignore a relative path, which would follow the working folder.
        {"data", "./cache", "/home/me/.local/share/lunvard", "/home/me/.cache/lunvard"},
        {"/x/data", nullptr, "/x/data/lunvard", "/home/me/.cache/lunvard"},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so an unset value is given a text
        // first.
        SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " " + (c.cacheHome ? c.cacheHome : "(unset)"));
        const webview::StateFolders folders = webview::StateFoldersFor(c.dataHome, c.cacheHome, "/home/me");
        EXPECT_EQ(folders.data, c.data);
        EXPECT_EQ(folders.cache, c.cache);
    }
}

} // namespace
