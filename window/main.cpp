#include "app.h"

wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv)
{
    wxApp::SetInstance(new App);
    return wxEntry(argc, argv);
}
