// SPDX-License-Identifier: MIT
#include "process_tree.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace testsupport {

std::vector<pid_t> ProcessTree(pid_t root)
{
    // Parent links from /proc/<pid>/stat; the name field may hold spaces, so parse after its ")".
    std::vector<std::pair<pid_t, pid_t>> links;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        links.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : links)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

namespace {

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

} // namespace testsupport
