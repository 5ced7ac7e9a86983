// SPDX-License-Identifier: MIT
#include "lists/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace lists {

namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The one ASCII letter whose fold is not ASCII: Turkic I folds to dotless ı.
bool FoldsBeyondAscii(char c, Folding folding)
{
    return folding == Folding::Turkic && c == 'I';
}

// U+0131 as two UTF-8 bytes, so this fold is longer than the one-byte letter it replaces.
constexpr char kDotlessI[] = "\xC4\xB1";

// Appends the fold of the code point (or ill-formed sequence) text[start, end), decoded as c.
void AppendFolded(std::string_view text, std::int64_t start, std::int64_t end, UChar32 c, Folding folding,
    std::string& out)
{
    // U8_NEXT reports an ill-formed sequence as a negative value; its bytes go out as they came.
    if (c < 0) {
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        return;
    }
    if (c < 0x80 && !FoldsBeyondAscii(static_cast<char>(c), folding)) {
        out += AsciiLower(static_cast<char>(c));
        return;
    }
    // Two units hold any code point as a surrogate pair, which matters because the append macro
    // checks no bounds.
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    UChar folded[8]; // full folding gives at most three code points
    UErrorCode status = U_ZERO_ERROR;
    // The Turkic option folds İ to a plain i, where the default gives i followed by a combining
    // dot above.
    int32_t foldedLength = u_strFoldCase(folded, 8, source, sourceLength,
        folding == Folding::Turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        return;
    }
    // One code point may fold to several, so each is encoded in turn: ß takes two rounds, one for
    // each s.
    for (int32_t i = 0; i < foldedLength;) {
        UChar32 f;
        U16_NEXT_UNSAFE(folded, i, f);
        char bytes[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, f);
        out.append(bytes, static_cast<std::size_t>(n));
    }
}

// Folds the code point that starts at `at` onto `out` and returns where the next one starts.
std::int64_t FoldNext(std::string_view text, std::int64_t at, Folding folding, std::string& out)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    if (FoldsBeyondAscii(static_cast<char>(bytes[at]), folding)) {
        out += kDotlessI;
        return at + 1;
    }
    if (bytes[at] < 0x80) {
        out += AsciiLower(static_cast<char>(bytes[at]));
        return at + 1;
    }
    std::int64_t next = at;
    UChar32 c;
    // Moves `next` on by at least one byte even over ill-formed input, so the callers' loops end.
    U8_NEXT(bytes, next, length, c);
    AppendFolded(text, at, next, c, folding, out);
    return next;
}

} // namespace

Folding FoldingFor(std::string_view localeName)
{
    // Without a separator the whole name is the language: "tr_TR" gives "tr", "az" stays "az".
    const std::string_view language = localeName.substr(0, localeName.find_first_of("_-"));
    return language == "tr" || language == "az" ? Folding::Turkic : Folding::Default;
}

std::string FoldCase(std::string_view text, Folding folding)
{
    // Full size up front lets the ASCII run be written by index; the later resize drops the unused
    // tail before folds are appended.
    std::string out(text.size(), '\0');
    // Addresses are mostly ASCII, which folds byte for byte in place.
    std::size_t ascii = 0;
    for (; ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80
         && !FoldsBeyondAscii(text[ascii], folding);
         ++ascii)
        out[ascii] = AsciiLower(text[ascii]);
    out.resize(ascii);
    for (std::int64_t at = static_cast<std::int64_t>(ascii), length = static_cast<std::int64_t>(text.size()); at < length;)
        at = FoldNext(text, at, folding, out);
    return out;
}

std::string FoldCaseHead(std::string_view text, std::size_t bytes, Folding folding)
{
    std::string out;
    out.reserve(std::min(bytes, text.size()) + 8);
    for (std::int64_t at = 0, length = static_cast<std::int64_t>(text.size()); at < length && out.size() < bytes;)
        at = FoldNext(text, at, folding, out);
    // The last fold is appended whole and may overshoot: "ß" with `bytes` 1 gives "ss", cut to
    // "s". The cut may also split a UTF-8 sequence.
    if (out.size() > bytes)
        out.resize(bytes);
    return out;
}

std::optional<std::size_t> FoldedPrefixLength(std::string_view text, std::string_view foldedPrefix, Folding folding)
{
    std::string piece;
    std::size_t matched = 0;
    std::int64_t at = 0;
    const auto length = static_cast<std::int64_t>(text.size());
    while (matched < foldedPrefix.size()) {
        if (at >= length)
            return std::nullopt;
        piece.clear();
        at = FoldNext(text, at, folding, piece);
        // A prefix that ends inside a fold is no match: "ß" folds to "ss", which fails against
        // "s".
        if (foldedPrefix.compare(matched, piece.size(), piece) != 0 || matched + piece.size() > foldedPrefix.size())
            return std::nullopt;
        matched += piece.size();
    }
    // Counts bytes of `text`, not of its fold: "ßa" against "ssa" returns 3, and "ẞ" against "ss"
    // also returns 3. An empty prefix returns 0.
    return static_cast<std::size_t>(at);
}

} // namespace lists
