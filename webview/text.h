// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <wx/string.h>

namespace webview {

// Address texts are byte strings; the toolkit speaks wxString. Valid UTF-8 becomes its characters;
// every byte of a sequence that is not valid UTF-8 becomes a private-use character of its own
// (U+F780 to U+F7FF for the bytes 0x80 to 0xFF), as do the bytes of a valid sequence that encodes
// one of those characters, so that FromWx(ToWx(bytes)) == bytes for every byte string.
wxString ToWx(std::string_view bytes);
std::string FromWx(const wxString& text);

// How many bytes of `bytes`, from `at`, the one character ToWx makes of them stands for: a whole
// valid sequence, or 1 for a byte that shows on its own. Text positions in the toolkit count these.
std::size_t CharacterBytes(std::string_view bytes, std::size_t at);

// Whether the first character of `bytes` with a strong direction, as ToWx shows them, runs right to
// left: the rule by which the toolkit starts a line of text at the right edge.
bool StartsRightToLeft(std::string_view bytes);

} // namespace webview
