// SPDX-License-Identifier: MIT
#pragma once

#include <wx/eventfilter.h>
#include <wx/window.h>

#include "address_box.h"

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
