// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

#include <wx/string.h>

#include "completion_edit.h"
#include "webview/text.h"

// The start of a text as the toolkit shows it, cut after `characters` characters.
inline wxString ShownPart(std::string_view bytes, std::size_t characters)
{
    return webview::ToWx(bytes.substr(0, completion::ByteOffset(bytes, characters)));
}
