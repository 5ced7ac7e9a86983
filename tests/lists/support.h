// SPDX-License-Identifier: MIT
#pragma once

#include "lists/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lists_test {

// A fresh empty folder as the working directory for one test; the old one comes back after.
class TemporaryWorkingFolder {
public:
    TemporaryWorkingFolder()
        : original_(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lunvard-lists-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    TemporaryWorkingFolder(const TemporaryWorkingFolder&) = delete;
    TemporaryWorkingFolder& operator=(const TemporaryWorkingFolder&) = delete;
    ~TemporaryWorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(original_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path original_;
    std::filesystem::path path_;
};

// Sets the three locale variables for one test (nullptr unsets one) and restores them after.
class ScopedLocaleEnvironment {
public:
    ScopedLocaleEnvironment(const char* lcAll, const char* lcCollate, const char* lang)
    {
        Set("LC_ALL", lcAll);
        Set("LC_COLLATE", lcCollate);
        Set("LANG", lang);
    }
    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;
    ~ScopedLocaleEnvironment()
    {
        for (auto& [name, value] : saved_)
            Put(name, value ? value->c_str() : nullptr);
    }

private:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Put(name, value);
    }
    static void Put(const std::string& name, const char* value)
    {
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
// what went wrong; so does AsNobody, which also reports a child that did not end normally.
inline std::string AsNobody(const std::function<std::string()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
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
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status)) + " " + result;
    return result;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder = ".")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `operation` and returns the message of the lists::Error it throws ("" when none).
inline std::string ErrorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const lists::Error& error) {
        return error.what();
    }
    return "";
}

} // namespace lists_test
