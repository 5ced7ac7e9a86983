// SPDX-License-Identifier: MIT
// The URL file is the user's data: a save never replaces what it could not read, keeps what other
// programs wrote, and writes only a regular file the user may write.
#include "lists/address_list.h"
#include "lists/error.h"
#include "lists/url_file.h"
#include "support.h"
#include "tests/support/in_place_rewriter.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using lists::AddressList;
using lists_test::AsNobody;
using lists_test::ErrorOf;
using lists_test::FolderNames;
using lists_test::ReadBytes;
using lists_test::ScopedLocaleEnvironment;
using lists_test::TakeInFileOnceStill;
using lists_test::TemporaryWorkingFolder;
using lists_test::WriteBytes;
using Lines = std::vector<std::string>;

// What a test compares to tell that nothing touched a file: its kind, inode, size, bits and times.
struct FileState {
    struct stat info {};
    bool operator==(const FileState& other) const
    {
        return info.st_mode == other.info.st_mode && info.st_ino == other.info.st_ino
            && info.st_size == other.info.st_size && info.st_mtim.tv_sec == other.info.st_mtim.tv_sec
            && info.st_mtim.tv_nsec == other.info.st_mtim.tv_nsec;
    }
};

FileState StateOf(const std::filesystem::path& path)
{
    FileState state;
    ::lstat(path.c_str(), &state.info);
    return state;
}

// Hands the working folder and whatever is in it to the user the checks run as.
void GiveToNobody(const std::filesystem::path& folder)
{
    // A hand-over that failed would leave the checks running against root's files.
    EXPECT_EQ(::chown(folder.c_str(), lists_test::NobodyUid(), lists_test::NobodyGid()), 0) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(::lchown(entry.path().c_str(), lists_test::NobodyUid(), lists_test::NobodyGid()), 0) << entry.path();
}

class UrlFileSharing : public testing::Test {
protected:
    ScopedLocaleEnvironment locale_{nullptr, nullptr, "en_US.UTF-8"};
    TemporaryWorkingFolder folder_;
};

TEST_F(UrlFileSharing, AFileThatCannotBeReadOrIsNoRegularFileIsNeverReplaced)
{
    struct Case {
        const char* name;
        std::function<bool()> arrange; // false when the machine cannot make the case
        bool loads;
    };
    const Case cases[] = {
        {"a file nobody may read",
         [] {
             WriteBytes("base.ini", "http://kept.example/\r\n");
             return ::chmod("base.ini", 0) == 0;
         },
         false},
        {"a FIFO", [] { return ::mkfifo("base.ini", 0666) == 0; }, false},
        {"a sparse file of 1 TiB",
         [] {
             WriteBytes("base.ini", "http://kept.example/\r\n");
             return ::truncate("base.ini", off_t{1} << 40) == 0;
         },
         false},
        {"a file of mode 0444",
         [] {
             WriteBytes("base.ini", "http://kept.example/\r\n");
             return ::chmod("base.ini", 0444) == 0;
         },
         true},
        {"a device node", [] { return ::mknod("base.ini", S_IFCHR | 0666, makedev(1, 3)) == 0; }, false},
        {"a folder", [] { return ::mkdir("base.ini", 0777) == 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryWorkingFolder fresh;
        if (!c.arrange()) {
            std::printf("skipped \"%s\": this machine cannot make it\n", c.name);
            continue;
        }
        GiveToNobody(fresh.path());
        const FileState before = StateOf("base.ini");
        const Lines names = FolderNames();
        const bool loads = c.loads;
        EXPECT_EQ(AsNobody([loads] {
            AddressList list;
            const std::string loaded = ErrorOf([&] { list.Load(); });
            if (loaded != (loads ? "" : "Cannot open file base.ini"))
                return "load: \"" + loaded + "\"";
            const std::string saved = ErrorOf([&] { list.Remember("http://new.example/"); });
            if (saved != "Cannot create file Base.ini")
                return "save: \"" + saved + "\"";
            if (list.Count() != (loads ? 2u : 1u))
                return std::string("the window's list lost the new entry");
            return std::string();
        }),
            "");
        EXPECT_TRUE(StateOf("base.ini") == before);
        EXPECT_EQ(FolderNames(), names) << "no temporary or lock file stays";
        if (S_ISREG(before.info.st_mode) && before.info.st_size < 100) {
            ::chmod("base.ini", 0644);
            EXPECT_EQ(ReadBytes("base.ini"), "http://kept.example/\r\n");
        }
    }
}

TEST_F(UrlFileSharing, LoadReportsAFileTooLargeForMemoryAsAFileThatCannotBeOpened)
{
    WriteBytes("base.ini", "a\r\n");
    ASSERT_EQ(::truncate("base.ini", off_t{1} << 40), 0);
    AddressList list;
    EXPECT_EQ(ErrorOf([&] { list.Load(); }), "Cannot open file base.ini");
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(UrlFileSharing, ALineAnotherWriterAddedAfterTheLoadSurvivesTheNextSave)
{
    WriteBytes("base.ini", "http://b.example/\r\n");
    AddressList list;
    list.Load();
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // An editor or another program adds a line, even one this list holds already.
    WriteBytes("base.ini", "http://b.example/\r\nhttp://d.example/\nhttp://b.example/");
    EXPECT_TRUE(list.Remember("http://c.example/"));
    const Lines expected = {"http://b.example/", "http://c.example/", "http://d.example/"};
    EXPECT_EQ(list.Entries(), expected);
    EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(expected));
    EXPECT_EQ(changes, 2) << "the new entry, then the taken-in line";
}

// The file as this list last met it (base), the file now, and the list now: what each side
// changed since the base is kept as that side has it.
TEST_F(UrlFileSharing, AMergeKeepsWhatEachSideAddedOrRemovedSinceTheBase)
{
    struct Case {
        const char* name;
        Lines base;
        Lines now;
        Lines list;
        Lines merged;
    };
    const Case cases[] = {
        {"nobody changed anything", {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"the other side added", {"a"}, {"a", "b"}, {"a"}, {"a", "b"}},
        {"the other side removed", {"a", "b"}, {"a"}, {"a", "b"}, {"a"}},
        {"the other side removed every line", {"a", "b"}, {}, {"a", "b", "c"}, {"c"}},
        {"the other side added and removed", {"a", "b"}, {"a", "c"}, {"a", "b"}, {"a", "c"}},
        {"this list added", {"a"}, {"a"}, {"a", "b"}, {"a", "b"}},
        {"this list removed", {"a", "b"}, {"a", "b"}, {"a"}, {"a"}},
        {"this list added and removed", {"a", "b"}, {"a", "b"}, {"a", "c"}, {"a", "c"}},
        {"both added the same line", {"a"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"both added other lines", {"a"}, {"a", "c"}, {"a", "b"}, {"a", "b", "c"}},
        {"both removed the same line", {"a", "b"}, {"a"}, {"a"}, {"a"}},
        {"each removed another line", {"a", "b", "c"}, {"a", "c"}, {"a", "b"}, {"a"}},
        {"the other side removed, this list added", {"a", "b"}, {"a"}, {"a", "b", "c"}, {"a", "c"}},
        {"the other side added, this list removed", {"a", "b"}, {"a", "b", "c"}, {"b"}, {"b", "c"}},
        {"a removed line leaves every copy", {"a", "b"}, {"a"}, {"a", "b", "b"}, {"a"}},
        {"a line left twice in the base is still there", {"a", "a", "b"}, {"a", "b"}, {"a", "a", "b"}, {"a", "a", "b"}},
        {"lines only the case tells apart", {"a", "A"}, {"a", "B"}, {"a", "A"}, {"a", "B"}},
        {"a line the unchanged end holds is not new", {"a", "b", "c"}, {"a", "c", "c"}, {"a", "b"}, {"a"}},
        {"a line the unchanged start holds is not removed", {"a", "a", "c"}, {"a", "b", "c"}, {"a", "c"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressList list;
        list.Assign(c.list);
        list.PrepareCompletion();
        list.MergeChanges(std::vector<std::string_view>(c.base.begin(), c.base.end()), c.now);
        EXPECT_EQ(list.Entries(), c.merged);
        // The completion follows the merge.
        for (const std::string& entry : c.merged)
            EXPECT_EQ(list.At(list.CompletionFor(entry)->index), entry) << entry;
        for (const std::string& line : c.base) {
            if (std::find(c.merged.begin(), c.merged.end(), line) == c.merged.end()) {
                EXPECT_FALSE(list.CompletionFor(line) && list.At(list.CompletionFor(line)->index) == line) << line;
            }
        }
    }
}

// Hundreds of lines changed on both sides, in another order, take the merge's other ways; each
// line must still end as the side that changed it has it.
TEST_F(UrlFileSharing, ALargeMergeKeepsEachLineAsTheSideThatChangedItHasIt)
{
    auto line = [](int i) { return "http://site" + std::to_string(i) + ".example/"; };
    Lines base;
    Lines now;
    Lines list;
    std::set<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const bool inBase = i % 3 != 0;
        const bool inNow = i % 5 != 0 ? inBase : !inBase;  // every fifth line changed by the other side
        const bool inList = i % 7 != 0 ? inBase : !inBase; // every seventh by this list
        if (inBase)
            base.push_back(line(i));
        if (inNow)
            now.push_back(line(i));
        if (inList)
            list.push_back(line(i));
        if (inList != inBase ? inList : inNow)
            expected.insert(line(i));
    }
    std::reverse(now.begin(), now.end());
    AddressList merged;
    merged.Assign(list);
    merged.MergeChanges(std::vector<std::string_view>(base.begin(), base.end()), now);
    AddressList sorted;
    sorted.Assign(Lines(expected.begin(), expected.end()));
    EXPECT_EQ(merged.Entries(), sorted.Entries());
}

// Two programs in one folder, and a person with an editor that writes a new file and renames it
// over the old one.
TEST_F(UrlFileSharing, ALineRemovedByAnotherProgramOrByHandIsNeverWrittenBack)
{
    WriteBytes("base.ini", "http://a.example/\r\nhttp://b.example/\r\nhttp://c.example/\r\n");
    AddressList first;
    AddressList second;
    first.Load();
    second.Load();
    first.PrepareCompletion();

    EXPECT_TRUE(first.Forget("http://b.example/"));
    EXPECT_FALSE(first.CompletionFor("http://b"));
    EXPECT_EQ(first.CompletionFor("http://c")->index, 1u);
    EXPECT_EQ(ReadBytes("base.ini"), "http://a.example/\r\nhttp://c.example/\r\n");
    // The other program drops the line at its live pick-up, and its next save does not bring it back.
    TakeInFileOnceStill(second);
    EXPECT_EQ(second.Entries(), (Lines{"http://a.example/", "http://c.example/"}));
    EXPECT_TRUE(second.Remember("http://d.example/"));
    EXPECT_EQ(ReadBytes("base.ini"), "http://a.example/\r\nhttp://c.example/\r\nhttp://d.example/\r\n");

    // The editor removes one line and adds another; the first program has not picked up the
    // second's save yet, and its own save keeps both programs' and the editor's changes.
    WriteBytes("base.ini.new", "http://a.example/\nhttp://d.example/\nhttp://e.example/\n");
    ASSERT_EQ(::rename("base.ini.new", "base.ini"), 0);
    EXPECT_TRUE(first.Remember("http://f.example/"));
    const Lines expected = {"http://a.example/", "http://d.example/", "http://e.example/", "http://f.example/"};
    EXPECT_EQ(first.Entries(), expected);
    EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(expected));
    // Removing an address the list lacks writes nothing.
    const FileState before = StateOf("base.ini");
    EXPECT_FALSE(first.Forget("http://b.example/"));
    EXPECT_TRUE(StateOf("base.ini") == before);
    TakeInFileOnceStill(second);
    EXPECT_EQ(second.Entries(), expected);
}

TEST_F(UrlFileSharing, ARemovalWhoseSaveFailedIsWrittenByTheNextSave)
{
    WriteBytes("base.ini", "a\r\nb\r\nc\r\n");
    AddressList list;
    list.Load();
    // Something else stands where the file was while the removal is saved.
    ASSERT_EQ(::rename("base.ini", "kept.ini"), 0);
    std::filesystem::create_directory("base.ini");
    EXPECT_EQ(ErrorOf([&] { list.Forget("b"); }), "Cannot create file Base.ini");
    EXPECT_EQ(list.Entries(), (Lines{"a", "c"}));
    // The file comes back with a line a person added: the removed line is still this list's
    // removal, and the added one joins.
    std::filesystem::remove("base.ini");
    WriteBytes("kept.ini", "a\r\nb\r\nc\r\ne\r\n");
    ASSERT_EQ(::rename("kept.ini", "base.ini"), 0);
    EXPECT_TRUE(list.Remember("d"));
    EXPECT_EQ(ReadBytes("base.ini"), "a\r\nc\r\nd\r\ne\r\n");
}

// A save refused after it merged the file leaves the user's change unwritten; what another
// program does next to the same lines must neither undo that change nor bring back what it dropped.
TEST_F(UrlFileSharing, AChangeWhoseSaveWasRefusedStaysTheUsersThroughWhatOthersDoNext)
{
    using Change = std::function<bool(AddressList&)>;
    auto remember = [](std::string address) -> Change { return [=](AddressList& l) { return l.Remember(address); }; };
    auto forget = [](std::string address) -> Change { return [=](AddressList& l) { return l.Forget(address); }; };
    struct Case {
        const char* name;
        std::string loaded;
        std::string beforeRefusal; // another program's file when the refused save reads it
        Change refused;
        std::string afterRefusal;
        Change next;
        Lines expected;
    };
    const Case cases[] = {
        {"another program's line the refused save took in, then forgotten", "a\r\n", "a\r\nx\r\n", remember("b"),
            "a\r\nx\r\n", forget("x"), {"a", "b"}},
        {"another program's line the refused save took in, then dropped by it", "a\r\n", "a\r\nx\r\n", remember("b"),
            "a\r\n", remember("c"), {"a", "b", "c"}},
        {"a line the refused save added, written by another program too, then forgotten", "a\r\n", "a\r\n",
            remember("x"), "a\r\nx\r\n", forget("x"), {"a"}},
        {"a line the refused save removed, dropped by another program too, then remembered", "a\r\nx\r\n",
            "a\r\nx\r\n", forget("x"), "a\r\n", remember("x"), {"a", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", c.loaded);
        GiveToNobody(fresh.path());
        EXPECT_EQ(AsNobody([&c] {
            AddressList list;
            list.Load();
            if (c.beforeRefusal != c.loaded)
                WriteBytes("base.ini", c.beforeRefusal);
            ::chmod("base.ini", 0444);
            if (ErrorOf([&] { c.refused(list); }) != "Cannot create file Base.ini")
                return std::string("the save was not refused");
            ::chmod("base.ini", 0644);
            if (c.afterRefusal != c.beforeRefusal)
                WriteBytes("base.ini", c.afterRefusal);
            if (!c.next(list))
                return std::string("the next change changed nothing");
            if (list.Entries() != c.expected)
                return "the list holds " + testing::PrintToString(list.Entries());
            return std::string();
        }),
            "");
        EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(c.expected));
    }
}

TEST_F(UrlFileSharing, ManyLinesFromAnotherWriterJoinInTheOrderInsertingEachWouldGive)
{
    // A list long enough that the completion follows the new lines block by block.
    Lines held = {"http://site5.example/", "zzz"};
    for (int i = 0; i < 10000; ++i)
        held.push_back("http://held" + std::to_string(i) + ".example/");
    // A few hundred lines in another order, then thousands, which are looked through another way.
    for (int count : {200, 3000}) {
        SCOPED_TRACE(count);
        Lines theirs;
        for (int i = 0; i < count; ++i)
            theirs.push_back((i % 2 ? "HTTP://site" : "http://site") + std::to_string(i % (count / 3)) + ".example/");
        AddressList expected;
        expected.Assign(held);
        for (const std::string& line : theirs) {
            if (const Lines all = expected.Entries(); std::find(all.begin(), all.end(), line) == all.end())
                expected.TakeIn({line});
        }
        AddressList list;
        list.Assign(held);
        list.PrepareCompletion();
        EXPECT_EQ(list.TakeIn(theirs), expected.Count() - held.size());
        EXPECT_EQ(list.Entries(), expected.Entries());
        for (const char* typed : {"http://SITE6", "http://site1", "HTTP://SITE2", "http://site", "z", "http://held9", "http://HELD51"}) {
            SCOPED_TRACE(typed);
            EXPECT_EQ(list.CompletionFor(typed)->index, expected.CompletionFor(typed)->index);
        }
        // The same lines in the list's own order, as a program of the same locale writes them.
        AddressList sorted;
        sorted.Assign(held);
        EXPECT_EQ(sorted.TakeIn(expected.Entries()), expected.Count() - held.size());
        EXPECT_EQ(sorted.Entries(), expected.Entries());
    }
}

// Two programs, each with its own list loaded at its start, add addresses in turn.
TEST_F(UrlFileSharing, TwoWritersInTwoProcessesKeepEveryAddressEitherAdded)
{
    WriteBytes("base.ini", "http://seed.example/\r\n");
    constexpr int kEach = 100;
    struct Turns {
        int mine[2];
        int theirs[2];
    };
    int aToB[2];
    int bToA[2];
    ASSERT_EQ(::pipe(aToB), 0);
    ASSERT_EQ(::pipe(bToA), 0);
    auto writer = [&](char name, int wait, int signal, bool first) {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        AddressList list;
        list.Load();
        char token = 0;
        for (int i = 0; i < kEach; ++i) {
            if (!(first && i == 0) && ::read(wait, &token, 1) != 1)
                ::_exit(2);
            try {
                list.Remember(std::string("http://") + name + std::to_string(i) + ".example/");
            } catch (...) {
                ::_exit(3);
            }
            if (::write(signal, "t", 1) != 1)
                ::_exit(4);
        }
        // The other writer's additions all reached this one's list through its saves.
        ::_exit(list.Count() >= static_cast<std::size_t>(kEach + 1) ? 0 : 5);
    };
    const pid_t a = writer('a', bToA[0], aToB[1], true);
    const pid_t b = writer('b', aToB[0], bToA[1], false);
    for (pid_t child : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {aToB[0], aToB[1], bToA[0], bToA[1]})
        ::close(fd);
    const Lines lines = lists::url_file::SplitLines(ReadBytes("base.ini"));
    const std::set<std::string> unique(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), 2u * kEach + 1);
    EXPECT_EQ(unique.size(), 2u * kEach + 1);
    for (char name : {'a', 'b'})
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(unique.count(std::string("http://") + name + std::to_string(i) + ".example/")) << name << i;
    EXPECT_EQ(FolderNames(), Lines{"base.ini"});
}

// Without turns, the lock alone keeps each save from dropping the other's.
TEST_F(UrlFileSharing, TwoWritersSavingAtTheSameTimeKeepEveryAddress)
{
    constexpr int kEach = 100;
    std::vector<pid_t> children;
    for (char name : {'a', 'b'}) {
        const pid_t child = ::fork();
        if (child == 0) {
            AddressList list;
            try {
                for (int i = 0; i < kEach; ++i)
                    list.Remember(std::string("http://") + name + std::to_string(i) + ".example/");
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const Lines lines = lists::url_file::SplitLines(ReadBytes("Base.ini"));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 2u * kEach);
    EXPECT_EQ(lines.size(), 2u * kEach);
    EXPECT_EQ(FolderNames(), Lines{"Base.ini"});
}

TEST_F(UrlFileSharing, TakeInFileReadsOnlyWhatAnotherProgramSaved)
{
    WriteBytes("base.ini", "http://a.example/\r\n");
    AddressList list;
    list.Load();
    EXPECT_EQ(list.TakeInFile(), 0u) << "the file the list has read";
    list.Remember("http://b.example/");
    EXPECT_EQ(list.TakeInFile(), 0u) << "the file the list has written";

    AddressList other;
    other.Load();
    other.Remember("http://c.example/");
    EXPECT_EQ(list.TakeInFile(), 0u) << "a version seen once";
    EXPECT_TRUE(list.AwaitsStillFile());
    EXPECT_EQ(TakeInFileOnceStill(list), 1u);
    EXPECT_EQ(list.Entries(), (Lines{"http://a.example/", "http://b.example/", "http://c.example/"}));

    GiveToNobody(folder_.path());
    ::chmod("base.ini", 0);
    EXPECT_EQ(AsNobody([&] { return list.TakeInFile() == 0 ? "" : "read an unreadable file"; }), "");
}

// Another program's change to the file as the live pick-up meets it: an append is taken in from
// the appended bytes, and only when the file is the same one, has only grown, and still begins
// with all the bytes this list last read; anything else is taken in whole.
TEST_F(UrlFileSharing, ThePickUpReadsOnlyAnAppendAndAnythingElseWhole)
{
    const std::string a = "http://a.example/";
    const std::string x = "http://x.example/";
    // Long, so that a change of the first line lies well before the known end.
    const std::string b = "http://b.example/a/path/long/enough/to/hold/all/of/the/compared/end/";
    const std::string c = "http://c.example/";
    auto append = [](const std::string& bytes) {
        const int fd = ::open("base.ini", O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    auto overwrite = [](off_t at, const std::string& bytes) {
        const int fd = ::open("base.ini", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    auto replace = [](const std::string& bytes) {
        WriteBytes("new.tmp", bytes);
        ASSERT_EQ(::rename("new.tmp", "base.ini"), 0);
    };
    struct Step {
        std::function<void()> change;
        Lines expected;
    };
    const std::pair<const char*, std::vector<Step>> cases[] = {
        {"whole lines appended", {{[&] { append(c + "\r\n"); }, {a, b, c}}}},
        {"an append after an in-place change well before the known end", {{[&] { overwrite(0, x); append(c + "\r\n"); }, {b, c, x}}}},
        {"that change and that append in a new file renamed over the old one",
            {{[&] { replace(x + "\r\n" + b + "\r\n" + c + "\r\n"); }, {b, c, x}}}},
        {"the file truncated in place", {{[&] { ASSERT_EQ(::truncate("base.ini", 19), 0); }, {a}}}},
        {"the file grown in place with its known end changed",
            {{[&] { overwrite(static_cast<off_t>(a.size() + 2 + b.size() - 4), "END/\r\n" + c + "\r\n"); },
                {a, "http://b.example/a/path/long/enough/to/hold/all/of/the/compared/END/", c}}}},
        {"an append that ends within a line, then the rest of that line",
            {{[&] { append(c + "\r\nhttp://d"); }, {a, b, c, "http://d"}},
                {[&] { append(".example/\r\n"); }, {a, b, c, "http://d.example/"}}}},
        {"an append whose CR LF comes in two writes", {{[&] { append(c + "\r"); }, {a, b, c}}, {[&] { append("\n"); }, {a, b, c}}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", a + "\r\n" + b + "\r\n");
        AddressList list;
        list.Load();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            steps[i].change();
            TakeInFileOnceStill(list);
            EXPECT_EQ(list.Entries(), steps[i].expected);
        }
        // A save meets the file whole, whatever the pick-up read of it.
        ASSERT_TRUE(list.Remember("http://e.example/"));
        EXPECT_EQ(lists::url_file::SplitLines(ReadBytes("base.ini")), list.Entries());
    }
}

// Thousands of appended lines are joined off the main thread; the list comes out as joining each
// in turn would make it, and a save while that goes on meets the file itself.
TEST_F(UrlFileSharing, ALargeAdditionJoinsAsJoiningEachInTurnWould)
{
    Lines held;
    for (int i = 0; i < 300; ++i)
        held.push_back("http://site" + std::to_string(i * 7) + ".example/");
    Lines theirs;
    for (int i = 0; i < 9000; ++i)
        theirs.push_back((i % 2 ? "HTTP://site" : "http://site") + std::to_string(i % 3000) + ".example/");
    std::string appended;
    for (const std::string& line : theirs)
        appended += line + "\r\n";
    AddressList expected;
    expected.Assign(held);
    expected.TakeIn(theirs);
    for (const bool saveMeanwhile : {false, true}) {
        SCOPED_TRACE(saveMeanwhile ? "with a save while it is joined" : "alone");
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", lists::url_file::JoinLines(held));
        AddressList list;
        list.Load();
        list.PrepareCompletion();
        std::ofstream("base.ini", std::ios::app | std::ios::binary) << appended;
        list.TakeInFile();
        if (saveMeanwhile) {
            ASSERT_TRUE(list.Remember("zzz"));
            EXPECT_TRUE(list.Forget("zzz"));
        }
        TakeInFileOnceStill(list);
        EXPECT_EQ(list.Entries(), expected.Entries());
        for (const char* typed : {"http://SITE6", "HTTP://site29", "http://site2999", "http://x"}) {
            SCOPED_TRACE(typed);
            const auto found = list.CompletionFor(typed);
            const auto wanted = expected.CompletionFor(typed);
            ASSERT_EQ(found.has_value(), wanted.has_value());
            if (found) {
                EXPECT_EQ(found->index, wanted->index);
            }
        }
        EXPECT_TRUE(list.Remember("http://after.example/"));
        EXPECT_EQ(lists::url_file::SplitLines(ReadBytes("base.ini")), list.Entries());
    }
}

// A reading of the file that a save overtook is not taken in: the save met the file itself, and
// what the reading found would undo what the list did since.
TEST_F(UrlFileSharing, APickUpThatASaveOvertookIsDropped)
{
    WriteBytes("base.ini", "http://a.example/\r\nhttp://b.example/\r\n");
    AddressList list;
    list.Load();
    WriteBytes("base.ini", "http://a.example/\r\n");
    EXPECT_EQ(list.TakeInFile(), 0u) << "the reading goes on on its own thread";
    ASSERT_TRUE(list.AwaitsStillFile());
    // The reading has long ended when the list looks at what it found.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(list.Remember("http://c.example/"));
    ASSERT_TRUE(list.Remember("http://b.example/"));
    const Lines all = {"http://a.example/", "http://b.example/", "http://c.example/"};
    list.TakeInFile();
    EXPECT_EQ(list.Entries(), all) << "the address opened again went";
    TakeInFileOnceStill(list);
    EXPECT_EQ(list.Entries(), all);
    EXPECT_EQ(lists::url_file::SplitLines(ReadBytes("base.ini")), list.Entries());
}

// A program that appends without pause costs the list a take-in per gap, not one per write.
// The entries view the bytes of the file as it was read: a save of another program taken in
// leaves them viewing the version before, and a second one must not let that version go first.
TEST_F(UrlFileSharing, EntriesStayWholeThroughSavesOfAnotherProgramTakenInOneAfterAnother)
{
    // Large enough that the bytes of a version are given back to the system once let go.
    std::vector<std::string> mine;
    for (int i = 0; i < 4000; ++i)
        mine.push_back("http://site" + std::to_string(i) + ".example/" + std::string(40, 'p'));
    AddressList expected;
    expected.Assign(mine);
    lists::url_file::Save(expected.Entries());
    AddressList list;
    list.Load();
    for (const char* theirs : {"http://theirs1.example/", "http://theirs2.example/", "http://theirs3.example/"}) {
        SCOPED_TRACE(theirs);
        AddressList other;
        other.Load();
        ASSERT_TRUE(other.Remember(theirs));
        EXPECT_EQ(TakeInFileOnceStill(list), 1u);
        expected.TakeIn({theirs});
        EXPECT_TRUE(list.Entries() == expected.Entries());
    }
    EXPECT_TRUE(list.Remember("http://mine.example/"));
    expected.TakeIn({"http://mine.example/"});
    EXPECT_TRUE(ReadBytes("Base.ini") == lists::url_file::JoinLines(expected.Entries()));
}

TEST_F(UrlFileSharing, TakeInsComeAtMostOncePerGap)
{
    WriteBytes("base.ini", "http://a.example/\r\n");
    AddressList list;
    list.Load();
    std::ofstream("base.ini", std::ios::app) << "http://b.example/\r\n";
    EXPECT_EQ(TakeInFileOnceStill(list), 1u);
    const auto taken = std::chrono::steady_clock::now();
    std::ofstream("base.ini", std::ios::app) << "http://c.example/\r\n";
    std::size_t atOnce = list.TakeInFile();
    // Long enough for a reading, had one started, to have ended.
    std::this_thread::sleep_for(AddressList::kTakeInGap / 2);
    atOnce += list.TakeInFile();
    if (std::chrono::steady_clock::now() - taken < AddressList::kTakeInGap) {
        EXPECT_EQ(atOnce, 0u);
        EXPECT_TRUE(list.AwaitsStillFile());
    }
    EXPECT_EQ(atOnce + TakeInFileOnceStill(list), 1u);
    EXPECT_EQ(list.Entries(), (Lines{"http://a.example/", "http://b.example/", "http://c.example/"}));
}

TEST_F(UrlFileSharing, AFileAnotherProgramIsHalfwayThroughWritingIsNeverTakenIn)
{
    const std::string theirs = "http://127.0.0.1:8080/page";
    const std::string half = "http://127.0.0.1:8";
    // Both ways the list reads the file, each tried again and again while the other program writes.
    const std::pair<const char*, std::function<void(AddressList&, std::set<std::string>&)>> ways[] = {
        {"the live pick-up, on every notice that the file was written",
            [](AddressList& list, std::set<std::string>&) { list.TakeInFile(); }},
        {"a save",
            [](AddressList& list, std::set<std::string>& remembered) {
                const std::string address = "http://during" + std::to_string(remembered.size()) + ".example/";
                remembered.insert(address);
                // It either finds the file holding still or leaves it alone.
                const std::string error = ErrorOf([&] { list.Remember(address); });
                EXPECT_TRUE(error.empty() || error == "Cannot create file Base.ini") << error;
            }},
    };
    for (const auto& [name, read] : ways) {
        SCOPED_TRACE(name);
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", "http://mine.example/\r\n");
        AddressList list;
        list.Load();
        auto holdsHalf = [&] {
            const Lines all = list.Entries();
            return std::find(all.begin(), all.end(), half) != all.end();
        };
        std::set<std::string> remembered = {"http://mine.example/", "http://after.example/", theirs};
        {
            // The other program keeps this list's first line, so that it removes only what a save added.
            const std::string mine = "http://mine.example/\r\n";
            testsupport::InPlaceRewriter writer(mine + theirs + "\r\n", mine.size() + half.size());
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400) && !holdsHalf())
                read(list, remembered);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            writer.Stop();
            if (writer.LongestUnfinished() < lists::url_file::kStillFor) {
                ASSERT_FALSE(holdsHalf()) << "a half line joined the list after " << writer.Writes() << " writes";
            }
            ASSERT_GT(writer.Writes(), 50) << "the writer did not run";
            RecordProperty("writes_per_second", static_cast<int>(writer.Writes() / seconds));
        }
        // Once the writer is done its line comes in whole, and the next save keeps its lines and
        // this list's new one; an address a save added and the writer then wrote over is removed.
        TakeInFileOnceStill(list);
        EXPECT_TRUE(list.Remember("http://after.example/"));
        const Lines saved = lists::url_file::SplitLines(ReadBytes("base.ini"));
        EXPECT_EQ(saved, list.Entries());
        for (const char* kept : {"http://mine.example/", "http://after.example/", "http://127.0.0.1:8080/page"})
            EXPECT_EQ(std::count(saved.begin(), saved.end(), kept), 1) << kept;
        for (const std::string& line : saved)
            EXPECT_TRUE(remembered.count(line)) << line;
    }
}

TEST_F(UrlFileSharing, AFolderThatRefusesNewFilesGetsTheFileRewrittenInPlace)
{
    WriteBytes("base.ini", "http://old.example/\r\n");
    GiveToNobody(folder_.path());
    // The folder is root's when the test runs as root, else its own user's; neither lets the
    // checks create a file in it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder_.path().c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0555), 0);
    const ino_t inode = StateOf("base.ini").info.st_ino;
    EXPECT_EQ(AsNobody([] {
        AddressList list;
        list.Load();
        const std::string error = ErrorOf([&] { list.Remember("http://new.example/"); });
        return error.empty() ? "" : "save: " + error;
    }),
        "");
    ::chmod(folder_.path().c_str(), 0700);
    EXPECT_EQ(ReadBytes("base.ini"), "http://new.example/\r\nhttp://old.example/\r\n");
    EXPECT_EQ(StateOf("base.ini").info.st_ino, inode);
    EXPECT_EQ(FolderNames(), Lines{"base.ini"});
}

// Rewritten in place, the file has no old copy beside it: a disk that fills on the way (a file
// size limit stands in for it) must not leave the new content's start over the old one's rest.
TEST_F(UrlFileSharing, ADiskThatFillsDuringAnInPlaceRewriteLeavesTheFileAsItWas)
{
    const std::string saved = "http://old.example/\r\nhttp://older.example/\r\n";
    WriteBytes("base.ini", saved);
    GiveToNobody(folder_.path());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder_.path().c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0555), 0);
    EXPECT_EQ(AsNobody([] {
        std::signal(SIGXFSZ, SIG_IGN);
        AddressList list;
        list.Load();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = ErrorOf([&] { list.Remember("http://new.example/"); });
        return error == "Stream write error" ? "" : "save: " + error;
    }),
        "");
    ::chmod(folder_.path().c_str(), 0700);
    EXPECT_EQ(ReadBytes("base.ini"), saved);
}

// fs.protected_symlinks for the length of a test, put back as it was afterwards.
class ProtectedSymlinks {
public:
    ProtectedSymlinks()
    {
        before_ = Read();
        if (before_ == 0)
            Write(1);
    }
    ~ProtectedSymlinks()
    {
        if (before_ == 0)
            Write(0);
    }
    bool on() const { return Read() == 1; }

private:
    static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
    static int Read()
    {
        std::ifstream setting(kSetting);
        int value = -1;
        setting >> value;
        return value;
    }
    static void Write(int value) { std::ofstream(kSetting) << value; }

    int before_ = -1;
};

TEST_F(UrlFileSharing, ALinkPlantedByAnotherUserInAStickyFolderIsRefusedAsTheKernelRefusesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link";
    // Debian switches the kernel's protection on; a machine that has it off gets it for this test.
    ProtectedSymlinks protection;
    if (!protection.on())
        GTEST_SKIP() << "fs.protected_symlinks is off and cannot be switched on here";
    // The victim is a file the browser's user may write, elsewhere.
    std::filesystem::create_directory("victim");
    WriteBytes("victim/file", "victim\r\n");
    GiveToNobody(folder_.path() / "victim");
    std::filesystem::create_directory("shared");
    ASSERT_EQ(::chmod("shared", 01777), 0);
    std::filesystem::create_symlink(folder_.path() / "victim" / "file", "shared/base.ini");
    // The link belongs to a third user: neither the folder's owner nor the one who follows it.
    ASSERT_EQ(::lchown("shared/base.ini", 1, 1), 0);
    ::chmod(folder_.path().c_str(), 0755);
    const std::filesystem::path shared = folder_.path() / "shared";
    EXPECT_EQ(AsNobody([shared] {
        std::filesystem::current_path(shared);
        AddressList list;
        const std::string loaded = ErrorOf([&] { list.Load(); });
        const std::string saved = ErrorOf([&] { list.Remember("http://new.example/"); });
        if (loaded != "Cannot open file base.ini" || saved != "Cannot create file Base.ini")
            return "load: \"" + loaded + "\", save: \"" + saved + "\"";
        return std::string();
    }),
        "");
    EXPECT_EQ(ReadBytes("victim/file"), "victim\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("shared/base.ini"));
}

TEST_F(UrlFileSharing, ASaveRemovesTemporaryFilesNoLiveWriterHolds)
{
    const std::string abandoned = ".Base.ini.save-AbCdEf012345";
    const std::string held = ".Base.ini.save-HeldByWriter";
    const Lines unrelated = {".Base.ini.notes", ".Base.ini.123", ".Base.ini.save-short", "x.Base.ini.save-abcdefghijkl"};
    for (const auto& name : Lines{abandoned, held})
        WriteBytes(name, "half");
    for (const auto& name : unrelated)
        WriteBytes(name, "keep");
    // A live writer in another process holds the lock on its temporary file.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(held.c_str(), O_WRONLY);
        char token = 0;
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "r", 1) != 1 || ::read(done[0], &token, 1) != 1)
            ::_exit(1);
        ::_exit(0);
    }
    char token = 0;
    ASSERT_EQ(::read(ready[0], &token, 1), 1);

    lists::url_file::Save({"a"});
    Lines expected = unrelated;
    expected.push_back(held);
    expected.push_back("Base.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(), expected);

    ASSERT_EQ(::write(done[1], "d", 1), 1);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

TEST_F(UrlFileSharing, AddressesWithLineBreaksAreRefused)
{
    using namespace std::string_literals;
    AddressList list;
    for (const std::string& address : {"a\r\nb"s, "a\n"s, "\rb"s, "a\0b"s}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(ErrorOf([&] { list.Remember(address); }), "An address cannot hold a line break");
        EXPECT_EQ(ErrorOf([&] { list.Assign({"ok", address}); }), "An address cannot hold a line break");
    }
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists("Base.ini"));
}

} // namespace
