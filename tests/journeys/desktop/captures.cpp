// SPDX-License-Identifier: MIT
// Screenshots for a person to look at, and captures of a window's pixels for a test to compare.
#include "desktop/captures.h"
#include "desktop/processes.h"

#include <sstream>

namespace desktop {

void Screenshot(const std::filesystem::path& png)
{
    Run("import -window root " + Quote(png.string()));
}

void ScreenshotOf(const std::string& window, const std::filesystem::path& png)
{
    Run("import -window " + window + " " + Quote(png.string()));
}

std::uint32_t Image::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

Image Capture(const std::string& window)
{
    // A binary PPM: "P6", width, height, the maximum value, one white-space character, the pixels.
    const std::string ppm = Run("import -window " + window + " -depth 8 ppm:- 2>/dev/null").output;
    Image image;
    std::istringstream header(ppm);
    std::string magic;
    int maximum = 0;
    header >> magic >> image.width >> image.height >> maximum;
    if (magic != "P6" || maximum != 255 || !header)
        return {};
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    if (ppm.size() < start + size)
        return {};
    image.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
        ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

int DifferingPixels(const Image& a, const Image& b, const Geometry& area)
{
    int differing = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                ++differing;
    return differing;
}

} // namespace desktop
