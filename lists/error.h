// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace lists {

// A failure of the lists or the URL file; what() is the message the user reads in the error box.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lists
