// SPDX-License-Identifier: MIT
#include "process_tree.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// A child of this process that has taken `name` and waits to be killed.
class NamedChild {
public:
    explicit NamedChild(const std::string& name)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
            [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        char byte = 0;
        if (pid_ > 0 && ::read(ready[0], &byte, 1) != 1)
            pid_ = -1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    NamedChild(const NamedChild&) = delete;
    NamedChild& operator=(const NamedChild&) = delete;
    ~NamedChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

bool Holds(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessTree, ProcessesAreFoundByTheNameTheKernelKeepsAndOnlyInTheTreeAsked)
{
    const struct {
        const char* taken; // the name the child gives itself
        const char* asked; // the name it is looked for by
        bool found;
    } cases[] = {
        {"lunvard-probe", "lunvard-probe", true},
        {"lunvard-probe", "lunvard-prob", false},
        // The kernel keeps 15 bytes of a name; the engine's page processes are found that way.
        {"lunvard-probe-named-at-length", "lunvard-probe-named-at-length", true},
        // A name may hold what the rest of the status line holds.
        {"a) S 1 (b", "a) S 1 (b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        NamedChild child(c.taken);
        ASSERT_GT(child.pid(), 0);
        EXPECT_EQ(Holds(testsupport::ProcessesNamed(c.asked, ::getpid()), child.pid()), c.found);
        const auto processes = testsupport::Processes();
        const auto entry = std::find_if(processes.begin(), processes.end(),
                                        [&](const testsupport::ProcessEntry& p) { return p.pid == child.pid(); });
        ASSERT_NE(entry, processes.end());
        EXPECT_EQ(entry->parent, ::getpid());
        EXPECT_TRUE(Holds(testsupport::ProcessTree(::getpid()), child.pid()));
    }
    // A process of that name outside the tree asked about is not one of it.
    NamedChild named("lunvard-probe");
    NamedChild sibling("lunvard-sibling");
    EXPECT_FALSE(Holds(testsupport::ProcessesNamed("lunvard-probe", sibling.pid()), named.pid()));
}

} // namespace
