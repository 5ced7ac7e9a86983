// SPDX-License-Identifier: MIT
#include "process_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace testsupport {

// Reads /proc to list processes, find the descendants of one and add up their memory. The tree and
// name lookups work on a list taken by a single pass, and nothing is kept between calls, so each
// call shows the system as it is then. Processes can start or end during a pass: one whose stat
// file can no longer be read is left out, and a memory figure that cannot be read counts as 0.
std::vector<ProcessEntry> Processes()
{
    std::vector<ProcessEntry> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state parent ...": the name may hold spaces and parentheses itself.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // ended meanwhile
        // The first "(" and the last ")" enclose the name whatever it holds: "12 (a) b) S 1 ..."
        // gives the name "a) b" and the parent 1.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        ProcessEntry process;
        process.pid = static_cast<pid_t>(std::stol(name));
        process.name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        rest >> state >> process.parent;
        processes.push_back(std::move(process));
    }
    return processes;
}

namespace {

// Root and its descendants among `processes`, parents before their children.
std::vector<pid_t> TreeOf(const std::vector<ProcessEntry>& processes, pid_t root)
{
    std::vector<pid_t> tree{root};
    // The list is also the queue: children are added at its end while the loop walks on, until no
    // entry adds more. With 2 under 1 and 3 under 2, root 1 grows to 1, 2, 3. The index stays
    // valid when push_back moves the storage, where an iterator would not.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const ProcessEntry& process : processes)
            if (process.parent == tree[i])
                tree.push_back(process.pid);
    return tree;
}

} // namespace

std::vector<pid_t> ProcessTree(pid_t root)
{
    return TreeOf(Processes(), root);
}

std::vector<pid_t> ProcessesNamed(const std::string& name, pid_t root)
{
    constexpr std::size_t kKeptName = 15;
    // The wanted name is cut the way the kernel cuts it, or a longer one would never match:
    // "WebKitWebProcess" has 16 bytes and is looked for as "WebKitWebProces".
    const std::string kept = name.substr(0, kKeptName);
    // One list serves both the tree and the names, so the two cannot disagree. The result follows
    // the order of this list, not that of the tree.
    const std::vector<ProcessEntry> processes = Processes();
    const std::vector<pid_t> tree = TreeOf(processes, root);
    std::vector<pid_t> named;
    for (const ProcessEntry& process : processes)
        if (process.name == kept && std::find(tree.begin(), tree.end(), process.pid) != tree.end())
            named.push_back(process.pid);
    return named;
}

namespace {

// Finds the line that starts with the field and its colon; the colon keeps "Pss" from matching a
// longer name such as "Pss_Anon". stol skips the blanks and stops at the unit, so "VmRSS:    1234
// kB" gives 1234. The result is 0 when the file cannot be opened or has no such line.
long StatusFieldKb(const std::filesystem::path& file, const std::string& field)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

// The proportional size divides each shared page among the processes that map it, so a sum over
// the tree does not count shared memory several times as a sum of resident sizes would.
long ProcessTreePssKb(pid_t root)
{
    long total = 0;
    for (pid_t pid : ProcessTree(root))
        total += StatusFieldKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss");
    return total;
}

long ProcessRssKb(pid_t pid)
{
    return StatusFieldKb("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

long ProcessPeakRssKb(pid_t pid)
{
    // The kernel keeps this peak itself, so one reading is enough and no sampling is needed.
    return StatusFieldKb("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

} // namespace testsupport
