// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <wx/gdicmn.h>

class wxFont;
class wxMenu;
class wxMenuItem;
class wxNotebook;
class wxTopLevelWindow;
class wxWindow;
class wxSize;

namespace platform {

// Opens the desktop's display before the toolkit starts; without one it says "cannot open
// display: …" on stderr and answers false, so the program can end with status 1.
bool OpenDisplay();

// The window's border style; the window mode is read from it alone.
enum class BorderStyle { Sizeable, None };

BorderStyle GetBorderStyle(const wxTopLevelWindow& window);
void SetBorderStyle(wxTopLevelWindow& window, BorderStyle style);

// The window manager's full-screen state: no border, covering the whole monitor.
void SetFullScreenState(wxTopLevelWindow& window, bool fullScreen);
bool InFullScreenState(const wxTopLevelWindow& window);
// The window's size as the user sees it: the frame the window manager or GTK draws included, an
// invisible shadow around it not. This is the size the layout reads.
wxSize VisibleSize(const wxTopLevelWindow& window);
// The size the layout reads: the visible size with the window manager's frame counted in the
// pixels it is drawn with. The layout's allowances count a frame drawn at scale 1, and a window
// manager that draws its frame unscaled at scale 2 would otherwise leave a band of the window's
// colour between the notebook and the status bar. The same as VisibleSize at scale 1.
wxSize LayoutSize(const wxTopLevelWindow& window);
// Sets that visible size, also while the frame is still away (before the window is first shown,
// or on leaving full screen).
void SetOuterSize(wxTopLevelWindow& window, int width, int height);
// Puts a window of that outer size in the middle of its monitor.
void CentreOnMonitor(wxTopLevelWindow& window, int width, int height);
// The size the monitor that shows the window has.
void MonitorSize(const wxTopLevelWindow& window, int& width, int& height);

// Asks for the window to be centred on its monitor when it is first mapped, where the window
// manager would otherwise place it as it likes.
void CentreWhenShown(wxTopLevelWindow& window);
// Places a window that is about to be shown centred over the top-level window that holds
// `openerWidget` (a GtkWidget), frames included, where the display lets programs place windows.
void CentreOverOpenerWhenShown(wxTopLevelWindow& window, void* openerWidget);

// Redraws the window and every child, a web page included: without a compositor, what a closed
// popup covered is not repainted by itself.
void RedrawWhole(wxWindow& window);

// Shows or hides a menu of the menu bar; its items keep their shortcuts.
void SetTopMenuVisible(wxMenu& menu, bool visible);
bool TopMenuVisible(const wxMenu& menu);

// Shows or hides a notebook's tabs and frame; hidden, the shown page takes the whole notebook.
void SetTabsShown(wxNotebook& notebook, bool shown);

// A menu item's caption shown as the text it is: "&" makes no accelerator, "-" no separator, and
// an empty caption is allowed.
void SetMenuCaption(wxMenuItem& item, std::string_view text);
std::string MenuCaption(const wxMenuItem& item);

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
