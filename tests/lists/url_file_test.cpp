// SPDX-License-Identifier: MIT
#include "lists/error.h"
#include "lists/url_file.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace url_file = lists::url_file;
using lists_test::ErrorOf;
using lists_test::FolderNames;
using lists_test::ReadBytes;
using lists_test::TemporaryWorkingFolder;
using lists_test::WriteBytes;
using Lines = std::vector<std::string>;

// Spells out the bytes a failure trace could not show: CR and LF become \r and \n, and a byte
// outside 0x20 to 0x7e becomes \x with two hex digits.
std::string Printable(const std::string& bytes)
{
    std::string out;
    // The loop variable must be unsigned. As a signed char, 0xff would be negative, so c >> 4
    // would index before the start of the digit string instead of giving 15, the digit f.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7f)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The directory iterator holds a descriptor of its own while it counts, so the number is useful
// only when compared with another count taken the same way.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(UrlFileLines, SplitAtEveryKindOfBreak)
{
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // A CR directly before an LF is one break, while LF then CR is two, so "a\n\rb" has an empty
    // line in the middle. In "a\r\r\nb" the first CR stands alone and the second pairs with the
    // LF. A NUL ends the text even at the start of a later line. Cases with a NUL need the s
    // suffix, since a plain literal would be cut at its first NUL.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"b\r\na\r\n", {"b", "a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"x\0y"s, {"x"}},
        {"x\r\n\0y\r\n"s, {"x"}},
        {"\0abc"s, {}},
        {"\xff\xfe\r\n\xc3(\n"s, {"\xff\xfe", "\xc3("}},
        {"  spaced  \r\n", {"  spaced  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.bytes));
        EXPECT_EQ(url_file::SplitLines(c.bytes), c.lines);
    }
    // A file large enough to be split in parts, each kind of break falling where a part may end.
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\n\n"};
    std::string large;
    // The text grows past 9 MiB. The padding repeats every 7 lines and the breaks every 6, so 42
    // lines pass before a pairing recurs, which keeps the breaks moving relative to any fixed
    // offset.
    for (std::size_t i = 0; large.size() < (9u << 20); ++i)
        large += "http://site" + std::to_string(i) + ".example/" + std::string(i % 7, 'x') + breaks[i % std::size(breaks)];
    // This compares two ways of splitting with each other, not with a written answer; the small
    // cases above pin down what the right answer is.
    const std::vector<std::string_view> views = url_file::LineViews(large);
    EXPECT_EQ(url_file::SplitLines(large), Lines(views.begin(), views.end()));
}

TEST(UrlFileLines, JoinEndsEveryLineWithCrLfAndSplitsBackTheSame)
{
    // Each pair is checked in both directions, so no line here may hold a CR, LF or NUL. The break
    // after the last line keeps no lines ("") distinct from one empty line ("\r\n").
    const std::pair<Lines, std::string> cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {{"http://x/", "\xff"}, "http://x/\r\n\xff\r\n"},
    };
    for (const auto& [lines, bytes] : cases) {
        SCOPED_TRACE(Printable(bytes));
        EXPECT_EQ(url_file::JoinLines(lines), bytes);
        EXPECT_EQ(url_file::SplitLines(bytes), lines);
    }
}

class UrlFile : public testing::Test {
protected:
    TemporaryWorkingFolder folder_;
};

TEST_F(UrlFile, ResolveFindsAnExistingFileWhateverTheCaseOfItsName)
{
    struct Case {
        std::vector<std::string> present;
        std::string chosen;
    };
    // Base.ini wins whenever it is present, then base.ini; of the remaining spellings the case
    // here expects BASE.INI. With no match the answer is still Base.ini, though no such file
    // exists, and near misses such as base.ini.bak do not count.
    const Case cases[] = {
        {{}, "Base.ini"},
        {{"other.ini", "base.ini.bak", "base.in"}, "Base.ini"},
        {{"base.ini"}, "base.ini"},
        {{"Base.ini"}, "Base.ini"},
        {{"BASE.INI"}, "BASE.INI"},
        {{"Base.ini", "base.ini", "BASE.INI"}, "Base.ini"},
        {{"base.ini", "BASE.INI"}, "base.ini"},
        {{"BASE.INI", "Base.ini"}, "Base.ini"},
        {{"bAse.ini", "BASE.INI", "baSe.INI"}, "BASE.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.present));
        // The cases share one folder, so a file left by the previous case would be a candidate in
        // the next.
        for (const auto& name : FolderNames())
            std::filesystem::remove(name);
        for (const auto& name : c.present)
            WriteBytes(name, "x\r\n");
        EXPECT_EQ(url_file::Resolve(), std::filesystem::path(c.chosen));
    }
}

TEST_F(UrlFile, ASpellingThatAppearsDuringTheRunNeverTakesOverTheList)
{
    struct Case {
        std::string mine;
        std::string planted;
    };
    // In the last two pairs the planted name is the one Resolve prefers when both files are there
    // from the start, so looking the name up afresh would switch files.
    const Case cases[] = {{"Base.ini", "base.ini"}, {"base.ini", "Base.ini"}, {"BASE.INI", "base.ini"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mine + " then " + c.planted);
        TemporaryWorkingFolder folder;
        WriteBytes(c.mine, "mine\r\n");
        // This load has to come before the second file is written, as it is what ties the run to
        // the first spelling.
        EXPECT_EQ(url_file::Load(), Lines{"mine"});
        WriteBytes(c.planted, "javascript:planted()\r\n");
        EXPECT_EQ(url_file::Load(), Lines{"mine"});
        EXPECT_FALSE(url_file::ReadIfChanged(url_file::Read().version));
        url_file::Rewrite rewrite;
        // A rewrite may offer no lines at all, but any it does offer must come from the first
        // file.
        EXPECT_TRUE(!rewrite.Lines() || *rewrite.Lines() == Lines{"mine"});
        rewrite.Commit({"mine", "more"});
        EXPECT_EQ(ReadBytes(c.mine), "mine\r\nmore\r\n");
        EXPECT_EQ(ReadBytes(c.planted), "javascript:planted()\r\n");
    }
}

TEST_F(UrlFile, LoadAndSaveMeetInTheExistingFileWhateverItsCase)
{
    // The last line has no break here, and the save below writes one after every entry.
    WriteBytes("BASE.INI", "b\r\na");
    EXPECT_EQ(url_file::Load(), (Lines{"b", "a"}));
    url_file::Save({"a", "b", "c"});
    EXPECT_EQ(FolderNames(), Lines{"BASE.INI"});
    EXPECT_EQ(ReadBytes("BASE.INI"), "a\r\nb\r\nc\r\n");
}

TEST_F(UrlFile, SaveCreatesBaseIniWhenThereIsNoFile)
{
    url_file::Save({"http://a/", ""});
    EXPECT_EQ(FolderNames(), Lines{"Base.ini"});
    EXPECT_EQ(ReadBytes("Base.ini"), "http://a/\r\n\r\n");
    EXPECT_EQ(url_file::Load(), (Lines{"http://a/", ""}));
}

TEST_F(UrlFile, SaveReplacesTheWholeOldContent)
{
    // The old content is far longer than the new, so writing over its start without cutting the
    // rest would leave a tail of o's.
    WriteBytes("base.ini", std::string(10000, 'o') + "\r\n");
    url_file::Save({"short"});
    EXPECT_EQ(ReadBytes("base.ini"), "short\r\n");
    EXPECT_EQ(FolderNames(), Lines{"base.ini"});
}

TEST_F(UrlFile, EmptyFileLoadsNoEntries)
{
    WriteBytes("base.ini", "");
    EXPECT_EQ(url_file::Load(), Lines{});
}

TEST_F(UrlFile, VeryLongLinesRoundTrip)
{
    // The lengths fall just below 4096, on it, and at one byte more than 1 MiB; the short last
    // entry shows that reading resumes at the right place after a long one.
    const Lines entries = {std::string(4095, 'a'), std::string(4096, 'b'), "c" + std::string(1 << 20, 'x'), "d"};
    url_file::Save(entries);
    EXPECT_EQ(url_file::Load(), entries);
}

// Leaves the process in a working folder that no longer exists.
void RemoveTheWorkingFolder()
{
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    // Linux lets an empty folder be removed while it is a process's working folder.
    std::filesystem::remove(std::filesystem::current_path());
}

TEST_F(UrlFile, LoadFailsWhenThereIsNoReadableFile)
{
    // The message names base.ini in every case, even where the obstacle is called Base.ini.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no file", [] {}},
        {"a folder named base.ini", [] { std::filesystem::create_directory("base.ini"); }},
        {"a folder named Base.ini", [] { std::filesystem::create_directory("Base.ini"); }},
        {"a link to nowhere", [] { std::filesystem::create_symlink("missing/urls.txt", "base.ini"); }},
        {"a working folder that was removed", RemoveTheWorkingFolder},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        TemporaryWorkingFolder fresh;
        arrange();
        EXPECT_EQ(ErrorOf([] { url_file::Load(); }), "Cannot open file base.ini");
    }
}

TEST_F(UrlFile, SaveFailsWhenTheFileCannotBeCreated)
{
    // A link to nowhere is not among these cases, because saving through one creates its target,
    // as a later test shows.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a folder named base.ini", [] { std::filesystem::create_directory("base.ini"); }},
        {"a folder named Base.ini", [] { std::filesystem::create_directory("Base.ini"); }},
        {"a working folder that was removed", RemoveTheWorkingFolder},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        TemporaryWorkingFolder fresh;
        arrange();
        // Taken before the save, so that a half-written file left by the failure shows up as a
        // difference.
        const auto before = std::filesystem::exists(".") ? FolderNames() : Lines{};
        EXPECT_EQ(ErrorOf([] { url_file::Save({"a"}); }), "Cannot create file Base.ini");
        EXPECT_EQ(std::filesystem::exists(".") ? FolderNames() : Lines{}, before) << "nothing left behind";
    }
}

TEST_F(UrlFile, FailedOperationsLeaveNoFileOpen)
{
    std::filesystem::create_directory("base.ini");
    const std::size_t open = OpenDescriptors();
    EXPECT_NE(ErrorOf([] { url_file::Load(); }), "");
    EXPECT_NE(ErrorOf([] { url_file::Save({"a"}); }), "");
    EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(UrlFile, SaveThatRunsOutOfSpaceKeepsTheOldFileWhole)
{
    const std::string old = "http://old.example/\r\n";
    WriteBytes("base.ini", old);

    // The file size limit stands in for a full disk; it must not reach the test process itself.
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail
        // with an error that Save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        const std::size_t open = OpenDescriptors();
        try {
            // The new content is 21 + 10002 = 10023 bytes, well over the 4096 allowed, so the
            // write cannot complete.
            url_file::Save({"http://old.example/", std::string(10000, 'n')});
        } catch (const lists::Error& error) {
            code = std::string(error.what()) == "Stream write error" ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        // Checked only after the expected error, so a code that already tells of another failure
        // is kept.
        if (code == 0 && OpenDescriptors() != open)
            code = 4;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another message, 3: another exception, 4: a file left open";
    EXPECT_EQ(ReadBytes("base.ini"), old);
    EXPECT_EQ(FolderNames(), Lines{"base.ini"});
}

TEST_F(UrlFile, SaveKeepsThePermissionBitsOfTheOldFile)
{
    // Each mode lets the owner read and write, so the next round can write the same file again.
    for (mode_t mode : {0600, 0640, 0604, 0755}) {
        SCOPED_TRACE(mode);
        WriteBytes("base.ini", "old\r\n");
        // Set with chmod because the umask would strip bits from a mode given at creation.
        ASSERT_EQ(::chmod("base.ini", mode), 0);
        url_file::Save({"new"});
        struct stat info;
        ASSERT_EQ(::stat("base.ini", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(UrlFile, NewFileTakesItsPermissionsFromTheUmask)
{
    // A file created with 0666 under umask 027 ends up 0640. The umask belongs to the whole
    // process, so it is put back after the save.
    mode_t old = ::umask(027);
    url_file::Save({"new"});
    ::umask(old);
    struct stat info;
    ASSERT_EQ(::stat("Base.ini", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(UrlFile, SaveWritesTheFileALinkNamesAndKeepsTheLink)
{
    std::filesystem::create_directory("real");
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"relative", "real/urls.txt"},
        {"absolute", folder_.path() / "real" / "urls.txt"},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        // Resets the target each round; otherwise the second round would start from the "new" that
        // the first one saved.
        WriteBytes("real/urls.txt", "old\r\n");
        std::filesystem::create_symlink(target, "base.ini");
        EXPECT_EQ(url_file::Load(), Lines{"old"});
        url_file::Save({"new"});
        EXPECT_TRUE(std::filesystem::is_symlink("base.ini"));
        EXPECT_EQ(ReadBytes("real/urls.txt"), "new\r\n");
        EXPECT_EQ(FolderNames("real"), Lines{"urls.txt"});
        // create_symlink fails if the name is taken, so the link must go before the next one is
        // made.
        std::filesystem::remove("base.ini");
    }

    // A link to a file that is not there yet: the kernel creates the file it names.
    std::filesystem::create_symlink("real/later.txt", "base.ini");
    url_file::Save({"first"});
    EXPECT_TRUE(std::filesystem::is_symlink("base.ini"));
    EXPECT_EQ(ReadBytes("real/later.txt"), "first\r\n");
    // urls.txt is still there from the loop above; later.txt is the only file the save added.
    EXPECT_EQ(FolderNames("real"), (Lines{"later.txt", "urls.txt"}));
}

} // namespace
