// SPDX-License-Identifier: MIT
// The live pick-up in a real window, wired as the main window wires it (the URL file's pick-up,
// the address box following the list), over a URL file of 1,000,000 addresses:
//   quiet: nobody writes the file (the baseline of the same run);
//   appending: another program appends 100 lines a second;
//   a big addition: another program appends about 100 MB at once, until all of it is in the list.
// Each figure has a phase of its own, so that what measures one does not weigh on another:
//   the main thread's CPU time as % of a core, with nothing else running in the process: the
//   quiet and the appending phase alternate ROUNDS times, and the difference over the take-ins of
//   the appending phase is what one take-in costs the main thread;
//   the longest turn of the main loop (a high-priority probe every 2 ms: the largest gap between
//   two of its runs);
//   how long a typed character takes until the drop-down list under it is drawn again (median
//   and worst), one character every quarter of a second.
// The big addition runs the probe and the typing together until all of it is in.
// Then the memory the list holds against the file's size.
//
// Usage: tests/support/with-display.sh build/bench/gui/pick_up_bench [SECONDS] [ENTRIES] [ADDED_MB] [ROUNDS]

#include "address_box.h"
#include "lists/address_list.h"
#include "lists/url_file.h"
#include "url_file_pick_up.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>

#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ThreadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long StatusKilobytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            value = std::strtol(line + std::strlen(field), nullptr, 10);
    if (status)
        std::fclose(status);
    return value;
}

std::string Address(const char* host, std::size_t i)
{
    char text[96];
    std::snprintf(text, sizeof text, "https://www.%s%07zu.example/page/item-%zu", host, i, i % 97);
    return text;
}

void AppendToFile(const std::string& bytes)
{
    const int fd = ::open(lists::url_file::Chosen().c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

// The largest gap between two runs of a high-priority source: the longest the loop was busy.
struct StallProbe {
    Clock::time_point last = Clock::now();
    double longestMs = 0;
    guint source = 0;
    StallProbe()
    {
        source = g_timeout_add_full(G_PRIORITY_HIGH, 2, &StallProbe::Tick, this, nullptr);
    }
    ~StallProbe() { g_source_remove(source); }
    void Reset()
    {
        last = Clock::now();
        longestMs = 0;
    }
    static gboolean Tick(gpointer data)
    {
        auto& self = *static_cast<StallProbe*>(data);
        const auto now = Clock::now();
        self.longestMs = std::max(self.longestMs, std::chrono::duration<double, std::milli>(now - self.last).count());
        self.last = now;
        return G_SOURCE_CONTINUE;
    }
};

template <class Condition>
bool Run(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// What a phase runs besides the pick-up.
enum class Watch { Nothing, Turns, Typing, TurnsAndTyping };

// Runs the loop until `deadline`; a timeout wakes it then, as nothing else may.
void RunUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return;
    bool woken = false;
    const guint wake = g_timeout_add(static_cast<guint>(left.count()), [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &woken);
    if (!Run([&] { return woken; }, left + 30s))
        g_source_remove(wake);
}

struct Figures {
    double cpuPercent = 0;
    int takeIns = 0;
    std::size_t looks = 0;
    double longestTurnMs = 0;
    double keyMedianMs = 0;
    double keyWorstMs = 0;
    double seconds = 0;
    int keys = 0;
};

class Bench {
public:
    explicit Bench(std::size_t entries)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lunvard-pickup-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::filesystem::current_path(folder_);
        {
            std::vector<std::string> all;
            all.reserve(entries);
            for (std::size_t i = 0; i < entries; ++i)
                all.push_back(Address("site", i));
            lists::AddressList maker;
            maker.Assign(std::move(all));
            lists::url_file::Save(maker.Entries());
        }
        fileBytes_ = std::filesystem::file_size(lists::url_file::Chosen());
        // The maker's freed memory would otherwise be used again by the load and not counted.
        ::malloc_trim(0);
        const long before = StatusKilobytes("VmRSS:");
        list_.Load();
        list_.PrepareCompletion();
        listKilobytes_ = StatusKilobytes("VmRSS:") - before;

        frame_ = new wxFrame(nullptr, wxID_ANY, "Lunvard", wxDefaultPosition, wxSize(640, 480));
        auto* panel = new wxPanel(frame_);
        box_ = new AddressBox(panel, wxID_ANY, list_, wxPoint(0, 0), wxSize(489, 21));
        box_->ListWindow()->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++listPaints_;
            event.Skip();
        });
        list_.OnChange = [this] {
            ++takeIns_;
            box_->EntriesChanged();
        };
        pickUp_ = std::make_unique<UrlFilePickUp>(list_);
        box_->EntriesChanged();
        frame_->Show();
        Run([&] { return frame_->IsActive(); }, 10s);
        box_->EditField()->SetFocus();
        box_->SetText("https://www.site00012");
        box_->DropDown();
        RunUntil(Clock::now() + 500ms);
    }

    ~Bench()
    {
        list_.OnChange = nullptr;
        pickUp_.reset();
        frame_->Destroy();
        // The frame goes in an idle turn, which nothing else may wake the loop for.
        for (const auto deadline = Clock::now() + 10s; !wxTopLevelWindows.IsEmpty() && Clock::now() < deadline;)
            RunUntil(Clock::now() + 10ms);
        std::filesystem::current_path("/");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // For `span` or until `finished`: with the probe, with the typing of one character every
    // quarter of a second, or with neither, when only the main thread's CPU time counts.
    Figures Measure(std::chrono::milliseconds span, Watch watch, const std::function<bool()>& finished = nullptr)
    {
        Figures figures;
        std::vector<double> keys;
        std::optional<StallProbe> probe;
        if (watch == Watch::Turns || watch == Watch::TurnsAndTyping)
            probe.emplace();
        const bool typing = watch == Watch::Typing || watch == Watch::TurnsAndTyping;
        const int takeInsBefore = takeIns_;
        const std::size_t looksBefore = pickUp_->Looks();
        const double cpuStart = ThreadCpuSeconds();
        const auto start = Clock::now();
        const auto over = [&] { return finished ? finished() : Clock::now() - start >= span; };
        wxChar character = '3';
        while (!over()) {
            if (Clock::now() - start > 5min)
                break;
            if (!typing) {
                if (finished)
                    Run(over, 5min);
                else
                    RunUntil(start + span);
                break;
            }
            box_->SetText("https://www.site00012");
            const int paints = listPaints_;
            const auto typed = Clock::now();
            wxKeyEvent key(wxEVT_CHAR);
            key.m_uniChar = character;
            key.m_keyCode = character;
            key.SetEventObject(box_->EditField());
            box_->EditField()->GetEventHandler()->ProcessEvent(key);
            character = character == '3' ? '4' : '3';
            Run([&] { return listPaints_ > paints; }, 10s);
            keys.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
            RunUntil(typed + 250ms);
        }
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.cpuPercent = (ThreadCpuSeconds() - cpuStart) / figures.seconds * 100;
        figures.takeIns = takeIns_ - takeInsBefore;
        figures.looks = pickUp_->Looks() - looksBefore;
        if (probe) {
            // The turn that ended the span is counted too.
            StallProbe::Tick(&*probe);
            figures.longestTurnMs = probe->longestMs;
        }
        std::sort(keys.begin(), keys.end());
        figures.keys = static_cast<int>(keys.size());
        if (!keys.empty()) {
            figures.keyMedianMs = keys[keys.size() / 2];
            figures.keyWorstMs = keys.back();
        }
        return figures;
    }

    lists::AddressList& List() { return list_; }
    std::uintmax_t FileBytes() const { return fileBytes_; }
    long ListKilobytes() const { return listKilobytes_; }

private:
    std::filesystem::path folder_;
    std::uintmax_t fileBytes_ = 0;
    long listKilobytes_ = 0;
    lists::AddressList list_;
    wxFrame* frame_ = nullptr;
    AddressBox* box_ = nullptr;
    int listPaints_ = 0;
    int takeIns_ = 0;
    std::unique_ptr<UrlFilePickUp> pickUp_;
};

void Report(const char* what, const Figures& f)
{
    std::printf("%-34s %6.1f s", what, f.seconds);
    if (f.longestTurnMs == 0 && f.keys == 0)
        std::printf(" %7.2f %% %5d take-ins %6zu looks\n", f.cpuPercent, f.takeIns, f.looks);
    else if (f.keys == 0)
        std::printf(" %9.1f ms longest turn\n", f.longestTurnMs);
    else if (f.longestTurnMs == 0)
        std::printf(" %9.1f ms key median %9.1f ms worst (%d keys)\n", f.keyMedianMs, f.keyWorstMs, f.keys);
    else
        std::printf(" %9.1f ms longest turn %9.1f ms key median %9.1f ms worst (%d keys)\n", f.longestTurnMs,
            f.keyMedianMs, f.keyWorstMs, f.keys);
}

// Another program appending one line each 10 ms while it lives.
class Appender {
public:
    Appender()
        : thread_([this] {
            auto next = Clock::now();
            while (!stop_) {
                AppendToFile(Address("appended", start_ + appended_++) + "\r\n");
                next += 10ms;
                std::this_thread::sleep_until(next);
            }
        })
    {
    }
    ~Appender() { Stop(); }
    std::size_t Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        start_ += appended_;
        return std::exchange(appended_, 0);
    }

private:
    static inline std::size_t start_ = 0;
    std::size_t appended_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Spread {
    double median;
    double least;
    double most;
};

Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

} // namespace

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::size_t entries = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    const std::size_t addedMb = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100;
    const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
    const auto span = std::chrono::milliseconds(seconds * 1000);
    int wxArgc = 1;
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    {
        Bench bench(entries);
        std::printf("URL file of %zu addresses, %ju bytes; the list and its completion hold %.2fx its size\n", entries,
            bench.FileBytes(), static_cast<double>(bench.ListKilobytes()) * 1024 / static_cast<double>(bench.FileBytes()));
        std::size_t appendedInAll = 0;
        const auto catchUp = [&] {
            Run([&] { return bench.List().Count() >= entries + appendedInAll; }, 30s);
        };

        std::vector<double> quietCpu;
        std::vector<double> appendingCpu;
        std::vector<double> perTakeInMs;
        for (int round = 0; round < rounds; ++round) {
            const Figures quiet = bench.Measure(span, Watch::Nothing);
            Report("quiet, main CPU alone", quiet);
            Figures appending;
            {
                Appender appender;
                appending = bench.Measure(span, Watch::Nothing);
                appendedInAll += appender.Stop();
            }
            Report("appending, main CPU alone", appending);
            catchUp();
            quietCpu.push_back(quiet.cpuPercent);
            appendingCpu.push_back(appending.cpuPercent);
            if (appending.takeIns > 0)
                perTakeInMs.push_back((appending.cpuPercent - quiet.cpuPercent) / 100 * appending.seconds * 1000
                    / appending.takeIns);
        }
        const Spread q = SpreadOf(quietCpu);
        const Spread a = SpreadOf(appendingCpu);
        std::printf("main CPU over %d rounds, median (least-most): quiet %.2f %% (%.2f-%.2f), appending %.2f %% "
                    "(%.2f-%.2f), goal < 5 %%\n",
            rounds, q.median, q.least, q.most, a.median, a.least, a.most);
        if (!perTakeInMs.empty()) {
            const Spread t = SpreadOf(perTakeInMs);
            std::printf("  one take-in costs the main thread %.2f ms (%.2f-%.2f) more than the quiet window\n",
                t.median, t.least, t.most);
        }

        Report("quiet, longest turn", bench.Measure(span, Watch::Turns));
        Report("quiet, keys", bench.Measure(span, Watch::Typing));
        {
            Appender appender;
            Report("appending, longest turn", bench.Measure(span, Watch::Turns));
            Report("appending, keys", bench.Measure(span, Watch::Typing));
            appendedInAll += appender.Stop();
        }
        catchUp();
        std::printf("  %zu lines appended in all, %zu in the list after\n", appendedInAll, bench.List().Count() - entries);

        if (addedMb > 0) {
            std::string big;
            std::size_t lines = 0;
            while (big.size() < (addedMb << 20))
                big += Address("bulk", lines++) + "\r\n";
            const std::size_t before = bench.List().Count();
            const long rssBefore = StatusKilobytes("VmRSS:");
            AppendToFile(big);
            const std::size_t bigBytes = big.size();
            big.clear();
            big.shrink_to_fit();
            const Figures added = bench.Measure(0s, Watch::TurnsAndTyping,
                [&] { return bench.List().Count() >= before + lines; });
            Report("a big addition, until all is in", added);
            const double fileBytes = static_cast<double>(std::filesystem::file_size(lists::url_file::Chosen()));
            std::printf("  %zu lines (%zu bytes) added; %zu in the list; the list grew by %.2fx the added bytes\n", lines,
                bigBytes, bench.List().Count() - before,
                static_cast<double>(StatusKilobytes("VmRSS:") - rssBefore) * 1024 / static_cast<double>(bigBytes));
            std::printf("  peak resident %.2fx the file (%.0f MB)\n", static_cast<double>(StatusKilobytes("VmHWM:")) * 1024 / fileBytes,
                fileBytes / 1e6);
        }
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
