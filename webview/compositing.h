// SPDX-License-Identifier: MIT
#pragma once

namespace webview {

// Chooses how the engine draws pages, and must run first in the program, before any thread that
// could read the environment: where no GPU can be opened, the engine's GL compositing would run
// on a software rasteriser, which costs start-up time and about 50 MiB and draws nothing better,
// so pages are drawn without it. A choice the user made in the environment is kept.
void ChooseCompositing();

// Whether ChooseCompositing switched the engine's compositing off.
bool CompositingSwitchedOff();

// The environment variable that switch is.
inline constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Whether this process can open a GPU for rendering: a render node in `dri` it may read and write.
bool GpuRenderNodeUsable(const char* dri = "/dev/dri");

} // namespace webview
