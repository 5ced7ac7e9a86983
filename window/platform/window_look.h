// SPDX-License-Identifier: MIT
#pragma once

class wxFont;
class wxNotebook;
class wxWindow;

namespace platform {

// Redraws the window and every child, a web page included: without a compositor, what a closed
// popup covered is not repainted by itself.
void RedrawWhole(wxWindow& window);

// Shows or hides a notebook's tabs and frame; hidden, the shown page takes the whole notebook.
void SetTabsShown(wxNotebook& notebook, bool shown);

// The form's font: "MS Sans Serif" 8 pt where it exists, else the desktop's sans-serif at 8 pt.
wxFont FormFont();
// For captions their design width cannot hold in the desktop's sans-serif: the form's font where
// "MS Sans Serif" exists, else "DejaVu Sans Condensed" 8 pt.
wxFont NarrowFormFont();

// Windows take the installed theme's "lunvard" icon (the toolkit's own where none is installed).
void UseInstalledIcon();

// Compact padding, so controls of the form's small sizes keep their captions readable. It reaches
// only the buttons, menu bars, notebooks and windows (the title bar GTK draws for them) given
// UseCompactLook: the engine's dialogs in a page keep the desktop's look.
void ApplyCompactLook();
void UseCompactLook(wxWindow& control);

} // namespace platform
