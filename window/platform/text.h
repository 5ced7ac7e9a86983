#pragma once

#include <string>
#include <string_view>
#include <wx/string.h>

namespace platform {

// Address texts are byte strings; the toolkit speaks wxString. Valid UTF-8 converts both ways
// without loss; an invalid byte shows as U+FFFD.
wxString ToWx(std::string_view bytes);
std::string FromWx(const wxString& text);

} // namespace platform
