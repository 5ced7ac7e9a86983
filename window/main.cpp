// SPDX-License-Identifier: MIT
#include "app.h"
#include "lists/address_list.h"
#include "platform/window_look.h"
#include "webview/web_view.h"

wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv)
{
    // Before any thread starts, as it may set the environment.
    webview::ChooseCompositing();
    // The URL file is read while the toolkit starts and the window is made.
    lists::AddressList::ReadAhead();
    if (!platform::OpenDisplay())
        return 1;
    wxApp::SetInstance(new App);
    return wxEntry(argc, argv);
}
