// SPDX-License-Identifier: MIT
// Any bytes split into lines that hold no break and no NUL, and those lines written out with
// CR LF split back into the same lines.
#include "lists/url_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = lists::url_file::SplitLines(bytes);

    std::size_t total = 0;
    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            std::abort();
        total += line.size();
    }
    if (total > bytes.substr(0, bytes.find('\0')).size())
        std::abort();
    if (lists::url_file::SplitLines(lists::url_file::JoinLines(lines)) != lines)
        std::abort();
    return 0;
}
