// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

class wxWindow;

// What a screen reader reads of the controls the window draws itself, through ATK/AT-SPI as the
// desktop's own widgets give it. Each function sets up the accessible object of one control; call
// it once, right after the control is created.
namespace platform {

// Rows or panels that exist only while they are asked for: a list of any length costs only the
// ones a reader looks at.
struct AccessibleItems {
    // How many items there are now, and the name of the item at a position (0 up to count).
    std::function<int()> count;
    std::function<std::string(int)> name;
    // The selected item's position, or -1; and picking one from the reader (may be empty).
    std::function<int()> selected;
    std::function<void(int)> select;
};

// A combo box with the given name, expandable, expanded while expanded() holds. Its own parts
// (the edit field, the arrow) stay its children.
void ExposeComboBox(wxWindow& box, const std::string& name, std::function<bool()> expanded);
void NotifyExpanded(wxWindow& box, bool expanded);

// A push button with the given name and a "press" action.
void ExposeButton(wxWindow& button, const std::string& name, std::function<void()> press);

// A list whose children are list items named by their entries; selectable where the items say
// which one is selected.
void ExposeList(wxWindow& list, AccessibleItems items);
// The list that drops down from `box` in a window of its own: named, the box its controller and
// the window the box's popup, so that a reader finds one from the other.
void TieListToBox(wxWindow& list, wxWindow& box, const std::string& name);
// The items now stand for other entries (the list scrolled or changed).
void NotifyItemsChanged(wxWindow& list);
// Another item is selected: the reader announces it.
void NotifySelectionMoved(wxWindow& list);

// A status bar whose panels are labels with their texts.
void ExposeStatusBar(wxWindow& bar, AccessibleItems panels);

// The accessible name of a control that has no caption of its own.
void SetAccessibleName(wxWindow& control, const std::string& name);

// A panel that shows a text it draws itself: a label named by the text. Call it again when the
// text changes.
void ExposeLabel(wxWindow& panel, const std::string& text);

// A panel that asks the user something: an alert named by its text, which a reader announces as
// it is shown. Call it again when the text changes.
void ExposeAlert(wxWindow& panel, const std::string& text);

// A panel that tells of what goes on elsewhere: a notification with the given name. Announce has a
// reader say `text` at once, wherever the keyboard is, without moving it.
void ExposeNotification(wxWindow& panel, const std::string& name);
void Announce(wxWindow& panel, const std::string& text);

// Once, before any window: GTK's own accessibles that answer a reader no states at all once their
// widget has been destroyed (a label's, a button's, a window's, …) answer that they are defunct.
void KeepGoneAccessiblesAnswering();

// The window and everything in it stop answering from their callbacks: call it first in the
// destructor of whatever those callbacks read. A reader asks for states while GTK unmaps and
// unparents a widget, which happens inside the C++ destructors of the windows.
void WithdrawFromReaders(wxWindow& window);

} // namespace platform
