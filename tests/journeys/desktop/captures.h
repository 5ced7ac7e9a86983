// SPDX-License-Identifier: MIT
#pragma once

// Screenshots and pixel captures of windows.

#include "desktop/x_queries.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

void Screenshot(const std::filesystem::path& png);
void ScreenshotOf(const std::string& window, const std::filesystem::path& png);

// What a window shows, pixel by pixel, as the X server has it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t At(int x, int y) const; // 0xRRGGBB
    bool Empty() const { return width == 0 || height == 0; }
};
Image Capture(const std::string& window);
// How many pixels of the given rectangle differ between two captures of one window.
int DifferingPixels(const Image& a, const Image& b, const Geometry& area);

} // namespace desktop
