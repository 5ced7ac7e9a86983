// SPDX-License-Identifier: MIT
// The conversion at the window's edge: every byte string comes back as it went.
#include "webview/text.h"
#include "tests/support/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;
using testsupport::Hex;

TEST(TextConversion, EveryByteStringRoundTrips)
{
    const std::string cases[] = {
        "",
        "http://example.com/",
        "пример.рф/путь",
        "caf\xE9.example/",                  // Latin-1
        "\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF", // overlong forms
        "\xED\xA0\x80\xED\xBF\xBF\xED\xA0\xBD\xED\xB8\x80", // lone and paired surrogates' encodings
        "\xF4\x90\x80\x80\xF8\x88\x80\x80\x80",     // beyond U+10FFFF, five-byte forms
        "\x80\xBF\xFE\xFF",                          // continuation bytes alone, bytes never in UTF-8
        "\xE2\x82",                                  // a sequence cut short
        "\xEF\x9E\x80\xEF\x9F\xBF\xEE\x80\x80",     // characters the conversion itself uses, and a neighbour
        "\x01\x02\x1F\x7F \t",                       // control characters
        "\xF0\x9F\x98\x80 emoji",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(Hex(bytes));
        EXPECT_EQ(webview::FromWx(webview::ToWx(bytes)), bytes);
    }
    // Every byte but NUL, CR and LF, in every order a seeded shuffle gives.
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n')
            all += static_cast<char>(c);
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        std::shuffle(all.begin(), all.end(), random);
        const std::string piece = all.substr(0, 1 + round % all.size());
        SCOPED_TRACE(Hex(piece));
        ASSERT_EQ(webview::FromWx(webview::ToWx(piece)), piece);
    }
}

TEST(TextConversion, ValidUtf8ShowsAsItsCharactersAndOtherBytesOneCharacterEach)
{
    EXPECT_EQ(webview::ToWx("пример/é"), wxString::FromUTF8("пример/é"));
    EXPECT_EQ(webview::FromWx(wxString::FromUTF8("Вперёд")), "Вперёд");
    const wxString shown = webview::ToWx("caf\xE9!");
    ASSERT_EQ(shown.length(), 5u);
    EXPECT_EQ(shown.Left(3), "caf");
    EXPECT_NE(shown[3], wxUniChar(0xFFFD));
    EXPECT_EQ(shown[4], wxUniChar('!'));
}

TEST(TextConversion, ALineRunsRightToLeftWhenItsFirstStrongCharacterDoes)
{
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"http://example.com", false},
        {"שלום.co.il", true},
        {"مثال.مصر", true},
        {"123 ://שלום", true},      // digits and punctuation have no direction of their own
        {"http://שלום", false},     // the scheme's letters come first
        {"\xD7 שלום", false},       // a byte that is not UTF-8 shows as a left-to-right character
        {"...", false},
    };
    for (const auto& [text, rightToLeft] : cases) {
        SCOPED_TRACE(Hex(text));
        EXPECT_EQ(webview::StartsRightToLeft(text), rightToLeft);
    }
}

} // namespace
