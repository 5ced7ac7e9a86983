// SPDX-License-Identifier: MIT
#pragma once

// Inside the engine boundary only: the engine's kept state in the user's folders.

#include "kept_state.h"

#include <webkit2/webkit2.h>

namespace webview::detail {

// Makes the data and cache folders (0700) and the cookie database (0600) if they are missing,
// and takes rights from others where an earlier run left them wider.
StateFolders PrepareStateFolders();

// A data manager that keeps the engine's data and cache in those folders, not in folders named
// after whichever program made the engine.
WebKitWebsiteDataManager* NewKeptDataManager(const StateFolders& folders);

// Cookies go into the database in the data folder; without it the engine keeps them in memory
// only and every login ends with the run.
void KeepCookies(WebKitWebsiteDataManager* manager, const StateFolders& folders);

} // namespace webview::detail
