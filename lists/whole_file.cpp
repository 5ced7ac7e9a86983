// SPDX-License-Identifier: MIT
#include "lists/whole_file.h"

#include "lists/in_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lists::whole_file {

namespace {

const char* WhatOf(Failure failure)
{
    switch (failure) {
    case Failure::CannotRead:
        return "the file cannot be read";
    case Failure::CannotReplace:
        return "the file cannot be replaced";
    case Failure::WriteFailed:
        return "the file could not be written";
    }
    return "";
}

Stamp StampFrom(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Opens the file behind an O_PATH descriptor anew, with the permission checks of a real open.
int Reopen(int pathFd, int flags)
{
    return ::open(ProcPath(pathFd).c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

Descriptor OpenFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path name = folder.empty() ? "." : folder;
    // A folder that may be entered but not listed can still take the new file, only not a lock.
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return Descriptor(fd);
}

// Where a name leads: the file the kernel reaches (none when there is no file) and the folder
// that holds it, with the file's name in that folder.
struct Place {
    Descriptor folder;
    Descriptor file;
    std::string leaf;
    bool stable = true; // false when the file moved while it was being looked at
};

Place Find(const std::filesystem::path& name, Access access)
{
    const Failure failure = access == Access::Read ? Failure::CannotRead : Failure::CannotReplace;
    Place place;
    Descriptor file(::open(name.c_str(), O_PATH | O_CLOEXEC));
    if (!file.valid()) {
        if (errno != ENOENT)
            throw Error(failure);
        struct stat link;
        if (access == Access::Replace && ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // A link to a file that does not exist yet: the kernel creates the file it names,
            // under its own rules for links, and the save then replaces that file.
            Descriptor created(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
            if (!created.valid())
                throw Error(failure);
            place.stable = false;
            return place;
        }
        place.folder = OpenFolder(name.parent_path());
        if (!place.folder.valid())
            throw Error(failure);
        place.leaf = name.filename().string();
        return place;
    }
    // The kernel knows where the file it opened lies; a link is never followed by hand.
    char target[4096];
    const ssize_t length = ::readlink(ProcPath(file.get()).c_str(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        throw Error(failure);
    const std::filesystem::path real(std::string(target, static_cast<std::size_t>(length)));
    place.folder = OpenFolder(real.parent_path());
    if (!place.folder.valid())
        throw Error(failure);
    place.leaf = real.filename().string();
    struct stat opened;
    struct stat named;
    if (::fstat(file.get(), &opened) != 0)
        throw Error(failure);
    place.stable = ::fstatat(place.folder.get(), place.leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && SameInode(opened, named);
    place.file = std::move(file);
    return place;
}

bool SameFolder(const Descriptor& a, const Descriptor& b)
{
    struct stat x;
    struct stat y;
    return ::fstat(a.get(), &x) == 0 && ::fstat(b.get(), &y) == 0 && SameInode(x, y);
}

// Reads `size` bytes at `at` into `into`; false when the file holds fewer or cannot be read.
bool ReadAt(int fd, char* into, std::size_t size, off_t at)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, into + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes written between two requests that the kernel start taking them to the disk.
constexpr std::size_t kWrittenBackEach = 4u << 20;

// Asks the kernel to start writing [from, to) to the disk without waiting for it; the sync that
// follows reports any failure.
void StartWriteBack(int fd, off_t from, off_t to)
{
#ifdef SYNC_FILE_RANGE_WRITE
    if (to > from)
        ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)from;
    (void)to;
#endif
}

// Writes the pieces one after another from the file's start. The disk takes each few megabytes
// while the next are copied, rather than all of them only once the sync asks: a 45 MB save then
// waits for little more than its last part.
void WriteAll(int fd, Pieces pieces)
{
    off_t at = 0;
    off_t writtenBack = 0;
    for (std::string_view bytes : pieces) {
        while (!bytes.empty()) {
            const ssize_t n = ::pwrite(fd, bytes.data(), std::min(bytes.size(), kWrittenBackEach), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Error(Failure::WriteFailed);
            bytes.remove_prefix(static_cast<std::size_t>(n));
            at += n;
            if (static_cast<std::size_t>(at - writtenBack) >= kWrittenBackEach) {
                StartWriteBack(fd, writtenBack, at);
                writtenBack = at;
            }
        }
    }
    StartWriteBack(fd, writtenBack, at);
}

off_t SizeOf(Pieces pieces)
{
    off_t size = 0;
    for (std::string_view bytes : pieces)
        size += static_cast<off_t>(bytes.size());
    return size;
}

// The prefix of every temporary file of `leaf`; a fixed run of random letters follows it.
std::string TemporaryPrefix(const std::string& leaf)
{
    return "." + leaf + ".save-";
}

constexpr std::size_t kRandomLetters = 12;

bool IsTemporaryName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kRandomLetters || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// The new content is written beside the old file; its writer holds a lock on it for as long as it
// lives, so that a file nobody holds is known to be left by a writer that was killed. It goes on
// any failure.
class TemporaryFile {
public:
    TemporaryFile(int folder, const std::string& leaf)
        : folder_(folder)
    {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
        for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
            std::string candidate = TemporaryPrefix(leaf);
            for (std::size_t i = 0; i < kRandomLetters; ++i)
                candidate += kLetters[letter(random)];
            // 0666 lets the umask decide a new file's permissions, as for any file the user creates.
            const int fd = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST) {
                error_ = errno;
                return;
            }
            if (fd < 0)
                continue;
            Descriptor file(fd);
            ::flock(file.get(), LOCK_EX);
            // Another save may have taken the file for abandoned between its creation and the lock.
            struct stat opened;
            struct stat named;
            if (::fstat(file.get(), &opened) == 0 && ::fstatat(folder_, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && SameInode(opened, named)) {
                file_ = std::move(file);
                name_ = std::move(candidate);
            }
        }
        if (!file_.valid())
            error_ = EEXIST;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (file_.valid() && !renamed_)
            ::unlinkat(folder_, name_.c_str(), 0);
    }

    bool valid() const { return file_.valid(); }
    int error() const { return error_; }
    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }
    void Renamed() { renamed_ = true; }

private:
    int folder_;
    Descriptor file_;
    std::string name_;
    int error_ = 0;
    bool renamed_ = false;
};

// A writer killed in the middle of a save leaves its temporary file behind; the next save clears
// every one whose lock it can take, which no live writer would let it, in whatever process
// namespace that writer runs.
void RemoveAbandonedTemporaries(int folder, const std::string& leaf)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);
    const std::string prefix = TemporaryPrefix(leaf);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, prefix))
            continue;
        Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat opened;
        struct stat named;
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(opened, named))
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Writes the new content into the temporary file, syncs it and gives it the file's name, with the
// rename's flags; the folder is synced too, so that the rename itself is durable.
Stamp Commit(int folder, const std::string& leaf, TemporaryFile& temporary, Pieces pieces, unsigned renameFlags,
    const std::function<void()>& whileSyncing)
{
    WriteAll(temporary.fd(), pieces);
    if (whileSyncing)
        whileSyncing();
    if (::fsync(temporary.fd()) != 0)
        throw Error(Failure::WriteFailed);
    if (::renameat2(folder, temporary.name().c_str(), folder, leaf.c_str(), renameFlags) != 0)
        throw Error(Failure::CannotReplace);
    temporary.Renamed();
    // A folder that cannot be synced still holds the new file.
    ::fsync(folder);
    struct stat info;
    ::fstat(temporary.fd(), &info);
    RemoveAbandonedTemporaries(folder, leaf);
    return StampFrom(info);
}

} // namespace

Error::Error(Failure f)
    : std::runtime_error(WhatOf(f))
    , failure(f)
{
}

bool Stamp::operator==(const Stamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified)
        && SameTime(changed, other.changed);
}

std::optional<Stamp> StampOf(const std::filesystem::path& name)
{
    struct stat info;
    if (::stat(name.c_str(), &info) != 0)
        return std::nullopt;
    return StampFrom(info);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Descriptor::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool Descriptor::Close()
{
    return ::close(Release()) == 0;
}

LockedFile::LockedFile(const std::filesystem::path& name, Access access)
    : access_(access)
{
    const Failure failure = access == Access::Read ? Failure::CannotRead : Failure::CannotReplace;
    const int lock = access == Access::Read ? LOCK_SH : LOCK_EX;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Place first = Find(name, access);
        if (!first.stable)
            continue;
        // Only a folder opened for reading takes a lock; one that can only be entered goes without.
        while (::flock(first.folder.get(), lock) != 0 && errno == EINTR) {
        }
        // Another writer may have replaced the file while this one waited for the lock: look again.
        Place again = Find(name, access);
        if (!again.stable || !SameFolder(first.folder, again.folder))
            continue;
        folder_ = std::move(first.folder);
        file_ = std::move(again.file);
        leaf_ = std::move(again.leaf);
        return;
    }
    throw Error(failure);
}

LockedFile::~LockedFile() = default;

namespace {

// Memory the size of a file larger than this is made resident by several threads before the file
// is read into it: a fresh page costs the kernel more than the bytes copied into it, so one
// thread faulting page after page took most of a large file's reading.
constexpr std::size_t kPreparedApart = 4u << 20;
constexpr unsigned kMostPreparers = 4;

void MakeResident(char* bytes, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(page - 1);
    if (size < kPreparedApart || last <= first)
        return;
    const std::size_t parts = PartsFor(kMostPreparers);
    const std::uintptr_t share = ((last - first) / parts + page - 1) & ~(page - 1);
    // Advice a kernel does not know only leaves the pages to be faulted one by one.
    auto populate = [](std::uintptr_t from, std::uintptr_t to) {
        if (from < to)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    };
    InParts(parts, [&](std::size_t k) { populate(first + share * k, std::min(last, first + share * (k + 1))); });
#else
    (void)bytes;
    (void)size;
#endif
}

} // namespace

std::string LockedFile::Read() const
{
    struct stat info;
    if (!file_.valid() || ::fstat(file_.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Error(Failure::CannotRead);
    // A file larger than the memory there is cannot be held; trying would only end the program.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0 && info.st_size / pageSize >= pages)
        throw Error(Failure::CannotRead);
    Descriptor readable(Reopen(file_.get(), O_RDONLY));
    if (!readable.valid())
        throw Error(Failure::CannotRead);
    try {
        std::string bytes;
        // With room for what another program appends later; room never written is never resident.
        bytes.reserve(static_cast<std::size_t>(info.st_size + info.st_size / 8));
        MakeResident(bytes.data(), static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(readable.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error(Failure::CannotRead);
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        throw Error(Failure::CannotRead);
    } catch (const std::length_error&) {
        throw Error(Failure::CannotRead);
    }
}

Stamp LockedFile::CurrentStamp() const
{
    struct stat info {};
    if (file_.valid())
        ::fstat(file_.get(), &info);
    return StampFrom(info);
}

LockedFile::Snapshot LockedFile::ReadStamped() const
{
    const Stamp stamp = CurrentStamp();
    std::string bytes = Read();
    if (!(CurrentStamp() == stamp))
        throw Error(Failure::CannotRead);
    return {std::move(bytes), stamp};
}

LockedFile::Snapshot LockedFile::ReadRange(off_t from, off_t to) const
{
    const Stamp stamp = CurrentStamp();
    if (!file_.valid() || from < 0 || to < from || stamp.size < to)
        throw Error(Failure::CannotRead);
    Descriptor readable(Reopen(file_.get(), O_RDONLY));
    if (!readable.valid())
        throw Error(Failure::CannotRead);
    try {
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        if (!ReadAt(readable.get(), bytes.data(), bytes.size(), from) || !(CurrentStamp() == stamp))
            throw Error(Failure::CannotRead);
        return {std::move(bytes), stamp};
    } catch (const std::bad_alloc&) {
        throw Error(Failure::CannotRead);
    }
}

bool LockedFile::BeginsWith(std::string_view bytes) const
{
    if (!file_.valid())
        return false;
    Descriptor readable(Reopen(file_.get(), O_RDONLY));
    if (!readable.valid())
        return false;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string piece(std::min(bytes.size(), kPiece), '\0');
    for (std::size_t done = 0; done < bytes.size(); done += piece.size()) {
        const std::size_t want = std::min(bytes.size() - done, piece.size());
        if (!ReadAt(readable.get(), piece.data(), want, static_cast<off_t>(done)) ||
            bytes.compare(done, want, piece.data(), want) != 0)
            return false;
    }
    return true;
}

LockedFile::Snapshot LockedFile::ReadWhenStill(std::chrono::milliseconds pause, int looks) const
{
    Stamp stamp = CurrentStamp();
    std::string bytes = Read();
    for (int look = 0; look < looks; ++look) {
        std::this_thread::sleep_for(pause);
        const Stamp again = CurrentStamp();
        std::string reread = Read();
        if (again == stamp && reread == bytes && CurrentStamp() == stamp)
            return {std::move(bytes), stamp};
        stamp = again;
        bytes = std::move(reread);
    }
    throw Error(Failure::CannotRead);
}

Stamp LockedFile::Replace(Pieces pieces, const std::function<void()>& whileSyncing)
{
    if (!file_.valid()) {
        TemporaryFile temporary(folder_.get(), leaf_);
        if (!temporary.valid())
            throw Error(Failure::CannotReplace);
        // The name was free when the lock was taken; a file that appeared since is not replaced.
        return Commit(folder_.get(), leaf_, temporary, pieces, RENAME_NOREPLACE, whileSyncing);
    }
    struct stat old;
    if (::fstat(file_.get(), &old) != 0 || !S_ISREG(old.st_mode))
        throw Error(Failure::CannotReplace);
    // Opening for writing asks the kernel whether this user may write the file at all.
    Descriptor writable(Reopen(file_.get(), O_WRONLY));
    if (!writable.valid())
        throw Error(Failure::CannotReplace);
    return ReplaceByRename(pieces, writable.get(), whileSyncing);
}

Stamp LockedFile::ReplaceByRename(Pieces pieces, int writable, const std::function<void()>& whileSyncing)
{
    TemporaryFile temporary(folder_.get(), leaf_);
    if (!temporary.valid()) {
        if (temporary.error() == EACCES || temporary.error() == EPERM)
            return RewriteInPlace(pieces, writable, whileSyncing);
        throw Error(Failure::CannotReplace);
    }
    struct stat old;
    ::fstat(file_.get(), &old);
    // Ownership can only be kept by a privileged user; the permission bits always can.
    [[maybe_unused]] const int owned = ::fchown(temporary.fd(), old.st_uid, old.st_gid);
    ::fchmod(temporary.fd(), old.st_mode & 07777);
    return Commit(folder_.get(), leaf_, temporary, pieces, 0, whileSyncing);
}

Stamp LockedFile::RewriteInPlace(Pieces pieces, int writable, const std::function<void()>& whileSyncing)
{
    // A write the disk cuts short would leave the new content's start over the old one's rest,
    // lines cut in two among them: the old content is put back then.
    std::string old;
    try {
        old = Read();
    } catch (const std::bad_alloc&) {
        throw Error(Failure::CannotReplace);
    }
    try {
        WriteAll(writable, pieces);
        if (::ftruncate(writable, SizeOf(pieces)) != 0)
            throw Error(Failure::WriteFailed);
        if (whileSyncing)
            whileSyncing();
        if (::fsync(writable) != 0)
            throw Error(Failure::WriteFailed);
    } catch (const Error&) {
        // Only the bytes the new content overwrote need to go back, and they have their room.
        const std::string_view before[] = {old};
        try {
            WriteAll(writable, before);
        } catch (const Error&) {
        }
        [[maybe_unused]] const int cut = ::ftruncate(writable, static_cast<off_t>(old.size()));
        ::fsync(writable);
        throw;
    }
    struct stat info;
    ::fstat(writable, &info);
    return StampFrom(info);
}

} // namespace lists::whole_file
