// SPDX-License-Identifier: MIT
#include "address_box.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/vlbox.h>

#include "completion_edit.h"
#include "platform/accessible.h"
#include "platform/edit_field.h"
#include "platform/window_look.h"
#include "webview/text.h"

namespace {

constexpr int kButtonWidth = 17;
constexpr int kVisibleRows = 8;
constexpr int kMinItemHeight = 13;
// The field shows at most this many characters of a text and keeps the rest: more than any address
// one reads in a 500-pixel field, and a GTK entry laying out its limit of 65,535 took 130 ms a key.
constexpr std::size_t kFieldCharacters = 4096;
// A row shows no more of an entry than the widest screen can: a 50 MB entry draws as fast as any.
constexpr std::size_t kDrawnCharacters = 2048;

// The start of a text as the toolkit shows it, cut after `characters` characters.
wxString ShownPart(std::string_view bytes, std::size_t characters)
{
    return webview::ToWx(bytes.substr(0, completion::ByteOffset(bytes, characters)));
}

} // namespace

// The edit field. During the input method's turn of a key the field answers with the text as it
// was before the key, and the box's result is shown, and notified, once the turn is over.
class AddressBox::TypingField : public platform::EditField {
public:
    TypingField(wxWindow* parent, std::function<void()> notify)
        : platform::EditField(parent)
        , notify_(std::move(notify))
    {
        // Edits the box does not make itself (paste, cut, Delete) are the user's too. GTK reports
        // the box's own change of a key's turn once more after it: that text is known already.
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (turn_) {
                turn_->textChanged = true;
                return;
            }
            if (GetValue() == known_)
                return;
            TakeFieldText();
            notify_();
        });
    }

    // The text's own bytes: what the box put in, as long as the toolkit has not edited it since.
    const std::string& Bytes() const { return bytes_; }

    completion::EditState State() const
    {
        if (turn_)
            return turn_->state;
        long from = 0;
        long to = 0;
        GetSelection(&from, &to);
        // The field shows a start of the text, so its positions are the text's positions.
        return {bytes_, static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
    }

    // The box's own change of the text, which notifies nothing by itself.
    void ReplaceText(std::string bytes)
    {
        bytes_ = std::move(bytes);
        ChangeValue(ShownPart(bytes_, kFieldCharacters));
        known_ = GetValue();
    }

    // A key's result: text and selection, notified when the edit asks for it; inside the input
    // method's turn it waits for the turn's end.
    void ApplyEdit(completion::EditState state, bool notify)
    {
        if (turn_) {
            turn_->state = std::move(state);
            turn_->edited = true;
            turn_->notify = turn_->notify || notify;
            return;
        }
        ReplaceState(std::move(state));
        if (notify)
            notify_();
    }

protected:
    void InputMethodTurnBegins() override { turn_ = Turn{State()}; }

    void InputMethodTurnEnds() override
    {
        Turn turn = std::move(*std::exchange(turn_, std::nullopt));
        if (turn.edited) {
            ReplaceState(std::move(turn.state));
            if (turn.notify)
                notify_();
        } else if (turn.textChanged) {
            TakeFieldText();
            notify_();
        }
    }

    // A line break in an entry would split it into several at the next load.
    std::string FilterInserted(std::string_view text) override { return completion::WithoutLineBreaks(text); }

private:
    struct Turn {
        completion::EditState state;
        bool edited = false;
        bool notify = false;
        bool textChanged = false;
    };

    void ReplaceState(completion::EditState state)
    {
        ReplaceText(std::move(state.text));
        const auto last = static_cast<std::size_t>(GetLastPosition());
        SetSelection(static_cast<long>(std::min(state.selectionStart, last)),
            static_cast<long>(std::min(state.selectionEnd, last)));
    }

    // An edit the toolkit made (paste, cut, Delete) works on what the field shows.
    void TakeFieldText()
    {
        known_ = GetValue();
        bytes_ = webview::FromWx(known_);
    }

    std::function<void()> notify_;
    std::optional<Turn> turn_;
    wxString known_;
    std::string bytes_;
};

// The rows are drawn from the address list on demand, so a list of any length loads at once. It
// never takes the focus: the mouse highlights and picks, the keys stay with the edit field.
class AddressBox::EntryList : public wxVListBox {
public:
    EntryList(wxWindow* parent, AddressBox& box)
        : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE)
        , box_(box)
    {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
        Bind(wxEVT_LEFT_DOWN, &EntryList::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &EntryList::OnPress, this);
        Bind(wxEVT_LEFT_UP, &EntryList::OnRelease, this);
        Bind(wxEVT_MOTION, &EntryList::OnMotion, this);
        UpdateItemHeight();
    }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    int ItemHeight() const { return itemHeight_; }

    void UpdateItemHeight()
    {
        itemHeight_ = std::max(kMinItemHeight, GetCharHeight() + 1);
        RefreshAll();
    }

private:
    wxCoord OnMeasureItem(size_t) const override { return itemHeight_; }

    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override
    {
        if (!IsSelected(n))
            return;
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        dc.SetBrush(wxBrush(highlight));
        dc.SetPen(wxPen(highlight));
        dc.DrawRectangle(rect);
    }

    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override
    {
        if (n >= box_.entries_.Count())
            return;
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(
            IsSelected(n) ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
        const std::string_view entry = box_.entries_.At(n);
        const wxString text = ShownPart(entry, kDrawnCharacters);
        // A right-to-left entry starts at the right edge, as the edit field shows it.
        const int left = webview::StartsRightToLeft(entry.substr(0, completion::ByteOffset(entry, kDrawnCharacters)))
            ? rect.GetRight() - 2 - dc.GetTextExtent(text).x
            : rect.x + 2;
        dc.DrawText(text, left, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    }

    void OnPress(wxMouseEvent& event)
    {
        pressed_ = true;
        OnMotion(event);
    }

    int RowAt(const wxPoint& point) const
    {
        const int row = VirtualHitTest(point.y);
        return row >= 0 && static_cast<std::size_t>(row) < GetItemCount() ? row : wxNOT_FOUND;
    }

    void OnRelease(wxMouseEvent& event)
    {
        const int row = RowAt(event.GetPosition());
        if (pressed_ && row != wxNOT_FOUND)
            box_.Pick(static_cast<std::size_t>(row));
        pressed_ = false;
    }

    void OnMotion(wxMouseEvent& event)
    {
        const int row = RowAt(event.GetPosition());
        if (row == wxNOT_FOUND || row == GetSelection())
            return;
        SetSelection(row);
        box_.highlightMoved_ = true;
        box_.AnnounceHighlight();
    }

    AddressBox& box_;
    int itemHeight_ = kMinItemHeight;
    bool pressed_ = false;
};

// A flat arrow button that opens and closes the list and leaves the focus with the edit field.
class AddressBox::DropButton : public wxWindow {
public:
    DropButton(AddressBox& box)
        : wxWindow(&box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
        , box_(box)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &DropButton::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &DropButton::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &DropButton::OnPress, this);
    }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        dc.SetBrush(wxBrush(box_.IsDroppedDown() ? face.ChangeLightness(90) : face));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, size.x, size.y);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(0, 0, 0, size.y);

        const wxColour arrow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
        dc.SetBrush(wxBrush(arrow));
        dc.SetPen(wxPen(arrow));
        const int x = size.x / 2;
        const int y = (size.y - 3) / 2;
        const wxPoint triangle[] = {{x - 3, y}, {x + 3, y}, {x, y + 3}};
        dc.DrawPolygon(3, triangle);
    }

    void OnPress(wxMouseEvent&)
    {
        box_.edit_->SetFocus();
        if (box_.IsDroppedDown())
            box_.CloseUp();
        else
            box_.DropDown();
    }

    AddressBox& box_;
};

// While the list is down, a press anywhere outside the box and its list closes it, as a drop-down
// list does; the list holds no grab that would do it.
class AddressBox::OutsideClickCloser : public wxEventFilter {
public:
    explicit OutsideClickCloser(AddressBox& box) : box_(box) {}
    ~OutsideClickCloser() override { Stop(); }

    void Start()
    {
        if (!active_)
            wxEvtHandler::AddFilter(this);
        active_ = true;
    }

    void Stop()
    {
        if (active_)
            wxEvtHandler::RemoveFilter(this);
        active_ = false;
    }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_LEFT_DOWN && type != wxEVT_RIGHT_DOWN && type != wxEVT_MIDDLE_DOWN
            && type != wxEVT_LEFT_DCLICK && type != wxEVT_RIGHT_DCLICK)
            return Event_Skip;
        // The object may be a menu or the application, which are no windows.
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (window && !IsInsideBox(window))
            // Closing now would remove this filter while the filters are being run.
            box_.CallAfter(&AddressBox::CloseUp);
        return Event_Skip;
    }

private:
    bool IsInsideBox(const wxWindow* window) const
    {
        for (; window; window = window->GetParent())
            if (window == &box_)
                return true;
        return false;
    }

    AddressBox& box_;
    bool active_ = false;
};

AddressBox::AddressBox(wxWindow* parent, wxWindowID id, const lists::AddressList& entries, const wxPoint& pos,
    const wxSize& size)
    : entries_(entries)
{
    Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    edit_ = new TypingField(this, [this] { NotifyChange(); });
    button_ = new DropButton(*this);
    popup_ = new wxPopupWindow(this, wxBORDER_NONE);
    list_ = new EntryList(popup_, *this);
    list_->SetItemCount(entries_.Count());
    closer_ = std::make_unique<OutsideClickCloser>(*this);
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
    edit_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        editedSinceFocus_ = false;
        event.Skip();
    });
    edit_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        CloseUp();
        event.Skip();
    });
    topLevel_ = wxGetTopLevelParent(this);
    if (topLevel_) {
        topLevel_->Bind(wxEVT_MOVE, &AddressBox::OnTopLevelMoved, this);
        topLevel_->Bind(wxEVT_ACTIVATE, &AddressBox::OnTopLevelActivated, this);
    }
    Arrange();
}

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
    SetCurrent(current);
    list_->RefreshAll();
    if (IsDroppedDown())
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

void AddressBox::Arrange()
{
    if (!edit_)
        return;
    const wxSize size = GetClientSize();
    const int inner = std::max(0, size.y - 2);
    edit_->SetSize(1, 1, std::max(0, size.x - 2 - kButtonWidth), inner);
    button_->SetSize(std::max(1, size.x - 1 - kButtonWidth), 1, kButtonWidth, inner);
}

void AddressBox::PlacePopup()
{
    const int width = GetSize().x;
    const int rows = static_cast<int>(std::clamp<std::size_t>(entries_.Count(), 1, kVisibleRows));
    const wxSize size(width, rows * list_->ItemHeight() + list_->GetWindowBorderSize().y);
    if (list_->GetSize() != size) {
        list_->SetSize(size);
        popup_->SetSize(size);
    }
    popup_->Position(GetScreenPosition(), wxSize(0, GetSize().y));
}

void AddressBox::OnEditKeyDown(wxKeyEvent& event)
{
    // The input method sees its keys first, as it does with the list closed: Return finishes its
    // text rather than closing the list or opening the address.
    if (edit_->Composing()) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    const bool plain = !event.HasAnyModifiers();
    const long page = std::max<long>(1, static_cast<long>(list_->GetVisibleRowsEnd() - list_->GetVisibleRowsBegin()) - 1);
    switch (key) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (!IsDroppedDown()) {
            if (!plain || !OnEnter)
                break;
            OnEnter();
            return;
        }
        if (highlightMoved_ && list_->GetSelection() != wxNOT_FOUND)
            Pick(static_cast<std::size_t>(list_->GetSelection()));
        else
            CloseUp();
        return;
    case WXK_ESCAPE:
        if (!IsDroppedDown())
            break;
        CloseUp();
        return;
    case WXK_F4:
        if (plain) {
            IsDroppedDown() ? CloseUp() : DropDown();
            return;
        }
        break;
    // Up and Down never leave the box: GTK would move the focus to a neighbour with them.
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_UP:
    case WXK_NUMPAD_UP:
        if (event.AltDown())
            IsDroppedDown() ? CloseUp() : DropDown();
        else if (!IsDroppedDown())
            DropDown();
        else
            MoveHighlight(key == WXK_UP || key == WXK_NUMPAD_UP ? -1 : 1);
        return;
    // Without a row the user highlighted, the key stays the field's own (Shift+Delete cuts).
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        if (!IsDroppedDown() || event.GetModifiers() != wxMOD_SHIFT || !highlightMoved_
            || list_->GetSelection() == wxNOT_FOUND || !OnForget)
            break;
        ForgetHighlighted();
        return;
    case WXK_PAGEDOWN:
    case WXK_PAGEUP:
        if (!IsDroppedDown() || !plain)
            break;
        MoveHighlight(key == WXK_PAGEUP ? -page : page);
        return;
    default:
        break;
    }
    event.Skip();
}

void AddressBox::OnEditChar(wxKeyEvent& event)
{
    const wxChar character = event.GetUnicodeKey();
    const bool modified = event.ControlDown() || event.AltDown() || event.MetaDown();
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

void AddressBox::TypeCharacter(const std::string& character)
{
    DropDown();
    auto typed = completion::TypeCharacter(edit_->State(), current_, character, entries_);
    SetCurrent(typed.current);
    highlightMoved_ = false;
    edit_->ApplyEdit(std::move(typed.state), typed.notify);
}

void AddressBox::TypeBackspace()
{
    edit_->ApplyEdit(completion::Backspace(edit_->State()), true);
}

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

void AddressBox::ForgetHighlighted()
{
    const auto row = static_cast<std::size_t>(list_->GetSelection());
    OnForget(entries_.At(row));
    if (entries_.Count() == 0) {
        CloseUp();
        return;
    }
    // Several addresses are removed one after the other, as the rows come up under the highlight.
    list_->SetSelection(static_cast<int>(std::min(row, entries_.Count() - 1)));
    highlightMoved_ = true;
    AnnounceHighlight();
}

void AddressBox::Pick(std::size_t index)
{
    CloseUp();
    SetCurrent(index);
    edit_->ReplaceText(entries_.At(index));
    edit_->SelectAll();
    NotifyChange();
}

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
    platform::AccessibleItems rows;
    rows.count = [this] { return IsDroppedDown() ? static_cast<int>(VisibleRows().second - VisibleRows().first) : 0; };
    rows.name = [this](int row) {
        const std::size_t index = VisibleRows().first + static_cast<std::size_t>(row);
        return index < entries_.Count() ? ShownPart(entries_.At(index), kDrawnCharacters).utf8_string() : std::string();
    };
    rows.selected = [this] {
        const int selection = list_->GetSelection();
        const auto [first, end] = VisibleRows();
        if (!IsDroppedDown() || selection == wxNOT_FOUND || static_cast<std::size_t>(selection) < first
            || static_cast<std::size_t>(selection) >= end)
            return -1;
        return static_cast<int>(static_cast<std::size_t>(selection) - first);
    };
    rows.select = [this](int row) {
        list_->SetSelection(static_cast<int>(VisibleRows().first + static_cast<std::size_t>(row)));
        highlightMoved_ = true;
        AnnounceHighlight();
    };
    platform::ExposeList(*list_, std::move(rows));
    platform::TieListToBox(*list_, *this, "URL");
}

std::pair<std::size_t, std::size_t> AddressBox::VisibleRows() const
{
    const std::size_t count = entries_.Count();
    const std::size_t first = std::min(list_->GetVisibleRowsBegin(), count);
    // The toolkit counts a row cut by the bottom edge too.
    return {first, std::clamp<std::size_t>(list_->GetVisibleRowsEnd(), first, std::min(count, first + kVisibleRows))};
}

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
    const auto& all = entries_.Entries();
    const auto found = std::find_if(all.begin(), all.end(), [this](const std::string& e) { return currentKey_.Matches(e); });
    if (found == all.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - all.begin());
}

bool AddressBox::BeingEdited() const
{
    return editedSinceFocus_ && edit_->HasFocus();
}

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

void AddressBox::OnTopLevelActivated(wxActivateEvent& event)
{
    if (!event.GetActive())
        CloseUp();
    event.Skip();
}
