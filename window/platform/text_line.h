// SPDX-License-Identifier: MIT
#pragma once

#include <string>

struct _PangoLayout;
class wxColour;
class wxDC;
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
    // From the window's paint handler: at (x, y) of `dc`, cut in the middle where the text is wider
    // than `width`.
    void Draw(wxDC& dc, int x, int y, int width, const wxColour& colour);

private:
    _PangoLayout* layout_;
    int width_ = 0;
    int lineHeight_ = 0;
};

} // namespace platform
