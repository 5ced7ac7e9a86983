// SPDX-License-Identifier: MIT
#include "command_line.h"

namespace {

// Reads the arguments once, left to right, into a single CommandLine. The first one that asks for
// help or the version, or that is wrong, ends the reading with its own result, so an address found
// earlier is dropped and later arguments are not looked at.
constexpr std::string_view kUsage = "usage: lunvard [ADDRESS]\n";

CommandLine Usage(std::string_view problem)
{
    return {CommandLine::Action::Usage, {},
        "lunvard: " + std::string(problem) + "\n" + std::string(kUsage) + "Try 'lunvard --help' for more.\n"};
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments, std::string_view version)
{
    CommandLine line;
    bool optionsEnded = false;
    for (std::string_view argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument == "--help") {
            return {CommandLine::Action::Help, {},
                std::string(kUsage)
                    + "Opens a small web browser window; with ADDRESS, opens it as if it had been typed into\n"
                      "the address box and \"Открыть\" clicked.\n\n"
                      "  --help     show this text and end\n"
                      "  --version  show the version and end\n"};
        }
        if (!optionsEnded && argument == "--version")
            return {CommandLine::Action::Version, {}, "lunvard " + std::string(version) + "\n"};
        if (!optionsEnded && !argument.empty() && argument[0] == '-')
            return Usage("unknown option '" + std::string(argument) + "'");
        // An empty argument is refused because an empty address means none was given, which also
        // lets a non-empty line.address mark that one was already taken. After the first "--", a
        // second "--" gets here too and counts as an address.
        if (!line.address.empty() || argument.empty())
            return Usage(argument.empty() ? "an empty address" : "more than one address");
        line.address = argument;
    }
    return line;
}
