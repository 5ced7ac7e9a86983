// SPDX-License-Identifier: MIT
#pragma once

// Drives the real program as a person would: X input through xdotool, what the X server says
// about its windows, screenshots. Everything here talks to the display in $DISPLAY.

#include "desktop/captures.h"
#include "desktop/clipboard.h"
#include "desktop/input.h"
#include "desktop/processes.h"
#include "desktop/x_queries.h"
