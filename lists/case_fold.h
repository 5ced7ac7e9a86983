// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lists {

// Turkish and Azeri pair dotted İ with i and dotless I with ı; every other language pairs I with i.
enum class Folding { Default, Turkic };
// The folding of a locale name as the collation takes it ("tr_TR", "az", "de_DE").
Folding FoldingFor(std::string_view localeName);

// Full Unicode case folding of UTF-8 text, one code point at a time ("ß" becomes "ss").
// Bytes that are not valid UTF-8 are kept as they are, so folding never loses or invents text.
std::string FoldCase(std::string_view text, Folding folding = Folding::Default);
// The first `bytes` bytes of FoldCase(text), folding no further into `text` than they need.
std::string FoldCaseHead(std::string_view text, std::size_t bytes, Folding folding = Folding::Default);

// When a leading run of whole code points of `text` folds to exactly `foldedPrefix`, the number
// of bytes of that run; otherwise nothing. FoldedPrefixLength(entry, FoldCase(typed)) is how far
// `entry` begins with `typed` ignoring case.
std::optional<std::size_t> FoldedPrefixLength(std::string_view text, std::string_view foldedPrefix,
    Folding folding = Folding::Default);

} // namespace lists
