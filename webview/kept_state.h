// SPDX-License-Identifier: MIT
#pragma once

// What the engine keeps from one run to the next, and where.

#include <string>

namespace webview {

struct StateFolders {
    std::string data;  // cookies, local storage, HSTS: $XDG_DATA_HOME/lunvard
    std::string cache; // the page cache: $XDG_CACHE_HOME/lunvard
};

// The folders from the values of XDG_DATA_HOME, XDG_CACHE_HOME and HOME (null when unset): an
// unset, empty or relative XDG value gives way to ~/.local/share or ~/.cache, as the XDG base
// directory rules say.
StateFolders StateFoldersFor(const char* dataHome, const char* cacheHome, const char* home);

// The name of the engine's cookie database inside the data folder.
inline constexpr const char* kCookieFile = "cookies.sqlite";

} // namespace webview
