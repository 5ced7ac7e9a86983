// SPDX-License-Identifier: MIT
#include "text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace webview {

namespace {

// Converts between byte strings and the toolkit's text without losing a byte, and finds a text's
// base direction. CharacterBytes decides how many bytes go into one character, and ToWx steps
// through its input by that answer, so lengths and characters cannot disagree. FromWx undoes the
// mapping through the same private-use range, with AppendUtf8 encoding the rest. StartsRightToLeft
// decodes the bytes itself and builds no text.
constexpr wchar_t kFirstByteCharacter = 0xF780; // stands for the byte 0x80
constexpr wchar_t kLastByteCharacter = 0xF7FF;  // stands for the byte 0xFF

// Picks the length by range: 0x20AC falls in the third and becomes E2 82 AC. Surrogates are not
// refused.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// `at` must be below bytes.size(), as the first byte is read unchecked.
std::size_t CharacterBytes(std::string_view bytes, std::size_t at)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (data[at] < 0x80)
        return 1;
    auto next = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(data, next, static_cast<int32_t>(bytes.size()), c);
    // A failed decode may have moved `next` over several bytes, yet only one is taken: in E2 82
    // 41, E2 and 82 each show alone. EF 9E 80 is valid but encodes U+F780, so it too is split.
    if (c < 0 || (c >= kFirstByteCharacter && c <= kLastByteCharacter))
        return 1;
    return static_cast<std::size_t>(next) - at;
}

wxString ToWx(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::wstring text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterBytes(bytes, at);
        if (data[at] < 0x80) {
            text += static_cast<wchar_t>(data[at]);
        } else if (length == 1) {
            // Byte 0xE9 becomes U+F7E9.
            text += static_cast<wchar_t>(kFirstByteCharacter + (data[at] - 0x80));
        } else {
            // This decode cannot fail: a length above 1 means CharacterBytes accepted the
            // sequence.
            auto next = static_cast<int32_t>(at);
            UChar32 c;
            U8_NEXT(data, next, static_cast<int32_t>(bytes.size()), c);
            text += static_cast<wchar_t>(c);
        }
        at += length;
    }
    return wxString(text);
}

std::string FromWx(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const auto c = static_cast<char32_t>((*it).GetValue());
        if (c >= kFirstByteCharacter && c <= kLastByteCharacter)
            bytes += static_cast<char>(0x80 + (c - kFirstByteCharacter));
        else
            AppendUtf8(bytes, c);
    }
    return bytes;
}

bool StartsRightToLeft(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(data, at, length, c);
        // A byte that is not UTF-8 shows as a private-use character, which runs left to right.
        if (c < 0)
            return false;
        // Digits, spaces and punctuation have no strong direction, so the search goes on past
        // them.
        switch (u_charDirection(c)) {
        case U_LEFT_TO_RIGHT:
            return false;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace webview
