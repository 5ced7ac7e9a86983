// SPDX-License-Identifier: MIT
#pragma once

// Checks of access rights, run as a user they apply to: root reads and writes everything.

#include <cerrno>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Whether checks that depend on access rights can run as a user the rights apply to.
inline bool CanRunAsNobody()
{
    return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr;
}

// The user whose rights the checks of AsNobody run with.
inline uid_t NobodyUid()
{
    const passwd* user = ::getpwnam("nobody");
    return ::geteuid() != 0 || user == nullptr ? ::geteuid() : user->pw_uid;
}

inline gid_t NobodyGid()
{
    const passwd* user = ::getpwnam("nobody");
    return ::geteuid() != 0 || user == nullptr ? ::getegid() : user->pw_gid;
}

// Runs `check` in a child process that has dropped to the user nobody (root reads and writes
// everything, so rights can only be tried without it). `check` returns "" when all is well, else
// what went wrong; so does Wait, which also reports a child that did not end normally. Several
// children may run at once, each started from the test's own thread.
class NobodyChild {
public:
    explicit NobodyChild(const std::function<std::string()>& check)
    {
        int channel[2];
        if (::pipe(channel) != 0) {
            failure_ = "no pipe";
            return;
        }
        child_ = ::fork();
        if (child_ < 0) {
            ::close(channel[0]);
            ::close(channel[1]);
            failure_ = "no fork";
            return;
        }
        if (child_ == 0) {
            ::close(channel[0]);
            std::string result;
            if (::geteuid() == 0) {
                const gid_t gid = NobodyGid();
                const uid_t uid = NobodyUid();
                if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                    result = "cannot become nobody";
            }
            if (result.empty()) {
                try {
                    result = check();
                } catch (const std::exception& e) {
                    result = std::string("exception: ") + e.what();
                }
            }
            [[maybe_unused]] ssize_t written = ::write(channel[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        channel_ = channel[0];
    }
    NobodyChild(const NobodyChild&) = delete;
    NobodyChild& operator=(const NobodyChild&) = delete;
    ~NobodyChild() { Wait(); }

    std::string Wait()
    {
        if (child_ <= 0)
            return failure_;
        std::string result;
        char buffer[4096];
        for (ssize_t n; (n = ::read(channel_, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            result.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(channel_);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        // A child ends with 0 once it has written its result: a sanitizer's report exits otherwise.
        if (!WIFEXITED(status))
            failure_ = "the child ended by signal " + std::to_string(WTERMSIG(status)) + " " + result;
        else if (WEXITSTATUS(status) != 0)
            failure_ = "the child exited with " + std::to_string(WEXITSTATUS(status)) + " " + result;
        else
            failure_ = result;
        return failure_;
    }

private:
    pid_t child_ = -1;
    int channel_ = -1;
    std::string failure_;
};

inline std::string AsNobody(const std::function<std::string()>& check)
{
    return NobodyChild(check).Wait();
}

} // namespace testsupport
