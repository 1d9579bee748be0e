#pragma once

namespace kaleon::svg {

// How SVG text is read.
// - Shipped: the shapes Kaleon ships and the operations that read them (a fixed subset of SVG,
//   each shape's outline filled as one; what the reader does not know it passes over).
// - Full: a user's drawing, read as SVG 1.1 means it and painted as a viewer paints it (fills
//   with their rules, strokes, opacity), in one colour.
enum class ReadingProfile { Shipped, Full };

} // namespace kaleon::svg
