// SPDX-License-Identifier: MIT
// A long random walk of the address list and other programs over one URL file, beside a model of
// what the file and the list must hold: the file is the user's data, and a fault of the storage
// loses some of it only after a particular run of saves, appends and rewrites.
#include "lists/address_list.h"
#include "lists/collation.h"
#include "lists/error.h"
#include "lists/url_file.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using lists::AddressList;
using lists_test::AsNobody;
using lists_test::ReadBytes;
using lists_test::ScopedLocaleEnvironment;
using lists_test::TakeInFileOnceStill;
using lists_test::TemporaryWorkingFolder;
using lists_test::WriteBytes;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The reading rules, written out again plainly so that the model does not share the code it checks:
// CR, LF and CR LF end a line, a NUL ends the text, text after the last break is a line too.
Lines LinesOf(const std::string& bytes)
{
    Lines lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

std::string AfterText(const std::string& bytes)
{
    const std::size_t nul = bytes.find('\0');
    return nul == std::string::npos ? std::string() : bytes.substr(nul);
}

std::set<std::string> SetOf(const Lines& lines)
{
    return {lines.begin(), lines.end()};
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n"s + '\0') != std::string::npos;
}

std::string Shown(const std::string& text)
{
    std::ostringstream out;
    out << '"';
    for (const unsigned char c : text.substr(0, 60)) {
        if (c < 0x20 || c >= 0x7f)
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        else
            out << c;
    }
    out << (text.size() > 60 ? "...\"" : "\"");
    return out.str();
}

std::string Shown(const Lines& lines)
{
    std::string shown = "{";
    for (const std::string& line : lines)
        shown += Shown(line) + " ";
    return shown + "}";
}

// Addresses a person types or another program writes: case variants, bytes that are not UTF-8,
// an empty one, long ones, and a few that hold line breaks or a NUL.
Lines Addresses()
{
    Lines pool = {
        "http://a.example/", "HTTP://A.EXAMPLE/", "http://A.example/", "http://b.example/path?q=1", "b", "B", "",
        "x", "caf\xc3\xa9.example", "CAF\xc3\x89.example", "\xff\xfe\x80", "\xc3", "\xc3\x9f", "SS", "ss",
        std::string(5000, 'l'), std::string(5000, 'l') + "L", "a b\tc", " leading", "trailing ",
    };
    for (int i = 0; i < 24; ++i)
        pool.push_back("http://site" + std::to_string(i) + ".example/");
    return pool;
}

const Lines kBroken = {"a\rb", "a\nb", "c\r\nd", "nul\0after"s, "\r", "end\n"};

// One walk: the list under test, and what the model says the file and the list hold.
class Walk {
public:
    explicit Walk(unsigned seed) : random_(seed), seed_(seed) {}

    // "" when every step kept the file and the list as the model has them, else the first fault.
    std::string Run(int steps)
    {
        WriteBytes("base.ini", disk_);
        list_.Load();
        for (step_ = 0; step_ < steps && failure_.empty(); ++step_) {
            Step();
            if (trace_)
                std::fprintf(stderr, "%d %s unsaved %s list %s file %s\n", step_, did_.c_str(), Shown(Lines(unsaved_.begin(), unsaved_.end())).c_str(), Shown(list_.Entries()).c_str(), Shown(ReadBytes("base.ini")).c_str());
            if (failure_.empty())
                Check();
        }
        // Nothing but the file, the files links led to and nothing left half-written.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name != "base.ini" && name.rfind("target", 0) != 0)
                Fail("left behind: " + name);
        }
        return failure_;
    }

private:
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

    std::string AnyAddress()
    {
        if (OneIn(12))
            return kBroken[Below(kBroken.size())];
        return pool_[Below(pool_.size())];
    }

    void Fail(const std::string& what)
    {
        if (failure_.empty())
            failure_ = "seed " + std::to_string(seed_) + ", step " + std::to_string(step_) + " (" + did_ + "): " + what;
    }

    void Step()
    {
        const std::size_t kind = Below(100);
        if (kind < 22)
            Remember(OneIn(3) && !model_.empty() ? model_[Below(model_.size())] : AnyAddress());
        else if (kind < 34)
            Forget(!model_.empty() && !OneIn(4) ? model_[Below(model_.size())] : AnyAddress());
        else if (kind < 38)
            ForgetShown();
        else if (kind < 56)
            Append();
        else if (kind < 68)
            Rewrite();
        else if (kind < 70)
            EditAndAppend();
        else if (kind < 73)
            TakeIn();
        else if (kind < 75)
            StartPickUp();
        else if (kind < 77)
            Load();
        else if (kind < 88)
            SaveIntoAFullDisk();
        else
            SaveIntoAFolderOrFileNotWritable();
    }

    // The three-way merge a save or a take-in makes: what the file gained since the list last met
    // it joins, what it lost leaves, and what the list itself changed stays.
    void Merge(const Lines& now)
    {
        const std::set<std::string> before = SetOf(base_);
        const std::set<std::string> after = SetOf(now);
        std::erase_if(model_, [&](const std::string& entry) { return before.count(entry) && !after.count(entry); });
        for (const std::string& line : after) {
            if (!before.count(line) && std::find(model_.begin(), model_.end(), line) == model_.end())
                model_.push_back(line);
        }
        base_ = now;
    }

    // A change the list saves: the merge with the file as it is, then `change` on the model.
    // `fails` says whether the write is refused for the bytes it would write.
    void ExpectSave(const std::function<void()>& change, const std::function<bool(std::size_t)>& fails,
        const std::function<bool()>& operation)
    {
        // The user's change is later than whatever the file shows.
        Merge(LinesOf(disk_));
        change();
        std::size_t size = AfterText(disk_).size();
        for (const std::string& entry : model_)
            size += entry.size() + 2;
        const bool failing = fails(size);
        bool changed = false;
        std::string error;
        try {
            changed = operation();
        } catch (const lists::Error& e) {
            error = e.what();
        }
        if (!changed && error.empty())
            return Fail("the list did not change");
        if (failing) {
            if (error.empty())
                return Fail("a save that should fail did not");
            // Until the next save the file is as it was.
            return;
        }
        if (!error.empty())
            return Fail("save failed: " + error);
        forgotten_.insert(unsaved_.begin(), unsaved_.end());
        unsaved_.clear();
        disk_ = lists::url_file::JoinLines(list_.Entries()) + AfterText(disk_);
        base_ = LinesOf(disk_);
    }

    void Remembered(const std::string& address)
    {
        if (std::find(model_.begin(), model_.end(), address) == model_.end())
            model_.push_back(address);
        forgotten_.erase(address);
        unsaved_.erase(address);
    }

    void Forgotten(const std::string& address)
    {
        std::erase(model_, address);
        unsaved_.insert(address);
        othersWrote_.erase(address);
    }

    void Remember(const std::string& address)
    {
        did_ = "remember " + Shown(address);
        if (HasLineBreak(address)) {
            try {
                list_.Remember(address);
                Fail("an address with a line break was taken");
            } catch (const lists::Error&) {
            }
            return;
        }
        if (std::find(model_.begin(), model_.end(), address) != model_.end()) {
            if (list_.Remember(address))
                Fail("a held address was added again");
            return;
        }
        ExpectSave([&] { Remembered(address); }, Writable(),
            [&] { return list_.Remember(address); });
    }

    void Forget(const std::string& address)
    {
        did_ = "forget " + Shown(address);
        if (std::find(model_.begin(), model_.end(), address) == model_.end()) {
            if (list_.Forget(address))
                Fail("an absent address was removed");
            return;
        }
        ExpectSave(
            [&] { Forgotten(address); },
            Writable(), [&] { return list_.Forget(address); });
    }

    // The drop-down hands over a view of the list's own entry.
    void ForgetShown()
    {
        if (list_.Count() == 0)
            return;
        const std::size_t row = Below(list_.Count());
        Forget(std::string(list_.At(row)));
        did_ += " (row " + std::to_string(row) + ")";
    }

    std::function<bool(std::size_t)> Writable() const
    {
        return [](std::size_t) { return false; };
    }

    std::string SomeLines(bool allowBroken)
    {
        std::string text;
        const char* const breaks[] = {"\r\n", "\n", "\r"};
        const std::size_t count = 1 + Below(3);
        const char* const lineEnd = breaks[Below(3)];
        for (std::size_t i = 0; i < count; ++i) {
            text += allowBroken ? AnyAddress() : pool_[Below(pool_.size())];
            if (i + 1 < count || !OneIn(4))
                text += lineEnd;
        }
        return text;
    }

    // Another program has written `bytes` to the file: what it added is its, what it dropped is gone.
    void OtherProgramWrote(const std::string& bytes)
    {
        const std::set<std::string> before = SetOf(LinesOf(disk_));
        const std::set<std::string> after = SetOf(LinesOf(bytes));
        for (const std::string& line : after) {
            if (before.count(line))
                continue;
            forgotten_.erase(line);
            // A removal this list has still to save of a line its base holds takes the line again,
            // as the merge cannot tell it was dropped and put back meanwhile.
            if (unsaved_.count(line) && std::find(base_.begin(), base_.end(), line) != base_.end())
                continue;
            unsaved_.erase(line);
            othersWrote_.insert(line);
        }
        for (const std::string& line : before) {
            if (after.count(line))
                continue;
            othersWrote_.erase(line);
            // An addition this list has still to save is the user's, whoever drops the line.
            const bool unsavedAddition = std::find(model_.begin(), model_.end(), line) != model_.end()
                && std::find(base_.begin(), base_.end(), line) == base_.end();
            if (!unsavedAddition)
                forgotten_.insert(line);
        }
        disk_ = bytes;
    }

    void Append()
    {
        const std::string added = SomeLines(true);
        did_ = "append " + Shown(added);
        const int fd = ::open("base.ini", O_WRONLY | O_APPEND);
        if (fd < 0 || ::write(fd, added.data(), added.size()) != static_cast<ssize_t>(added.size()))
            return Fail("cannot append");
        ::close(fd);
        OtherProgramWrote(disk_ + added);
    }

    void Rewrite()
    {
        Lines lines = LinesOf(disk_);
        std::string tail = AfterText(disk_);
        std::string how;
        switch (Below(5)) {
        case 0:
            std::shuffle(lines.begin(), lines.end(), random_);
            how = "reordered";
            break;
        case 1:
            for (std::size_t n = 1 + Below(3); n > 0 && !lines.empty(); --n)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Below(lines.size())));
            how = "lines removed";
            break;
        case 2:
            lines.clear();
            tail.clear();
            how = "emptied";
            break;
        case 3:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(Below(lines.size() + 1)), pool_[Below(pool_.size())]);
            if (!lines.empty())
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Below(lines.size())));
            how = "one line for another";
            break;
        default:
            how = "unchanged";
            break;
        }
        if (OneIn(8))
            tail = "\0other program's"s + (OneIn(2) ? "\r\nhttp://hidden.example/\r\n" : "");
        const char* const breaks[] = {"\r\n", "\n", "\r"};
        const char* const lineEnd = breaks[Below(3)];
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + lineEnd;
        if (!bytes.empty() && tail.empty() && OneIn(3))
            bytes.resize(bytes.size() - std::string(lineEnd).size());
        bytes += tail;
        switch (Below(3)) {
        case 0: {
            did_ = "rewrite in place, " + how;
            const int fd = ::open("base.ini", O_WRONLY | O_TRUNC);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                return Fail("cannot rewrite");
            ::close(fd);
            break;
        }
        case 1:
            did_ = "rewrite by rename, " + how;
            WriteBytes("base.ini.new", bytes);
            if (::rename("base.ini.new", "base.ini") != 0)
                return Fail("cannot rename");
            break;
        default: {
            const std::string target = "target" + std::to_string(targets_++) + ".ini";
            did_ = "replace by a link to " + target + ", " + how;
            WriteBytes(target, bytes);
            std::filesystem::create_symlink(target, "base.ini.link");
            if (::rename("base.ini.link", "base.ini") != 0)
                return Fail("cannot rename the link");
            break;
        }
        }
        did_ += " " + Shown(bytes);
        OtherProgramWrote(bytes);
    }

    // An editor that saves in place: one letter changed well before the end, and a line added.
    void EditAndAppend()
    {
        std::string bytes = disk_;
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        if (end < 100)
            return;
        const std::size_t at = Below(end - 80);
        if (bytes[at] == '\r' || bytes[at] == '\n')
            return;
        bytes[at] = bytes[at] == 'q' ? 'Q' : 'q';
        const std::string added = pool_[Below(pool_.size())] + "\r\n";
        bytes.insert(end, added);
        did_ = "edit at " + std::to_string(at) + " and append " + Shown(added);
        const int fd = ::open("base.ini", O_WRONLY);
        if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            return Fail("cannot edit");
        ::close(fd);
        OtherProgramWrote(bytes);
    }

    void TakeIn()
    {
        did_ = "take in";
        TakeInFileOnceStill(list_);
        Merge(LinesOf(disk_));
    }

    // A reading on its thread that the next steps overtake: a save or a load drops it, a take-in
    // applies what it read and then reads again.
    void StartPickUp()
    {
        did_ = "start a pick-up";
        list_.TakeInFile();
    }

    void Load()
    {
        did_ = "load";
        list_.Load();
        model_ = LinesOf(disk_);
        base_ = model_;
        // What the list had still to save is dropped with it.
        unsaved_.clear();
    }

    // The disk fills: a file size limit refuses every byte.
    void SaveIntoAFullDisk()
    {
        const bool remember = OneIn(2) || model_.empty();
        const std::string address = remember ? pool_[Below(pool_.size())] : model_[Below(model_.size())];
        if (remember && std::find(model_.begin(), model_.end(), address) != model_.end())
            return;
        did_ = (remember ? "remember " : "forget ") + Shown(address) + " into a full disk";
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t most = limit.rlim_cur;
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto fails = [](std::size_t size) { return size > 0; };
        if (remember) {
            ExpectSave([&] { Remembered(address); }, fails,
                [&] { return list_.Remember(address); });
        } else {
            ExpectSave(
                [&] { Forgotten(address); },
                fails, [&] { return list_.Forget(address); });
        }
        limit.rlim_cur = most;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    // A folder that refuses new files gets the file rewritten in place, which a disk can fill
    // halfway through; a file the user may not write is never replaced.
    void SaveIntoAFolderOrFileNotWritable()
    {
        const std::string address = pool_[Below(pool_.size())];
        if (std::find(model_.begin(), model_.end(), address) != model_.end())
            return;
        const std::size_t which = Below(4);
        const bool folderShut = which != 1;
        const bool fileShut = which == 1 || which == 2;
        const std::size_t room = which == 3 ? disk_.size() / 2 : 0;
        did_ = "remember " + Shown(address) + (folderShut ? " in a shut folder" : "") + (fileShut ? " to a shut file" : "")
            + (room ? " into a disk with room for " + std::to_string(room) + " bytes" : "");
        if (folderShut)
            ::chmod(".", 0555);
        if (fileShut)
            ::chmod("base.ini", 0444);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t most = limit.rlim_cur;
        if (room) {
            limit.rlim_cur = room;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ExpectSave([&] { Remembered(address); }, [=](std::size_t size) { return fileShut || (room && size > room); },
            [&] { return list_.Remember(address); });
        limit.rlim_cur = most;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::chmod(".", 0755);
        ::chmod("base.ini", 0644);
    }

    void Check()
    {
        const std::string bytes = ReadBytes("base.ini");
        if (bytes != disk_)
            return Fail("the file holds " + Shown(LinesOf(bytes)) + " rather than " + Shown(LinesOf(disk_)));
        const std::set<std::string> inFile = SetOf(LinesOf(bytes));
        for (const std::string& line : othersWrote_) {
            if (!inFile.count(line))
                return Fail("another program's line was lost: " + Shown(line));
        }
        for (const std::string& line : forgotten_) {
            if (inFile.count(line))
                return Fail("a removed line came back: " + Shown(line));
        }
        Lines entries = list_.Entries();
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (collation_.Compare(entries[i], entries[i - 1]) < 0)
                return Fail("out of order: " + Shown(entries[i - 1]) + " before " + Shown(entries[i]));
        }
        Lines expected = model_;
        std::sort(entries.begin(), entries.end());
        std::sort(expected.begin(), expected.end());
        if (entries != expected)
            return Fail("the list holds " + Shown(entries) + " rather than " + Shown(expected));
    }

    std::mt19937 random_;
    unsigned seed_;
    int step_ = 0;
    std::string did_;
    std::string failure_;
    const Lines pool_ = Addresses();
    const lists::Collation collation_{"en_US"};
    int targets_ = 0;
    // Every step on the error output, for a person following a failing seed.
    const bool trace_ = std::getenv("LUNVARD_WALK_TRACE") != nullptr;

    AddressList list_;
    std::string disk_ = "http://b.example/path?q=1\r\nx\r\nb\r\nb\r\n";
    // The entries the list must hold, in any order, and the file's lines as it last met them.
    Lines model_ = LinesOf(disk_);
    Lines base_ = model_;
    // Lines other programs added that nobody removed since, and lines removed that nobody added since.
    std::set<std::string> othersWrote_;
    std::set<std::string> forgotten_;
    // Lines this list forgot whose removal no save has written yet.
    std::set<std::string> unsaved_;
};

class UrlFileWalk : public testing::Test {
protected:
    ScopedLocaleEnvironment locale_{nullptr, nullptr, "en_US.UTF-8"};
    TemporaryWorkingFolder folder_;
};

// Each walk runs as nobody, so that a folder or a file without write rights refuses the list as it
// refuses a user, and in a process of its own, so that the walks go on side by side while each
// waits for the file to hold still. LUNVARD_WALK_SEED walks that one seed instead,
// LUNVARD_WALK_STEPS that many steps, and LUNVARD_WALK_TRACE prints each step.
TEST_F(UrlFileWalk, EveryStepKeepsTheFileAndTheListAsTheModelHasThem)
{
    std::vector<unsigned> seeds = {1, 2, 3, 4, 5, 6};
    if (const char* seed = std::getenv("LUNVARD_WALK_SEED"))
        seeds = {static_cast<unsigned>(std::strtoul(seed, nullptr, 10))};
    int steps = 400;
    if (const char* count = std::getenv("LUNVARD_WALK_STEPS"))
        steps = std::atoi(count);
    // The checks run as nobody, who must reach a folder of its own in the test's.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0711), 0);
    std::vector<std::unique_ptr<testsupport::NobodyChild>> walks;
    for (const unsigned seed : seeds) {
        const std::filesystem::path folder = folder_.path() / std::to_string(seed);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), lists_test::NobodyUid(), lists_test::NobodyGid()), 0);
        walks.push_back(std::make_unique<testsupport::NobodyChild>([folder, seed, steps] {
            std::signal(SIGXFSZ, SIG_IGN);
            std::filesystem::current_path(folder);
            return Walk(seed).Run(steps);
        }));
    }
    for (const auto& walk : walks)
        EXPECT_EQ(walk->Wait(), "");
}

} // namespace
