// SPDX-License-Identifier: MIT
#include "compositing.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace webview {

namespace {

// Looks for a render node this process can open and, finding none, sets the engine's environment
// variable and remembers having done so.
bool switchedOff = false;

} // namespace

bool GpuRenderNodeUsable(const char* dri)
{
    DIR* folder = ::opendir(dri);
    if (folder == nullptr)
        return false;
    bool usable = false;
    while (const dirent* entry = ::readdir(folder)) {
        // "renderD128" passes the name test, "card0" does not; access is checked relative to the
        // open folder.
        if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
            ::faccessat(::dirfd(folder), entry->d_name, R_OK | W_OK, 0) == 0) {
            usable = true;
            break;
        }
    }
    ::closedir(folder);
    return usable;
}

void ChooseCompositing()
{
    // Any value counts, even an empty one, and leaves switchedOff false.
    if (std::getenv(kNoCompositing) != nullptr || GpuRenderNodeUsable())
        return;
    ::setenv(kNoCompositing, "1", 1);
    switchedOff = true;
}

bool CompositingSwitchedOff()
{
    return switchedOff;
}

} // namespace webview
