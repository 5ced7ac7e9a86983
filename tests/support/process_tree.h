// SPDX-License-Identifier: MIT
#pragma once

// What /proc says about processes: each one's parent and name, a process and all its descendants
// (the web engine runs its pages in processes of its own), and their memory.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name; // as the kernel keeps it, cut to 15 bytes
};

// Every process there is now.
std::vector<ProcessEntry> Processes();
// The process and its descendants, the process first, parents before their children.
std::vector<pid_t> ProcessTree(pid_t root);
// The processes of root's tree named `name`, as far as the kernel keeps a name
// ("WebKitWebProcess" finds the engine's page processes).
std::vector<pid_t> ProcessesNamed(const std::string& name, pid_t root);
// Proportional set size of the whole tree, in kB.
long ProcessTreePssKb(pid_t root);
// Resident set size of one process, now and at its highest, in kB.
long ProcessRssKb(pid_t pid);
long ProcessPeakRssKb(pid_t pid);

} // namespace testsupport
