// SPDX-License-Identifier: MIT
#include "completion_edit.h"

#include <algorithm>

namespace completion {
namespace {

// Bytes of the well-formed sequence starting at `at`, or 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 1 || at + length > s.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

struct ByteRange {
    std::size_t start;
    std::size_t end;
};

ByteRange SelectionBytes(const EditState& state)
{
    const std::size_t from = std::min(state.selectionStart, state.selectionEnd);
    const std::size_t to = std::max(state.selectionStart, state.selectionEnd);
    return {ByteOffset(state.text, from), ByteOffset(state.text, to)};
}

EditState Replace(const EditState& before, ByteRange bytes, std::string_view with)
{
    EditState after;
    after.text = before.text.substr(0, bytes.start);
    after.text += with;
    after.selectionStart = after.selectionEnd = CharacterCount(after.text);
    after.text += before.text.substr(bytes.end);
    return after;
}

} // namespace

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size(); at += SequenceLength(utf8, at))
        ++count;
    return count;
}

std::size_t ByteOffset(std::string_view utf8, std::size_t characters)
{
    std::size_t at = 0;
    for (; at < utf8.size() && characters > 0; --characters)
        at += SequenceLength(utf8, at);
    return at;
}

TypedCharacter TypeCharacter(const EditState& before, std::optional<std::size_t> current,
    std::string_view character, const lists::AddressList& entries)
{
    const ByteRange selection = SelectionBytes(before);
    const bool partSelected = selection.start != selection.end;
    std::string typed = partSelected ? before.text.substr(0, selection.start) : before.text;
    typed += character;

    if (const auto found = entries.CompletionFor(typed)) {
        const std::string& entry = entries.At(found->index);
        TypedCharacter result;
        result.state.selectionStart = CharacterCount(typed);
        result.state.text = std::move(typed);
        result.state.text += std::string_view(entry).substr(std::min(found->matchedBytes, entry.size()));
        result.state.selectionEnd = CharacterCount(result.state.text);
        result.current = found->index;
        result.notify = current != found->index;
        return result;
    }
    return {Replace(before, selection, character), current, true};
}

EditState Backspace(const EditState& before)
{
    ByteRange range = SelectionBytes(before);
    if (range.start == range.end) {
        if (range.start == 0)
            return before;
        range.start = ByteOffset(before.text, CharacterCount(before.text.substr(0, range.start)) - 1);
    }
    return Replace(before, range, {});
}

} // namespace completion
