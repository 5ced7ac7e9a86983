// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <wx/textctrl.h>

namespace platform {

// A one-line edit field without frame or padding, so that it fits a box of the form's small
// height; the box around it draws the border itself. It tells its subclass when the input method
// handles a key: GTK hands a typed character over only after deleting the selection and before
// moving the caret, so what is set during that turn must be shown once the turn is over.
class EditField : public wxTextCtrl {
public:
    explicit EditField(wxWindow* parent);

protected:
    virtual void InputMethodTurnBegins() {}
    virtual void InputMethodTurnEnds() {}
    // Text on its way into the field, pasted, dropped or typed; what this returns goes in instead.
    virtual std::string FilterInserted(std::string_view text) { return std::string(text); }

private:
    int GTKIMFilterKeypress(GdkEventKey* event) const override;
    static void OnInsertText(void* editable, const char* text, int length, int* position, void* self);
};

} // namespace platform
