// The window tests' and ./run.sh's judgement of a painted window: a flat
// region (a web view that has not painted) is blank, text or lines on a
// background are painted, in both themes.

#include <gtest/gtest.h>

#include <cstdint>

// After the test framework: Xlib's macros (None, Status) clash with its names.
#include "page_pixels.hpp"

namespace kelvane::screen {
namespace {

Pixels flat(std::uint32_t colour) {
    return {280, 55, std::vector<std::uint32_t>(280 * 55, colour)};
}

// A line of "text": a few rows of glyph pixels across the region.
Pixels with_text(std::uint32_t background, std::uint32_t ink) {
    Pixels pixels = flat(background);
    for (int y = 20; y < 34; ++y) {
        for (int x = 10; x < 260; x += 3) {
            pixels.rgb[static_cast<std::size_t>(y * pixels.width + x)] = ink;
        }
    }
    return pixels;
}

TEST(PagePixels, AFlatRegionIsBlankAndTextOrLinesArePainted) {
    EXPECT_FALSE(painted(flat(0xF6F5F4))) << "the toolkit's window colour";
    EXPECT_FALSE(painted(flat(0xFFFFFF)));
    EXPECT_FALSE(painted(Pixels{})) << "nothing captured";
    EXPECT_TRUE(painted(with_text(0xF8F8FC, 0x211F30))) << "light theme";
    EXPECT_TRUE(painted(with_text(0x18171E, 0xEFEDF5))) << "dark theme";
    EXPECT_TRUE(painted(with_text(0x28263E, 0xBCB0FF))) << "a curve on the graph card";
}

TEST(PagePixels, ShadesCloseToTheBackgroundAndAFewStrayPixelsAreNotPainting) {
    Pixels gradient = flat(0xF8F8FC);
    for (std::size_t i = 0; i < gradient.rgb.size(); i += 2) {
        gradient.rgb[i] = 0xEEEEF4;  // a soft gradient or shadow
    }
    EXPECT_FALSE(painted(gradient));
    Pixels stray = flat(0xF8F8FC);
    for (std::size_t i = 0; i < 10; ++i) {
        stray.rgb[i * 97] = 0x000000;
    }
    EXPECT_FALSE(painted(stray));
}

}  // namespace
}  // namespace kelvane::screen
