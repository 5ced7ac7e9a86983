// SPDX-License-Identifier: MIT
#include "text_line.h"

#include <gtk/gtk.h>
#include <wx/font.h>
#include <wx/fontutil.h>
#include <wx/window.h>

namespace platform {

// Measures and draws one line of text through a single Pango layout that the object owns from
// constructor to destructor. SetText shapes the text and stores its full width; Paint compares
// that width with the room given and cuts the text only when it is too wide.
TextLine::TextLine(wxWindow& window) : layout_(gtk_widget_create_pango_layout(window.GetHandle(), nullptr))
{
    pango_layout_set_font_description(layout_, window.GetFont().GetNativeFontInfo()->description);
    // Line breaks in the text show as glyphs instead of starting a second line.
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(pango_layout_get_context(layout_), pango_layout_get_font_description(layout_), nullptr);
    // Pango counts 1024 units to a pixel, so a sum of 15000 (14.6 pixels) rounds up to 15.
    lineHeight_ = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
}

TextLine::~TextLine()
{
    g_object_unref(layout_);
}

void TextLine::SetText(const std::string& text)
{
    // Undoes the cut an earlier Paint may have left, so the width measured below is the whole
    // text's.
    pango_layout_set_width(layout_, -1);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    pango_layout_get_pixel_size(layout_, &width_, nullptr);
}

int TextLine::Width() const
{
    return width_;
}

int TextLine::LineHeight() const
{
    return lineHeight_;
}

namespace {

void SetSource(cairo_t* cr, const wxColour& colour)
{
    cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, colour.Alpha() / 255.0);
}

} // namespace

void TextLine::Paint(wxWindow& window, int x, int y, int width)
{
    cairo_t* cr = window.GTKPaintContext();
    if (cr == nullptr)
        return;
    // Only a text that does not fit is laid out again, cut.
    if (width_ > width) {
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_MIDDLE);
        pango_layout_set_width(layout_, width * PANGO_SCALE);
    }
    cairo_save(cr);
    SetSource(cr, window.GetBackgroundColour());
    // Fills the whole clip area, whatever x, y and width are.
    cairo_paint(cr);
    SetSource(cr, window.GetForegroundColour());
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

} // namespace platform
