// SPDX-License-Identifier: MIT
#include "address_box.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <wx/dcclient.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/vlbox.h>

#include "entry_keys.h"
#include "entry_list.h"
#include "outside_click_closer.h"
#include "platform/accessible.h"
#include "platform/window_look.h"
#include "shown_part.h"
#include "typing_field.h"

namespace {

// Joins a text field, an arrow button and a popup list into one control whose keyboard focus stays
// in the field. Keys reach OnEditKeyDown and OnEditChar, which turn them into list actions or
// completion edits. SetCurrent keeps the current entry, its key and the list's selection in step.
// While the user moves the highlight the selection runs ahead of current_, which highlightMoved_
// records, and CloseUp puts it back. Positions refer to the shared address list, so EntriesChanged
// has to run after that list changes.
constexpr int kButtonWidth = 17;
constexpr int kVisibleRows = 8;

} // namespace

// The address list is held by reference and must outlive the box. The popup is made before the
// list that lives in it, and the parts exist before ExposeToReaders hands them on.
AddressBox::AddressBox(wxWindow* parent, wxWindowID id, const lists::AddressList& entries, const wxPoint& pos,
    const wxSize& size)
    : entries_(entries)
{
    Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // The paint handler fills the whole client area, so a separate erase beforehand would only add
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    edit_ = new TypingField(this, [this] { NotifyChange(); });
    button_ = new DropButton(this, [this] { return IsDroppedDown(); });
    button_->OnToggle = [this] {
        // The open list's keys are handled in the field, so a click on the arrow must leave the
        // keyboard there.
        edit_->SetFocus();
        if (IsDroppedDown())
            CloseUp();
        else
            DropDown();
    };
    popup_ = new wxPopupWindow(this, wxBORDER_NONE);
    list_ = new EntryList(popup_, entries_);
    list_->OnHighlight = [this] {
        highlightMoved_ = true;
        AnnounceHighlight();
    };
    list_->OnPick = [this](std::size_t row) { Pick(row); };
    list_->SetItemCount(entries_.Count());
    closer_ = std::make_unique<OutsideClickCloser>(*this);
    // Run again now that the parts exist: this gives the list its font and the row height that
    // PopupSize multiplies.
    SetFont(GetFont());
    ExposeToReaders();

    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawRectangle(GetClientSize());
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
        Arrange();
        if (IsDroppedDown() && IsShownOnScreen())
            PlacePopup();
        else
            CloseUp();
    });
    edit_->Bind(wxEVT_KEY_DOWN, &AddressBox::OnEditKeyDown, this);
    edit_->Bind(wxEVT_CHAR, &AddressBox::OnEditChar, this);
    // Each gain of focus starts a new editing session for BeingEdited.
    edit_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        editedSinceFocus_ = false;
        event.Skip();
    });
    edit_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        CloseUp();
        event.Skip();
    });
    // The popup is placed in screen coordinates and would stay behind when the frame moves, so the
    // frame's moves and deactivation close it.
    topLevel_ = wxGetTopLevelParent(this);
    if (topLevel_) {
        topLevel_->Bind(wxEVT_MOVE, &AddressBox::OnTopLevelMoved, this);
        topLevel_->Bind(wxEVT_ACTIVATE, &AddressBox::OnTopLevelActivated, this);
    }
    Arrange();
}

// The top-level window can outlive the box, and its handlers call into this object, so they are
// unbound here.
AddressBox::~AddressBox()
{
    platform::WithdrawFromReaders(*this);
    closer_->Stop();
    if (topLevel_) {
        topLevel_->Unbind(wxEVT_MOVE, &AddressBox::OnTopLevelMoved, this);
        topLevel_->Unbind(wxEVT_ACTIVATE, &AddressBox::OnTopLevelActivated, this);
    }
}

std::string AddressBox::Text() const
{
    return edit_->Bytes();
}

// An entry becomes current only when its bytes equal the text exactly; otherwise none is. Clearing
// the edited mark keeps BeingEdited false until the user's next change.
void AddressBox::SetText(const std::string& text)
{
    editedSinceFocus_ = false;
    edit_->ReplaceText(text);
    edit_->SetInsertionPointEnd();
    SetCurrent(FindExact(text));
}

void AddressBox::ClearText()
{
    edit_->ReplaceText(std::string());
    SetCurrent(std::nullopt);
}

// Tries the old position first, then searches by key, because insertions and removals shift
// positions. If entry 4 is current and an address is inserted before it, position 4 no longer
// matches the key, the search gives 5, and the same address stays current.
void AddressBox::EntriesChanged()
{
    list_->SetItemCount(entries_.Count());
    std::optional<std::size_t> current;
    if (current_ && *current_ < entries_.Count() && currentKey_.Matches(entries_.At(*current_)))
        current = current_;
    else if (current_)
        current = FindCurrentAgain();
    // Found again, the entry keeps the key that found it.
    if (current)
        current_ = current;
    // When the entry was found, current_ already equals the argument and the key is kept. When it
    // is gone, the two differ and the key is reset as well.
    SetCurrent(current);
    // A list of the same length can still hold other addresses, so the rows are redrawn regardless
    // of the count.
    list_->RefreshAll();
    // Where the list hangs changes only with its number of rows; asking the X server for the box's
    // place at every take-in of another program's lines would cost a round trip each.
    if (IsDroppedDown() && list_->GetSize() != PopupSize())
        PlacePopup();
}

void AddressBox::FocusWithTextSelected()
{
    edit_->SetFocus();
    edit_->SelectAll();
}

bool AddressBox::IsDroppedDown() const
{
    return popup_->IsShown();
}

void AddressBox::DropDown()
{
    // A list below a box that is not on the screen would hang in the air.
    if (IsDroppedDown() || !IsShownOnScreen())
        return;
    if (list_->GetItemCount() != entries_.Count())
        list_->SetItemCount(entries_.Count());
    PlacePopup();
    SetCurrent(current_);
    list_->ScrollToRow(current_ ? *current_ : 0);
    // The row highlighted at opening is merely the current entry, so it does not yet count as the
    // user's choice in OnEditKeyDown.
    highlightMoved_ = false;
    popup_->Show();
    closer_->Start();
    button_->Refresh();
    platform::NotifyExpanded(*this, true);
    AnnounceHighlight();
}

void AddressBox::CloseUp()
{
    if (!IsDroppedDown())
        return;
    // Hidden before the rest, because SetCurrent and AnnounceHighlight ask IsDroppedDown and must
    // find the list closed.
    popup_->Hide();
    if (topLevel_)
        platform::RedrawWhole(*topLevel_);
    closer_->Stop();
    // A highlight moved without picking is forgotten.
    SetCurrent(current_);
    highlightMoved_ = false;
    button_->Refresh();
    platform::NotifyExpanded(*this, false);
    AnnounceHighlight();
}

wxWindow* AddressBox::EditField() const
{
    return edit_;
}

void AddressBox::ShowProgress(double fraction)
{
    edit_->ShowProgress(fraction);
}

double AddressBox::Progress() const
{
    return edit_->Progress();
}

wxVListBox* AddressBox::ListWindow() const
{
    return list_;
}

bool AddressBox::SetFont(const wxFont& font)
{
    wxPanel::SetFont(font);
    // The list lives in a window of its own and inherits nothing; the base class also runs this
    // while the box is being created, before its parts exist.
    if (edit_) {
        edit_->SetFont(font);
        list_->SetFont(font);
        list_->UpdateItemHeight();
    }
    return true;
}

// Leaves one pixel all round for the painted frame. In a box 200 by 24 the field starts at 1 and
// is 181 wide, the button covers 182 to 198, and both are 22 high. The lower bounds keep a tiny
// box from producing negative sizes, since wxWidgets reads -1 as a default.
void AddressBox::Arrange()
{
    if (!edit_)
        return;
    const wxSize size = GetClientSize();
    const int inner = std::max(0, size.y - 2);
    edit_->SetSize(1, 1, std::max(0, size.x - 2 - kButtonWidth), inner);
    button_->SetSize(std::max(1, size.x - 1 - kButtonWidth), 1, kButtonWidth, inner);
}

// An empty list still gets the height of one row; 20 entries get eight rows and scroll.
wxSize AddressBox::PopupSize() const
{
    const int rows = static_cast<int>(std::clamp<std::size_t>(entries_.Count(), 1, kVisibleRows));
    return wxSize(GetSize().x, rows * list_->ItemHeight() + list_->GetWindowBorderSize().y);
}

void AddressBox::PlacePopup()
{
    const wxSize size = PopupSize();
    if (list_->GetSize() != size) {
        list_->SetSize(size);
        popup_->SetSize(size);
    }
    // Position hangs the popup below a box of this height, or above it when the screen has no
    // room. It also shifts the popup right by the given width, so 0 keeps the left edges aligned.
    popup_->Position(GetScreenPosition(), wxSize(0, GetSize().y));
}

// Collects the box's state, lets entry_keys::ForKey decide, and only carries out the answer. Keys
// left to the field are skipped, so printable ones come back through OnEditChar.
void AddressBox::OnEditKeyDown(wxKeyEvent& event)
{
    // The input method sees its keys first, as it does with the list closed: Return finishes its
    // text rather than closing the list or opening the address.
    if (edit_->Composing()) {
        event.Skip();
        return;
    }
    entry_keys::BoxState box;
    box.listShown = IsDroppedDown();
    // Excludes wxNOT_FOUND, which is negative and would become a huge index in the Pick and Forget
    // branches.
    box.rowHighlighted = highlightMoved_ && list_->GetSelection() != wxNOT_FOUND;
    // OnEnter and OnForget are called unchecked further on, and an empty std::function throws, so
    // the decision has to know whether they are set.
    box.opens = static_cast<bool>(OnEnter);
    box.forgets = static_cast<bool>(OnForget);
    // One less than the visible rows, but at least 1: eight rows give 7, and one or none gives 1.
    box.page = std::max<long>(1, static_cast<long>(list_->GetVisibleRowsEnd() - list_->GetVisibleRowsBegin()) - 1);
    const entry_keys::Answer answer = entry_keys::ForKey(event.GetKeyCode(), event.GetModifiers(), box);
    switch (answer.action) {
    case entry_keys::Action::Field:
        event.Skip();
        return;
    case entry_keys::Action::Open:
        OnEnter();
        return;
    case entry_keys::Action::Pick:
        Pick(static_cast<std::size_t>(list_->GetSelection()));
        return;
    case entry_keys::Action::Close:
        CloseUp();
        return;
    case entry_keys::Action::Toggle:
        IsDroppedDown() ? CloseUp() : DropDown();
        return;
    case entry_keys::Action::DropDown:
        DropDown();
        return;
    case entry_keys::Action::Move:
        MoveHighlight(answer.by);
        return;
    case entry_keys::Action::Forget:
        ForgetHighlighted();
        return;
    }
}

void AddressBox::OnEditChar(wxKeyEvent& event)
{
    const wxChar character = event.GetUnicodeKey();
    const bool modified = event.ControlDown() || event.AltDown() || event.MetaDown();
    // Tested before the range check below, because Backspace's code is lower than WXK_SPACE and
    // would otherwise be passed on to the field.
    if (!modified && character == WXK_BACK) {
        TypeBackspace();
        return;
    }
    if (modified || character == WXK_NONE || character < WXK_SPACE || character == WXK_DELETE) {
        event.Skip();
        return;
    }
    TypeCharacter(webview::FromWx(wxString(character)));
}

// The current entry and list selection are updated before the edit is applied, so a change
// notification sent by the edit finds CurrentEntry up to date. A highlight moved earlier with the
// arrows no longer counts as a choice.
void AddressBox::TypeCharacter(const std::string& character)
{
    DropDown();
    auto typed = completion::TypeCharacter(edit_->State(), current_, character, entries_);
    SetCurrent(typed.current);
    highlightMoved_ = false;
    edit_->ApplyEdit(std::move(typed.state), typed.notify);
}

// Only the field's state is passed, not the entries, so a deletion cannot be completed again at
// once. The current entry is left as it was.
void AddressBox::TypeBackspace()
{
    edit_->ApplyEdit(completion::Backspace(edit_->State()), true);
}

// Moves only the list's selection; the text and current_ wait for Pick. With nothing selected, any
// step lands on row 0. Otherwise the result is held in range: among 10 entries, 7 down from row 8
// gives 9.
void AddressBox::MoveHighlight(long by)
{
    const long count = static_cast<long>(entries_.Count());
    if (count == 0)
        return;
    const long from = list_->GetSelection();
    const long to = from == wxNOT_FOUND ? 0 : std::clamp(from + by, 0L, count - 1);
    list_->SetSelection(static_cast<int>(to));
    highlightMoved_ = true;
    AnnounceHighlight();
}

// Needs a selected row. The row is remembered because a handler that calls EntriesChanged puts the
// selection back on the current entry. The count is read again afterwards: removing row 4 of 5
// leaves the highlight on row 3, while removing row 1 leaves it on row 1.
void AddressBox::ForgetHighlighted()
{
    const auto row = static_cast<std::size_t>(list_->GetSelection());
    // Passed as a copy, since the handler may change the list that holds the original bytes.
    OnForget(std::string(entries_.At(row)));
    if (entries_.Count() == 0) {
        CloseUp();
        return;
    }
    // Several addresses are removed one after the other, as the rows come up under the highlight.
    list_->SetSelection(static_cast<int>(std::min(row, entries_.Count() - 1)));
    highlightMoved_ = true;
    AnnounceHighlight();
}

// The index must lie within the list. CloseUp comes first because it returns the selection to the
// old current entry, which SetCurrent then replaces with the picked one.
void AddressBox::Pick(std::size_t index)
{
    CloseUp();
    SetCurrent(index);
    edit_->ReplaceText(std::string(entries_.At(index)));
    edit_->SelectAll();
    NotifyChange();
}

// An index past the end counts as no entry. highlightMoved_ is left to the callers, who know
// whether the user made the choice.
void AddressBox::SetCurrent(std::optional<std::size_t> index)
{
    if (index && *index >= entries_.Count())
        index.reset();
    // The list cannot change without EntriesChanged finding the current entry again, so the key
    // of an entry that stays current still names it: a long entry is not hashed at every key.
    if (index != current_)
        currentKey_ = completion::EntryKey(index ? std::string_view(entries_.At(*index)) : std::string_view());
    current_ = index;
    list_->SetSelection(index ? static_cast<int>(*index) : wxNOT_FOUND);
    AnnounceHighlight();
}

void AddressBox::ExposeToReaders()
{
    // A native combo box's parts: its name, the expanded state, the text field, the arrow and a
    // list whose rows are the ones on the screen, each named by its entry.
    platform::ExposeComboBox(*this, "URL", [this] { return IsDroppedDown(); });
    platform::SetAccessibleName(*edit_, "URL");
    platform::ExposeButton(*button_, "Открыть список", [this] {
        IsDroppedDown() ? CloseUp() : DropDown();
    });
    // Row numbers given to a screen reader count from the first visible row: with the list
    // scrolled to entry 20, row 2 is entry 22.
    platform::AccessibleItems rows;
    rows.count = [this] { return IsDroppedDown() ? static_cast<int>(VisibleRows().second - VisibleRows().first) : 0; };
    rows.name = [this](int row) {
        const std::size_t index = VisibleRows().first + static_cast<std::size_t>(row);
        return index < entries_.Count() ? ShownPart(entries_.At(index), kDrawnCharacters).utf8_string() : std::string();
    };
    // Gives -1 when the list is closed or the highlighted entry has been scrolled out of sight.
    rows.selected = [this] {
        const int selection = list_->GetSelection();
        const auto [first, end] = VisibleRows();
        if (!IsDroppedDown() || selection == wxNOT_FOUND || static_cast<std::size_t>(selection) < first
            || static_cast<std::size_t>(selection) >= end)
            return -1;
        return static_cast<int>(static_cast<std::size_t>(selection) - first);
    };
    // Acts like the arrow keys: the row is highlighted as the user's choice but not yet picked.
    rows.select = [this](int row) {
        list_->SetSelection(static_cast<int>(VisibleRows().first + static_cast<std::size_t>(row)));
        highlightMoved_ = true;
        AnnounceHighlight();
    };
    platform::ExposeList(*list_, std::move(rows));
    platform::TieListToBox(*list_, *this, "URL");
}

// Both ends are held to the present number of entries, which the list window may not have been
// told yet. With 50 entries, first row 3 and a toolkit end of 12, the end becomes 11. The upper
// bound cannot fall below first, as std::clamp requires.
std::pair<std::size_t, std::size_t> AddressBox::VisibleRows() const
{
    const std::size_t count = entries_.Count();
    const std::size_t first = std::min(list_->GetVisibleRowsBegin(), count);
    // The toolkit counts a row cut by the bottom edge too.
    return {first, std::clamp<std::size_t>(list_->GetVisibleRowsEnd(), first, std::min(count, first + kVisibleRows))};
}

// A changed range is announced before the selection, whose row number is relative to it. A closed
// list counts as the range 0 to 0, so opening a filled list is a change too.
void AddressBox::AnnounceHighlight()
{
    // The rows stand for other entries once the list has scrolled, been filled or opened.
    const auto rows = IsDroppedDown() ? VisibleRows() : std::pair<std::size_t, std::size_t>{0, 0};
    if (rows != announcedRows_) {
        announcedRows_ = rows;
        platform::NotifyItemsChanged(*list_);
    }
    platform::NotifySelectionMoved(*list_);
}

std::optional<std::size_t> AddressBox::FindExact(const std::string& text) const
{
    // Equal bytes sort together, so only that run of the sorted list is looked at.
    const auto [first, last] = entries_.SortsWith(text);
    for (std::size_t i = first; i < last; ++i) {
        if (entries_.At(i) == text)
            return i;
    }
    return std::nullopt;
}

// If the key can give back the whole text, only the matching run of the sorted list is searched.
// Otherwise each entry is compared with the key until one matches, which takes longer as the list
// grows.
std::optional<std::size_t> AddressBox::FindCurrentAgain() const
{
    if (const auto whole = currentKey_.Whole()) {
        const auto [first, last] = entries_.SortsWith(*whole);
        for (std::size_t i = first; i < last; ++i) {
            if (currentKey_.Matches(entries_.At(i)))
                return i;
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < entries_.Count(); ++i) {
        if (currentKey_.Matches(entries_.At(i)))
            return i;
    }
    return std::nullopt;
}

// The mark is not cleared when focus is lost, so the focus has to be checked as well.
bool AddressBox::BeingEdited() const
{
    return editedSinceFocus_ && edit_->HasFocus();
}

// The mark is set before OnChange runs, so a handler that asks BeingEdited already sees this edit.
void AddressBox::NotifyChange()
{
    editedSinceFocus_ = true;
    if (OnChange)
        OnChange();
}

void AddressBox::OnTopLevelMoved(wxMoveEvent& event)
{
    CloseUp();
    event.Skip();
}

// Only losing activation closes the list; Skip lets the window's other handlers see the event
// either way.
void AddressBox::OnTopLevelActivated(wxActivateEvent& event)
{
    if (!event.GetActive())
        CloseUp();
    event.Skip();
}
