// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the program was asked to do by its arguments (those after the program's own name).
struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    // The address to open at start, as its bytes were given; empty for none.
    std::string address;
    // What to print before ending, for every action but Run: to standard output for Help and
    // Version, to standard error for Usage.
    std::string text;
};

// One address, --help or --version; anything else is a usage error. "--" ends the options, so an
// address that begins with "-" can still be given.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments, std::string_view version);
