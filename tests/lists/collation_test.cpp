// SPDX-License-Identifier: MIT
#include "lists/collation.h"

#include <gtest/gtest.h>

namespace {

using lists::Collation;
using lists::CollationLocaleName;

TEST(Collation, LocaleComesFromTheFirstVariableThatIsSet)
{
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        std::string locale;
    };
    // An empty variable counts as unset, but C or POSIX ends the search with an empty name, even
    // when LANG names a language. The encoding after the dot and the modifier after @ are cut off.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "ru_RU.UTF-8", "ru_RU"},
        {nullptr, "de_DE@euro", "ru_RU.UTF-8", "de_DE"},
        {"sv_SE.UTF-8", "de_DE", "ru_RU", "sv_SE"},
        {"", "", "ru_RU.UTF-8", "ru_RU"},
        {"C", nullptr, "ru_RU.UTF-8", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, "POSIX", "ru_RU", ""},
        {nullptr, nullptr, "fr", "fr"},
    };
    for (const Case& c : cases) {
        // A null pointer must not reach std::string, so an unset variable is shown as a dash.
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCollate ? c.lcCollate : "-") + " " +
                     (c.lang ? c.lang : "-"));
        EXPECT_EQ(CollationLocaleName(c.lcAll, c.lcCollate, c.lang), c.locale);
    }
}

TEST(Collation, IgnoresCaseButNotAccents)
{
    const Collation collation("en_US");
    EXPECT_EQ(collation.Compare("Example", "example"), 0);
    EXPECT_LT(collation.Compare("apple", "Banana"), 0);
    EXPECT_LT(collation.Compare("resume", "résumé"), 0);
    // An accent decides between words with the same letters; here the extra S outweighs it, so the
    // accented word still comes first.
    EXPECT_LT(collation.Compare("résumé", "RESUMES"), 0);
}

TEST(Collation, BytesThatAreNotUtf8HaveAConsistentPlace)
{
    // Stray bytes, sequences cut short and an encoded surrogate stand beside well-formed text,
    // U+FFFD itself included.
    const std::string texts[] = {"", "a", "\xff", "\xfe", "\xc3", "\xc3(", "\xe2\x82", "\xef\xbf\xbd", "z", "\xed\xa0\x80"};
    const Collation collation("");
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
            // Sorting relies on swapped arguments giving the opposite answer. When both texts are
            // the same one, this line holds only if Compare returns 0.
            EXPECT_EQ(collation.Compare(a, b) < 0, collation.Compare(b, a) > 0);
            EXPECT_EQ(collation.Compare(a, b) == 0, collation.Compare(b, a) == 0);
        }
    }
    // Each ill-formed sequence reads as U+FFFD, the replacement character.
    EXPECT_EQ(collation.Compare("\xff", "\xef\xbf\xbd"), 0);
}

} // namespace
