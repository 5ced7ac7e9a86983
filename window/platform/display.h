// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Opens the desktop's display before the toolkit starts; without one it says "cannot open
// display: …" on stderr and answers false, so the program can end with status 1.
bool OpenDisplay();

} // namespace platform
