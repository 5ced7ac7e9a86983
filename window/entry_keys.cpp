// SPDX-License-Identifier: MIT
#include "entry_keys.h"

#include <wx/defs.h>

namespace entry_keys {

Answer ForKey(int key, int modifiers, const BoxState& box)
{
    const bool plain = modifiers == wxMOD_NONE;
    switch (key) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // A highlighted entry is put into the box, never opened: opening takes a second Return.
        if (!box.listShown)
            return plain && box.opens ? Answer{Action::Open} : Answer{};
        return {box.rowHighlighted ? Action::Pick : Action::Close};
    case WXK_ESCAPE:
        return box.listShown ? Answer{Action::Close} : Answer{};
    case WXK_F4:
        return plain ? Answer{Action::Toggle} : Answer{};
    // Up and Down never leave the box: GTK would move the focus to a neighbour with them.
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_UP:
    case WXK_NUMPAD_UP:
        if (modifiers & wxMOD_ALT)
            return {Action::Toggle};
        if (!box.listShown)
            return {Action::DropDown};
        return {Action::Move, key == WXK_UP || key == WXK_NUMPAD_UP ? -1L : 1L};
    // Without a row the user highlighted, the key stays the field's own (Shift+Delete cuts).
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        if (box.listShown && modifiers == wxMOD_SHIFT && box.rowHighlighted && box.forgets)
            return {Action::Forget};
        return {};
    case WXK_PAGEDOWN:
    case WXK_PAGEUP:
        if (!box.listShown || !plain)
            return {};
        return {Action::Move, key == WXK_PAGEUP ? -box.page : box.page};
    default:
        return {};
    }
}

} // namespace entry_keys
