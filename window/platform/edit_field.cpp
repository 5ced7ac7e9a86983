// SPDX-License-Identifier: MIT
#include "platform/edit_field.h"

#include "webview/c_callback.h"

#include <cstring>
#include <gtk/gtk.h>
#include <wx/version.h>

// GTKIMFilterKeypress overrides a wxWidgets internal that is not part of its public API.
#if !wxCHECK_VERSION(3, 2, 2) || wxCHECK_VERSION(3, 3, 0)
#error "Checked on wxWidgets 3.2.2: re-check EditField::GTKIMFilterKeypress and docs/ARCHITECTURE.md"
#endif

namespace platform {

namespace {

// GTK's default entry is taller than the box's 21 pixels; without frame and padding it fits.
void MakeEntryFlat(GtkWidget* entry)
{
    static const char css[] = "entry { min-height: 0; margin: 0; padding: 0 2px; border: none; border-radius: 0;"
                              " box-shadow: none; outline: none; background-image: none;"
                              " background-color: @theme_base_color; }"
                              // The load progress: a line along the bottom, inside the field.
                              " entry progress { margin: 0; padding: 0; border-style: solid; border-width: 0 0 2px;"
                              " border-color: @theme_selected_bg_color; border-radius: 0; box-shadow: none;"
                              " background-image: none; background-color: transparent; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(provider);
}

} // namespace

EditField::EditField(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    MakeEntryFlat(GetHandle());
    g_signal_connect(GetHandle(), "insert-text", G_CALLBACK(webview::Caught<&EditField::OnInsertText>), this);
    g_signal_connect(GetHandle(), "preedit-changed", G_CALLBACK(&EditField::OnPreeditChanged), this);
}

void EditField::OnPreeditChanged(void*, const char* preedit, void* self)
{
    static_cast<EditField*>(self)->composing_ = preedit != nullptr && *preedit != '\0';
}

void EditField::OnInsertText(void* editable, const char* text, int length, int* position, void* self)
{
    const std::string_view inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    const std::string filtered = static_cast<EditField*>(self)->FilterInserted(inserted);
    if (filtered == inserted)
        return;
    // The filtered text goes in through the same signal, which then lets it pass.
    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_editable_insert_text(GTK_EDITABLE(editable), filtered.data(), static_cast<gint>(filtered.size()), position);
}

int EditField::GTKIMFilterKeypress(GdkEventKey* event) const
{
    // The toolkit declares this const; the turn changes what the field answers.
    auto& self = const_cast<EditField&>(*this);
    self.InputMethodTurnBegins();
    const int intercepted = wxTextCtrl::GTKIMFilterKeypress(event);
    self.InputMethodTurnEnds();
    return intercepted;
}

} // namespace platform

namespace platform {

void EditField::ShowProgress(double fraction)
{
    GtkEntry* entry = GTK_ENTRY(GetHandle());
    if (gtk_entry_get_progress_fraction(entry) != fraction)
        gtk_entry_set_progress_fraction(entry, fraction);
}

double EditField::Progress() const
{
    return gtk_entry_get_progress_fraction(GTK_ENTRY(GetHandle()));
}

} // namespace platform
