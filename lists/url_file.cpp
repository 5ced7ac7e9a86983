#include "lists/url_file.h"

#include "lists/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lists::url_file {

namespace {

const char* const kReadName = "base.ini";
const char* const kWriteName = "Base.ini";

Error CannotOpen()
{
    return Error(std::string("Cannot open file ") + kReadName);
}

Error CannotCreate()
{
    return Error(std::string("Cannot create file ") + kWriteName);
}

Error WriteFailed()
{
    return Error("Stream write error");
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool Exists(const std::filesystem::path& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Owns one open descriptor, so that every way out of a file operation closes it.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closing can report a write that failed late, so a writer closes on purpose and looks.
    bool Close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string ReadWhole(const std::filesystem::path& path)
{
    // Non-blocking so that a pipe in the file's place fails instead of waiting for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid())
        throw CannotOpen();
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CannotOpen();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CannotOpen();
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A symbolic link in the file's place stays a link: the save replaces the file it names.
std::filesystem::path FollowLinks(std::filesystem::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code error;
        std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            throw CannotCreate();
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw CannotCreate();
}

// The new content is written beside the old file and only then takes its place, so the old
// file stays whole until the new one is complete; the temporary file goes on any failure.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& folder, const std::filesystem::path& targetName)
        : file_(-1)
    {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
            char suffix[64];
            auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
            std::snprintf(suffix, sizeof suffix, ".%ld.%u.%llx", static_cast<long>(::getpid()), counter++, tick);
            std::filesystem::path candidate = folder / ("." + targetName.string() + suffix);
            // 0666 lets the umask decide a new file's permissions, as for any file the user creates.
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                file_.Reset(fd);
                path_ = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!file_.valid())
            throw CannotCreate();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!kept_) {
            if (file_.valid())
                file_.Close();
            ::unlink(path_.c_str());
        }
    }

    int fd() const { return file_.get(); }
    const std::filesystem::path& path() const { return path_; }
    bool Close() { return file_.Close(); }
    void Keep() { kept_ = true; }

private:
    Descriptor file_;
    std::filesystem::path path_;
    bool kept_ = false;
};

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailed();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Makes the rename itself durable; a folder that cannot be synced still holds the new file.
void SyncFolder(const std::filesystem::path& folder)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// A program killed in the middle of a save leaves its temporary file behind; the next save of
// any program clears those whose writer no longer runs.
void RemoveAbandonedTemporaries(const std::filesystem::path& folder, const std::filesystem::path& targetName)
{
    const std::string prefix = "." + targetName.string() + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::size_t digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || name[digits] != '.')
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink(it->path().c_str());
    }
}

} // namespace

std::vector<std::string> SplitLines(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        char c = bytes[at];
        if (c != '\r' && c != '\n') {
            ++at;
            continue;
        }
        lines.emplace_back(bytes.substr(start, at - start));
        at += (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ? 2 : 1;
        start = at;
    }
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& entries)
{
    std::size_t size = 0;
    for (const std::string& entry : entries)
        size += entry.size() + 2;
    std::string bytes(size, '\0');
    char* out = bytes.data();
    for (const std::string& entry : entries) {
        out = std::copy(entry.begin(), entry.end(), out);
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

std::filesystem::path Resolve()
{
    for (const char* name : {kReadName, kWriteName}) {
        if (Exists(name))
            return name;
    }
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (EqualsIgnoringAsciiCase(name, kReadName))
            found.push_back(std::move(name));
    }
    if (found.empty())
        return kWriteName;
    return *std::min_element(found.begin(), found.end());
}

std::vector<std::string> Load()
{
    return SplitLines(ReadWhole(Resolve()));
}

void Save(const std::vector<std::string>& entries)
{
    const std::string bytes = JoinLines(entries);
    const std::filesystem::path target = FollowLinks(Resolve());
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        throw CannotCreate();
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    TemporaryFile temporary(folder, target.filename());
    if (replacing) {
        // Ownership can only be kept by a privileged user; the permission bits always can.
        [[maybe_unused]] int owned = ::fchown(temporary.fd(), old.st_uid, old.st_gid);
        ::fchmod(temporary.fd(), old.st_mode & 07777);
    }
    WriteAll(temporary.fd(), bytes);
    if (::fsync(temporary.fd()) != 0 || !temporary.Close())
        throw WriteFailed();
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        throw CannotCreate();
    temporary.Keep();
    SyncFolder(folder);
    RemoveAbandonedTemporaries(folder, target.filename());
}

} // namespace lists::url_file
