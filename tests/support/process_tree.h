// SPDX-License-Identifier: MIT
#pragma once

// What /proc says about a process and all its descendants (the web engine runs its pages in
// processes of its own).

#include <sys/types.h>
#include <vector>

namespace testsupport {

// The process and its descendants, the process first, parents before their children.
std::vector<pid_t> ProcessTree(pid_t root);
// Proportional set size of the whole tree, in kB.
long ProcessTreePssKb(pid_t root);
// Resident set size of one process, in kB.
long ProcessRssKb(pid_t pid);

} // namespace testsupport
