// SPDX-License-Identifier: MIT
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxSize;

namespace platform {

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
// The smallest visible size a person can give the window, frame included, whoever draws the frame.
void SetSmallestVisibleSize(wxTopLevelWindow& window, int width, int height);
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

} // namespace platform
