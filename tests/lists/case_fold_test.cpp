// SPDX-License-Identifier: MIT
#include "lists/case_fold.h"

#include <gtest/gtest.h>

namespace {

using lists::FoldCase;
using lists::FoldedPrefixLength;

TEST(CaseFold, FoldsFullyCodePointByCodePoint)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"HTTP://Example.COM/Path?Q=1", "http://example.com/path?q=1"},
        {"Фото.РФ", "фото.рф"},
        {"STRASSE", "strasse"},
        {"Straße", "strasse"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
        {"\xc4\xb0", "i\xcc\x87"},          // capital I with dot above
        {"\xef\xac\x81le", "file"},         // the fi ligature
        {"a\xff" "B\xc3(", "a\xff" "b\xc3("}, // bytes that are not UTF-8 stay as they are
        {"\xe2\x82", "\xe2\x82"},           // a sequence cut short
    };
    for (const auto& [text, folded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FoldCase(text), folded);
    }
}

TEST(CaseFold, TurkicLanguagesPairDottedAndDotlessI)
{
    using lists::Folding;
    struct Case {
        const char* text;
        Folding folding;
        const char* folded;
    };
    const Case cases[] = {
        {"Iİiı", Folding::Default, "ii\xcc\x87iı"},
        {"Iİiı", Folding::Turkic, "ıiiı"},
        {"ISTANBUL.TR", Folding::Turkic, "ıstanbul.tr"},
        {"HTTP://IS", Folding::Turkic, "http://ıs"},
        {"Straße", Folding::Turkic, "strasse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FoldCase(c.text, c.folding), c.folded);
        // The head is counted in bytes of the folded text, so it may end inside a code point: the
        // first row expects i, i and the lone byte \xcc.
        EXPECT_EQ(lists::FoldCaseHead(c.text, 3, c.folding), std::string(c.folded).substr(0, 3));
    }
    // The language must match as a whole: "trv" begins with "tr" and still folds as Default.
    const std::pair<const char*, Folding> locales[] = {
        {"tr_TR", Folding::Turkic}, {"tr", Folding::Turkic}, {"az_AZ", Folding::Turkic},
        {"en_US", Folding::Default}, {"", Folding::Default}, {"trv", Folding::Default},
    };
    for (const auto& [name, folding] : locales) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lists::FoldingFor(name), folding);
    }
}

TEST(CaseFold, PrefixLengthCountsWholeCodePointsOfTheText)
{
    struct Case {
        std::string text;
        std::string typed;
        std::optional<std::size_t> length;
    };
    // Lengths are bytes of the unfolded text. "STRASSE" against "straße.de" gives 4 for "stra", 2
    // for ß and 1 for e, so 7. An empty prefix matches with 0, while nullopt means no match.
    const Case cases[] = {
        {"Example.com", "", 0},
        {"Example.com", "EXAM", 4},
        {"Example.com", "example.com", 11},
        {"Example.com", "example.comx", std::nullopt},
        {"Example.com", "exbm", std::nullopt},
        {"Фото.рф", "ф", 2},
        {"фото.рф", "ФОТО", 8},
        {"straße.de", "STRASSE", 7},
        {"straße.de", "STRASS", 6},
        {"straße.de", "STRAS", std::nullopt}, // would end inside the ß
        {"STRASSE.de", "straß", 6},
        {"\xef\xac\x81le", "FI", 3},
        {"\xef\xac\x81le", "F", std::nullopt},
        {"\xff\xfe" "abc", "\xff\xfe" "A", 3},
        {"\xff\xfe" "abc", "\xff", 1},
        {"ab", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.typed);
        // The typed text is folded here by the caller; the text goes in as it is.
        EXPECT_EQ(FoldedPrefixLength(c.text, FoldCase(c.typed)), c.length);
    }
}

} // namespace
