// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class wxWindow;

namespace platform {

// Runs `then` once, in the event loop's turn after the window is first mapped on the screen, when
// the toolkit has painted its first frame: work the first frame does not need waits until the
// window is there. Nothing runs when the window is destroyed first. An exception `then` lets
// escape goes to the error box.
void AfterFirstFrame(wxWindow& window, std::function<void()> then);

} // namespace platform
