// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <wx/panel.h>

#include "completion_edit.h"
#include "lists/address_list.h"

class wxPopupWindow;
class wxVListBox;

// The address box: an edit field with inline completion from the address list and a drop-down
// list that shows the address list in its order. The list is virtual, so its size costs nothing
// until rows are drawn, and it never takes the keyboard: keys stay with the edit field while the
// list is down.
class AddressBox : public wxPanel {
public:
    AddressBox(wxWindow* parent, wxWindowID id, const lists::AddressList& entries, const wxPoint& pos,
        const wxSize& size);
    ~AddressBox() override;

    std::string Text() const;
    // Changes made by the program do not fire OnChange.
    void SetText(const std::string& text);
    // Empties the text only; the entries are the address list's and stay.
    void ClearText();
    // Whether the user is changing the text: it has the keyboard and was edited since it got it.
    bool BeingEdited() const;
    // The address list changed: the drop-down list follows it.
    void EntriesChanged();

    // The keyboard into the edit field, with its whole text selected for typing over.
    void FocusWithTextSelected();

    bool IsDroppedDown() const;
    void DropDown();
    void CloseUp();

    // The change notification: the user's edits (completion and Backspace included) and picks.
    std::function<void()> OnChange;
    // Return with the list closed: the text is to be opened, as every browser's address box does.
    std::function<void()> OnEnter;
    // Shift+Delete on the row the user highlighted in the open list: that address is to be removed
    // from the list. The highlight then stays on the row, which shows the next address.
    std::function<void(const std::string& address)> OnForget;

    wxWindow* EditField() const;
    // How far the shown page has loaded, drawn inside the field as GTK draws an entry's progress;
    // 0 takes it away.
    void ShowProgress(double fraction);
    double Progress() const;
    // The drop-down list, whose rows are the entries.
    wxVListBox* ListWindow() const;
    // The entry the text was completed from or picked as, also highlighted in the list.
    std::optional<std::size_t> CurrentEntry() const { return current_; }

    bool SetFont(const wxFont& font) override;

private:
    class TypingField;
    class EntryList;
    class DropButton;
    class OutsideClickCloser;

    void Arrange();
    wxSize PopupSize() const;
    void PlacePopup();
    void OnEditKeyDown(wxKeyEvent& event);
    void OnEditChar(wxKeyEvent& event);
    void TypeCharacter(const std::string& character);
    void TypeBackspace();
    void MoveHighlight(long by);
    void ForgetHighlighted();
    void Pick(std::size_t index);
    void SetCurrent(std::optional<std::size_t> index);
    std::optional<std::size_t> FindExact(const std::string& text) const;
    std::optional<std::size_t> FindCurrentAgain() const;
    void NotifyChange();
    void ExposeToReaders();
    // The rows on the screen, as entry positions [first, end).
    std::pair<std::size_t, std::size_t> VisibleRows() const;
    // Tells a screen reader which rows are shown and which one is highlighted.
    void AnnounceHighlight();
    void OnTopLevelMoved(wxMoveEvent& event);
    void OnTopLevelActivated(wxActivateEvent& event);

    const lists::AddressList& entries_;
    TypingField* edit_ = nullptr;
    DropButton* button_ = nullptr;
    wxPopupWindow* popup_ = nullptr;
    EntryList* list_ = nullptr;
    wxWindow* topLevel_ = nullptr;
    std::unique_ptr<OutsideClickCloser> closer_;
    std::optional<std::size_t> current_;
    // What finds the current entry again after the list has changed.
    completion::EntryKey currentKey_;
    // Up, Down and the mouse move the highlight; Return then picks it.
    bool highlightMoved_ = false;
    bool editedSinceFocus_ = false;
    std::pair<std::size_t, std::size_t> announcedRows_{0, 0};
};
