// SPDX-License-Identifier: MIT
// The address box's speed in a real window: how long the drop-down list takes to come up and be
// drawn, and how long one typed character takes to be completed and drawn, with 100,000 entries
// (or --entries N) against an empty list measured in the same run; and the first typed character
// when one entry of 50 MB is in the list, with the memory that costs against the entry's size.

#include "address_box.h"
#include "tests/support/process_tree.h"
#include "tests/support/pump.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRepetitions = 30;
constexpr int kColdRepetitions = 20; // each refills the list
constexpr std::size_t kDefaultEntries = 100000;
constexpr std::size_t kLongEntryBytes = 50u << 20;

// Each figure times a reaction of the box, so the pump does not rest between turns of the loop.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds timeout = 10s)
{
    return testsupport::PumpUntil(done, timeout, 0ms);
}

void PumpIdle()
{
    for (int i = 0; i < 20; ++i)
        wxTheApp->Yield(true);
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures Summarize(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

class Bench {
public:
    Bench()
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Lunvard", wxDefaultPosition, wxSize(640, 480));
        auto* panel = new wxPanel(frame_);
        panel->SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
        box_ = new AddressBox(panel, wxID_ANY, entries_, wxPoint(0, 0), wxSize(489, 21));
        new wxButton(panel, wxID_ANY, wxString::FromUTF8("Открыть"), wxPoint(496, 0), wxSize(50, 19));
        box_->ListWindow()->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++listPaints_;
            event.Skip();
        });
        frame_->Show();
        // The window manager activates a new window once it is mapped.
        PumpUntil([&] { return frame_->IsActive(); });
        PumpIdle();
    }

    void UseEntries(std::size_t count, std::size_t longEntryBytes = 0)
    {
        std::vector<std::string> entries;
        // "h" completes to it: it sorts before every "http://site" entry.
        if (longEntryBytes > 0)
            entries.push_back("http://a-long.test/" + std::string(longEntryBytes, 'x'));
        // About 45 bytes each, as the addresses people keep are: a million make a file of 45 MB.
        for (std::size_t i = 0; i < count; ++i) {
            char address[64];
            std::snprintf(address, sizeof address, "http://site%06zu.test/pages/some-item-%03zu.html", i, i % 997);
            entries.emplace_back(address);
        }
        entries_.Assign(std::move(entries));
        box_->EntriesChanged();
        box_->CloseUp();
        PumpIdle();
    }

    // From the call until the call returned, and until the list has been drawn on the screen.
    struct DropFigures {
        Figures handled;
        Figures drawn;
    };
    DropFigures DropDown()
    {
        std::vector<double> handled;
        std::vector<double> drawn;
        for (int i = 0; i < kRepetitions; ++i) {
            box_->CloseUp();
            PumpIdle();
            const int paints = listPaints_;
            const auto start = Clock::now();
            box_->DropDown();
            handled.push_back(Elapsed(start));
            PumpUntil([&] { return listPaints_ > paints; });
            drawn.push_back(Elapsed(start));
        }
        return {Summarize(handled), Summarize(drawn)};
    }

    // One character as the toolkit delivers it to the edit field, the list down as it is while the
    // user types: from the key until the box has completed the text, moved the highlight and run its
    // change notification. The screen shows it at GTK's next frame, which `drawn` waits for too.
    struct TypingFigures {
        Figures handled;
        Figures drawn;
    };
    TypingFigures Type(const std::string& before, wxChar character)
    {
        std::vector<double> handled;
        std::vector<double> drawn;
        for (int i = 0; i < kRepetitions; ++i) {
            const auto [keyHandled, keyDrawn] = TypeOnce(before, character);
            handled.push_back(keyHandled);
            drawn.push_back(keyDrawn);
        }
        return {Summarize(handled), Summarize(drawn)};
    }

    // The first character after the list has been filled, when the lookup meets the new list first.
    Figures TypeFirst(std::size_t count, wxChar character, std::size_t longEntryBytes = 0)
    {
        std::vector<double> handled;
        for (int i = 0; i < kColdRepetitions; ++i) {
            UseEntries(count, longEntryBytes);
            // The window builds the index once it is shown, before anyone types.
            entries_.PrepareCompletion();
            handled.push_back(TypeOnce("", character).first);
        }
        return Summarize(handled);
    }

    // Resident memory growth from an empty list to a list with the long entry typed into, over the
    // entry's size.
    double MemoryOverEntry(std::size_t count, std::size_t longEntryBytes)
    {
        UseEntries(0);
        box_->ClearText();
        PumpIdle();
        const long before = testsupport::ProcessRssKb(::getpid());
        UseEntries(count, longEntryBytes);
        entries_.PrepareCompletion();
        TypeOnce("", 'h');
        PumpIdle();
        const long withEntry = testsupport::ProcessPeakRssKb(::getpid()) - before;
        UseEntries(count);
        entries_.PrepareCompletion();
        box_->ClearText();
        PumpIdle();
        return static_cast<double>(withEntry) * 1024 / static_cast<double>(longEntryBytes);
    }

private:
    std::pair<double, double> TypeOnce(const std::string& before, wxChar character)
    {
        box_->SetText(before);
        box_->DropDown();
        PumpIdle();
        const int paints = listPaints_;
        const auto start = Clock::now();
        wxKeyEvent key(wxEVT_CHAR);
        key.m_uniChar = character;
        key.m_keyCode = character;
        key.SetEventObject(box_->EditField());
        box_->EditField()->GetEventHandler()->ProcessEvent(key);
        const double handled = Elapsed(start);
        if (entries_.Count() != 0)
            PumpUntil([&] { return listPaints_ > paints; });
        return {handled, Elapsed(start)};
    }

public:
    void Screenshot(const std::string& path)
    {
        box_->EditField()->SetFocus();
        PumpIdle();
        box_->SetText("http://site099");
        TypeOnce("http://site099", '9');
        PumpUntil([] { return false; }, 300ms);
        std::fprintf(stderr, "screenshot: \"%s\", list %s\n", box_->Text().c_str(), box_->IsDroppedDown() ? "down" : "up");
        // The window and the list below its address box, wherever the window manager put it.
        const wxRect area = frame_->GetScreenRect();
        const std::string command = "import -window root -crop " + std::to_string(area.width) + "x"
            + std::to_string(std::min(area.height, 260)) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y)
            + " " + path;
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "screenshot failed\n");
    }

    ~Bench()
    {
        frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }

private:
    static double Elapsed(Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    lists::AddressList entries_;
    wxFrame* frame_ = nullptr;
    AddressBox* box_ = nullptr;
    int listPaints_ = 0;
};

void Report(const char* what, const Figures& baseline, const Figures& many, double goal)
{
    std::printf("%-50s %8.2f ms %8.2f ms %8.2f ms %6.1fx  %s (goal <= %.0f ms)\n", what, baseline.median,
        many.median, many.worst, many.median / std::max(baseline.median, 0.001), many.median <= goal ? "met" : "MISSED",
        goal);
}

} // namespace

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int main(int argc, char** argv)
{
    std::string screenshot;
    std::size_t manyEntries = kDefaultEntries;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--screenshot")
            screenshot = argv[i + 1];
        if (std::string_view(argv[i]) == "--entries")
            manyEntries = std::strtoul(argv[i + 1], nullptr, 10);
    }
    int wxArgc = 1;
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    {
        Bench bench;
        struct Typing {
            const char* what;
            std::string before;
            wxChar character;
        };
        const Typing typings[] = {
            {"type 'h' into the empty box: first entry", "", 'h'},
            {"type '9' after \"http://site099\": entry 99,900", "http://site099", '9'},
            {"type 'x' after \"http://site\": no entry", "http://site", 'x'},
        };

        const Figures emptyFirst = bench.TypeFirst(0, 'h');
        const Figures manyFirst = bench.TypeFirst(manyEntries, 'h');
        const Figures longFirst = bench.TypeFirst(manyEntries, 'h', kLongEntryBytes);
        // The peak is reset to what is resident now, so that only the long entry's part counts.
        std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const double longMemory = bench.MemoryOverEntry(manyEntries, kLongEntryBytes);

        bench.UseEntries(0);
        const auto emptyDrop = bench.DropDown();
        bench.Type("", 'h'); // the lookup's first meeting with the list is measured above
        std::vector<Bench::TypingFigures> emptyTyping;
        for (const Typing& t : typings)
            emptyTyping.push_back(bench.Type(t.before, t.character));

        bench.UseEntries(manyEntries);
        const auto manyDrop = bench.DropDown();
        bench.Type("", 'h');
        std::vector<Bench::TypingFigures> manyTyping;
        for (const Typing& t : typings)
            manyTyping.push_back(bench.Type(t.before, t.character));

        std::printf("Address box, median of %d runs %22s %11s %11zu %11s  ratio\n", kRepetitions, "", "empty list",
            manyEntries, "worst");
        Report("drop the list down, until drawn", emptyDrop.drawn, manyDrop.drawn, 150);
        Report("drop the list down, the call alone", emptyDrop.handled, manyDrop.handled, 150);
        for (std::size_t i = 0; i < std::size(typings); ++i)
            Report(typings[i].what, emptyTyping[i].handled, manyTyping[i].handled, 10);
        Report("type 'h' first after the list was filled (20 runs)", emptyFirst, manyFirst, 10);
        Report("type 'h' first, completing a 50 MB entry (20 runs)", emptyFirst, longFirst, 50);
        std::printf("%-50s %8.2fx the entry's size at the peak (goal < 3x)\n", "memory for the 50 MB entry, typed into",
            longMemory);
        std::printf("(with the next frame drawn, %zu entries:", manyEntries);
        for (const auto& typing : manyTyping)
            std::printf(" %.2f ms", typing.drawn.median);
        std::printf("; GTK draws once a frame, about every 16.7 ms)\n");

        if (!screenshot.empty())
            bench.Screenshot(screenshot);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
