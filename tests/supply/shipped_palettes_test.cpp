#include "supply/color_palette.h"

#include "support/test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace kaleon;
using gfx::Color;

// Any two colours of a shipped palette meet as background and shape, so they must stand apart.
TEST(ShippedPalettes, EachHasFiveToTwelveColoursThatReadWellTogether)
{
    test::ScopedEnvironment resources("KALEON_RESOURCES", KALEON_TEST_RESOURCES_DIR);
    const auto palettes = supply::TGColorPalette::allColorPalettes();
    EXPECT_GE(palettes.size(), 8u);
    ASSERT_NE(supply::TGColorPalette::paletteWithFilename("KaleonColors.plist"), nullptr);
    std::vector<std::string> names;
    for (const auto& palette : palettes) {
        SCOPED_TRACE(palette->filename());
        EXPECT_NE(palette->name(), "Default");
        names.push_back(palette->name());
        const auto& colors = palette->colors();
        EXPECT_GE(colors.size(), 5u);
        EXPECT_LE(colors.size(), 12u);
        for (size_t i = 0; i < colors.size(); ++i) {
            for (size_t j = i + 1; j < colors.size(); ++j)
                EXPECT_GE(supply::colorDifference(colors[i], colors[j]), supply::kLeastReadableDifference)
                    << "colours " << i << " and " << j;
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "display names must differ";
}
