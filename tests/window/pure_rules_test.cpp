// SPDX-License-Identifier: MIT
#include "browser_keys.h"
#include "command_line.h"
#include "layout.h"
#include "platform/error_box.h"

#include <gtest/gtest.h>

namespace {

TEST(Layout, NormalLayoutFollowsTheWindowSize)
{
    struct Case {
        int width, height;
        layout::Layout expected;
    };
    // Each value is the width or the height less a fixed amount. At 640 x 480 the first is 640 -
    // 49 = 591, and the fifth and sixth are 640 - 10 = 630 and 480 - 90 = 390. No value is clamped
    // at zero, so 50 - 90 gives -40 in the last row.
    const Case cases[] = {
        {640, 480, {591, 552, 498, 493, 630, 390, 622, 362, 622, 362}},
        {800, 600, {751, 712, 658, 653, 790, 510, 782, 482, 782, 482}},
        {1280, 1024, {1231, 1192, 1138, 1133, 1270, 934, 1262, 906, 1262, 906}},
        // Smaller than the controls: the arithmetic goes negative and stays the same arithmetic.
        {100, 50, {51, 12, -42, -47, 90, -40, 82, -68, 82, -68}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const layout::Layout l = layout::NormalLayout(c.width, c.height);
        EXPECT_EQ(l, c.expected);
        // The buttons stay right-aligned: the right edge of the forward button at width - 9.
        EXPECT_EQ(l.nextLeft + 40, c.width - 9);
    }
}

TEST(Layout, FullScreenLayoutGivesTheNotebookTheWholeWindow)
{
    // The first four values are those of the normal layout at the same width. The next pair is the
    // full 1280 x 1024, and each pair after it is 8 narrower and 51 lower: 1272 x 973, then 1264 x
    // 922.
    const layout::Layout l = layout::FullScreenLayout(1280, 1024);
    EXPECT_EQ(l, (layout::Layout{1231, 1192, 1138, 1133, 1280, 1024, 1272, 973, 1264, 922}));
}

TEST(ErrorBox, PeriodIsAddedOnlyAfterCharactersThatSortAfterIt)
{
    // The last character is compared with '.', which is 0x2E. Space, ')' and '-' sort before it
    // and get no period, nor does '.' itself, while '/' is 0x2F and gets one. The Cyrillic row
    // ends in a byte above 0x7F, which would compare as negative in a signed char and lose its
    // period. An empty message has no last character and stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Cannot open file base.ini", "Cannot open file base.ini."},
        {"List index out of bounds (-1)", "List index out of bounds (-1)"},
        {"Stream write error", "Stream write error."},
        {"Already closed.", "Already closed."},
        {"Ends in a dash -", "Ends in a dash -"},
        {"Ends in a slash /", "Ends in a slash /."},
        {"Ends in a digit 0", "Ends in a digit 0."},
        {"Ends in a space ", "Ends in a space "},
        {"Кириллица", "Кириллица."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(platform::ErrorBoxText(c.message), c.shown);
    }
}

TEST(ErrorBox, TitleComesFromTheExecutableName)
{
    // The directory goes first, so dots in it don't matter, then everything from the file name's
    // first dot. The first letter keeps its case and the rest become lower case: "LUNVARD.bin.old"
    // gives "Lunvard", but "lunvard" stays as it is.
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/lunvard", "lunvard"},
        {"/opt/Lunvard/LUNVARD.bin.old", "Lunvard"},
        {"relative/MyProgram", "Myprogram"},
        {"plain", "plain"},
        {"/dir.with.dots/app", "app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::ApplicationTitle(c.path), c.title);
    }
}

TEST(CommandLine, OneAddressOrOneOptionElseUsage)
{
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string address;
    };
    // After "--" an argument is an address even if it starts with a dash. Before it, a known
    // option wins over an address beside it, and an unknown option or a lone "-" gives usage, as
    // do two addresses or an empty one. The address keeps its bytes, even a space or one that is
    // not valid UTF-8.
    const Case cases[] = {
        {{}, Action::Run, ""},
        {{"example.com"}, Action::Run, "example.com"},
        {{"http://127.0.0.1:8080/a b?c=\xff"}, Action::Run, "http://127.0.0.1:8080/a b?c=\xff"},
        {{"--", "-dash.html"}, Action::Run, "-dash.html"},
        {{"--", "--help"}, Action::Run, "--help"},
        {{"--help"}, Action::Help, ""},
        {{"example.com", "--version"}, Action::Version, ""},
        {{"--verbose"}, Action::Usage, ""},
        {{"-"}, Action::Usage, ""},
        {{"a", "b"}, Action::Usage, ""},
        {{""}, Action::Usage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments, "1.2.3");
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.address, c.address);
        // Text is there to be printed, so it is empty exactly when the program is to run.
        EXPECT_EQ(line.text.empty(), c.action == Action::Run);
    }
    EXPECT_EQ(ParseCommandLine({"--version"}, "1.2.3").text, "lunvard 1.2.3\n");
    // The usage text quotes the argument that was not understood.
    EXPECT_NE(ParseCommandLine({"--bogus"}, "1").text.find("'--bogus'"), std::string::npos);
}

} // namespace

TEST(Zoom, StepsThroughTheUsualLevelsAndStopsAtTheEnds)
{
    struct Case {
        double from;
        int direction;
        double to;
    };
    // The step is the nearest level beyond the current one, with a small tolerance. Without it
    // 1.0999999 would step up to 1.1, and the user would see no change; it counts as 1.1 and goes
    // to 1.2.
    const Case cases[] = {
        {1.0, 1, 1.1}, {1.1, 1, 1.2}, {1.2, -1, 1.1}, {1.0, -1, 0.9}, {0.5, -1, 0.3},
        // At the ends the level stays.
        {3.0, 1, 3.0}, {0.3, -1, 0.3},
        // A level the engine reads back a little off is still its step.
        {1.0999999, 1, 1.2}, {1.3300001, -1, 1.2},
        // Between two steps, the next one in that direction.
        {1.25, 1, 1.33}, {1.25, -1, 1.2}, {5.0, -1, 3.0}, {0.1, 1, 0.3},
        // Zero is the page's own size from anywhere.
        {2.4, 0, 1.0}, {0.3, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.direction));
        EXPECT_DOUBLE_EQ(keys::ZoomStep(c.from, c.direction), c.to);
    }
    EXPECT_EQ(keys::ZoomText(1.33), "133 %");
    EXPECT_EQ(keys::ZoomText(0.3), "30 %");
}

TEST(Find, CountReadsAsCurrentOfAllOrNotFound)
{
    // The pair is the current match and the total. With both at zero, the flag decides between
    // "not found" and no text.
    EXPECT_EQ(keys::FindText({3, 12}, true), "3 of 12");
    EXPECT_EQ(keys::FindText({0, 0}, true), "not found");
    EXPECT_EQ(keys::FindText({0, 0}, false), "");
}

TEST(Keys, EveryKeyHasOneCommand)
{
    const auto& bindings = keys::Bindings();
    // Starting at i + 1 compares each pair once and no binding with itself. The same key may
    // appear again with other flags; only a match in both is a clash, as one press would then
    // stand for two commands.
    for (std::size_t i = 0; i < bindings.size(); ++i)
        for (std::size_t j = i + 1; j < bindings.size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + " and " + std::to_string(j));
            EXPECT_FALSE(bindings[i].flags == bindings[j].flags && bindings[i].key == bindings[j].key);
        }
}
