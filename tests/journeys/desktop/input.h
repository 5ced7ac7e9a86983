// SPDX-License-Identifier: MIT
#pragma once

// Input a person would give, sent to the display in $DISPLAY.

#include <string>

namespace desktop {

void ClickAt(const std::string& window, int x, int y);
void MoveTo(const std::string& window, int x, int y);
// Input sent straight to the X server through one connection kept open, for the many quick
// actions of a load test: each is on its way when the call returns.
void ClickHere();
void PointerTo(int screenX, int screenY);
void Type(const std::string& text);
void Key(const std::string& keys);

} // namespace desktop
