// SPDX-License-Identifier: MIT
#include "download_files.h"

#include "page_rules.h"

#include <glib-unix.h>
#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace webview {

namespace {

std::string ErrnoText(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The temporaries of downloads under way; what is left of them goes with the program.
class Leftovers {
public:
    ~Leftovers() { RemoveAll(); }

    void Add(const std::string& path)
    {
        if (paths_.empty())
            WatchSignals();
        paths_.insert(path);
    }
    void Remove(const std::string& path)
    {
        paths_.erase(path);
        if (paths_.empty())
            UnwatchSignals();
    }
    void RemoveAll()
    {
        // The engine may write beside its destination first.
        for (const std::string& path : paths_) {
            ::unlink(path.c_str());
            ::unlink((path + ".wkdownload").c_str());
        }
        paths_.clear();
        UnwatchSignals();
    }

private:
    static gboolean OnSignal(gpointer signal)
    {
        Instance().RemoveAll();
        const int number = GPOINTER_TO_INT(signal);
        ::signal(number, SIG_DFL);
        ::raise(number);
        return G_SOURCE_REMOVE;
    }
    // Only while a download is under way: the signals then wait for the main loop, which a
    // program that hangs never runs, so at other times they keep ending it at once.
    void WatchSignals()
    {
        const int signals[] = {SIGTERM, SIGINT, SIGHUP};
        for (std::size_t i = 0; i < std::size(signals); ++i)
            watches_[i] = g_unix_signal_add(signals[i], OnSignal, GINT_TO_POINTER(signals[i]));
    }
    // GLib gives a signal back its default action when its last watch goes.
    void UnwatchSignals()
    {
        for (guint& watch : watches_) {
            if (watch != 0)
                g_source_remove(watch);
            watch = 0;
        }
    }

public:
    static Leftovers& Instance()
    {
        static Leftovers leftovers;
        return leftovers;
    }

private:
    std::set<std::string> paths_;
    guint watches_[3] = {};
};

} // namespace

int MakeTemporary(const std::string& folder, const std::string& name, std::string& path, std::string& cause)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix)
            c = kLetters[pick(random)];
        const std::string candidate = folder + "/." + name + "." + suffix + ".part";
        // Made by open, so the umask gives it the mode every other new file of the user's has.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    cause = ErrnoText("Cannot write into " + folder, errno);
    return -1;
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string MoveIntoPlace(const std::string& temporary, const std::string& folder, const std::string& name,
                          const ReservedName& reserved, std::string& cause)
{
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::fsync(fd) != 0) {
        cause = ErrnoText("Cannot finish " + temporary, errno);
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    ::close(fd);
    const auto claimed = [&](const std::string& candidate) { return reserved && reserved(folder, candidate); };
    // Another program may take the chosen name between the look and the link: look again then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "/" + FreeName(name, NamesIn(folder), claimed);
        // A link fails where the name is taken, which a rename would silently replace.
        if (::link(temporary.c_str(), candidate.c_str()) == 0) {
            ::unlink(temporary.c_str());
            SyncFolder(folder);
            return candidate;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EPERM || errno == EOPNOTSUPP) {
            // A file system without hard links still refuses to replace with this rename.
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
                SyncFolder(folder);
                return candidate;
            }
            if (errno == EEXIST)
                continue;
        }
        cause = ErrnoText("Cannot save as " + candidate, errno);
        return {};
    }
    cause = "Every name for " + name + " is taken";
    return {};
}

void KeepTrackOf(const std::string& temporary)
{
    Leftovers::Instance().Add(temporary);
}

void ForgetAbout(const std::string& temporary)
{
    Leftovers::Instance().Remove(temporary);
}

} // namespace webview
