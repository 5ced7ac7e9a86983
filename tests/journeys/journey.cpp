// SPDX-License-Identifier: MIT
#include "journey.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace journey {

namespace {

// The layout of a 640 x 480 window after its first tick, in client coordinates.
constexpr int kBoxWidth = 493;
// Counts both frame rows: a box whose top is at row 22 ends with row 42.
constexpr int kBoxHeight = 21;
constexpr int kDropButtonWidth = 17;
constexpr int kOpenLeft = 498;
constexpr int kBackLeft = 552;
constexpr int kForwardLeft = 591;
constexpr int kButtonHeight = 19;
// A column of the box that the tests' addresses never reach, left of the drop-down button.
constexpr int kEmptyColumn = 450;

std::string Lower(std::string text)
{
    // The cast matters for bytes above 127, for which std::tolower is undefined when char is
    // signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// RunAll sets this before the tests run, and Launch reads it for each program it starts.
std::filesystem::path& Executable()
{
    static std::filesystem::path executable;
    return executable;
}

bool& Heavy()
{
    static bool heavy = false;
    return heavy;
}

int RunAll(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv. Of several paths the last one
    // counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--heavy") == 0)
            Heavy() = true;
        else
            Executable() = argv[i];
    }
    if (Executable().empty() || !std::filesystem::exists(Executable())) {
        std::fprintf(stderr, "usage: %s [--heavy] <path of the lunvard executable>\n", argv[0]);
        return 2;
    }
    // The program is started in the test's own folder, where a relative path would no longer lead
    // to the executable.
    Executable() = std::filesystem::absolute(Executable());
    return RUN_ALL_TESTS();
}

// Looks down one column for two rows of the same colour 20 apart with 19 rows of one other colour
// between them. With the top at 22, rows 22 and 42 are frame and 23 to 41 are field. The box must
// end within the first 80 rows, so the last top tried is 59.
std::optional<int> AddressBoxTop(const desktop::Image& window)
{
    const int x = kEmptyColumn;
    for (int y = 0; y + kBoxHeight <= std::min(window.height, 80); ++y) {
        const std::uint32_t frame = window.At(x, y);
        const std::uint32_t field = window.At(x, y + 1);
        if (frame == field || window.At(x, y + kBoxHeight - 1) != frame)
            continue;
        bool plain = true;
        for (int inside = y + 1; inside < y + kBoxHeight - 1 && plain; ++inside)
            plain = window.At(x, inside) == field;
        if (plain)
            return y;
    }
    return std::nullopt;
}

MainWindow::MainWindow(std::string id)
    : id_(std::move(id))
{
}

// Captures the window again and again until the box is found, for up to ten seconds; top_ keeps
// its old value if it is not. origin_ is a snapshot that PasteAndOpen relies on, so measure again
// after the window has moved.
bool MainWindow::Measure()
{
    std::optional<int> top;
    desktop::WaitUntil([&] { return (top = AddressBoxTop(desktop::Capture(id_))).has_value(); }, 10s);
    if (top)
        top_ = *top;
    origin_ = desktop::AbsoluteGeometry(id_);
    return top.has_value();
}

void MainWindow::ClickBox() const
{
    desktop::ClickAt(id_, kEmptyColumn - 100, top_ + kBoxHeight / 2);
}

void MainWindow::ClickDropButton() const
{
    // The middle of the button: it covers columns 476 to 492, and 493 - 8 - 1 is 484.
    desktop::ClickAt(id_, kBoxWidth - kDropButtonWidth / 2 - 1, top_ + kBoxHeight / 2);
}

void MainWindow::ClickOpen() const
{
    desktop::ClickAt(id_, kOpenLeft + 25, top_ + kButtonHeight / 2);
}

void MainWindow::ClickBack() const
{
    // "Вперёд" covers the last pixel of "Назад".
    desktop::ClickAt(id_, kBackLeft + 19, top_ + kButtonHeight / 2);
}

void MainWindow::ClickForward() const
{
    desktop::ClickAt(id_, kForwardLeft + 20, top_ + kButtonHeight / 2);
}

// Selecting everything first makes the typed text replace the old address instead of adding to it.
void MainWindow::TypeAddress(const std::string& text) const
{
    ClickBox();
    desktop::Key("ctrl+a");
    desktop::Type(text);
}

void MainWindow::Open(const std::string& text) const
{
    TypeAddress(text);
    ClickOpen();
}

bool MainWindow::PasteAndOpen(const std::string& text, desktop::ClipboardOwner& clipboard) const
{
    clipboard.Offer(text);
    // Read before the paste is sent, so that the fetch this paste causes is sure to raise the
    // count above it.
    const std::uint64_t served = clipboard.Served();
    desktop::Run("xdotool mousemove --window " + id_ + " " + std::to_string(kEmptyColumn - 100) + " "
        + std::to_string(top_ + kBoxHeight / 2) + " click 1 key ctrl+a ctrl+v");
    // The paste arrives a round trip after the key; a click sent before it would open the old text.
    if (!clipboard.WaitForServed(served, 10s))
        return false;
    // Straight to the server, so that a test can time what follows the click closely.
    desktop::PointerTo(origin_.x + kOpenLeft + 25, origin_.y + top_ + kButtonHeight / 2);
    // Goes over the same connection as the motion above, so the server handles the move first.
    desktop::ClickHere();
    return true;
}

// Clearing the clipboard before the copy keeps an earlier text from passing for the answer; if the
// window does not respond, the result is nullopt. Afterwards the box has the focus and its text is
// selected.
std::optional<std::string> MainWindow::BoxText() const
{
    ClickBox();
    desktop::ClearClipboard();
    desktop::Key("ctrl+a ctrl+c");
    return desktop::ClipboardText();
}

// Does not click first, since a click would change the selection that is to be read.
std::optional<std::string> MainWindow::SelectedText() const
{
    desktop::ClearClipboard();
    desktop::Key("ctrl+c");
    return desktop::ClipboardText();
}

// The list is known by its place alone: its left edge is the client area's and its top lies right
// under the box. With the window at (100, 120) and top_ at 22, that is (100, 163).
std::optional<std::string> MainWindow::DropDownList(const desktop::Program& program) const
{
    const desktop::Geometry main = desktop::AbsoluteGeometry(id_);
    for (const std::string& window : program.VisibleWindows()) {
        if (window == id_)
            continue;
        const desktop::Geometry g = desktop::AbsoluteGeometry(window);
        if (g.x == main.x && g.y == main.y + top_ + kBoxHeight)
            return window;
    }
    return std::nullopt;
}

void JourneyTest::SetUp()
{
    temporary_.emplace();
    folder_ = temporary_->path();
}

void JourneyTest::TearDown()
{
    // The screenshot is written into the working folder, so this has to come before the reset
    // below.
    if (HasFailure()) {
        Keep("failure");
        temporary_->Keep();
        std::printf("the working folder is kept: %s\n", folder_.c_str());
    }
    temporary_.reset();
}

std::unique_ptr<desktop::Program> JourneyTest::Launch(std::vector<std::string> arguments) const
{
    return std::make_unique<desktop::Program>(Executable(), folder_, std::move(arguments));
}

// The wait for the window and the measuring have separate deadlines, so the whole may take
// kDeadline and ten seconds more.
std::optional<MainWindow> JourneyTest::WaitForMainWindow(desktop::Program& program) const
{
    const auto id = program.WaitForWindow("Lunvard", kDeadline);
    if (!id)
        return std::nullopt;
    MainWindow window(*id);
    // The box shows once the window has been drawn; the buttons take their places with the first tick.
    if (!window.Measure())
        return std::nullopt;
    return window;
}

void JourneyTest::DismissErrorBox(desktop::Program& program) const
{
    const auto box = program.WaitForWindow("lunvard", kDeadline);
    ASSERT_TRUE(box) << "no error box";
    // Key goes to whichever window has the focus, so Return must wait until the box has it.
    desktop::WaitUntil([&] { return desktop::Run("xdotool getwindowfocus").output.find(*box) != std::string::npos; }, 10s);
    desktop::Key("Return");
    ASSERT_TRUE(desktop::WaitUntil(
        [&] {
            const auto shown = program.VisibleWindows();
            return std::find(shown.begin(), shown.end(), *box) == shown.end();
        },
        kDeadline));
}

// Matches the name without regard to case, so the file is found however the program spells it.
std::optional<std::filesystem::path> JourneyTest::UrlFilePath() const
{
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        if (Lower(entry.path().filename().string()) == "base.ini")
            return entry.path();
    }
    return std::nullopt;
}

std::optional<std::string> JourneyTest::UrlFile() const
{
    const auto path = UrlFilePath();
    if (!path)
        return std::nullopt;
    return testsupport::ReadBytes(*path);
}

void JourneyTest::WriteUrlFile(const std::string& bytes) const
{
    testsupport::WriteBytes(folder_ / "base.ini", bytes);
}

// Screenshots made by Keep start with "journey-" and are left out. Everything else beside the URL
// file counts, folders included.
std::vector<std::string> JourneyTest::StrayFiles() const
{
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (Lower(name) != "base.ini" && name.rfind("journey-", 0) != 0)
            stray.push_back(name);
    }
    return stray;
}

bool JourneyTest::WaitForUrlFile(const std::string& bytes, std::chrono::milliseconds timeout) const
{
    // A missing file compares unequal to any text, so waiting for "" needs a file that exists and
    // is empty.
    return desktop::WaitUntil([&] { return UrlFile() == bytes; }, timeout);
}

void JourneyTest::Keep(const std::string& name) const
{
    // There is no current test outside a running one, hence the fallback name.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? info->name() : "test";
    desktop::Screenshot(folder_ / ("journey-" + test + "-" + name + ".png"));
}

// The last entry gets its line end too: "a" and "b" give "a\r\nb\r\n", and no entries give an
// empty string.
std::string Lines(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (const auto& entry : entries)
        bytes += entry + "\r\n";
    return bytes;
}

} // namespace journey
