// SPDX-License-Identifier: MIT
// The URL file's pick-up in the toolkit's loop: what another program appends joins the list, and
// the list is asked about the file only when an answer can bring something.

#include "url_file_pick_up.h"

#include "lists/address_list.h"
#include "lists/url_file.h"
#include "tests/support/files.h"
#include "tests/support/toolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

void Append(const std::string& line)
{
    std::ofstream(lists::url_file::Chosen(), std::ios::app | std::ios::binary) << line << "\r\n";
}

std::string Appended(std::size_t i)
{
    return "https://appended-" + std::to_string(i) + ".test/";
}

TEST(UrlFilePickUp, lines_appended_without_pause_all_join_with_few_looks_between_take_ins)
{
    testsupport::TemporaryWorkingFolder folder;
    Append("https://first.test/");
    lists::AddressList list;
    list.Load();
    int takeIns = 0;
    list.OnChange = [&] { ++takeIns; };
    UrlFilePickUp pickUp(list);

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> appended{0};
    // Another program: a line each 10 ms.
    std::thread writer([&] {
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            Append(Appended(appended));
            ++appended;
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    });
    ASSERT_TRUE(testsupport::PumpUntil([&] { return takeIns >= 2; }, 30s));
    const int takeInsBefore = takeIns;
    const std::size_t looksBefore = pickUp.Looks();
    const bool more = testsupport::PumpUntil([&] { return takeIns >= takeInsBefore + 4; }, 30s);
    stop = true;
    writer.join();
    ASSERT_TRUE(more);
    // Between two take-ins lies the list's gap; looking each kStillFor would ask it about sixteen
    // times, and a look at each notice of a write more often still.
    const double looksPerTakeIn = static_cast<double>(pickUp.Looks() - looksBefore) / (takeIns - takeInsBefore);
    EXPECT_LT(looksPerTakeIn, 0.5 * lists::AddressList::kTakeInGap / lists::url_file::kStillFor);

    ASSERT_TRUE(testsupport::PumpUntil([&] { return list.Count() == 1 + appended; }, 30s))
        << list.Count() << " entries for " << 1 + appended;
    // Once the file holds still, a new line is told by the watch again.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !list.AwaitsStillFile(); }, 30s));
    Append("https://later.test/");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return list.Count() == 2 + appended; }, 30s));
    list.OnChange = nullptr;
}

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    return testsupport::RunAllTestsWith(new TestApp, argc, argv);
}
