// SPDX-License-Identifier: MIT
#include "lists/address_list.h"
#include "lists/case_fold.h"
#include "lists/error.h"
#include "lists/url_file.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cerrno>
#include <cstddef>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using lists::AddressList;
using lists_test::ReadBytes;
using lists_test::ScopedLocaleEnvironment;
using lists_test::TemporaryWorkingFolder;
using lists_test::WriteBytes;
using Lines = std::vector<std::string>;

// Each test sorts in a known locale and keeps its URL file in a folder of its own.
class AddressListTest : public testing::Test {
protected:
    ScopedLocaleEnvironment locale_{nullptr, nullptr, "en_US.UTF-8"};
    TemporaryWorkingFolder folder_;
};

// Marks the file on disk so that a test can see that nothing rewrote it.
const std::string kUntouched = "untouched\r\n";

TEST_F(AddressListTest, LoadSortsTheFileAndSaveWritesTheSortedList)
{
    WriteBytes("base.ini", "b\r\na\r\n");
    AddressList list;
    list.Load();
    EXPECT_EQ(list.Entries(), (Lines{"a", "b"}));
    EXPECT_TRUE(list.Remember("c"));
    EXPECT_EQ(ReadBytes("base.ini"), "a\r\nb\r\nc\r\n");
}

TEST_F(AddressListTest, SavesKeepEverythingFromTheFirstNulOnAsItWas)
{
    using namespace std::string_literals;
    struct Case {
        std::string file;
        std::string afterFirstSave;
    };
    const Case cases[] = {
        {"b\r\na\0y"s, "a\r\nb\r\nc\r\n\0y"s},
        {"x\r\n\0y\r\nz\r\n\0w"s, "c\r\nx\r\n\0y\r\nz\r\n\0w"s},
        {"\0"s, "c\r\n\0"s},
        {"\0abc\n"s, "c\r\n\0abc\n"s},
        {"a\r\n"s, "a\r\nc\r\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", c.file);
        AddressList list;
        list.Load();
        ASSERT_TRUE(list.Remember("c"));
        EXPECT_EQ(ReadBytes("base.ini"), c.afterFirstSave);
        // A save that finds its own last version takes nothing in, and must still keep the rest.
        ASSERT_TRUE(list.Remember("d"));
        const std::string tail = c.file.find('\0') == std::string::npos ? "" : c.file.substr(c.file.find('\0'));
        EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(list.Entries()) + tail);
        AddressList again;
        again.Load();
        EXPECT_EQ(again.Entries(), list.Entries());
        lists::url_file::Save({"e"});
        EXPECT_EQ(ReadBytes("base.ini"), "e\r\n" + tail);
    }
}

TEST_F(AddressListTest, SortIgnoresCaseAndKeepsTheFileOrderOfEqualEntries)
{
    const std::pair<Lines, Lines> cases[] = {
        {{"B", "b", "A", "a", "cherry", "Banana", "apple"}, {"A", "a", "apple", "B", "b", "Banana", "cherry"}},
        {{"résumé", "Resume", "RESUMES", "resume"}, {"Resume", "resume", "résumé", "RESUMES"}},
        {{"x", "X", "x"}, {"x", "X", "x"}},
        {{"http://b/", "", "HTTP://A/", ""}, {"", "", "HTTP://A/", "http://b/"}},
    };
    for (const auto& [file, sorted] : cases) {
        SCOPED_TRACE(testing::PrintToString(file));
        WriteBytes("base.ini", lists::url_file::JoinLines(file));
        AddressList loaded;
        loaded.Load();
        EXPECT_EQ(loaded.Entries(), sorted);
        AddressList assigned;
        assigned.Assign(file);
        EXPECT_EQ(assigned.Entries(), sorted);
    }
}

TEST_F(AddressListTest, SortFollowsTheLocaleOfTheEnvironment)
{
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        Lines sorted;
    };
    // The Russian collation puts Cyrillic before Latin; the English and the root one the other way.
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", {"яблоко", "Apple"}},
        {nullptr, nullptr, "en_US.UTF-8", {"Apple", "яблоко"}},
        {nullptr, nullptr, nullptr, {"Apple", "яблоко"}},
        {"ru_RU.UTF-8", nullptr, "en_US.UTF-8", {"яблоко", "Apple"}},
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", {"яблоко", "Apple"}},
        {"C", nullptr, "ru_RU.UTF-8", {"Apple", "яблоко"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCollate ? c.lcCollate : "-") + " " +
                     (c.lang ? c.lang : "-"));
        ScopedLocaleEnvironment environment(c.lcAll, c.lcCollate, c.lang);
        AddressList list;
        list.Assign({"Apple", "яблоко"});
        EXPECT_EQ(list.Entries(), c.sorted);
    }
}

TEST_F(AddressListTest, SortingAllAtOnceEqualsAddingEachInTurn)
{
    Lines entries = {"b", "B", "", "a", "\xff", "\xfe", "\xc3(", "ä", "A", "Ä", "ab", "a-b", "a b", "Я", "я", "\xef\xbf\xbd", "straße", "STRASSE"};
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(entries.begin(), entries.end(), random);
        SCOPED_TRACE(testing::PrintToString(entries));
        // Each save takes in what the file holds, so each round starts without one.
        TemporaryWorkingFolder fresh;
        AddressList one;
        for (const std::string& entry : entries)
            one.Remember(entry);
        AddressList all;
        all.Assign(entries);
        EXPECT_EQ(all.Entries(), one.Entries());
    }
}

TEST_F(AddressListTest, RememberWritesOnlyAnAddressThatIsNew)
{
    WriteBytes("base.ini", "a\r\n");
    AddressList list;
    list.Load();
    EXPECT_TRUE(list.Remember("b"));
    EXPECT_EQ(ReadBytes("base.ini"), "a\r\nb\r\n");

    WriteBytes("base.ini", kUntouched);
    EXPECT_FALSE(list.Remember("b")) << "remembered in this run";
    EXPECT_FALSE(list.Remember("a")) << "remembered in an earlier run";
    EXPECT_EQ(list.Entries(), (Lines{"a", "b"}));
    EXPECT_EQ(ReadBytes("base.ini"), kUntouched);
}

TEST_F(AddressListTest, AddressThatDiffersOnlyInCaseIsANewEntryAfterItsEquals)
{
    AddressList list;
    list.Assign({"apple", "Example", "zoo"});
    EXPECT_TRUE(list.Remember("example"));
    EXPECT_TRUE(list.Remember("EXAMPLE"));
    EXPECT_EQ(list.Entries(), (Lines{"apple", "Example", "example", "EXAMPLE", "zoo"}));
    EXPECT_EQ(ReadBytes("Base.ini"), "apple\r\nExample\r\nexample\r\nEXAMPLE\r\nzoo\r\n");
}

TEST_F(AddressListTest, DuplicatesFromTheFileStayAndTheFirstOneIsFound)
{
    WriteBytes("base.ini", "x\r\nx\r\n");
    AddressList list;
    list.Load();
    EXPECT_EQ(list.Entries(), (Lines{"x", "x"}));
    WriteBytes("base.ini", kUntouched);
    EXPECT_FALSE(list.Remember("x"));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(ReadBytes("base.ini"), kUntouched);
}

TEST_F(AddressListTest, EmptyAddressIsRememberedOnceAsAnEmptyLine)
{
    AddressList list;
    list.Assign({"b"});
    EXPECT_TRUE(list.Remember(""));
    EXPECT_EQ(list.Entries(), (Lines{"", "b"}));
    EXPECT_EQ(ReadBytes("Base.ini"), "\r\nb\r\n");
    WriteBytes("Base.ini", kUntouched);
    EXPECT_FALSE(list.Remember(""));
    EXPECT_EQ(ReadBytes("Base.ini"), kUntouched);
}

TEST_F(AddressListTest, ChangesAreAnnouncedBeforeTheSave)
{
    AddressList list;
    std::vector<bool> fileExisted;
    list.OnChange = [&] { fileExisted.push_back(std::filesystem::exists("Base.ini")); };
    list.Assign({"a"});
    list.Remember("b");
    list.Remember("b");
    EXPECT_EQ(fileExisted, (std::vector<bool>{false, false}));
    list.Load();
    EXPECT_EQ(fileExisted.size(), 3u);
}

// A save after one addition or removal builds the file from the one it wrote before; after any
// step the file must still be exactly the entries' lines and what followed the NUL.
TEST_F(AddressListTest, EverySaveWritesExactlyTheEntriesWhateverCameBefore)
{
    using namespace std::string_literals;
    std::string tail = "\0kept\r\n"s;
    std::string name = "base.ini";
    WriteBytes("base.ini", "m\r\nk\r\nk\r\n"s + tail);
    AddressList list;
    list.Load();
    enum class Step { Remember, Forget, FailedRemember, AnotherProgramWrites, AnotherProgramRemoves };
    const std::pair<Step, std::string> steps[] = {
        {Step::Remember, "c"},
        {Step::Remember, "a"},
        {Step::Remember, "z"},
        {Step::Remember, ""},
        {Step::Forget, "z"},
        {Step::Forget, ""},
        {Step::Forget, "k"}, // both copies go at once
        {Step::AnotherProgramWrites, "b"},
        {Step::Remember, "d"},
        {Step::Forget, "a"},
        {Step::AnotherProgramRemoves, ""},
        {Step::Remember, "e"},
        {Step::FailedRemember, "f"},
        {Step::Remember, "g"},
        {Step::Forget, "m"},
    };
    for (const auto& [step, text] : steps) {
        SCOPED_TRACE(testing::PrintToString(static_cast<int>(step)) + " " + text);
        switch (step) {
        case Step::Remember:
            ASSERT_TRUE(list.Remember(text));
            break;
        case Step::Forget:
            ASSERT_TRUE(list.Forget(text));
            break;
        case Step::FailedRemember:
            std::filesystem::remove(name);
            std::filesystem::create_directory(name);
            EXPECT_THROW(list.Remember(text), lists::Error);
            std::filesystem::remove(name);
            continue;
        case Step::AnotherProgramRemoves:
            // The tail goes with the file.
            std::filesystem::remove(name);
            tail.clear();
            name = "Base.ini";
            continue;
        case Step::AnotherProgramWrites:
            WriteBytes(name, lists::url_file::JoinLines(list.Entries()) + text + "\r\n" + tail);
            continue;
        }
        EXPECT_EQ(ReadBytes(name), lists::url_file::JoinLines(list.Entries()) + tail);
    }
    EXPECT_EQ(list.Entries(), (Lines{"b", "c", "d", "e", "f", "g"}));
}


// The drop-down hands over the text of the list's own entry; the removal that follows a save
// edits the bytes written last, whichever row it takes out.
TEST_F(AddressListTest, ForgettingTheListsOwnEntryRemovesExactlyThatLine)
{
    const Lines file = {"a.example", "bb.example", "c", "http://a-long-address.example/path"};
    for (std::size_t row = 0; row < file.size(); ++row) {
        SCOPED_TRACE(file[row]);
        TemporaryWorkingFolder fresh;
        WriteBytes("base.ini", lists::url_file::JoinLines(file));
        AddressList list;
        list.Load();
        // A save before, so the removal splices the bytes written last.
        ASSERT_TRUE(list.Remember("d"));
        const Lines before = list.Entries();
        const auto at = std::find(before.begin(), before.end(), file[row]) - before.begin();
        ASSERT_TRUE(list.Forget(std::string(list.At(static_cast<std::size_t>(at)))));
        Lines expected = file;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
        expected.insert(std::upper_bound(expected.begin(), expected.end(), std::string("d")), "d");
        EXPECT_EQ(list.Entries(), expected);
        EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(expected));
    }
}
TEST_F(AddressListTest, FailedSaveKeepsTheNewEntryInTheList)
{
    std::filesystem::create_directory("Base.ini");
    AddressList list;
    list.Assign({"a"});
    try {
        list.Remember("b");
        ADD_FAILURE() << "no error";
    } catch (const lists::Error& error) {
        EXPECT_STREQ(error.what(), "Cannot create file Base.ini");
    }
    EXPECT_EQ(list.Entries(), (Lines{"a", "b"}));

    // Once the file can be written, the next addition saves everything.
    std::filesystem::remove("Base.ini");
    EXPECT_TRUE(list.Remember("c"));
    EXPECT_EQ(ReadBytes("Base.ini"), "a\r\nb\r\nc\r\n");
}

// The code `body` returns, run in a child of the test process: for changes to a process that
// cannot be taken back (a file size limit, a filter of system calls). -1 when the child did not
// end normally.
int ExitCodeOfChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == -1)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A save edits the bytes it wrote or loaded last; a write that fails (a full disk, which a file
// size limit stands in for) must leave them as they were, or the next save writes a wrong file.
TEST_F(AddressListTest, AnEditWhoseWriteFailedLeavesTheFileAndTheNextSaveRight)
{
    struct Case {
        const char* name;
        std::function<bool(AddressList&)> edit;
        Lines after; // once "e" is remembered too
    };
    const Case cases[] = {
        {"remembered", [](AddressList& list) { return list.Remember("c"); }, {"a", "b", "c", "d", "e"}},
        {"forgotten", [](AddressList& list) { return list.Forget("b"); }, {"a", "d", "e"}},
        {"the first forgotten", [](AddressList& list) { return list.Forget("a"); }, {"b", "d", "e"}},
        {"the last forgotten", [](AddressList& list) { return list.Forget("d"); }, {"a", "b", "e"}},
    };
    const std::string saved = "a\r\nb\r\nd\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("base.ini", saved);
        // The limit must not reach the test process itself.
        const int exited = ExitCodeOfChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            AddressList list;
            list.Load();
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t most = limit.rlim_cur;
            limit.rlim_cur = 4;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int code = 0;
            try {
                c.edit(list);
                code = 1;
            } catch (const lists::Error& error) {
                if (std::string(error.what()) != "Stream write error")
                    code = 2;
            }
            if (code == 0 && ReadBytes("base.ini") != saved)
                code = 3;
            limit.rlim_cur = most;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (code == 0 && !list.Remember("e"))
                code = 4;
            if (code == 0 && list.Entries() != c.after)
                code = 5;
            return code;
        });
        EXPECT_EQ(exited, 0) << "1: no error, 2: another message, 3: the file changed, 4: not saved, 5: other entries";
        EXPECT_EQ(ReadBytes("base.ini"), lists::url_file::JoinLines(c.after));
    }
}

// From now on every fsync of this process fails as a disk that lost the bytes would; for a child
// of the test only, as it cannot be taken back.
bool FailEverySync()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The known bytes take a one-line edit while the disk takes the file; a sync that fails after that
// must give the bytes and the entries' views back, or the entries read shifted bytes and the next
// merge takes the failed edit for the file's.
TEST_F(AddressListTest, AnEditWhoseSyncFailedLeavesTheEntriesAndTheBaseRight)
{
    struct Case {
        const char* name;
        std::function<bool(AddressList&)> edit;
        Lines after; // once another program has added "x"
    };
    const Case cases[] = {
        {"remembered", [](AddressList& list) { return list.Remember("c"); }, {"a", "b", "c", "d", "x"}},
        {"remembered first", [](AddressList& list) { return list.Remember("0"); }, {"0", "a", "b", "d", "x"}},
        {"forgotten", [](AddressList& list) { return list.Forget("b"); }, {"a", "d", "x"}},
        {"the last forgotten", [](AddressList& list) { return list.Forget("d"); }, {"a", "b", "x"}},
    };
    const std::string saved = "a\r\nb\r\nd\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("base.ini", saved);
        const int exited = ExitCodeOfChild([&] {
            AddressList list;
            list.Load();
            int code = FailEverySync() ? 0 : 6;
            if (code == 0) {
                try {
                    c.edit(list);
                    code = 1;
                } catch (const lists::Error& error) {
                    if (std::string(error.what()) != "Stream write error")
                        code = 2;
                }
            }
            if (code == 0 && ReadBytes("base.ini") != saved)
                code = 3;
            Lines expected = c.after;
            expected.erase(std::find(expected.begin(), expected.end(), "x"));
            if (code == 0 && list.Entries() != expected)
                code = 4;
            // Another program adds a line; the take-in compares the file with the base, which reads
            // no sync.
            if (code == 0) {
                WriteBytes("base.ini", saved + "x\r\n");
                lists_test::TakeInFileOnceStill(list);
                if (list.Entries() != c.after)
                    code = 5;
            }
            return code;
        });
        EXPECT_EQ(exited, 0) << "1: no error, 2: another message, 3: the file changed, 4: other entries, "
                                             "5: the take-in undid the edit or took it for the file's, 6: no filter";
    }
}

TEST_F(AddressListTest, FailedLoadLeavesTheListEmpty)
{
    AddressList list;
    list.Assign({"a"});
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    try {
        list.Load();
        ADD_FAILURE() << "no error";
    } catch (const lists::Error& error) {
        EXPECT_STREQ(error.what(), "Cannot open file base.ini");
    }
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(list.Remember("first"));
    EXPECT_EQ(ReadBytes("Base.ini"), "first\r\n");
}

// A long file is looked through in parts to see whether it needs sorting; a line out of order
// where two parts meet is found as one anywhere else.
TEST_F(AddressListTest, ALongFileOutOfOrderInOnePlaceIsSortedWhenReadAhead)
{
    Lines sorted;
    for (int i = 0; i < 200000; ++i)
        sorted.push_back("http://site" + std::to_string(1000000 + i) + ".example/");
    for (const std::size_t swapped : {std::size_t{0}, sorted.size() / 4 - 1, sorted.size() / 2 - 1, sorted.size() - 2}) {
        SCOPED_TRACE(swapped);
        Lines lines = sorted;
        std::swap(lines[swapped], lines[swapped + 1]);
        WriteBytes("base.ini", lists::url_file::JoinLines(lines));
        AddressList::ReadAhead();
        AddressList list;
        list.Load();
        EXPECT_EQ(list.Entries(), sorted);
    }
}

TEST_F(AddressListTest, LoadTakesWhatWasReadAheadOnlyWhileTheFileIsTheOneRead)
{
    struct Case {
        const char* name;
        // What the file holds when the reading ahead starts (nullptr: no file), and at the Load.
        const char* before;
        const char* atLoad;
        // The locale of the list that loads, when it differs from the one read ahead in.
        const char* loadLocale;
        Lines loaded;
    };
    const Case cases[] = {
        {"unchanged", "b\r\nA\r\na\r\n", "b\r\nA\r\na\r\n", nullptr, {"A", "a", "b"}},
        {"saved again by another program", "b\r\na\r\n", "b\r\na\r\nc\r\n", nullptr, {"a", "b", "c"}},
        {"made after the reading ahead", nullptr, "b\r\na\r\n", nullptr, {"a", "b"}},
        {"another order", "Apple\r\nяблоко\r\n", "Apple\r\nяблоко\r\n", "ru_RU.UTF-8", {"яблоко", "Apple"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("base.ini");
        if (c.before)
            WriteBytes("base.ini", c.before);
        AddressList::ReadAhead();
        AddressList::AwaitReadAhead();
        if (std::string(c.before ? c.before : "") != c.atLoad) {
            std::filesystem::remove("base.ini");
            WriteBytes("base.ini", c.atLoad);
        }
        std::optional<ScopedLocaleEnvironment> locale;
        if (c.loadLocale)
            locale.emplace(nullptr, nullptr, c.loadLocale);
        AddressList list;
        list.Load();
        EXPECT_EQ(list.Entries(), c.loaded);
        // A save after it merges against what was loaded, and loses nothing.
        EXPECT_TRUE(list.Remember("d"));
        Lines again = c.loaded;
        again.push_back("d");
        AddressList check;
        check.Load();
        EXPECT_EQ(check.Entries(), again);
    }
    // A reading ahead that met no file leaves the failure to the Load, which reports it.
    std::filesystem::remove("base.ini");
    AddressList::ReadAhead();
    AddressList list;
    EXPECT_THROW(list.Load(), lists::Error);
}

TEST_F(AddressListTest, BytesThatAreNotUtf8LoadAndSaveBackUnchanged)
{
    const Lines lines = {"http://\xff\xfe/", "\xc3(", "ok", "\xe2\x82", "\xed\xa0\x80", "\x80", "\xf4\x90\x80\x80"};
    WriteBytes("base.ini", lists::url_file::JoinLines(lines));
    AddressList list;
    list.Load();
    Lines sortedLines = lines;
    std::sort(sortedLines.begin(), sortedLines.end());
    Lines loaded = list.Entries();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, sortedLines);

    EXPECT_TRUE(list.Remember("\xfe\xfe new"));
    const std::string saved = ReadBytes("base.ini");
    EXPECT_EQ(saved, lists::url_file::JoinLines(list.Entries()));
    // The saved order is the list's own, so loading it again changes nothing.
    AddressList again;
    again.Load();
    EXPECT_EQ(again.Entries(), list.Entries());
}

TEST_F(AddressListTest, VeryLongEntriesLoadMatchAndSave)
{
    const std::string page(4096, 'p');
    const std::string huge = "http://huge/" + std::string(1 << 20, 'h');
    WriteBytes("base.ini", huge + "\r\n" + page + "\n" + "short");
    AddressList list;
    list.Load();
    ASSERT_EQ(list.Entries(), (Lines{huge, page, "short"}));

    const std::string typed = "HTTP://HUGE/" + std::string(5000, 'H');
    auto match = list.CompletionFor(typed);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->index, 0u);
    EXPECT_EQ(match->matchedBytes, typed.size());
    EXPECT_EQ(list.CompletionFor(std::string(4096, 'P'))->index, 1u);
    EXPECT_FALSE(list.CompletionFor(std::string(4097, 'P')));

    EXPECT_TRUE(list.Remember(page + "p"));
    EXPECT_EQ(ReadBytes("base.ini"), huge + "\r\n" + page + "\r\n" + page + "p\r\nshort\r\n");
}

TEST_F(AddressListTest, CompletionFindsTheFirstEntryThatBeginsWithTheTextIgnoringCase)
{
    AddressList list;
    list.Assign({"zoo", "example.com/b", "Example.com/a", "фото.рф", "straße.de", "strasz.eu", "\xff\xfe" "abc"});
    struct Case {
        std::string typed;
        std::optional<std::string> entry;
        std::size_t matchedBytes;
    };
    const Case cases[] = {
        {"EXAMPLE", "Example.com/a", 7},
        {"example.com/B", "example.com/b", 13},
        {"Ф", "фото.рф", 2},
        {"ФОТО.", "фото.рф", 9},
        {"STRASSE", "straße.de", 7},
        {"straß", "straße.de", 6},
        {"STRAS", "strasz.eu", 5}, // "straße" would be cut inside its ß
        {"\xff\xfe" "A", "\xff\xfe" "abc", 3},
        {"", std::string(list.At(0)), 0},
        {"q", std::nullopt, 0},
        {"zoo.", std::nullopt, 0},
        {"exemple", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto match = list.CompletionFor(c.typed);
        ASSERT_EQ(match.has_value(), c.entry.has_value());
        if (!match)
            continue;
        EXPECT_EQ(list.At(match->index), *c.entry);
        EXPECT_EQ(match->matchedBytes, c.matchedBytes);
    }
}

TEST_F(AddressListTest, CompletionPairsCaseTheWayTheUsersLanguageDoes)
{
    struct Case {
        const char* locale;
        const char* typed;
        const char* entry;
        std::size_t matchedBytes;
    };
    // Turkish and Azeri pair İ with i and I with ı; other languages pair I with i, and İ folds to
    // i with a dot above, which a typed i alone does not cover.
    const Case cases[] = {
        {"tr_TR.UTF-8", "i", "İstanbul.tr", 2},
        {"tr_TR.UTF-8", "İ", "İstanbul.tr", 2},
        {"tr_TR.UTF-8", "I", "ırmak.tr", 2},
        {"tr_TR.UTF-8", "IRMAK", "ırmak.tr", 6},
        {"tr_TR.UTF-8", "ı", "ırmak.tr", 2},
        {"az_AZ.UTF-8", "I", "ırmak.tr", 2},
        {"en_US.UTF-8", "i", "istanbul.tr", 1},
        {"en_US.UTF-8", "I", "istanbul.tr", 1},
        {"en_US.UTF-8", "ı", "ırmak.tr", 2},
        {"de_DE.UTF-8", "İ", "İstanbul.tr", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " / " + c.typed);
        ScopedLocaleEnvironment locale(nullptr, nullptr, c.locale);
        AddressList list;
        list.Assign({"İstanbul.tr", "istanbul.tr", "ırmak.tr"});
        auto match = list.CompletionFor(c.typed);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(list.At(match->index), c.entry);
        EXPECT_EQ(match->matchedBytes, c.matchedBytes);
    }
}

TEST_F(AddressListTest, CompletionFollowsTheListAsItChanges)
{
    AddressList list;
    list.Assign({"bravo", "charlie"});
    EXPECT_EQ(list.CompletionFor("CH")->index, 1u);
    list.Remember("alpha");
    EXPECT_EQ(list.CompletionFor("CH")->index, 2u);
    EXPECT_EQ(list.CompletionFor("AL")->index, 0u);
    list.Remember("Charlie");
    EXPECT_EQ(list.At(list.CompletionFor("CH")->index), "charlie");
    list.Assign({"delta"});
    EXPECT_FALSE(list.CompletionFor("CH"));
    EXPECT_EQ(list.CompletionFor("D")->index, 0u);
    WriteBytes("Base.ini", "echo\r\n");
    list.Load();
    EXPECT_FALSE(list.CompletionFor("D"));
    EXPECT_EQ(list.CompletionFor("E")->index, 0u);
}

// The index must give what reading every entry in list order would give.
TEST_F(AddressListTest, CompletionAgreesWithReadingEveryEntry)
{
    const std::string pieces[] = {"a", "A", "b", "ß", "ss", "SS", "ф", "Ф", "é", "E", "\xff", "/", ".", "ﬁ", "fi"};
    std::mt19937 random(11);
    auto text = [&](int maxPieces) {
        std::string t;
        for (int n = std::uniform_int_distribution<int>(0, maxPieces)(random); n > 0; --n)
            t += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        return t;
    };
    Lines entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back(text(6));
    AddressList list;
    list.Assign(entries);
    for (int round = 0; round < 2000; ++round) {
        if (round % 100 == 99)
            list.Remember(text(6));
        const std::string typed = text(4);
        std::optional<lists::Completion> expected;
        for (std::size_t i = 0; i < list.Count() && !expected; ++i) {
            if (auto matched = lists::FoldedPrefixLength(list.At(i), lists::FoldCase(typed)))
                expected = lists::Completion{i, *matched};
        }
        SCOPED_TRACE(typed);
        auto actual = list.CompletionFor(typed);
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (actual) {
            EXPECT_EQ(actual->index, expected->index);
            EXPECT_EQ(actual->matchedBytes, expected->matchedBytes);
        }
    }
}

} // namespace
