// SPDX-License-Identifier: MIT
#include "platform/error_box.h"

#include "webview/text.h"

#include <exception>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/stdpaths.h>
#include <wx/window.h>

namespace platform {

namespace {

// Turns a message or the exception being handled into a titled error box. ShowCurrentException
// passes its text to ShowErrorBox, which builds title and text and hands them to the presenter
// kept here, or to the modal GTK dialog while that presenter is empty. The presenter is one static
// shared by the whole process.
ErrorBoxPresenter& Presenter()
{
    static ErrorBoxPresenter presenter;
    return presenter;
}

void ShowModalBox(const ErrorBoxContent& content)
{
    // The toolkit's message dialog leaves out its icon on GTK 3, and the error box must carry one.
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    GtkWindow* owner = parent && parent->IsShown() ? GTK_WINDOW(parent->GetHandle()) : nullptr;
    // Passed through "%s", a percent sign in the message is shown and not read as a format.
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
        content.text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), content.title.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);
    // Blocks in a nested main loop until the user answers; the dialog survives that, hence the
    // destroy after it.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

} // namespace

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Compared unsigned, so a message ending in a non-ASCII UTF-8 character gets a period too;
    // "Done!" gets none, as '!' (0x21) sorts before '.' (0x2E).
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string ApplicationTitle(std::string_view executablePath)
{
    const std::size_t slash = executablePath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    // Without a dot, find gives npos and the whole name stays; "/opt/MyTool.bin" ends up as
    // "Mytool".
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

void ShowErrorBox(std::string_view message)
{
    const ErrorBoxContent content{
        ApplicationTitle(webview::FromWx(wxStandardPaths::Get().GetExecutablePath())),
        ErrorBoxText(message),
    };
    if (Presenter())
        Presenter()(content);
    else
        ShowModalBox(content);
}

ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    // After the swap the parameter holds the previous presenter, which is returned.
    std::swap(Presenter(), presenter);
    return presenter;
}

void ShowCurrentException()
{
    try {
        // Rethrows to learn the type; with no exception being handled this would call
        // std::terminate.
        throw;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
}

} // namespace platform
