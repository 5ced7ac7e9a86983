// SPDX-License-Identifier: MIT
#pragma once

// The real program in a fresh working folder, its main window as a person sees it on the screen,
// and a page server on the loopback interface. Everything is done with X input and read back
// from the X server, the folder and the server's log.

#include "desktop.h"
#include "tests/support/files.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace journey {

using namespace std::chrono_literals;

// Starting the engine's processes takes a few seconds, more on a loaded machine.
inline constexpr auto kDeadline = std::chrono::seconds(60);

// The program under test and whether the long variants were asked for; set by main().
std::filesystem::path& Executable();
bool& Heavy();
int RunAll(int argc, char** argv);

// The row of the address box and the buttons, found on the screen: the box is the first thing
// under the menu bar, a white field framed by one-pixel lines 21 pixels apart. nullopt when no
// such box is drawn in the top rows.
std::optional<int> AddressBoxTop(const desktop::Image& window);

// The main window's controls at the places the layout gives a 640 x 480 window, in the window's
// own coordinates, which start at the menu bar.
class MainWindow {
public:
    explicit MainWindow(std::string id);

    const std::string& Id() const { return id_; }
    // Measures where the window and its top row lie; false when no address box can be seen.
    bool Measure();
    int Top() const { return top_; }

    void ClickBox() const;
    void ClickDropButton() const;
    void ClickOpen() const;
    void ClickBack() const;
    void ClickForward() const;
    // Clicks into the box, selects all its text and types text over it.
    void TypeAddress(const std::string& text) const;
    void Open(const std::string& text) const;
    // As Open, with ctrl+v instead of typing: no completion steps in, and it is quick. False when
    // the program never fetched the pasted text.
    bool PasteAndOpen(const std::string& text, desktop::ClipboardOwner& clipboard) const;
    // The box's whole text, copied to the clipboard with ctrl+a ctrl+c.
    std::optional<std::string> BoxText() const;
    // What is selected in the box, copied with ctrl+c alone.
    std::optional<std::string> SelectedText() const;
    // The drop-down list's window while it is shown.
    std::optional<std::string> DropDownList(const desktop::Program& program) const;

private:
    std::string id_;
    int top_ = 0;
    desktop::Geometry origin_; // on the screen, as last measured
};

// Every test gets its own folder, its own server and the program started in that folder.
class JourneyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<desktop::Program> Launch(std::vector<std::string> arguments = {}) const;
    // Waits for the main window and measures it.
    std::optional<MainWindow> WaitForMainWindow(desktop::Program& program) const;
    // The error box of a first start: waits for it, checks it stands alone, and presses Return.
    void DismissErrorBox(desktop::Program& program) const;

    // The URL file, whatever the case of its name; nullopt while there is none.
    std::optional<std::string> UrlFile() const;
    std::optional<std::filesystem::path> UrlFilePath() const;
    void WriteUrlFile(const std::string& bytes) const;
    // Files the program left beside the URL file (temporary files of interrupted saves).
    std::vector<std::string> StrayFiles() const;
    // Waits until the URL file holds exactly bytes.
    bool WaitForUrlFile(const std::string& bytes, std::chrono::milliseconds timeout = kDeadline) const;
    // A screenshot beside the test's output, for a person looking at a failure.
    void Keep(const std::string& name) const;

    testsupport::LoopbackServer server_;
    std::optional<testsupport::TemporaryFolder> temporary_;
    std::filesystem::path folder_;
};

std::string Lines(const std::vector<std::string>& entries);

} // namespace journey
