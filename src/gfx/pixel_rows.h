#pragma once

#include "gfx/color.h"

#include <cstdint>

namespace kaleon::gfx {

// Rows of Cairo's 32-bit pixels (premultiplied ARGB in native-endian words) written directly,
// with exactly the values Cairo's own drawing gives them: for the few pixels a picture changes,
// where setting up a Cairo drawing would cost more than the pixels.

// An opaque colour as Cairo stores it in a pixel (its alpha is taken as 1).
std::uint32_t opaquePixel(const Color& color);

// Lays the opaque `pixel` over `count` pixels of `row` at the coverage `coverage` gives each,
// as Cairo masks a colour with a one-colour bitmap: where the coverage is 255 the colour, where
// it is 0 the row as it was, in between the colour over the row at that coverage.
void paintThroughCoverage(std::uint32_t* row, const std::uint8_t* coverage, int count, std::uint32_t pixel);

} // namespace kaleon::gfx
