// SPDX-License-Identifier: MIT
#include "address_box.h"

#include "tests/support/process.h"
#include "tests/support/toolkit.h"
#include "x_input.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "webview/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

using testsupport::kDeadline;
using testsupport::PumpUntil;

using xinput::Xdotool;

// xdotool types a character the keyboard map lacks by remapping a spare key around the key press;
// on a loaded machine the box may read the press after the map is back. Keys of their own for
// those characters keep the map still while they are typed.
class ExtraKeys {
public:
    // Each pair is a key's plain and shifted symbol.
    explicit ExtraKeys(std::vector<std::pair<KeySym, KeySym>> keys)
        : display_(gdk_x11_get_default_xdisplay())
    {
        // The server's keycodes run from first to last inclusive, hence the count of last - first
        // + 1 in the request below.
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display_, &first, &last);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perCode);
        // Walks down from the highest keycode and ends when the codes run out or the wanted keys
        // do. Pairs are taken from the back of the vector, so the last pair gets the highest free
        // code.
        for (int code = last; code >= first && !keys.empty(); --code) {
            // The map is one flat array with perCode symbols for each code. With first 8 and
            // perCode 7, code 10 starts at index 14.
            const KeySym* symbols = map + (code - first) * perCode;
            // A code with even one symbol is in use and stays as it is; this is also what lets the
            // destructor restore a code by blanking it.
            if (std::any_of(symbols, symbols + perCode, [](KeySym k) { return k != NoSymbol; }))
                continue;
            KeySym pair[2] = {keys.back().first, keys.back().second};
            // The 2 is the number of symbols per code and the 1 the number of codes, so a single
            // key is changed.
            XChangeKeyboardMapping(display_, code, 2, pair, 1);
            codes_.push_back(code);
            keys.pop_back();
        }
        // The array belongs to the caller and the loop reads from it, so it is freed after the
        // loop.
        XFree(map);
        // Sends the buffered requests and waits until the server has dealt with them.
        XSync(display_, False);
        // Pairs left over mean that there were too few free codes, so some characters still have
        // no key of their own.
        complete_ = keys.empty();
        // The toolkit reads the new map when its notice arrives.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    ~ExtraKeys()
    {
        // The codes taken had no symbols before, so writing NoSymbol gives them back as they were.
        // This includes the codes taken when the set stayed incomplete.
        for (int code : codes_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code, 2, none, 1);
        }
        XSync(display_, False);
    }
    bool Complete() const { return complete_; }

private:
    // GDK's own connection, borrowed: it is not closed here, and it must still be open when the
    // destructor runs.
    Display* display_;
    std::vector<int> codes_;
    bool complete_ = false;
};

wxPoint CentreOnScreen(const wxWindow& window)
{
    return window.ClientToScreen(wxPoint(window.GetClientSize().x / 2, window.GetClientSize().y / 2));
}

// A shown, focused window with the box at the size the main window gives it, a button beside it,
// and a record of every change notification with the text it saw.
class AddressBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The box is handed entries_, a member of the fixture, and its change handler captures the
        // fixture. Both must therefore outlast the window.
        frame_ = new wxFrame(nullptr, wxID_ANY, "Address box", wxDefaultPosition, wxSize(640, 300));
        auto* panel = new wxPanel(frame_);
        panel->SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
        box_ = new AddressBox(panel, wxID_ANY, entries_, wxPoint(0, 0), wxSize(489, 21));
        other_ = new wxButton(panel, wxID_ANY, "Other", wxPoint(496, 0), wxSize(60, 19));
        box_->OnChange = [this] { seen_.push_back(box_->Text()); };
        frame_->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
        // The simulated keys go to whichever window has the focus, so a test may not type before
        // the frame is active.
        ASSERT_TRUE(xinput::Activate(*frame_));
    }

    void TearDown() override
    {
        frame_->Destroy();
        // Destroy leaves the deletion to the loop. Waiting for the list of top level windows to
        // empty makes sure the box is gone before the fixture's members are.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }

    void UseEntries(std::vector<std::string> entries)
    {
        // The new entries replace the old list outright, and the box is told afterwards, when the
        // list it reads is complete.
        entries_.Assign(std::move(entries));
        box_->EntriesChanged();
    }

    // The cast is unchecked and holds as long as the edit field is a wxTextCtrl.
    wxTextCtrl& Edit() const { return *static_cast<wxTextCtrl*>(box_->EditField()); }

    // Positions count characters from 0, and the end is exclusive. When nothing is selected both
    // numbers are the caret's position.
    std::pair<long, long> Selection() const
    {
        long from = 0;
        long to = 0;
        Edit().GetSelection(&from, &to);
        return {from, to};
    }

    void ClickAt(wxPoint screen) { ASSERT_TRUE(xinput::ClickAt(screen)); }

    void ClickEditField()
    {
        ClickAt(CentreOnScreen(Edit()));
        // The click is handled in a later turn of the loop; keys sent before the focus has moved
        // would go elsewhere.
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box_->EditField(); }));
    }

    void ClickDropButton()
    {
        const wxRect box = box_->GetScreenRect();
        // Aims 8 pixels in from the right edge, at mid-height. In the 489 pixel box of SetUp that
        // is 480 pixels from its left edge.
        ClickAt(wxPoint(box.GetRight() - 8, box.y + box.height / 2));
    }

    void ClickRow(std::size_t row)
    {
        wxVListBox& list = *box_->ListWindow();
        // The rectangle is in the list's own coordinates and depends on how far it is scrolled, so
        // the row has to be in view when this is called.
        const wxRect rect = list.GetItemRect(row);
        ClickAt(list.ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
    }

    // The 30 is the pause between keystrokes in milliseconds. As in the other helpers with
    // assertions, a failure ends the helper and not the test that called it.
    void Type(const std::string& text) { ASSERT_TRUE(Xdotool({"type", "--delay", "30", text})); }
    void Key(const std::string& key) { ASSERT_TRUE(Xdotool({"key", key})); }

    bool TextBecomes(const std::string& text)
    {
        // Keys reach the box through the X server after the helper that sent them has returned, so
        // tests wait for the result instead of reading it at once.
        return PumpUntil([&] { return box_->Text() == text; });
    }
    bool SelectionBecomes(long from, long to)
    {
        return PumpUntil([&] { return Selection() == std::pair(from, to); });
    }
    bool DroppedDownBecomes(bool down)
    {
        return PumpUntil([&] { return box_->IsDroppedDown() == down; });
    }

    lists::AddressList entries_;
    wxFrame* frame_ = nullptr;
    AddressBox* box_ = nullptr;
    wxButton* other_ = nullptr;
    std::vector<std::string> seen_;
};

TEST_F(AddressBoxTest, AWholeAddressTypedWhileTheListIsDownReachesTheBox)
{
    UseEntries({"http://alpha.test/", "http://beta.test/", "ftp://files.test/"});
    ClickEditField();
    // The first characters complete to an entry; from "http://g" on none matches.
    Type("http://gamma.test/path?q=1&r=2");
    EXPECT_TRUE(TextBecomes("http://gamma.test/path?q=1&r=2")) << box_->Text();
    EXPECT_TRUE(box_->IsDroppedDown());
    EXPECT_EQ(wxWindow::FindFocus(), box_->EditField());
    ASSERT_FALSE(seen_.empty());
    // The single "h" fits both http entries and completes to alpha, so the first notification sees
    // that whole address and not the one letter typed.
    EXPECT_EQ(seen_.front(), "http://alpha.test/");
    EXPECT_EQ(seen_.back(), "http://gamma.test/path?q=1&r=2");
}

TEST_F(AddressBoxTest, InlineCompletionSelectsTheRestAndTheNextCharacterReplacesIt)
{
    UseEntries({"http://example.test/", "https://secure.test/"});
    ClickEditField();

    Type("h");
    ASSERT_TRUE(TextBecomes("http://example.test/"));
    // The address has 20 characters and one was typed, so the selection runs from 1 to the end.
    // The caret's side of the text is what the user wrote, the rest is the proposal.
    EXPECT_EQ(Selection(), std::pair(1L, 20L));
    EXPECT_EQ(box_->CurrentEntry(), 0u);
    EXPECT_EQ(box_->ListWindow()->GetSelection(), 0);
    EXPECT_EQ(seen_, std::vector<std::string>{"http://example.test/"});

    // The same entry stays current: no notification.
    Type("t");
    ASSERT_TRUE(SelectionBecomes(2, 20));
    EXPECT_EQ(box_->Text(), "http://example.test/");
    EXPECT_EQ(seen_.size(), 1u);

    // "htt" and "http" still fit the current entry; the "s" makes "https", which fits the other
    // one. Three keys thus bring one notification, the second in all.
    Type("tps");
    ASSERT_TRUE(TextBecomes("https://secure.test/"));
    EXPECT_TRUE(SelectionBecomes(5, 20));
    EXPECT_EQ(box_->CurrentEntry(), 1u);
    EXPECT_EQ(seen_.size(), 2u);

    // No entry begins with "httpsx": the character replaces the selected rest.
    Type("x");
    ASSERT_TRUE(TextBecomes("httpsx"));
    // With nothing left to complete the selection is empty, and both ends stand after the sixth
    // character.
    EXPECT_EQ(Selection(), std::pair(6L, 6L));
    EXPECT_EQ(seen_.size(), 3u);
}

TEST_F(AddressBoxTest, CompletionKeepsTheTypedCaseAndCountsCharactersNotBytes)
{
    UseEntries({"пример.рф/путь"});
    // Just the two letters this test types need keys. The object must live until the typing is
    // over, since its destructor takes the keys away again.
    const ExtraKeys cyrillic({{XK_Cyrillic_pe, XK_Cyrillic_PE}, {XK_Cyrillic_er, XK_Cyrillic_ER}});
    ASSERT_TRUE(cyrillic.Complete());
    ClickEditField();
    Type("П");
    ASSERT_TRUE(TextBecomes("Пример.рф/путь")) << box_->Text();
    // The entry has 14 characters but 26 bytes in UTF-8, so an end of 14 shows that characters are
    // counted. The capital letter stays in front of the entry's own remainder.
    EXPECT_EQ(Selection(), std::pair(1L, 14L));
    Type("р");
    EXPECT_TRUE(SelectionBecomes(2, 14));
    EXPECT_EQ(box_->Text(), "Пример.рф/путь");
}

TEST_F(AddressBoxTest, ReturnAndEscCloseTheListAndDoNothingElse)
{
    UseEntries({"http://example.test/"});
    ClickEditField();
    Type("h");
    ASSERT_TRUE(TextBecomes("http://example.test/"));
    ASSERT_TRUE(box_->IsDroppedDown());

    Key("Return");
    ASSERT_TRUE(DroppedDownBecomes(false));
    EXPECT_EQ(box_->Text(), "http://example.test/");
    // The proposed rest is still selected after Return, which is why the "q" typed next replaces
    // it and gives "hq".
    EXPECT_EQ(Selection(), std::pair(1L, 20L));
    EXPECT_EQ(seen_.size(), 1u);

    Type("q");
    ASSERT_TRUE(TextBecomes("hq"));
    // Typing has dropped the list again, although no entry begins with "hq".
    ASSERT_TRUE(box_->IsDroppedDown());
    Key("Escape");
    ASSERT_TRUE(DroppedDownBecomes(false));
    EXPECT_EQ(box_->Text(), "hq");

    // With the list up, Return and Esc leave the text alone; the next character shows they were read.
    Key("Return");
    Key("Escape");
    Type("z");
    ASSERT_TRUE(TextBecomes("hqz"));
    EXPECT_EQ(seen_, (std::vector<std::string>{"http://example.test/", "hq", "hqz"}));
}

TEST_F(AddressBoxTest, ReturnWithTheListClosedAsksForTheOpenAndWithTheListDownDoesNot)
{
    int enters = 0;
    // The handler refers to a local of the test while the box lives until TearDown, so it is taken
    // off again at the end.
    box_->OnEnter = [&] { ++enters; };
    UseEntries({"http://example.test/"});
    ClickEditField();
    Type("h");
    ASSERT_TRUE(TextBecomes("http://example.test/"));
    ASSERT_TRUE(box_->IsDroppedDown());
    Key("Return");
    ASSERT_TRUE(DroppedDownBecomes(false));
    EXPECT_EQ(enters, 0) << "Return with the list down only closes it";

    Key("Return");
    ASSERT_TRUE(PumpUntil([&] { return enters == 1; }, kDeadline));
    EXPECT_EQ(box_->Text(), "http://example.test/");
    EXPECT_FALSE(box_->IsDroppedDown());
    Key("KP_Enter");
    ASSERT_TRUE(PumpUntil([&] { return enters == 2; }, kDeadline));
    // A modified Return is not the plain key.
    Key("ctrl+Return");
    // Keys arrive in the order sent, so once this letter shows, the ctrl+Return before it has been
    // handled and the count can be trusted. The letter replaces the selected rest after "h".
    Type("z");
    ASSERT_TRUE(TextBecomes("hz"));
    EXPECT_EQ(enters, 2);
    box_->OnEnter = nullptr;
}

TEST_F(AddressBoxTest, TheInputMethodFinishesItsTextWithReturnBeforeTheBoxTakesTheKey)
{
    int enters = 0;
    box_->OnEnter = [&] { ++enters; };
    UseEntries({"http://example.test/"});
    // The same input is run with the list down and with it closed, because Return has a different
    // meaning to the box in each state and must be left to the input method in both.
    struct Case {
        const char* name;
        bool listDown;
    };
    for (const Case c : {Case{"list down", true}, Case{"list closed", false}}) {
        SCOPED_TRACE(c.name);
        // Removes the "qb" of the pass before, so that both passes start from an empty field.
        box_->ClearText();
        ClickEditField();
        // No entry begins with "q", so the list drops down without a completion and the text stays
        // at the single letter.
        Type("q");
        ASSERT_TRUE(TextBecomes("q"));
        if (!c.listDown) {
            Key("Escape");
            ASSERT_TRUE(DroppedDownBecomes(false));
        }
        ASSERT_EQ(box_->IsDroppedDown(), c.listDown);
        // GTK's own input method: ctrl+shift+u, the code point's digits, then Return to finish it.
        Key("ctrl+shift+u");
        // The digits are hexadecimal: 62 is the code point of "b", which makes the expected text
        // "qb".
        Key("6");
        Key("2");
        Key("Return");
        ASSERT_TRUE(TextBecomes("qb")) << webview::FromWx(Edit().GetValue());
        // The finished text is typed like any character, which drops the list down; the Return
        // that finished it neither closed the list nor opened the text.
        EXPECT_TRUE(box_->IsDroppedDown());
        EXPECT_EQ(enters, 0);
    }
    box_->OnEnter = nullptr;
}

TEST_F(AddressBoxTest, PickingAnEntryWithTheMouseMakesItTheTextAndNotifiesOnce)
{
    UseEntries({"http://a.test/", "http://b.test/", "http://c.test/"});
    // Text that is no entry, set by the program. It causes no notification, so the record checked
    // at the end holds the pick alone.
    box_->SetText("URL");
    ClickDropButton();
    ASSERT_TRUE(DroppedDownBecomes(true));
    // The click on the button leaves the keyboard with the edit field, so typing can go on while
    // the list is down.
    EXPECT_EQ(wxWindow::FindFocus(), box_->EditField());

    ClickRow(1);
    ASSERT_TRUE(TextBecomes("http://b.test/"));
    EXPECT_FALSE(box_->IsDroppedDown());
    EXPECT_EQ(box_->CurrentEntry(), 1u);
    // The notification comes once, after the text has become the entry.
    EXPECT_EQ(seen_, std::vector<std::string>{"http://b.test/"});
}

TEST_F(AddressBoxTest, DownThenReturnPicksTheHighlightedEntry)
{
    UseEntries({"http://a.test/", "http://b.test/", "http://c.test/"});
    ClickEditField();
    // The first Down opens the list without highlighting a row; the two that follow go to row 0
    // and then to row 1.
    Key("Down");
    ASSERT_TRUE(DroppedDownBecomes(true));
    Key("Down");
    Key("Down");
    ASSERT_TRUE(PumpUntil([&] { return box_->ListWindow()->GetSelection() == 1; }));
    // Moving the highlight neither changes the text nor notifies. Return is what takes the entry
    // over.
    EXPECT_EQ(box_->Text(), "");
    EXPECT_TRUE(seen_.empty());

    Key("Return");
    ASSERT_TRUE(TextBecomes("http://b.test/"));
    EXPECT_FALSE(box_->IsDroppedDown());
    EXPECT_EQ(seen_, std::vector<std::string>{"http://b.test/"});
}

TEST_F(AddressBoxTest, ShiftDeleteRemovesTheRowHighlightedWithTheKeysOrThePointer)
{
    std::vector<std::string> forgotten;
    // The box reports the address, and this handler takes it out of the list and tells the box.
    // The remaining entries are gathered in full before the list is replaced.
    box_->OnForget = [&](const std::string& address) {
        forgotten.push_back(address);
        std::vector<std::string> rest;
        const std::vector<std::string> all = entries_.Entries();
        std::copy_if(all.begin(), all.end(), std::back_inserter(rest),
            [&](const std::string& entry) { return entry != address; });
        entries_.Assign(std::move(rest));
        box_->EntriesChanged();
    };
    auto selectedRow = [&] { return box_->ListWindow()->GetSelection(); };
    UseEntries({"http://a.test/", "http://b.test/", "http://c.test/", "http://d.test/"});
    ClickEditField();
    // A row highlighted by the completion alone is no choice: the key is the field's, which cuts
    // the completed rest.
    Type("http://b");
    ASSERT_TRUE(TextBecomes("http://b.test/"));
    ASSERT_EQ(selectedRow(), 1);
    Key("shift+Delete");
    ASSERT_TRUE(TextBecomes("http://b"));
    EXPECT_TRUE(forgotten.empty());
    EXPECT_EQ(entries_.Count(), 4u);

    // Down highlights c; the highlight stays on the row, so d comes up under it and goes next.
    Key("Down");
    // The completion had highlighted row 1, so one Down leads to row 2.
    ASSERT_TRUE(PumpUntil([&] { return selectedRow() == 2; }));
    Key("shift+Delete");
    ASSERT_TRUE(PumpUntil([&] { return forgotten.size() == 1; }));
    // Without c the list is a, b, d, so row 2 now holds d and the next removal takes that.
    EXPECT_EQ(selectedRow(), 2);
    Key("shift+Delete");
    ASSERT_TRUE(PumpUntil([&] { return forgotten.size() == 2; }));
    EXPECT_EQ(forgotten, (std::vector<std::string>{"http://c.test/", "http://d.test/"}));
    EXPECT_EQ(entries_.Entries(), (std::vector<std::string>{"http://a.test/", "http://b.test/"}));
    EXPECT_EQ(selectedRow(), 1) << "the highlight moves up from a row that is gone";
    EXPECT_TRUE(box_->IsDroppedDown());
    EXPECT_EQ(box_->Text(), "http://b") << "a removal leaves the text alone";
    EXPECT_EQ(box_->ListWindow()->GetItemCount(), 2u);

    // Ctrl+Shift+Delete is no removal.
    Key("ctrl+shift+Delete");
    // The letter marks that the key before it has been read: once it shows in the text, a removal
    // would have been recorded too.
    Type("x");
    ASSERT_TRUE(TextBecomes("http://bx"));
    EXPECT_EQ(forgotten.size(), 2u);

    // The pointer highlights a; Shift+Delete removes it, and the last row's removal closes the list.
    ASSERT_TRUE(box_->IsDroppedDown());
    wxVListBox& list = *box_->ListWindow();
    const wxRect first = list.GetItemRect(0);
    const wxPoint over = list.ClientToScreen(wxPoint(first.x + first.width / 2, first.y + first.height / 2));
    // The pointer is moved without a click, as a click would pick the row and close the list.
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y + 1)}));
    ASSERT_TRUE(PumpUntil([&] { return selectedRow() == 0; }));
    Key("shift+Delete");
    ASSERT_TRUE(PumpUntil([&] { return forgotten.size() == 3; }));
    EXPECT_EQ(forgotten.back(), "http://a.test/");
    // With a gone, b has moved up to row 0 under the highlight, so the same key removes it as the
    // fourth and last.
    Key("shift+Delete");
    ASSERT_TRUE(PumpUntil([&] { return forgotten.size() == 4; }));
    EXPECT_TRUE(DroppedDownBecomes(false));
    EXPECT_EQ(entries_.Count(), 0u);
    // The handler refers to a vector of this test and would outlive it, as the box is destroyed
    // later, in TearDown.
    box_->OnForget = nullptr;
}

TEST_F(AddressBoxTest, BackspaceDeletesTheSelectionThenTheCharacterBeforeTheCaretAndNotifies)
{
    UseEntries({"http://example.test/"});
    ClickEditField();
    Type("h");
    ASSERT_TRUE(TextBecomes("http://example.test/"));
    Key("BackSpace");
    // The "h" left over still begins the entry, yet it is not completed again; otherwise the
    // selection could not be deleted with Backspace.
    ASSERT_TRUE(TextBecomes("h"));
    Key("Escape");
    ASSERT_TRUE(DroppedDownBecomes(false));
    // Backspace does not drop the list down.
    Key("BackSpace");
    ASSERT_TRUE(TextBecomes(""));
    EXPECT_FALSE(box_->IsDroppedDown());
    // Three notifications: the completion, the deleted selection and the deleted letter. Closing
    // the list with Escape added none.
    EXPECT_EQ(seen_, (std::vector<std::string>{"http://example.test/", "h", ""}));
}

TEST_F(AddressBoxTest, EditsTheToolkitMakesItselfNotifyOnceEach)
{
    // Set by the program, so "abc" is missing from the record below.
    box_->SetText("abc");
    ClickEditField();
    Key("Home");
    Key("Delete");
    ASSERT_TRUE(TextBecomes("bc"));
    Key("End");
    // The control key makes this delete the whole word before the caret: two characters go in one
    // edit, with one notification.
    Key("ctrl+BackSpace");
    ASSERT_TRUE(TextBecomes(""));
    EXPECT_EQ(seen_, (std::vector<std::string>{"bc", ""}));
    EXPECT_FALSE(box_->IsDroppedDown());
}

TEST_F(AddressBoxTest, TheButtonOpensAndClosesTheListAndAClickElsewhereClosesIt)
{
    UseEntries({"http://a.test/", "http://b.test/"});
    ClickDropButton();
    ASSERT_TRUE(DroppedDownBecomes(true));
    // A click on the button while the list is down has to close it and leave it closed, not close
    // it and drop it down again.
    ClickDropButton();
    ASSERT_TRUE(DroppedDownBecomes(false));

    ClickDropButton();
    ASSERT_TRUE(DroppedDownBecomes(true));
    ClickAt(CentreOnScreen(*other_));
    EXPECT_TRUE(DroppedDownBecomes(false));
    EXPECT_TRUE(seen_.empty());
}

TEST_F(AddressBoxTest, AChangeHandlerMayClearTheText)
{
    // The main window clears the placeholder from its change handler.
    box_->OnChange = [this] {
        seen_.push_back(box_->Text());
        if (box_->Text() == "URL")
            box_->ClearText();
    };
    UseEntries({"URL", "http://x.test/"});
    ClickEditField();
    Type("U");
    // The "U" completes to "URL", which the handler then clears from inside the notification. Were
    // the clearing to notify as well, an empty text would be recorded too.
    ASSERT_TRUE(PumpUntil([&] { return seen_.size() == 1; }));
    EXPECT_TRUE(TextBecomes(""));
    Type("h");
    ASSERT_TRUE(TextBecomes("http://x.test/"));
    // The "h" typed after the clearing is a fresh start: one character typed and the other 13 of
    // the address selected.
    EXPECT_EQ(Selection(), std::pair(1L, 14L));
    EXPECT_EQ(entries_.Count(), 2u);
}

TEST_F(AddressBoxTest, TheListFollowsTheAddressListAndProgramChangesDoNotNotify)
{
    UseEntries({"http://b.test/", "http://d.test/"});
    EXPECT_EQ(box_->ListWindow()->GetItemCount(), 2u);

    box_->SetText("http://d.test/");
    EXPECT_EQ(box_->Text(), "http://d.test/");
    // Text set by the program is matched with the entries too, and becomes the current one if it
    // equals an entry.
    EXPECT_EQ(box_->CurrentEntry(), 1u);

    // An entry added before the current one moves it down.
    UseEntries({"http://b.test/", "http://d.test/", "http://a.test/"});
    EXPECT_EQ(box_->ListWindow()->GetItemCount(), 3u);
    // The entries were given in the order b, d, a, which would leave d at 1. The expected 2 shows
    // that the list puts a ahead of them, and that the box follows the entry and not its old
    // index.
    EXPECT_EQ(box_->CurrentEntry(), 2u);

    box_->ClearText();
    EXPECT_EQ(box_->Text(), "");
    // No current entry is an empty optional, which is distinct from index 0. The entries
    // themselves stay.
    EXPECT_FALSE(box_->CurrentEntry());
    EXPECT_EQ(box_->ListWindow()->GetItemCount(), 3u);
    box_->DropDown();
    EXPECT_TRUE(box_->IsDroppedDown());
    box_->CloseUp();
    EXPECT_FALSE(box_->IsDroppedDown());
    EXPECT_TRUE(seen_.empty());
}

TEST_F(AddressBoxTest, TheListWritesInTheBoxFontWithRowsAsHighAsTheFontNeeds)
{
    UseEntries({"http://a.test/"});
    wxVListBox& list = *box_->ListWindow();
    // The size comes from the panel, whose font SetUp sets to 8 points before the box is made.
    EXPECT_EQ(list.GetFont().GetPointSize(), 8);
    EXPECT_EQ(box_->EditField()->GetFont().GetPointSize(), 8);
    const int small = list.GetItemRect(0).height;
    EXPECT_GE(small, 13);

    box_->SetFont(wxFont(wxFontInfo(16).Family(wxFONTFAMILY_SWISS)));
    // One call on the box has to reach both the edit field and the list window, and the row height
    // must be worked out again.
    EXPECT_EQ(list.GetFont().GetPointSize(), 16);
    EXPECT_EQ(box_->EditField()->GetFont().GetPointSize(), 16);
    EXPECT_GT(list.GetItemRect(0).height, small);
}

TEST_F(AddressBoxTest, OneHundredThousandEntriesCompleteScrollAndPick)
{
    std::vector<std::string> many;
    for (int i = 0; i < 100000; ++i) {
        char address[40];
        // Six digits with leading zeros give the addresses one length and make their alphabetical
        // order the numeric one. An address takes 23 characters, well within the buffer.
        std::snprintf(address, sizeof address, "http://site%06d.test/", i);
        many.emplace_back(address);
    }
    UseEntries(std::move(many));
    ASSERT_EQ(box_->ListWindow()->GetItemCount(), 100000u);

    // The prefix fits the hundred addresses from site099900 to site099999. The list itself says
    // which one it proposes, and the box must agree with it.
    const auto expected = entries_.CompletionFor("http://site0999");
    ASSERT_TRUE(expected);
    ClickEditField();
    Type("http://site0999");
    ASSERT_TRUE(TextBecomes(std::string(entries_.At(expected->index)))) << box_->Text();
    EXPECT_EQ(box_->CurrentEntry(), expected->index);
    ASSERT_TRUE(box_->IsDroppedDown());
    // The row lies far beyond the first screen, so the list has to scroll to it. That may take
    // another turn of the loop.
    EXPECT_TRUE(PumpUntil([&] { return box_->ListWindow()->IsVisible(expected->index); }));

    // Down moves on from the completed row, so Return picks the entry one after it.
    Key("Down");
    Key("Return");
    ASSERT_TRUE(TextBecomes(std::string(entries_.At(expected->index + 1))));
    EXPECT_FALSE(box_->IsDroppedDown());
}

TEST_F(AddressBoxTest, PastedLinesAreJoinedAndATrailingBreakDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://a.test/x\r\n", "http://a.test/x"},
        {"http://a.test/\r\npart\nmore\r", "http://a.test/partmore"},
        {"\n\r\n", ""},
    };
    ClickEditField();
    for (const auto& [clipboard, expected] : cases) {
        SCOPED_TRACE(clipboard);
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so the test does not delete it.
        wxTheClipboard->SetData(new wxTextDataObject(clipboard));
        wxTheClipboard->Close();
        // Each case starts from an empty field, or the text pasted before would still be there and
        // the new one would be added to it.
        box_->ClearText();
        Key("ctrl+v");
        // The last case holds nothing but line breaks, so the text stays empty and there is no
        // change to wait for. A fixed time is given instead, in which wrong text would turn up.
        if (*expected)
            ASSERT_TRUE(TextBecomes(expected)) << box_->Text();
        else
            PumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(box_->Text(), expected);
        EXPECT_EQ(Edit().GetValue().Find('\n'), wxNOT_FOUND);
    }
}

TEST_F(AddressBoxTest, AnEntryLongerThanTheFieldHoldsIsShownCutAndKeptWhole)
{
    // The address is 17 + 100000 + 5 = 100022 bytes long. The byte FF cannot occur in UTF-8, so
    // the entry could not come back unchanged from the field's text even if it fitted.
    const std::string whole = "http://long.test/" + std::string(100000, 'x') + "\xFF/end";
    UseEntries({"http://a.test/", whole});
    ClickDropButton();
    ASSERT_TRUE(DroppedDownBecomes(true));
    ClickRow(1);
    ASSERT_TRUE(PumpUntil([&] { return box_->CurrentEntry() == 1u; }));
    EXPECT_EQ(box_->Text(), whole);
    EXPECT_LT(Edit().GetValue().length(), whole.size());
    // What the field shows must be a true beginning of the entry, cut and not altered.
    EXPECT_TRUE(whole.starts_with(webview::FromWx(Edit().GetValue())));

    // Completing into it keeps it whole as well.
    box_->ClearText();
    ClickEditField();
    // The letters before the "l" fit the first entry too, so the long one is reached with the last
    // key.
    Type("http://l");
    ASSERT_TRUE(PumpUntil([&] { return box_->Text() == whole; }));
    EXPECT_EQ(box_->CurrentEntry(), 1u);
}

} // namespace

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }

    // A failed toolkit assertion fails the test instead of waiting in a dialog.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
        const wxChar* msg) override
    {
        // Reported as a failure that does not end the test, at the toolkit's own file and line.
        ADD_FAILURE_AT(wxString(file).utf8_str(), line) << wxString(func) << ": " << wxString(cond) << " "
                                                         << wxString(msg);
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunAllTestsWith(new TestApp, argc, argv);
}
