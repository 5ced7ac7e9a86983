// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/vlbox.h>

#include "address_box.h"
#include "completion_edit.h"
#include "lists/address_list.h"
#include "shown_part.h"
#include "webview/text.h"

constexpr int kMinItemHeight = 13;
// A row shows no more of an entry than the widest screen can: a 50 MB entry draws as fast as any.
constexpr std::size_t kDrawnCharacters = 2048;

// The rows are drawn from the address list on demand, so a list of any length loads at once. It
// never takes the focus: the mouse highlights and picks, the keys stay with the edit field.
class AddressBox::EntryList : public wxVListBox {
public:
    EntryList(wxWindow* parent, const lists::AddressList& entries)
        : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE)
        , entries_(entries)
    {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
        // Without a colour of its own, every paint asks GTK for a list box's default colours, and
        // GTK answers that by making a tree view and a window: most of what drawing eight rows costs.
        SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
        Bind(wxEVT_LEFT_DOWN, &EntryList::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &EntryList::OnPress, this);
        Bind(wxEVT_LEFT_UP, &EntryList::OnRelease, this);
        Bind(wxEVT_MOTION, &EntryList::OnMotion, this);
        UpdateItemHeight();
    }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    int ItemHeight() const { return itemHeight_; }

    // The pointer highlighted another row.
    std::function<void()> OnHighlight;
    // A press and release on a row pick its entry.
    std::function<void(std::size_t row)> OnPick;

    void UpdateItemHeight()
    {
        itemHeight_ = std::max(kMinItemHeight, GetCharHeight() + 1);
        textHeight_.reset();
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
        if (n >= entries_.Count())
            return;
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(
            IsSelected(n) ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
        const std::string_view entry = entries_.At(n);
        const wxString text = ShownPart(entry, kDrawnCharacters);
        // A right-to-left entry starts at the right edge, as the edit field shows it.
        const int left = webview::StartsRightToLeft(entry.substr(0, completion::ByteOffset(entry, kDrawnCharacters)))
            ? rect.GetRight() - 2 - dc.GetTextExtent(text).x
            : rect.x + 2;
        // A device context measures its font anew at each question.
        if (!textHeight_)
            textHeight_ = dc.GetCharHeight();
        dc.DrawText(text, left, rect.y + (rect.height - *textHeight_) / 2);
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
        if (pressed_ && row != wxNOT_FOUND && OnPick)
            OnPick(static_cast<std::size_t>(row));
        pressed_ = false;
    }

    void OnMotion(wxMouseEvent& event)
    {
        const int row = RowAt(event.GetPosition());
        if (row == wxNOT_FOUND || row == GetSelection())
            return;
        SetSelection(row);
        if (OnHighlight)
            OnHighlight();
    }

    const lists::AddressList& entries_;
    int itemHeight_ = kMinItemHeight;
    // The drawn font's height, from the first row drawn with it.
    mutable std::optional<int> textHeight_;
    bool pressed_ = false;
};

// A flat arrow button that opens and closes the list and leaves the focus with the edit field.
class AddressBox::DropButton : public wxWindow {
public:
    // `listShown` tells which way the arrow's face is drawn.
    DropButton(wxWindow* parent, std::function<bool()> listShown)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
        , listShown_(std::move(listShown))
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &DropButton::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &DropButton::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &DropButton::OnPress, this);
    }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // A press on the button: the list is to open or close.
    std::function<void()> OnToggle;

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        dc.SetBrush(wxBrush(listShown_() ? face.ChangeLightness(90) : face));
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
        if (OnToggle)
            OnToggle();
    }

    std::function<bool()> listShown_;
};
