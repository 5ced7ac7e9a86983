// SPDX-License-Identifier: MIT
#pragma once

// What a key in the address box's field does with its drop-down list, open or closed: a rule
// without widgets, so it is read in one table.

namespace entry_keys {

enum class Action {
    Field,    // the key is the field's own (or the window's): the box leaves it alone
    Open,     // the text is to be opened, as the open button does
    Pick,     // the highlighted entry becomes the text and the list closes
    Close,    // the list closes and nothing else happens
    Toggle,   // the list opens when closed and closes when open
    DropDown, // the list opens
    Move,     // the highlight moves by `by` rows
    Forget,   // the highlighted entry is to be removed from the address list
};

struct Answer {
    Action action = Action::Field;
    long by = 0; // rows, for Move

    bool operator==(const Answer&) const = default;
};

struct BoxState {
    bool listShown = false;
    // A row the user moved the highlight to, with the keys or the pointer, is highlighted.
    bool rowHighlighted = false;
    // Whether the box's owner takes the text to open, and the entries to remove.
    bool opens = false;
    bool forgets = false;
    // Rows Page Up and Page Down move by.
    long page = 1;
};

// `key` is the toolkit's key code, `modifiers` its modifier flags.
Answer ForKey(int key, int modifiers, const BoxState& box);

} // namespace entry_keys
