// SPDX-License-Identifier: MIT
#include "entry_keys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace {

using entry_keys::Action;
using entry_keys::Answer;
using entry_keys::BoxState;

// Runs entry_keys::ForKey over a table of keys, modifiers and box states, and compares both parts
// of the answer. No window or event is made, so a row depends on its own inputs alone.
TEST(EntryKeys, EachKeyDoesWithTheListWhatItsStateAsks)
{
    // The states are built from one another, each changing one field, so two rows with the same
    // key and different answers point at the field that decides. Changing `closed` therefore
    // changes the four states below it too.
    BoxState closed;
    closed.opens = true;
    closed.forgets = true;
    // Page Down and Page Up move by this many rows. Seven cannot be mistaken for the single step
    // of the arrow keys: the rows below expect 7 and -7, against 1 and -1.
    closed.page = 7;
    BoxState shown = closed;
    shown.listShown = true;
    BoxState highlighted = shown;
    highlighted.rowHighlighted = true;
    BoxState nobodyOpens = closed;
    nobodyOpens.opens = false;
    // Starts from `highlighted` because Shift+Delete gives Forget there. From `closed` or `shown`
    // the answer is Field anyway, and the row would prove nothing about `forgets`.
    BoxState nobodyForgets = highlighted;
    nobodyForgets.forgets = false;

    // The rows fill these fields by position. `key` and `modifiers` are both int, so swapping them
    // in a row still compiles.
    const struct {
        const char* what;
        int key;
        int modifiers;
        BoxState box;
        Answer expected;
    } cases[] = {
        {"Return, list closed", WXK_RETURN, wxMOD_NONE, closed, {Action::Open}},
        {"keypad Enter, list closed", WXK_NUMPAD_ENTER, wxMOD_NONE, closed, {Action::Open}},
        {"Ctrl+Return, list closed", WXK_RETURN, wxMOD_CONTROL, closed, {Action::Field}},
        {"Return, nobody opens", WXK_RETURN, wxMOD_NONE, nobodyOpens, {Action::Field}},
        {"Return, list shown", WXK_RETURN, wxMOD_NONE, shown, {Action::Close}},
        {"Return on a highlighted row", WXK_RETURN, wxMOD_NONE, highlighted, {Action::Pick}},
        {"Shift+Return on a highlighted row", WXK_RETURN, wxMOD_SHIFT, highlighted, {Action::Pick}},
        {"Esc, list shown", WXK_ESCAPE, wxMOD_NONE, highlighted, {Action::Close}},
        {"Esc, list closed", WXK_ESCAPE, wxMOD_NONE, closed, {Action::Field}},
        {"F4, list closed", WXK_F4, wxMOD_NONE, closed, {Action::Toggle}},
        {"F4, list shown", WXK_F4, wxMOD_NONE, shown, {Action::Toggle}},
        {"Alt+F4", WXK_F4, wxMOD_ALT, shown, {Action::Field}},
        {"Down, list closed", WXK_DOWN, wxMOD_NONE, closed, {Action::DropDown}},
        {"Shift+Up, list closed", WXK_UP, wxMOD_SHIFT, closed, {Action::DropDown}},
        {"Down, list shown", WXK_DOWN, wxMOD_NONE, shown, {Action::Move, 1}},
        {"keypad Up, list shown", WXK_NUMPAD_UP, wxMOD_NONE, highlighted, {Action::Move, -1}},
        {"Alt+Down, list closed", WXK_DOWN, wxMOD_ALT, closed, {Action::Toggle}},
        {"Alt+Up, list shown", WXK_UP, wxMOD_ALT, shown, {Action::Toggle}},
        {"Shift+Delete on a highlighted row", WXK_DELETE, wxMOD_SHIFT, highlighted, {Action::Forget}},
        {"Shift+keypad Delete on a highlighted row", WXK_NUMPAD_DELETE, wxMOD_SHIFT, highlighted, {Action::Forget}},
        {"Shift+Delete, no row highlighted", WXK_DELETE, wxMOD_SHIFT, shown, {Action::Field}},
        {"Shift+Delete, list closed", WXK_DELETE, wxMOD_SHIFT, closed, {Action::Field}},
        {"Delete on a highlighted row", WXK_DELETE, wxMOD_NONE, highlighted, {Action::Field}},
        {"Ctrl+Shift+Delete on a highlighted row", WXK_DELETE, wxMOD_CONTROL | wxMOD_SHIFT, highlighted,
         {Action::Field}},
        {"Shift+Delete, nobody forgets", WXK_DELETE, wxMOD_SHIFT, nobodyForgets, {Action::Field}},
        {"Page Down, list shown", WXK_PAGEDOWN, wxMOD_NONE, shown, {Action::Move, 7}},
        {"Page Up, list shown", WXK_PAGEUP, wxMOD_NONE, highlighted, {Action::Move, -7}},
        {"Page Down, list closed", WXK_PAGEDOWN, wxMOD_NONE, closed, {Action::Field}},
        {"Ctrl+Page Down, list shown", WXK_PAGEDOWN, wxMOD_CONTROL, shown, {Action::Field}},
        {"a letter, list shown", 'A', wxMOD_NONE, highlighted, {Action::Field}},
        {"Tab, list shown", WXK_TAB, wxMOD_NONE, highlighted, {Action::Field}},
    };
    for (const auto& c : cases) {
        // Every row fails at the same two lines below, so the trace is what names the row in the
        // output.
        SCOPED_TRACE(c.what);
        const Answer answer = entry_keys::ForKey(c.key, c.modifiers, c.box);
        EXPECT_EQ(static_cast<int>(answer.action), static_cast<int>(c.expected.action));
        // Compared for each row, also where the table gives only an action and leaves `by` at its
        // default.
        EXPECT_EQ(answer.by, c.expected.by);
    }
}

} // namespace
