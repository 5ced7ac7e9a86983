// SPDX-License-Identifier: MIT
#include "completion_edit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "webview/text.h"

namespace completion {
namespace {

// Works out the edit field's next text and selection from its current ones, without touching a
// control. Selections arrive in characters, are turned into byte offsets for cutting the text and
// are counted back into characters for the result, so CharacterCount and ByteOffset must step
// through text alike. EntryKey stands apart from this and recognises an entry by its bytes or by
// size and hash.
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
    // Counted while the text ends with the replacement, which puts the caret right behind it;
    // after the tail is added the count would be that of the whole text.
    after.selectionStart = after.selectionEnd = CharacterCount(after.text);
    after.text += before.text.substr(bytes.end);
    return after;
}

// Whether the `count` bytes from `at` (a multiple of eight) are all ASCII.
bool AsciiBytesAt(std::string_view utf8, std::size_t at, std::size_t count)
{
    if (at + count > utf8.size())
        return false;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, utf8.data() + at + i, sizeof eight);
        any |= eight;
    }
    // A byte outside ASCII has its top bit set, and the OR keeps that bit from whichever group of
    // eight it came, so one test answers for the whole block.
    return (any & 0x8080808080808080u) == 0;
}

} // namespace

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        // Addresses are mostly ASCII, which a very long entry must cross quickly.
        if (AsciiBytesAt(utf8, at, 64)) {
            at += 64;
            count += 64;
            continue;
        }
        at += static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : webview::CharacterBytes(utf8, at);
        ++count;
    }
    return count;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string joined;
    joined.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            joined += c;
    }
    return joined;
}

std::size_t ByteOffset(std::string_view utf8, std::size_t characters)
{
    std::size_t at = 0;
    while (at < utf8.size() && characters > 0) {
        // With fewer than 64 characters to go, a block would jump past the one asked for and wrap
        // the unsigned count.
        if (characters >= 64 && AsciiBytesAt(utf8, at, 64)) {
            at += 64;
            characters -= 64;
            continue;
        }
        at += static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : webview::CharacterBytes(utf8, at);
        --characters;
    }
    return at;
}

TypedCharacter TypeCharacter(const EditState& before, std::optional<std::size_t> current,
    std::string_view character, const lists::AddressList& entries)
{
    const ByteRange selection = SelectionBytes(before);
    const bool partSelected = selection.start != selection.end;
    // With no selection the caret's place doesn't matter for the lookup: typing "b" between "a"
    // and "c" looks up "acb". If nothing completes that, Replace still inserts at the caret and
    // gives "abc".
    std::string typed = partSelected ? before.text.substr(0, selection.start) : before.text;
    typed += character;

    if (const auto found = entries.CompletionFor(typed)) {
        const std::string_view entry = entries.At(found->index);
        TypedCharacter result;
        result.state.selectionStart = CharacterCount(typed);
        result.state.text = std::move(typed);
        // Cut at the entry's own matched length, not that of the typed text; the min keeps substr
        // from throwing.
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
        // Goes back a whole character, not a byte: in "aé" with the caret at byte 3, two
        // characters less one give offset 1, so both bytes of "é" go.
        range.start = ByteOffset(before.text, CharacterCount(before.text.substr(0, range.start)) - 1);
    }
    return Replace(before, range, {});
}

EntryKey::EntryKey(std::string_view entry)
    : size_(entry.size())
{
    if (size_ <= kCopied)
        copy_ = entry;
    else
        hash_ = std::hash<std::string_view>{}(entry);
}

bool EntryKey::Matches(std::string_view entry) const
{
    if (entry.size() != size_)
        return false;
    // std::hash is only sure to repeat its values within one run of the program, so a key must not
    // outlive it.
    return size_ <= kCopied ? entry == copy_ : std::hash<std::string_view>{}(entry) == hash_;
}

std::optional<std::string_view> EntryKey::Whole() const
{
    // The view points into copy_, so it must not be used after the key is gone or changed.
    if (size_ <= kCopied)
        return std::string_view(copy_);
    return std::nullopt;
}

} // namespace completion
