// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class wxWindow;

namespace platform {

// Runs `then` once, in the event loop's turn after the toolkit has first drawn the window on the
// screen, ahead of any input waiting by then: work the window's first frame does not need waits
// until that frame is there, and no longer. Nothing runs when the window is destroyed first. An
// exception `then` lets escape goes to the error box.
//
// Give the innermost window the work is about: the toolkit draws a window's controls a turn or
// more after its frame, so the frame alone having been drawn says little.
void AfterFirstDrawn(wxWindow& window, std::function<void()> then);

} // namespace platform
