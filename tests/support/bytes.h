// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// Bytes as hexadecimal pairs, so that a failed comparison of byte strings shows every byte.
inline std::string Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02X ", c);
        out += piece;
    }
    return out;
}

} // namespace testsupport
