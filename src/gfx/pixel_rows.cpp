#include "gfx/pixel_rows.h"

#include <cstring>

namespace kaleon::gfx {

namespace {

// Cairo keeps a colour's components as 16-bit values rounded from the doubles, and its pixels
// take the top byte of each.
std::uint32_t channel(double value)
{
    const double clamped = value < 0 ? 0 : (value > 1 ? 1 : value);
    // Truncated after adding a half, exactly as Cairo does it (lround differs at the halves).
    return static_cast<std::uint32_t>(clamped * 65535.0 + 0.5) >> 8; // NOLINT(bugprone-incorrect-roundings)
}

// Each byte of `x` times `a` / 255, rounded as pixman rounds it: the red and blue bytes in one
// multiplication, the alpha and green ones in another.
constexpr std::uint32_t scaled(std::uint32_t x, std::uint32_t a)
{
    constexpr std::uint32_t kMask = 0x00ff00ff;
    constexpr std::uint32_t kHalf = 0x00800080;
    std::uint32_t rb = (x & kMask) * a + kHalf;
    rb = ((rb + ((rb >> 8) & kMask)) >> 8) & kMask;
    std::uint32_t ag = ((x >> 8) & kMask) * a + kHalf;
    ag = (ag + ((ag >> 8) & kMask)) & ~kMask;
    return rb | ag;
}

} // namespace

std::uint32_t opaquePixel(const Color& color)
{
    return 0xff000000u | channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue);
}

void paintThroughCoverage(std::uint32_t* row, const std::uint8_t* coverage, int count, std::uint32_t pixel)
{
    int x = 0;
    while (x < count) {
        // Runs of nothing (outside the shape) and of everything (inside it) eight at a time.
        if (x + 8 <= count) {
            std::uint64_t word = 0;
            std::memcpy(&word, coverage + x, 8);
            if (word == 0) {
                x += 8;
                continue;
            }
            if (word == ~std::uint64_t { 0 }) {
                for (int i = 0; i < 8; ++i)
                    row[x + i] = pixel;
                x += 8;
                continue;
            }
        }
        const std::uint32_t m = coverage[x];
        if (m == 255)
            row[x] = pixel;
        else if (m != 0)
            row[x] = scaled(pixel, m) + scaled(row[x], 255 - m);
        ++x;
    }
}

} // namespace kaleon::gfx
