#include "platform/error_box.h"

#include "platform/text.h"

#include <exception>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

namespace platform {

namespace {

ErrorBoxPresenter& Presenter()
{
    static ErrorBoxPresenter presenter;
    return presenter;
}

void ShowModalBox(const ErrorBoxContent& content)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog box(parent, ToWx(content.text), ToWx(content.title), wxOK | wxICON_ERROR);
    box.ShowModal();
}

} // namespace

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string ApplicationTitle(std::string_view executablePath)
{
    const std::size_t slash = executablePath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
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
        ApplicationTitle(FromWx(wxStandardPaths::Get().GetExecutablePath())),
        ErrorBoxText(message),
    };
    if (Presenter())
        Presenter()(content);
    else
        ShowModalBox(content);
}

ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    std::swap(Presenter(), presenter);
    return presenter;
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
}

} // namespace platform
