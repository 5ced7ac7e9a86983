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

    // Whether the input method holds text it has not finished yet (its pre-edit): its keys,
    // Return and Esc among them, are its own until then.
    bool Composing() const { return composing_; }

    // GTK's own progress of an entry, drawn inside the field without changing its size; 0 hides it.
    void ShowProgress(double fraction);
    double Progress() const;

protected:
    virtual void InputMethodTurnBegins() {}
    virtual void InputMethodTurnEnds() {}
    // Text on its way into the field, pasted, dropped or typed; what this returns goes in instead.
    virtual std::string FilterInserted(std::string_view text) { return std::string(text); }

private:
    int GTKIMFilterKeypress(GdkEventKey* event) const override;
    static void OnInsertText(void* editable, const char* text, int length, int* position, void* self);
    static void OnPreeditChanged(void* entry, const char* preedit, void* self);

    bool composing_ = false;
};

} // namespace platform
