// SPDX-License-Identifier: MIT
#include "lists/url_file.h"

#include "lists/error.h"
#include "lists/in_parts.h"

#include "lists/whole_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <new>
#include <sys/stat.h>
#include <system_error>

namespace lists::url_file {

namespace {

// How many times a save looks again, kStillFor apart, at a file another program keeps rewriting
// before it gives up: half a second.
constexpr int kLooksBeforeASave = 25;

const char* const kReadName = "base.ini";
const char* const kWriteName = "Base.ini";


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

} // namespace

std::size_t HashOf(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

bool Version::operator==(const Version& other) const
{
    return stamp == other.stamp && contentHash == other.contentHash;
}

Error CannotOpen()
{
    return Error(std::string("Cannot open file ") + kReadName);
}

namespace {

// Calls line(text) for each line; a line ends at LF, CR or CR LF, and the last one may end at the
// end of the bytes. The breaks are found with memchr, as the file can be large.
template <typename Line>
void ForEachLine(std::string_view bytes, Line line)
{
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* cr = next(at, '\r');
    const char* lf = next(at, '\n');
    while (at < end) {
        const char* stop = std::min(cr, lf);
        line(std::string_view(at, static_cast<std::size_t>(stop - at)));
        if (stop == end)
            return;
        at = stop + ((stop == cr && stop + 1 < end && stop[1] == '\n') ? 2 : 1);
        if (cr < at)
            cr = next(at, '\r');
        if (lf < at)
            lf = next(at, '\n');
    }
}

} // namespace

namespace {

// Files larger than this are split by several threads, each from a line feed on (a line feed
// always ends a line, alone or after a CR): finding a million line ends takes a thread tens of ms.
constexpr std::size_t kSplitApart = 4u << 20;
constexpr unsigned kMostSplitters = 4;

// The starts of the parts several threads split: after the first line feed past each even share.
std::vector<std::size_t> PartStarts(std::string_view bytes)
{
    std::vector<std::size_t> starts = {0};
    const std::size_t parts = PartsFor(kMostSplitters);
    if (bytes.size() < kSplitApart)
        return starts;
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t from = std::max(starts.back(), bytes.size() / parts * k);
        const std::size_t lf = bytes.find('\n', from);
        if (lf == std::string_view::npos || lf + 1 >= bytes.size())
            break;
        if (lf + 1 > starts.back())
            starts.push_back(lf + 1);
    }
    return starts;
}

// The lines of `bytes` in order, each made by `make`, split by several threads when the file is large.
template <typename Line, typename Make>
std::vector<Line> SplitInto(std::string_view bytes, Make make)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::size_t> starts = PartStarts(bytes);
    starts.push_back(bytes.size());
    const std::size_t parts = starts.size() - 1;
    auto part = [&](std::size_t k) { return bytes.substr(starts[k], starts[k + 1] - starts[k]); };
    // Counted first, so that the list is made once: growing it would touch twice the memory.
    std::vector<std::size_t> counts(parts + 1, 0);
    InParts(parts, [&](std::size_t k) { ForEachLine(part(k), [&counts, k](std::string_view) { ++counts[k + 1]; }); });
    for (std::size_t k = 0; k < parts; ++k)
        counts[k + 1] += counts[k];
    std::vector<Line> lines;
    // With room for the lines a running program takes in later, so that the first of them does not
    // move the whole list; room never written is never made resident.
    lines.reserve(counts.back() + counts.back() / 8);
    lines.resize(counts.back());
    InParts(parts, [&](std::size_t k) {
        std::size_t at = counts[k];
        ForEachLine(part(k), [&lines, &at, &make](std::string_view text) { make(lines[at++], text); });
    });
    return lines;
}

} // namespace

std::vector<std::string> SplitLines(std::string_view bytes)
{
    return SplitInto<std::string>(bytes, [](std::string& line, std::string_view text) { line.assign(text); });
}

std::vector<std::string_view> LineViews(std::string_view bytes)
{
    return SplitInto<std::string_view>(bytes, [](std::string_view& line, std::string_view text) { line = text; });
}

std::string JoinLines(const std::vector<std::string>& entries)
{
    std::string bytes;
    JoinLinesInto(entries, bytes);
    return bytes;
}

namespace {

template <typename Text>
void JoinInto(const std::vector<Text>& entries, std::string& bytes)
{
    std::size_t size = 0;
    for (const Text& entry : entries)
        size += entry.size() + 2;
    bytes.clear();
    // Room for the lines that a running program takes in later, as a read file has.
    if (bytes.capacity() < size)
        bytes.reserve(size + size / 8);
    bytes.resize(size);
    char* out = bytes.data();
    for (const Text& entry : entries) {
        out = std::copy(entry.begin(), entry.end(), out);
        *out++ = '\r';
        *out++ = '\n';
    }
}

} // namespace

void JoinLinesInto(const std::vector<std::string>& entries, std::string& bytes)
{
    JoinInto(entries, bytes);
}

void JoinLinesInto(const std::vector<std::string_view>& entries, std::string& bytes)
{
    JoinInto(entries, bytes);
}

bool IsNameOfTheFile(std::string_view name)
{
    return EqualsIgnoringAsciiCase(name, kReadName);
}

std::filesystem::path Resolve()
{
    // The name the browser writes first: a list it made is found before any other spelling.
    for (const char* name : {kWriteName, kReadName}) {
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

namespace {

// The file chosen in a working folder, kept for the run.
struct Choice {
    dev_t device = 0;
    ino_t inode = 0;
    std::string folder;
    std::filesystem::path name;
};

} // namespace

std::filesystem::path Chosen()
{
    // The file may be read ahead on another thread while the window starts.
    static std::mutex mutex;
    static std::optional<Choice> chosen;
    const std::lock_guard lock(mutex);
    struct stat here;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    if (::stat(".", &here) != 0 || error)
        return Resolve();
    if (chosen && chosen->device == here.st_dev && chosen->inode == here.st_ino && chosen->folder == folder &&
        Exists(chosen->name))
        return chosen->name;
    const std::filesystem::path name = Resolve();
    if (Exists(name))
        chosen = Choice{here.st_dev, here.st_ino, folder, name};
    else
        chosen.reset();
    return name;
}

Contents Read()
{
    try {
        const whole_file::LockedFile file(Chosen(), whole_file::Access::Read);
        std::string bytes = file.Read();
        Contents contents;
        contents.lines = SplitLines(bytes);
        contents.version = {file.CurrentStamp(), HashOf(bytes)};
        contents.bytes = std::move(bytes);
        return contents;
    } catch (...) {
        // Whatever stopped the reading, memory included, the user learns only that the file could not be opened.
        throw CannotOpen();
    }
}

std::vector<std::string> Load()
{
    return Read().lines;
}

Viewed ReadViewed()
{
    try {
        const whole_file::LockedFile file(Chosen(), whole_file::Access::Read);
        Viewed viewed;
        viewed.bytes = std::make_shared<std::string>(file.Read());
        const std::string& bytes = *viewed.bytes;
        // A large file is hashed by a thread of its own while it is split.
        std::future<std::size_t> hashing;
        if (bytes.size() >= kSplitApart) {
            try {
                hashing = std::async(std::launch::async, [&bytes] { return HashOf(bytes); });
            } catch (const std::system_error&) {
                // Hashed after the split instead.
            }
        }
        viewed.lines = LineViews(bytes);
        viewed.version = {file.CurrentStamp(), hashing.valid() ? hashing.get() : HashOf(bytes)};
        return viewed;
    } catch (...) {
        throw CannotOpen();
    }
}

std::optional<Bytes> ReadBytesIfChanged(const std::optional<Version>& known)
{
    const std::optional<Stamp> now = whole_file::StampOf(Chosen());
    if (!now || (known && *now == known->stamp))
        return std::nullopt;
    try {
        const whole_file::LockedFile file(Chosen(), whole_file::Access::Read);
        whole_file::LockedFile::Snapshot read = file.ReadStamped();
        const std::size_t hash = HashOf(read.bytes);
        return Bytes{std::move(read.bytes), {read.stamp, hash}};
    } catch (const whole_file::Error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Contents> ReadIfChanged(const std::optional<Version>& known)
{
    std::optional<Bytes> read = ReadBytesIfChanged(known);
    if (!read)
        return std::nullopt;
    try {
        Contents contents;
        contents.lines = SplitLines(read->bytes);
        contents.version = read->version;
        contents.bytes = std::move(read->bytes);
        return contents;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Appended> ReadAppended(const Stamp& known, std::string_view knownBytes)
{
    const std::optional<Stamp> now = whole_file::StampOf(Chosen());
    const auto size = static_cast<off_t>(knownBytes.size());
    if (!now || now->device != known.device || now->inode != known.inode || now->size <= size)
        return std::nullopt;
    try {
        const whole_file::LockedFile file(Chosen(), whole_file::Access::Read);
        if (!file.BeginsWith(knownBytes))
            return std::nullopt;
        // The stamp taken before the comparison is still the one the rest is read under, so the
        // known bytes compared are still the file's.
        whole_file::LockedFile::Snapshot read = file.ReadRange(size, now->size);
        if (!(read.stamp == *now))
            return std::nullopt;
        return Appended{std::move(read.bytes), read.stamp};
    } catch (const whole_file::Error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

struct Rewrite::Impl {
    whole_file::LockedFile file{Chosen(), whole_file::Access::Replace};
    std::optional<std::vector<std::string>> lines;
    // The bytes those lines were split from, and the stamp they were read under.
    std::string read;
    Stamp readStamp;
    // What the file holds from its first NUL on: no entry of the list, but another program's.
    std::string afterText;
    bool holdsKnown = false;
    // For a file that holds the known bytes, the text after the NUL is looked for in them only
    // when a whole new content is made: an edit in place keeps it, and looking costs a pass.
    std::string_view knownBytes;
    bool afterTextFound = false;

    const std::string& AfterText()
    {
        if (!afterTextFound) {
            if (const std::size_t nul = knownBytes.find('\0'); nul != std::string::npos)
                afterText = knownBytes.substr(nul);
            afterTextFound = true;
        }
        return afterText;
    }
};

Rewrite::Rewrite(const std::optional<Version>& known, std::string_view knownBytes)
{
    try {
        impl_ = std::make_unique<Impl>();
        // A file that is there but cannot be read is never replaced: what it holds would be lost.
        if (impl_->file.Exists()) {
            // The version the caller read or wrote last, with its stamp untouched, is not read
            // again; any other content may be another program's write caught halfway.
            const bool untouched = known && impl_->file.CurrentStamp() == known->stamp;
            if (!untouched) {
                whole_file::LockedFile::Snapshot read = impl_->file.ReadWhenStill(kStillFor, kLooksBeforeASave);
                impl_->read = std::move(read.bytes);
                impl_->readStamp = read.stamp;
            }
            const std::string_view bytes = untouched ? knownBytes : std::string_view(impl_->read);
            // An untouched file holds the known bytes by definition; comparing them is a second pass.
            if (!known || (!untouched && bytes != knownBytes)) {
                impl_->lines = SplitLines(bytes);
                impl_->knownBytes = bytes;
                impl_->AfterText();
            } else {
                impl_->read = std::string();
                impl_->holdsKnown = true;
                impl_->knownBytes = knownBytes;
            }
        }
    } catch (...) {
        throw CannotCreate();
    }
}

Rewrite::~Rewrite() = default;

const std::optional<std::vector<std::string>>& Rewrite::Lines() const
{
    return impl_->lines;
}

Bytes Rewrite::TakeRead()
{
    const std::size_t hash = HashOf(impl_->read);
    return {std::move(impl_->read), {impl_->readStamp, hash}};
}

bool Rewrite::HoldsKnownBytes() const
{
    return impl_->holdsKnown;
}

Written Rewrite::Commit(const std::vector<std::string>& entries, std::string room)
{
    std::vector<std::string_view> views;
    try {
        views.assign(entries.begin(), entries.end());
    } catch (const std::bad_alloc&) {
        throw CannotCreate();
    }
    return CommitViews(views, std::move(room));
}

Written Rewrite::CommitViews(const std::vector<std::string_view>& entries, std::string room)
{
    try {
        JoinLinesInto(entries, room);
        room += impl_->AfterText();
    } catch (const std::bad_alloc&) {
        throw CannotCreate();
    }
    return CommitBytes(std::move(room));
}

Written Rewrite::CommitBytes(std::string bytes)
{
    Version version = Write(bytes);
    return {version, std::move(bytes)};
}

Version Rewrite::Write(std::string_view bytes)
{
    return Write(whole_file::Pieces(&bytes, 1), {});
}

Version Rewrite::Write(whole_file::Pieces pieces, const std::function<void()>& whileSyncing)
{
    try {
        // The stamp alone tells a written version apart: it is never read back to compare, and
        // hashing the bytes took a third as long as writing them.
        return {impl_->file.Replace(pieces, whileSyncing), 0};
    } catch (const whole_file::Error& error) {
        if (error.failure == whole_file::Failure::WriteFailed)
            throw WriteFailed();
        throw CannotCreate();
    } catch (const std::bad_alloc&) {
        throw CannotCreate();
    }
}

void Save(const std::vector<std::string>& entries)
{
    Rewrite().Commit(entries);
}

} // namespace lists::url_file
