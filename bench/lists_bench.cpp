// SPDX-License-Identifier: MIT
// Speed of the address list against the plain file work it cannot avoid, measured in one run:
//   Load of a sorted 100,000-line URL file    vs reading the file and splitting its lines (goal 3x)
//   Remember of a new address, save included   vs one write() + fsync() of the same bytes (goal 1.5x)
//   CompletionFor over 100,000 entries with a text that begins none of them (goal under 1 ms)
//   Remember when another program has added lines since the last save (the merge) vs write + fsync
//   Forget of one address (Shift+Delete), save included  vs one write() + fsync() (goal 1.5x)
//   TakeInFile after another program's save, and after its append of one line: the main thread's
//     time until the line is in  vs reading and splitting the file
//   A file that holds one 50 MB line as well: load and build the index vs reading and splitting it,
//   the first keystroke (goal under 50 ms), and the memory at its peak against the file's size
//   (goal under 3x)
//   A file of 1,000,000 addresses: the memory the list and its index hold once loaded, and at the
//   peak of the load, against the file's size (goal 3x each), and the first save after the load
//   vs writing the same bytes to a new file, syncing it and renaming it over the old one (goal
//   1.2x; the save also syncs the folder, which the baseline does not)
#include "lists/address_list.h"
#include "lists/url_file.h"
#include "tests/support/process_tree.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <sys/wait.h>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kEntries = 100000;
const char* const kNothingBegins = "https://www.qzxv-nowhere.example/";

// Addresses as people type them: mostly https, some www., hosts made of syllables, a few
// Cyrillic hosts, short paths and the odd query.
std::vector<std::string> MakeAddresses(std::size_t count)
{
    static const char* const syllables[] = {"ka", "mo", "re", "lu", "ti", "va", "no", "shi", "pe", "dor", "an",
                                            "el", "vi", "sa", "to", "mi", "go", "ber", "li", "us", "ne", "ra"};
    static const char* const cyrillic[] = {"мир", "дом", "сад", "лес", "кот", "ток"};
    static const char* const tlds[] = {".com", ".ru", ".org", ".net", ".de", ".io", ".info", ".рф"};
    static const char* const words[] = {"news", "blog", "item", "docs", "wiki", "shop", "img", "a", "en", "search"};
    std::mt19937 random(2024);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::set<std::string> unique;
    while (unique.size() < count) {
        std::string url = pick(10) < 7 ? "https://" : "http://";
        if (pick(2) == 0)
            url += "www.";
        if (pick(20) == 0) {
            url += cyrillic[pick(std::size(cyrillic))];
            url += cyrillic[pick(std::size(cyrillic))];
        } else {
            for (std::size_t n = 2 + pick(2); n > 0; --n)
                url += syllables[pick(std::size(syllables))];
        }
        url += tlds[pick(std::size(tlds))];
        for (std::size_t n = pick(3); n > 0; --n) {
            url += '/';
            url += words[pick(std::size(words))];
        }
        if (pick(4) == 0)
            url += "?id=" + std::to_string(pick(100000));
        unique.insert(std::move(url));
    }
    std::vector<std::string> addresses(unique.begin(), unique.end());
    std::shuffle(addresses.begin(), addresses.end(), random);
    return addresses;
}

// One folder per file, each holding a base.ini; made once for the whole run.
struct Files {
    std::filesystem::path root;
    std::filesystem::path sorted;
    std::filesystem::path shuffled;
    std::vector<std::string> entries; // in list order
    std::size_t bytes = 0;

    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lunvard-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        sorted = root / "sorted";
        shuffled = root / "shuffled";
        std::filesystem::create_directories(sorted);
        std::filesystem::create_directories(shuffled);
        std::vector<std::string> addresses = MakeAddresses(kEntries);
        Write(shuffled / "base.ini", lists::url_file::JoinLines(addresses));
        lists::AddressList list;
        list.Assign(addresses);
        entries = list.Entries();
        const std::string bytesInOrder = lists::url_file::JoinLines(entries);
        bytes = bytesInOrder.size();
        Write(sorted / "base.ini", bytesInOrder);
    }
    ~Files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static void Write(const std::filesystem::path& path, const std::string& bytes)
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(fd);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// Makes `folder` the working directory for one benchmark.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

std::string ReadWhole(const char* name)
{
    std::string bytes;
    int fd = ::open(name, O_RDONLY);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

void Baseline_ReadAndSplitLines(benchmark::State& state)
{
    InFolder in(TheFiles().sorted);
    for (auto _ : state) {
        auto lines = lists::url_file::SplitLines(ReadWhole("base.ini"));
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = static_cast<double>(kEntries);
    state.counters["bytes"] = static_cast<double>(TheFiles().bytes);
}

// The sorted file is what the program writes; a shuffled one shows what sorting costs.
void LoadFile(benchmark::State& state, std::filesystem::path Files::*file)
{
    InFolder in(TheFiles().*file);
    lists::AddressList list;
    for (auto _ : state) {
        list.Load();
        benchmark::DoNotOptimize(list.Count());
    }
}

// The first lookup after a load also builds the completion index.
void LoadSortedFileThenFirstCompletion(benchmark::State& state)
{
    InFolder in(TheFiles().sorted);
    lists::AddressList list;
    for (auto _ : state) {
        list.Load();
        benchmark::DoNotOptimize(list.CompletionFor(kNothingBegins));
    }
}

void Baseline_WriteAndFsync(benchmark::State& state)
{
    const std::filesystem::path folder = TheFiles().root / "write";
    std::filesystem::create_directories(folder);
    InFolder in(folder);
    std::vector<std::string> entries = TheFiles().entries;
    entries.push_back("https://one-more.example/");
    const std::string bytes = lists::url_file::JoinLines(entries);
    for (auto _ : state) {
        int fd = ::open("Base.ini", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
}

// The fixture's entries in a list that saves into a folder of its own: each run of a benchmark
// starts from a file of its own, or its addresses would be known. The list has completed once, as
// the window has typed before it opens an address.
class SavingList {
    static std::filesystem::path FreshFolder(const std::string& name)
    {
        static int run = 0;
        const std::filesystem::path folder = TheFiles().root / (name + std::to_string(run++));
        std::filesystem::create_directories(folder);
        return folder;
    }

    // First in, last out: the list is made and goes inside its folder.
    InFolder in_;

public:
    explicit SavingList(const std::string& name) : in_(FreshFolder(name))
    {
        list.Assign(TheFiles().entries);
        list.CompletionFor(kNothingBegins);
    }

    lists::AddressList list;
};

void RememberNewAddress(benchmark::State& state)
{
    SavingList saving("remember");
    lists::AddressList& list = saving.list;
    std::size_t n = 0;
    for (auto _ : state)
        list.Remember("https://new" + std::to_string(n++) + ".example/page");
}

void CompletionThatMatchesNothing(benchmark::State& state)
{
    lists::AddressList list;
    list.Assign(TheFiles().entries);
    list.CompletionFor(kNothingBegins);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CompletionFor(kNothingBegins));
}

// One letter begins nearly every entry: the widest run the index has to look through.
void CompletionOfOneLetter(benchmark::State& state)
{
    lists::AddressList list;
    list.Assign(TheFiles().entries);
    list.CompletionFor("H");
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CompletionFor("H"));
}

// The same comparisons with the baseline and the operation taken in turn inside one loop, so
// that a machine busy with other work slows both alike; "ratio" is operation / baseline and
// the reported time is the operation's.
// `setup`, when given, runs untimed before each operation.
// The baseline of a save: the same bytes written once to a file and flushed to disk.
void WriteAndSync(benchmark::State& state, const char* name, const std::string& bytes)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
        state.SkipWithError("write failed");
    if (fd >= 0)
        ::close(fd);
}

// The baseline of a save that replaces the file: the same bytes written to a new file, synced and
// renamed over the old one.
void WriteSyncAndRename(benchmark::State& state, const char* name, const std::string& bytes)
{
    const std::string temporary = std::string(name) + ".new";
    WriteAndSync(state, temporary.c_str(), bytes);
    if (::rename(temporary.c_str(), name) != 0)
        state.SkipWithError("rename failed");
}

template <typename Baseline, typename Operation, typename Setup = void (*)()>
void Paired(benchmark::State& state, Baseline baseline, Operation operation, Setup setup = [] {})
{
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> baselineTime{0};
    std::chrono::duration<double> operationTime{0};
    bool baselineFirst = true;
    std::vector<double> ratios;
    for (auto _ : state) {
        std::chrono::duration<double> b{0}, o{0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool runBaseline = (turn == 0) == baselineFirst;
            if (!runBaseline)
                setup();
            const auto start = Clock::now();
            runBaseline ? baseline() : operation();
            (runBaseline ? b : o) = Clock::now() - start;
        }
        baselineFirst = !baselineFirst;
        baselineTime += b;
        operationTime += o;
        ratios.push_back(o / b);
        state.SetIterationTime(o.count());
    }
    state.counters["baseline_ms"] = benchmark::Counter(baselineTime.count() * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = operationTime.count() / baselineTime.count();
    // A disk's sync now and then takes several times its usual while: the middle turn's ratio
    // is not moved by one such turn, and the quartiles tell the spread of the turns.
    std::sort(ratios.begin(), ratios.end());
    auto quantile = [&ratios](std::size_t quarters) { return ratios.empty() ? 0 : ratios[(ratios.size() - 1) * quarters / 4]; };
    state.counters["median_ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio_q1"] = quantile(1);
    state.counters["ratio_q3"] = quantile(3);
}

void LoadSortedFileAgainstReadAndSplit(benchmark::State& state)
{
    InFolder in(TheFiles().sorted);
    lists::AddressList list;
    Paired(
        state,
        [] { benchmark::DoNotOptimize(lists::url_file::SplitLines(ReadWhole("base.ini")).data()); },
        [&] {
            list.Load();
            benchmark::DoNotOptimize(list.Count());
        });
}

void RememberNewAddressAgainstWriteAndFsync(benchmark::State& state)
{
    SavingList saving("paired");
    lists::AddressList& list = saving.list;
    std::vector<std::string> entries = TheFiles().entries;
    entries.push_back("https://one-more.example/");
    const std::string bytes = lists::url_file::JoinLines(entries);
    std::size_t n = 0;
    Paired(
        state,
        [&] { WriteAndSync(state, "plain.ini", bytes); },
        [&] { list.Remember("https://new" + std::to_string(n++) + ".example/page"); });
}

// Each turn removes another address, so every save writes one line less.
void ForgetAddressAgainstWriteAndFsync(benchmark::State& state)
{
    SavingList saving("forget");
    lists::AddressList& list = saving.list;
    list.Remember("https://first.example/");
    const std::string bytes = lists::url_file::JoinLines(TheFiles().entries);
    std::size_t n = 0;
    Paired(
        state,
        [&] { WriteAndSync(state, "plain.ini", bytes); },
        [&] {
            const std::string& address = TheFiles().entries[(n++ * 7919) % TheFiles().entries.size()];
            if (!list.Forget(address))
                state.SkipWithError("nothing removed");
        });
}

// Another program adds a line between two saves of this one, so each save merges.
void RememberAfterAnotherProgramAddedAgainstWriteAndFsync(benchmark::State& state)
{
    SavingList saving("merged");
    lists::AddressList& list = saving.list;
    list.Remember("https://first.example/");
    std::vector<std::string> entries = TheFiles().entries;
    entries.push_back("https://one-more.example/");
    const std::string bytes = lists::url_file::JoinLines(entries);
    std::size_t n = 0;
    Paired(
        state,
        [&] { WriteAndSync(state, "plain.ini", bytes); },
        [&] { list.Remember("https://mine" + std::to_string(n++) + ".example/page"); },
        [&] {
            const std::string theirs = "https://theirs" + std::to_string(n) + ".example/\r\n";
            int fd = ::open("Base.ini", O_WRONLY | O_APPEND);
            if (fd < 0 || ::write(fd, theirs.data(), theirs.size()) != static_cast<ssize_t>(theirs.size()))
                state.SkipWithError("append failed");
            ::close(fd);
        });
}

// The running program's side of another program's change: the main thread's time in TakeInFile
// until the new line is in the list (the reading runs on a thread of its own meanwhile) against
// reading and splitting the whole file. Another program either saves the list whole (renamed over
// the old file) or appends one line to it.
void TakeInFileAgainstReadAndSplit(benchmark::State& state, bool appended)
{
    using Clock = std::chrono::steady_clock;
    SavingList saving("taken");
    lists::AddressList& list = saving.list;
    list.Remember("https://first.example/");
    lists::AddressList other;
    other.Load();
    std::size_t n = 0;
    std::chrono::duration<double> baselineTime{0};
    std::chrono::duration<double> operationTime{0};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(lists::url_file::SplitLines(ReadWhole("Base.ini")).data());
        const std::chrono::duration<double> baseline = Clock::now() - start;
        const std::string theirs = "https://theirs" + std::to_string(n++) + ".example/";
        if (appended) {
            const std::string line = theirs + "\r\n";
            const int fd = ::open("Base.ini", O_WRONLY | O_APPEND);
            if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                state.SkipWithError("append failed");
            ::close(fd);
        } else {
            other.Remember(theirs);
        }
        // Take-ins come at most once a gap.
        std::this_thread::sleep_for(lists::AddressList::kTakeInGap);
        std::chrono::duration<double> spent{0};
        for (std::size_t joined = 0; joined == 0;) {
            const auto call = Clock::now();
            joined = list.TakeInFile();
            spent += Clock::now() - call;
            if (joined == 0 && !list.AwaitsStillFile()) {
                state.SkipWithError("nothing taken in");
                break;
            }
            if (joined == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        baselineTime += baseline;
        operationTime += spent;
        state.SetIterationTime(spent.count());
    }
    state.counters["baseline_ms"] = benchmark::Counter(baselineTime.count() * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = operationTime.count() / baselineTime.count();
}

// The sorted 100,000-line file with one line of 50 MB added, which sorts before every other.
const std::filesystem::path& LongLineFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = TheFiles().root / "long";
        std::filesystem::create_directories(made);
        std::vector<std::string> entries = TheFiles().entries;
        entries.insert(entries.begin(), "http://a-long.example/" + std::string(50u << 20, 'x'));
        Files::Write(made / "base.ini", lists::url_file::JoinLines(entries));
        return made;
    }();
    return folder;
}

void LoadFileWithA50MbLineAgainstReadAndSplit(benchmark::State& state)
{
    InFolder in(LongLineFolder());
    lists::AddressList list;
    Paired(
        state,
        [] { benchmark::DoNotOptimize(lists::url_file::SplitLines(ReadWhole("base.ini")).data()); },
        [&] {
            list.Load();
            list.PrepareCompletion();
        });
}

// The first typed character once the window is up and the index is built: "h" begins the 50 MB
// entry, which completion must not read past what was typed. The baseline is the same character
// with the 100,000 entries alone.
void FirstKeystrokeWithA50MbEntryAgainstWithout(benchmark::State& state)
{
    lists::AddressList plain;
    plain.Assign(TheFiles().entries);
    plain.PrepareCompletion();
    InFolder in(LongLineFolder());
    lists::AddressList list;
    list.Load();
    list.PrepareCompletion();
    Paired(
        state, [&] { benchmark::DoNotOptimize(plain.CompletionFor("h")); },
        [&] { benchmark::DoNotOptimize(list.CompletionFor("h")); });
}

// Runs `measure` in a child process of its own, so that nothing the other benchmarks held counts,
// and returns the figures it found there.
template <std::size_t N, typename Measure>
std::array<double, N> FiguresFromAChild(benchmark::State& state, Measure measure)
{
    std::array<double, N> figures{};
    int channel[2];
    if (::pipe(channel) != 0) {
        state.SkipWithError("no pipe");
        return figures;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const std::array<double, N> found = measure();
        [[maybe_unused]] ssize_t written = ::write(channel[1], found.data(), sizeof found);
        ::_exit(0);
    }
    if (::read(channel[0], figures.data(), sizeof figures) != sizeof figures)
        state.SkipWithError("no figure");
    ::waitpid(child, nullptr, 0);
    ::close(channel[0]);
    ::close(channel[1]);
    return figures;
}

// The highest resident memory while loading the file with the 50 MB line, building the index and
// answering the first keystroke, less what the process held before, against the file's size. It
// runs in a child of its own so that nothing the other benchmarks held counts.
void PeakMemoryWithA50MbLineAgainstTheFileSize(benchmark::State& state)
{
    const std::filesystem::path folder = LongLineFolder();
    const double fileBytes = static_cast<double>(std::filesystem::file_size(folder / "base.ini"));
    double ratio = 0;
    for (auto _ : state) {
        const auto [peak] = FiguresFromAChild<1>(state, [&folder] {
            InFolder in(folder);
            // Resets the peak to what is resident now.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = testsupport::ProcessRssKb(::getpid());
            {
                lists::AddressList list;
                list.Load();
                list.PrepareCompletion();
                benchmark::DoNotOptimize(list.CompletionFor("h"));
            }
            return std::array<double, 1>{static_cast<double>(testsupport::ProcessPeakRssKb(::getpid()) - before) * 1024};
        });
        ratio = peak / fileBytes;
    }
    state.counters["file_MB"] = fileBytes / (1 << 20);
    state.counters["peak_over_file"] = ratio;
}

// A million addresses, sorted and saved as the program saves them, in a folder of their own.
struct Million {
    std::filesystem::path folder;
    std::string bytes;

    Million()
        : folder(TheFiles().root / "million")
    {
        std::filesystem::create_directories(folder);
        lists::AddressList list;
        list.Assign(MakeAddresses(1000000));
        bytes = lists::url_file::JoinLines(list.Entries());
        Files::Write(folder / "base.ini", bytes);
    }
};

const Million& TheMillion()
{
    static const Million million;
    return million;
}

// Bytes the allocator has handed out and not been given back, mapped blocks included.
double HeldBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// In a child of its own, so that nothing the other benchmarks held counts: the list loaded with
// its index built, what it holds then and the highest resident memory on the way, each less what
// the process held before, against the file's size.
void MemoryOfAMillionAddressesAgainstTheFileSize(benchmark::State& state)
{
    const Million& million = TheMillion();
    const double fileBytes = static_cast<double>(million.bytes.size());
    std::array<double, 2> figures{};
    for (auto _ : state) {
        figures = FiguresFromAChild<2>(state, [&million] {
            InFolder in(million.folder);
            ::malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = testsupport::ProcessRssKb(::getpid());
            const double heldBefore = HeldBytes();
            lists::AddressList list;
            list.Load();
            benchmark::DoNotOptimize(list.CompletionFor("h"));
            return std::array<double, 2>{HeldBytes() - heldBefore,
                static_cast<double>(testsupport::ProcessPeakRssKb(::getpid()) - before) * 1024};
        });
    }
    state.counters["file_MB"] = fileBytes / (1 << 20);
    state.counters["held_over_file"] = figures[0] / fileBytes;
    state.counters["peak_over_file"] = figures[1] / fileBytes;
}

// The file as saved, loaded afresh before each turn (untimed, the index built as the window
// builds it), then one new address remembered: the first save after the program opened.
void SaveAfterOpeningAMillionAgainstWriteSyncAndRename(benchmark::State& state)
{
    const Million& million = TheMillion();
    const std::filesystem::path folder = TheFiles().root / "million-save";
    std::filesystem::create_directories(folder);
    InFolder in(folder);
    const std::string bytes = million.bytes + "https://one-more.example/\r\n";
    lists::AddressList list;
    std::size_t n = 0;
    Paired(
        state,
        [&] { WriteSyncAndRename(state, "plain.ini", bytes); },
        [&] { list.Remember("https://new" + std::to_string(n++) + ".example/page"); },
        [&] {
            Files::Write("base.ini", million.bytes);
            list.Load();
            benchmark::DoNotOptimize(list.CompletionFor(kNothingBegins));
        });
}

} // namespace

BENCHMARK(LoadSortedFileAgainstReadAndSplit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RememberNewAddressAgainstWriteAndFsync)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_ReadAndSplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, SortedFile, &Files::sorted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, ShuffledFile, &Files::shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSortedFileThenFirstCompletion)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_WriteAndFsync)->Unit(benchmark::kMillisecond);
BENCHMARK(RememberNewAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(CompletionThatMatchesNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK(CompletionOfOneLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(ForgetAddressAgainstWriteAndFsync)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RememberAfterAnotherProgramAddedAgainstWriteAndFsync)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakeInFileAgainstReadAndSplit, Saved, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(TakeInFileAgainstReadAndSplit, Appended, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(LoadFileWithA50MbLineAgainstReadAndSplit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstKeystrokeWithA50MbEntryAgainstWithout)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PeakMemoryWithA50MbLineAgainstTheFileSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryOfAMillionAddressesAgainstTheFileSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveAfterOpeningAMillionAgainstWriteSyncAndRename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);

BENCHMARK_MAIN();
