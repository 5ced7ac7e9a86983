// SPDX-License-Identifier: MIT
#pragma once

#include <string>

struct _PangoLayout;
class wxColour;
class wxWindow;

namespace platform {

// One line of text in a window's font, laid out once when it is set and drawn as laid out. A
// control that measures its text to size itself and then draws it would otherwise shape it
// twice or more, and shaping is most of what a short text costs.
class TextLine {
public:
    explicit TextLine(wxWindow& window);
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    void SetText(const std::string& text);
    int Width() const;
    // Of any line in the font, whatever the text.
    int LineHeight() const;
    // From the paint handler of `window`, instead of a device context, whose making costs more
    // than the drawing: the window's area in its background colour, and the text at (x, y) of it in
    // its foreground colour, cut in the middle where it is wider than `width`.
    void Paint(wxWindow& window, int x, int y, int width);

private:
    _PangoLayout* layout_;
    int width_ = 0;
    int lineHeight_ = 0;
};

} // namespace platform
