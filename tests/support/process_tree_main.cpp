// SPDX-License-Identifier: MIT
// Prints a process and its descendants, one pid a line, for the benchmark scripts.
// Usage: process_tree PID
#include "process_tree.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    for (pid_t pid : testsupport::ProcessTree(static_cast<pid_t>(std::atol(argv[1]))))
        std::printf("%d\n", static_cast<int>(pid));
    return 0;
}
