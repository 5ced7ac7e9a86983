// SPDX-License-Identifier: MIT
#include "app.h"
#include "command_line.h"
#include "lists/address_list.h"
#include "platform/display.h"
#include "webview/web_view.h"

#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv)
{
    // Answered before anything starts, so --help and a usage error need no display.
    const CommandLine line = ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc), LUNVARD_VERSION);
    if (line.action != CommandLine::Action::Run) {
        const bool ok = line.action != CommandLine::Action::Usage;
        std::fputs(line.text.c_str(), ok ? stdout : stderr);
        return ok ? 0 : 2;
    }
    // Before any thread starts, as it may set the environment.
    webview::ChooseCompositing();
    // The URL file is read while the toolkit starts and the window is made.
    lists::AddressList::ReadAhead();
    if (!platform::OpenDisplay())
        return 1;
    auto* app = new App;
    app->OpenAtStart(line.address);
    wxApp::SetInstance(app);
    // The toolkit sees no arguments of ours: an address is never taken for one of its options.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}
