// SPDX-License-Identifier: MIT
#pragma once

#include "lists/error.h"
#include "lists/whole_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lists::url_file {

using whole_file::Stamp;

// How long another program's file must hold still before its lines are taken in: longer than such
// a program's pause between two parts of one write, and than the tick the kernel counts a file's
// times in, so that a file halfway through a write is seen to change before it is taken in.
constexpr std::chrono::milliseconds kStillFor{20};

// Splits the file's bytes into entries: CR, LF and CR LF end a line, NUL ends the text.
std::vector<std::string> SplitLines(std::string_view bytes);
// The same lines as views into `bytes`.
std::vector<std::string_view> LineViews(std::string_view bytes);
// Every line, the last one included, ends with CR LF.
std::string JoinLines(const std::vector<std::string>& entries);
// The same into `bytes`, whose storage is used again when it is large enough.
void JoinLinesInto(const std::vector<std::string>& entries, std::string& bytes);
void JoinLinesInto(const std::vector<std::string_view>& entries, std::string& bytes);

// The URL file in the working directory: an existing "Base.ini", else "base.ini", else the first
// in byte order of the existing files whose name is "base.ini" in any case, else "Base.ini", so
// that reading and writing always meet in one file.
std::filesystem::path Resolve();
// The URL file of this run, which Read, ReadIfChanged and Rewrite use: the first file Resolve()
// finds in a working folder is kept from then on, so a spelling that appears later (another
// program's file, a planted one) never takes over the list. Only when that file is gone, or the
// working folder is another, is the choice made again.
std::filesystem::path Chosen();
// Whether a file name in the working directory could be the URL file's.
bool IsNameOfTheFile(std::string_view name);

// One version of the file: where it lies on disk, and a hash of its bytes (0 for a version this
// program wrote, which its stamp tells apart).
struct Version {
    Stamp stamp;
    std::size_t contentHash = 0;

    bool operator==(const Version& other) const;
};

struct Contents {
    std::vector<std::string> lines;
    Version version;
    // The bytes the lines were split from: what a later save finds changed, or not, since.
    std::string bytes;
};

// What one save wrote.
struct Written {
    Version version;
    std::string bytes;
};

// The file's bytes and its lines as views into them; the bytes stay where they are while shared.
struct Viewed {
    std::shared_ptr<std::string> bytes;
    std::vector<std::string_view> lines;
    Version version;
};

// The error of a load that failed, whatever the cause: Error("Cannot open file base.ini").
lists::Error CannotOpen();
// Throws CannotOpen().
Contents Read();
std::vector<std::string> Load();
// The same as Read, the lines as views into the bytes: a line costs no copy of its text.
Viewed ReadViewed();
// The file's lines when it is not the version `known` names; nothing when it is, when there is no
// file, or when it cannot be read now (the next save reports that) or changed while it was read.
std::optional<Contents> ReadIfChanged(const std::optional<Version>& known);
// The same without splitting the lines.
struct Bytes {
    std::string bytes;
    Version version;
};
std::optional<Bytes> ReadBytesIfChanged(const std::optional<Version>& known);
// The hash a version keeps of `bytes`.
std::size_t HashOf(std::string_view bytes);

// What another program appended to the file after the `knownBytes` this list read or wrote last,
// and the stamp the file had while they were read.
struct Appended {
    std::string bytes;
    Stamp stamp;
};
// The appended bytes when the file is still the one `known` stamps (same device and inode), has
// grown past `knownBytes` and still begins with all of them: a program that saves in place may
// change a line anywhere and add one, which only the whole comparison tells from an append.
// Nothing when it is another file, has not only grown, or cannot be read now.
std::optional<Appended> ReadAppended(const Stamp& known, std::string_view knownBytes);

// One save. Other programs may write the file too, so a save first reads the file as it is now,
// under a lock that other saves respect and that is held until the new content has replaced it:
//   Rewrite rewrite(known);          // locks and reads
//   ...merge *rewrite.Lines()...
//   rewrite.Commit(allEntries);      // replaces the file whole or not at all
// The bytes from the file's first NUL on are written back after the entries as they were read.
// A file that is not the version `known` names is taken in only once it holds still across a
// short wait, so that another program's write caught halfway never joins the list.
// Both throw Error("Cannot create file Base.ini") (the file is there but cannot be read, kept
// changing for half a second, or is not a regular file the user may write, or no file can be
// created) or, from Commit,
// Error("Stream write error"); the file then stays as it was.
class Rewrite {
public:
    // `known` is the version the caller's entries hold already, read or written last, and
    // `knownBytes` what it held: when the file still holds those bytes, or there is no file, there
    // is nothing to take in and Lines() is nothing (an empty file has no lines, which is not the same).
    // `knownBytes` must stay as they are until the commit.
    explicit Rewrite(const std::optional<Version>& known = std::nullopt, std::string_view knownBytes = {});
    ~Rewrite();
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    const std::optional<std::vector<std::string>>& Lines() const;
    // When Lines() is something, the file as it was read for them: the caller's entries have met
    // that version once merged, and it is their base should the commit fail. Moves the bytes out.
    Bytes TakeRead();
    // Whether the file is there and holds the known bytes.
    bool HoldsKnownBytes() const;
    // `room` is storage for the new bytes, used again when it is large enough.
    Written Commit(const std::vector<std::string>& entries, std::string room = {});
    Written CommitViews(const std::vector<std::string_view>& entries, std::string room = {});
    // The same with the new content made already: the entries' lines, then what follows the NUL.
    Written CommitBytes(std::string bytes);
    // The same with bytes the caller keeps: it is told only the version written.
    Version Write(std::string_view bytes);
    // The same with the content in pieces; `whileSyncing` runs while the disk takes them, as
    // whole_file::LockedFile::Replace says.
    Version Write(whole_file::Pieces pieces, const std::function<void()>& whileSyncing);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes exactly `entries` as the file's lines, dropping the lines it holds (what follows a NUL
// stays): only for a caller that has all of those lines in `entries` already.
void Save(const std::vector<std::string>& entries);

} // namespace lists::url_file
