// SPDX-License-Identifier: MIT
#pragma once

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

private:
    int GTKIMFilterKeypress(GdkEventKey* event) const override;
};

} // namespace platform
