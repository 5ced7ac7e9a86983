// SPDX-License-Identifier: MIT
#include "completion_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace completion {

// GoogleTest finds this printer through argument-dependent lookup when a comparison of states
// fails, so it stands in `completion` itself and not in the unnamed namespace, where that lookup
// would miss it. The range prints half-open: `"ab" [1, 2)` means that only the `b` is selected.
std::ostream& operator<<(std::ostream& out, const EditState& state)
{
    return out << '"' << state.text << "\" [" << state.selectionStart << ", " << state.selectionEnd << ")";
}

namespace {

const std::string kExample = "http://example.test/";
const std::string kExamplePage = "http://example.test/page";
const std::string kSecure = "https://secure.test/";
const std::string kManana = "mañana.test";
const std::string kStrasse = "straße.test";
const std::string kRussian = "Пример.рф/путь";

// Gives each test a freshly filled list and a way to name entries by text, because `TypeCharacter`
// reports the current entry as an index.
class CompletionEditTest : public ::testing::Test {
protected:
    // The order here is deliberately not the one the expectations rely on: typing `h` must give
    // `kExample`, although two other entries starting with `h` are passed before it.
    void SetUp() override { entries_.Assign({kRussian, kSecure, kExamplePage, kStrasse, kExample, kManana}); }

    // Looks the entry up in the list's own order, which need not be the order passed to `Assign`.
    // An entry that is absent gives the list's size, not an error.
    std::size_t IndexOf(const std::string& entry) const
    {
        const auto& all = entries_.Entries();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), entry) - all.begin());
    }

    lists::AddressList entries_;
};

TEST_F(CompletionEditTest, TypingCompletesFromTheFirstMatchingEntryOrInsertsTheCharacter)
{
    // Entries are named by text, not index, so the table does not depend on how the list orders
    // them. An empty optional means no current entry.
    struct Case {
        const char* name;
        EditState before;
        std::optional<std::string> currentBefore;
        std::string character;
        EditState after;
        std::optional<std::string> currentAfter;
        bool notify;
    };
    // Selections count characters, not bytes. With `http` before the selection, typing `s`
    // searches for `https` and selects characters 5 to 20 of `kSecure`. In the last case `STRASS`
    // matches `straß`, so six typed characters stand for five of the entry; adding `e.test` gives
    // 12 characters.
    const std::vector<Case> cases = {
        {"first character completes and selects the rest", {"", 0, 0}, {}, "h", {kExample, 1, 20}, kExample, true},
        {"typed case is kept, the rest comes from the entry", {"", 0, 0}, {}, "H", {"Http://example.test/", 1, 20},
            kExample, true},
        {"next character replaces the selected rest, same entry, no notification", {kExample, 1, 20}, kExample, "t",
            {kExample, 2, 20}, kExample, false},
        {"text before a selection in the middle is the typed text", {kExample, 4, 20}, kExample, "s",
            {kSecure, 5, 20}, kSecure, true},
        {"without a selection the whole text is typed, wherever the caret", {kExample, 4, 4}, kExample, "p",
            {kExamplePage, 21, 24}, kExamplePage, true},
        {"whole text selected: typing starts afresh", {kManana, 0, 11}, kExample, "m", {kManana, 1, 11}, kManana,
            true},
        {"no entry: the character replaces the selection, current stays", {kExample, 1, 20}, kExample, "x",
            {"hx", 2, 2}, kExample, true},
        {"no entry: inserted at the caret", {"abc", 1, 1}, {}, "x", {"axbc", 2, 2}, {}, true},
        {"multi-byte: completion counts characters", {"", 0, 0}, {}, "п", {"пример.рф/путь", 1, 14}, kRussian,
            true},
        {"multi-byte: next character within the same entry", {"пример.рф/путь", 1, 14}, kRussian, "р",
            {"пример.рф/путь", 2, 14}, kRussian, false},
        {"multi-byte: insertion after a two-byte character", {"mañana", 3, 3}, {}, "é", {"mañéana", 4, 4}, {},
            true},
        {"full case folding: SS stands for ß", {"STRAS", 5, 5}, {}, "S", {"STRASSe.test", 6, 12}, kStrasse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::size_t> current;
        if (c.currentBefore)
            current = IndexOf(*c.currentBefore);
        const TypedCharacter result = TypeCharacter(c.before, current, c.character, entries_);
        EXPECT_EQ(result.state, c.after);
        std::optional<std::size_t> expectedCurrent;
        if (c.currentAfter)
            expectedCurrent = IndexOf(*c.currentAfter);
        EXPECT_EQ(result.current, expectedCurrent);
        // No notification is expected only when the completion lands on the entry that was already
        // current. Text that matches nothing notifies even though the current entry stays.
        EXPECT_EQ(result.notify, c.notify);
    }
}

// With nothing to match, the character goes in at the caret, there is still no current entry, and
// the change is notified.
TEST_F(CompletionEditTest, TypingIntoAnEmptyListInsertsTheCharacter)
{
    lists::AddressList none;
    const TypedCharacter result = TypeCharacter({"ab", 2, 2}, std::nullopt, "c", none);
    EXPECT_EQ(result.state, (EditState{"abc", 3, 3}));
    EXPECT_FALSE(result.current);
    EXPECT_TRUE(result.notify);
}

// `Backspace` gets no list, so it cannot complete again: deleting the selected rest of `kExample`
// leaves just `h`.
TEST(CompletionBackspaceTest, DeletesTheSelectionOrElseTheCharacterBeforeTheCaret)
{
    struct Case {
        const char* name;
        EditState before;
        EditState after;
    };
    const std::vector<Case> cases = {
        {"selected rest", {kExample, 1, 20}, {"h", 1, 1}},
        {"selection in the middle", {"abcdef", 2, 4}, {"abef", 2, 2}},
        {"character before the caret", {"abc", 2, 2}, {"ac", 1, 1}},
        {"caret at the start deletes nothing", {"abc", 0, 0}, {"abc", 0, 0}},
        {"empty text", {"", 0, 0}, {"", 0, 0}},
        {"multi-byte character before the caret", {"пример", 6, 6}, {"приме", 5, 5}},
        {"multi-byte selection", {"пример", 1, 3}, {"пмер", 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Backspace(c.before), c.after);
    }
}

TEST(CompletionOffsetsTest, CountCharactersAsTheToolkitShowsThem)
{
    struct Case {
        std::string text;
        std::size_t characters;
    };
    // The split literals matter: a `\x` escape takes every hex digit that follows, so an unsplit
    // `b` or `a` would become part of the byte before it.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"пр", 2},
        {"a€😀", 3},
        {"a\xff" "b", 3},     // a stray byte is one character
        {"\xd0", 1},          // a cut sequence too
        {"\xe2\x82" "a", 3},  // each byte of a cut three-byte sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharacterCount(c.text), c.characters);
        // The offset after the last character must be the whole byte length, for malformed text
        // too.
        EXPECT_EQ(ByteOffset(c.text, c.characters), c.text.size());
    }
    // One byte for `a` and three for `€` put the third character at byte 4.
    EXPECT_EQ(ByteOffset("a€😀", 2), 4u);
    // A count past the end stops at the text's size.
    EXPECT_EQ(ByteOffset("ab", 5), 2u);
}

// Another entry with the given byte changed.
std::string WithByteChanged(std::string entry, std::size_t at)
{
    // Two candidate letters guarantee a real change even where the byte is already `y`. `at` must
    // be below the entry's size.
    entry[at] = entry[at] == 'y' ? 'z' : 'y';
    return entry;
}

TEST(EntryKeyTest, FindsOnlyTheEntryItWasMadeFor)
{
    // The prefix is 9 bytes, so this entry is exactly `kCopied` bytes long.
    const std::string atLimit = "http://a/" + std::string(EntryKey::kCopied - 9, 'x');
    // Its middle byte lies more than `kCopied` bytes from both ends, so comparing only that much
    // of the start and end would not notice a change there.
    const std::string longer = "http://b/" + std::string(3 * EntryKey::kCopied, 'x');
    struct Case {
        const char* name;
        std::string made;
        std::string other;
        bool matches;
    };
    const Case cases[] = {
        {"the same short entry", kExample, kExample, true},
        {"the empty entry", "", "", true},
        {"a short entry one byte longer", kExample, kExample + "/", false},
        {"an entry of the limit, changed in the middle", atLimit, WithByteChanged(atLimit, atLimit.size() / 2), false},
        {"the same long entry", longer, longer, true},
        {"a long entry changed at its start", longer, WithByteChanged(longer, 0), false},
        {"a long entry changed in the middle", longer, WithByteChanged(longer, longer.size() / 2), false},
        {"a long entry changed at its end", longer, WithByteChanged(longer, longer.size() - 1), false},
        {"a long entry with a byte more", longer, longer + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryKey(c.made).Matches(c.other), c.matches);
    }
}

} // namespace
} // namespace completion
