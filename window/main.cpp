// SPDX-License-Identifier: MIT
#include "app.h"
#include "platform/window_look.h"

wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv)
{
    if (!platform::OpenDisplay())
        return 1;
    wxApp::SetInstance(new App);
    return wxEntry(argc, argv);
}
