#include "gfx/pixel_rows.h"

#include "gfx/cairo_drawing.h"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace kaleon;

namespace {

// A row of 256 pixels of `format`, each a different background, as Cairo drew them.
gfx::CairoSurface backgroundRow(cairo_format_t format)
{
    gfx::CairoSurface surface(cairo_image_surface_create(format, 256, 1));
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    for (std::uint32_t x = 0; x < 256; ++x)
        pixels[x] = 0xff000000u | (x * 0x9e3779b1u >> 8 & 0xffffff);
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace

TEST(PixelRows, GiveWhatCairoDraws)
{
    // Every coverage from 0 to 255 over varied backgrounds, in colours with and without exact
    // bytes, against Cairo masking the colour with the same one-colour bitmap.
    const gfx::Color colours[] = { gfx::Color::fromRGB8(0x1d, 0x35, 0x57), gfx::Color::white(), gfx::Color::black(),
        { 0.3, 0.6, 0.9, 1 }, { 0.999, 0.0011, 0.5, 1 } };
    gfx::CairoSurface coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, 256, 1));
    std::uint8_t* levels = cairo_image_surface_get_data(coverage.get());
    for (int x = 0; x < 256; ++x)
        levels[x] = static_cast<std::uint8_t>(x % 3 == 0 ? 255 - x : x);
    // Runs of nothing and of everything, which are taken eight at a time.
    std::memset(levels + 16, 0, 16);
    std::memset(levels + 64, 255, 24);
    cairo_surface_mark_dirty(coverage.get());
    for (const auto format : { CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24 }) {
        for (const auto& colour : colours) {
            SCOPED_TRACE(testing::Message()
                << "format " << format << ", colour " << colour.red << " " << colour.green << " " << colour.blue);
            const auto expected = backgroundRow(format);
            const auto context = gfx::createContext(expected.get());
            gfx::setSourceColor(context.get(), colour);
            cairo_mask_surface(context.get(), coverage.get(), 0, 0);
            cairo_surface_flush(expected.get());
            const auto actual = backgroundRow(format);
            auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(actual.get()));
            gfx::paintThroughCoverage(row, levels, 256, gfx::opaquePixel(colour));
            const auto* want = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(expected.get()));
            // RGB24 pixels have no alpha to compare.
            const std::uint32_t compared = format == CAIRO_FORMAT_RGB24 ? 0xffffff : 0xffffffff;
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(row[x] & compared, want[x] & compared) << "coverage " << int { levels[x] } << " at " << x;
        }
    }
}
