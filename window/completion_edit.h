// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lists/address_list.h"

// What the address box's keys do to its text, as functions of the text, the selection and the
// entries, so that the box only applies their results.
namespace completion {

// The edit field's text (UTF-8) with its selection. Offsets count characters, as the toolkit's
// text positions do; an empty selection is the caret.
struct EditState {
    std::string text;
    std::size_t selectionStart = 0;
    std::size_t selectionEnd = 0;

    bool operator==(const EditState&) const = default;
};

struct TypedCharacter {
    EditState state;
    // The box's current entry afterwards.
    std::optional<std::size_t> current;
    // Whether the change notification fires for this character.
    bool notify = false;
};

// Typing one character: the typed text is the text before the selection when part of the text is
// selected, else the whole text, followed by the character. The first entry beginning with it
// (ignoring case) completes the text, its rest selected, and becomes current, notifying only when
// it was not current before; without such an entry the character replaces the selection.
TypedCharacter TypeCharacter(const EditState& before, std::optional<std::size_t> current,
    std::string_view character, const lists::AddressList& entries);

// Backspace removes the selection, or else the character before the caret. It always notifies.
EditState Backspace(const EditState& before);

// Characters in a byte string as the box shows it (webview::ToWx): every byte of a sequence that
// is not valid UTF-8 is one character.
std::size_t CharacterCount(std::string_view utf8);
// The byte offset at which the given character starts; the length when past the end.
std::size_t ByteOffset(std::string_view utf8, std::size_t characters);

// Text pasted or dropped into the box with its CR and LF removed, its lines joined as browsers do
// with a pasted address: a line break in an entry would split it into several at the next load.
std::string WithoutLineBreaks(std::string_view text);

// What finds an entry again after the list has changed around it: a copy of an entry up to
// kCopied bytes, or for a longer one its length and a hash of all its bytes, as a copy of a 50 MB
// entry at every keystroke would cost too much.
class EntryKey {
public:
    static constexpr std::size_t kCopied = 4096;
    explicit EntryKey(std::string_view entry = {});
    bool Matches(std::string_view entry) const;
    // The entry's bytes when the key holds them all: a short entry's.
    std::optional<std::string_view> Whole() const;

private:
    std::size_t size_ = 0;
    std::string copy_;
    std::size_t hash_ = 0;
};

} // namespace completion
