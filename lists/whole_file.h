// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lists::whole_file {

// Why a file could not be read or replaced; the caller words the message for its own file.
enum class Failure { CannotRead, CannotReplace, WriteFailed };

class Error : public std::runtime_error {
public:
    explicit Error(Failure failure);
    Failure failure;
};

// One version of a file on disk: any write, rename or replacement changes at least one field.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Stamp& other) const;
};

// The stamp of the file a name leads to (links followed by the kernel); nothing when there is none.
std::optional<Stamp> StampOf(const std::filesystem::path& name);

// A file's content in pieces that follow one another.
using Pieces = std::span<const std::string_view>;

// Shared for reading, exclusive for replacing.
enum class Access { Read, Replace };

// Owns one open descriptor, so that every way out of a file operation closes it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release();
    // Closing can report a write that failed late, so a writer closes on purpose and looks.
    bool Close();

private:
    int fd_;
};

// The file a name leads to, opened through the kernel (so that it applies its own rules to links),
// with the folder that holds it locked from construction to destruction. The lock is on the folder,
// which no save replaces; a lock on the file would be lost to the first rename over it.
class LockedFile {
public:
    // Throws Error(CannotRead) or Error(CannotReplace), as `access` says, when the name cannot be
    // followed to a file or a folder.
    LockedFile(const std::filesystem::path& name, Access access);
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    bool Exists() const { return file_.valid(); }
    // The whole content; Error(CannotRead) when the file is missing, is not a regular file, may not
    // be read, or cannot be held in memory.
    std::string Read() const;
    Stamp CurrentStamp() const;
    // One reading and the stamp the file had throughout it.
    struct Snapshot {
        std::string bytes;
        Stamp stamp;
    };
    // The content; Error(CannotRead) when the file changed during the reading, or as Read() says.
    Snapshot ReadStamped() const;
    // The content once two readings `pause` apart find the same bytes under the same stamp: a
    // program that rewrites the file in place, without this lock, leaves it half written for a
    // moment. Looks again at most `looks` times; Error(CannotRead) when the file changed between
    // every two readings, or as Read() says.
    Snapshot ReadWhenStill(std::chrono::milliseconds pause, int looks) const;
    // The bytes from `from` to `to`, and the stamp the file had throughout; Error(CannotRead) when
    // the file changed meanwhile, holds fewer bytes, or as Read() says.
    Snapshot ReadRange(off_t from, off_t to) const;
    // Whether the file begins with `bytes`, read a piece at a time so that no second copy of a
    // large file is made; false when it is shorter or cannot be read.
    bool BeginsWith(std::string_view bytes) const;
    // Replaces the content whole with the pieces, one after another (so that a caller need not
    // join them first): a new file written beside the old one, synced and renamed over it, so that
    // the old one stays until the new one is complete; only a regular file the user may write is
    // replaced (Error(CannotReplace) otherwise). When the folder refuses the new file but the file
    // itself may be written, it is rewritten in place and synced. Error(WriteFailed) when the bytes
    // do not all reach the disk. Returns the stamp of what was written. `whileSyncing`, when given,
    // runs once every piece is written, while the disk takes them: the bytes the pieces view may
    // change from then on, and the sync, the rename and their failures still follow it.
    Stamp Replace(Pieces pieces, const std::function<void()>& whileSyncing = {});

private:
    Stamp ReplaceByRename(Pieces pieces, int writable, const std::function<void()>& whileSyncing);
    Stamp RewriteInPlace(Pieces pieces, int writable, const std::function<void()>& whileSyncing);

    Access access_;
    Descriptor folder_;
    Descriptor file_; // O_PATH: it reads and writes nothing by being open
    std::string leaf_;
};

} // namespace lists::whole_file
