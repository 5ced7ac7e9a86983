// SPDX-License-Identifier: MIT
// What the window remembers: every byte of an address, picked from the list or completed into the
// box, opened and recorded with its own bytes; and what another program saves, taken in at once.
#include "gui_fixture.h"
#include "x_input.h"
#include "tests/support/bytes.h"
#include "tests/support/in_place_rewriter.h"

#include "lists/url_file.h"

#include <sys/wait.h>
#include <unistd.h>
#include <wx/vlbox.h>

namespace {

using namespace guitest;
using testsupport::Hex;

class RememberedTest : public MainWindowTest {
protected:
    // Real input on a loaded machine can miss (the list not yet mapped where the click lands, the
    // window not yet active): each helper says whether its input went where it was meant.
    bool ClickRowOf(const std::string& entry)
    {
        const auto& all = main_->addresses.Entries();
        const auto row = static_cast<std::size_t>(std::find(all.begin(), all.end(), entry) - all.begin());
        if (row >= all.size() || !xinput::Activate(*main_))
            return false;
        main_->URL->DropDown();
        wxVListBox& list = *main_->URL->ListWindow();
        if (!PumpUntil([&] { return list.IsShownOnScreen() && list.GetItemRect(0).width > 0; }, 10s))
            return false;
        list.ScrollToRow(row);
        if (!PumpUntil([&] { return list.IsVisible(row); }, 10s))
            return false;
        // The server must have mapped the list where the click will land.
        gdk_display_sync(gdk_display_get_default());
        PumpFor(std::chrono::milliseconds(50));
        const wxRect rect = list.GetItemRect(row);
        return xinput::ClickAt(list.ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
    }

    bool TypeIntoTheBox(const std::string& text)
    {
        wxWindow& edit = *main_->URL->EditField();
        const wxPoint centre = edit.ClientToScreen(wxPoint(edit.GetClientSize().x / 2, edit.GetClientSize().y / 2));
        return xinput::Activate(*main_) && xinput::ClickAt(centre)
            && PumpUntil([&] { return wxWindow::FindFocus() == &edit; }, 10s)
            && xinput::Xdotool({"type", "--delay", "20", text});
    }
};

TEST_F(RememberedTest, PickedOrCompletedEntriesAreOpenedAndRememberedWithTheirOwnBytes)
{
    std::string binary;
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n')
            binary += static_cast<char>(c);
    struct Case {
        const char* name;
        std::string tail;
        bool serverSeesIt; // the engine's URL rules leave these bytes alone
    };
    const Case cases[] = {
        {"Latin-1", "caf\xE9.example", true},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", true},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", true},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", true},
        {"what the conversion uses", "\xEF\x9E\x80\xEF\x9F\xBF", true},
        {"bytes never in UTF-8", "\xFF\xFE", true},
        {"Cyrillic", "пример", true},
        {"every byte but NUL, CR and LF", binary, false},
        {"longer than the field", std::string(70000, 'x') + "\xE9", false},
    };
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries.push_back(server_.HostAndPath("/b" + std::to_string(i) + "/") + cases[i].tail);
    WriteBytes("base.ini", lists::url_file::JoinLines(entries));
    Start();
    const std::string file = ReadBytes("base.ini");

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string& entry = entries[i];
        const std::string prefix = server_.HostAndPath("/b" + std::to_string(i) + "/");
        for (const char* way : {"picked", "completed"}) {
            SCOPED_TRACE(way);
            for (int attempt = 0; attempt < 3 && main_->URL->Text() != entry; ++attempt) {
                main_->URL->CloseUp();
                main_->URL->ClearText();
                const bool delivered = std::string(way) == "picked" ? ClickRowOf(entry) : TypeIntoTheBox(prefix);
                if (delivered)
                    PumpUntil([&] { return main_->URL->Text() == entry; }, 10s);
            }
            ASSERT_EQ(Hex(main_->URL->Text().substr(0, 300)), Hex(entry.substr(0, 300)));
            ASSERT_EQ(main_->URL->Text(), entry);
            Click(main_->Enter);
            EXPECT_EQ(main_->history.At(main_->history.HistoryIndex()), entry);
            EXPECT_EQ(main_->addresses.Count(), entries.size()) << "no second, different entry";
            EXPECT_EQ(ReadBytes("base.ini"), file);
            if (cases[i].serverSeesIt) {
                EXPECT_TRUE(server_.WaitForRequest("/b" + std::to_string(i) + "/" + cases[i].tail, kDeadline,
                    std::string(way) == "picked" ? 1 : 2));
            }
        }
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// Another program in the same folder saves, the way a second browser would.
void SaveInAnotherProcess(const std::string& address)
{
    const pid_t child = ::fork();
    if (child == 0) {
        lists::AddressList other;
        try {
            other.Load();
        } catch (...) {
        }
        try {
            other.Remember(address);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RememberedTest, AnotherProgramsSaveJoinsTheListWithinASecond)
{
    WriteBytes("base.ini", "http://b.example/\r\n");
    Start();
    ASSERT_EQ(main_->addresses.Count(), 1u);
    for (const char* address : {"http://a.example/", "http://c.example/"}) {
        SCOPED_TRACE(address);
        const auto saved = std::chrono::steady_clock::now();
        SaveInAnotherProcess(address);
        ASSERT_TRUE(PumpUntil([&] {
            const auto all = main_->addresses.Entries();
            return std::find(all.begin(), all.end(), address) != all.end();
        }, 1s));
        std::printf("pick-up of another program's save: %.1f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saved).count());
        EXPECT_EQ(main_->URL->ListWindow()->GetItemCount(), main_->addresses.Count());
        EXPECT_EQ(main_->addresses.CompletionFor(address).has_value(), true);
    }
    EXPECT_EQ(main_->addresses.Entries(), (std::vector<std::string>{"http://a.example/", "http://b.example/", "http://c.example/"}));
    // The window's own save then keeps what the other program wrote.
    Open("http://d.example/");
    EXPECT_EQ(ReadBytes("base.ini"), "http://a.example/\r\nhttp://b.example/\r\nhttp://c.example/\r\nhttp://d.example/\r\n");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

TEST_F(RememberedTest, ALineAnotherProgramIsHalfwayThroughWritingNeverJoinsTheList)
{
    const std::string theirs = "http://127.0.0.1:8080/page";
    const std::string half = "http://127.0.0.1:8";
    WriteBytes("base.ini", "http://mine.example/\r\n");
    Start();
    auto holds = [&](const std::string& entry) {
        const auto all = main_->addresses.Entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    };
    {
        // The window reads the file on the kernel's notices of each write while the loop runs.
        testsupport::InPlaceRewriter writer(theirs + "\r\n", half.size());
        PumpUntil([&] { return holds(half); }, 500ms);
        writer.Stop();
        if (writer.LongestUnfinished() < lists::url_file::kStillFor) {
            ASSERT_FALSE(holds(half)) << "a half line joined the list after " << writer.Writes() << " writes";
        }
        ASSERT_GT(writer.Writes(), 50) << "the writer did not run";
    }
    // The notice of the last write brings that write in whole, with nothing else to prompt it.
    ASSERT_TRUE(PumpUntil([&] { return holds(theirs); }, 5s));
    EXPECT_FALSE(holds(half));
    EXPECT_EQ(main_->URL->ListWindow()->GetItemCount(), main_->addresses.Count());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

} // namespace

int main(int argc, char** argv)
{
    return guitest::RunAllTests(argc, argv);
}
