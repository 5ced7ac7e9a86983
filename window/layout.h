// SPDX-License-Identifier: MIT
#pragma once

namespace layout {

// Where the layout puts the top row and the notebook for a window of a given outer size.
struct Layout {
    int nextLeft;
    int backLeft;
    int enterLeft;
    int urlWidth;
    int notebookWidth;
    int notebookHeight;
    int webWidth;
    int webHeight;
    int richTextWidth;
    int richTextHeight;

    bool operator==(const Layout&) const = default;
};

// The smallest window, as seen, the layout below is laid out for: the address box keeps the width
// its field and arrow need (GTK draws them no narrower, over "Открыть" otherwise), and the
// notebook keeps its tabs, with the page under them at no height at all.
inline constexpr int kSmallestWidth = 200;
inline constexpr int kSmallestHeight = 120;

// The buttons hug the right edge (the right edge of "Вперёд" at width - 9) and the address box
// stretches up to them, in both modes.
constexpr Layout TopRow(int windowWidth)
{
    Layout l{};
    l.nextLeft = windowWidth - 49;
    l.backLeft = l.nextLeft - 39;
    l.enterLeft = l.backLeft - 54;
    l.urlWidth = l.enterLeft - 5;
    return l;
}

// The notebook fills what is left under the top row.
constexpr Layout NormalLayout(int windowWidth, int windowHeight)
{
    Layout l = TopRow(windowWidth);
    l.notebookWidth = windowWidth - 10;
    l.notebookHeight = windowHeight - 90;
    l.webWidth = l.notebookWidth - 8;
    l.webHeight = l.notebookHeight - 28;
    l.richTextWidth = l.webWidth;
    l.richTextHeight = l.webHeight;
    return l;
}

// In full-screen mode the notebook takes the whole window.
constexpr Layout FullScreenLayout(int windowWidth, int windowHeight)
{
    Layout l = TopRow(windowWidth);
    l.notebookWidth = windowWidth;
    l.notebookHeight = windowHeight;
    l.webWidth = l.notebookWidth - 8;
    l.webHeight = l.notebookHeight - 51;
    l.richTextWidth = l.webWidth - 8;
    l.richTextHeight = l.webHeight - 51;
    return l;
}

} // namespace layout
