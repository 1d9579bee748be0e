#pragma once

#include "gfx/paint.h"
#include "gfx/path.h"
#include "svg/element_walk.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaleon::svg {

// A drawing read as SVG 1.1 means it: its paths in the space of the root element's viewport
// (CSS pixels), how each is painted, and the viewport's size when the drawing gives one.
struct Drawing {
    gfx::PathList paths;
    gfx::Painting painting;
    std::optional<gfx::Size> viewport;
    // What a viewer would show that is not drawn, by kind ("text", "image", "clip-path", …),
    // with how often it came.
    std::map<std::string, int> notDrawn;
};

// What a full reading may cost besides the walk's own limits: references followed through use
// elements can repeat a small text into a huge drawing.
struct DrawingLimits {
    size_t mostPoints = 4'000'000;
    int deepestNesting = 512; // elements inside elements, use references included
    int deepestUse = 32; // use elements followed one through another
    size_t mostUsedElements = 100'000; // elements drawn again through use elements
    double widestStroke = 1e9; // in the drawing's pixels
    size_t mostDashEntries = 1'000;
    double mostDashes = 100'000; // in one stroke
};

// Reads `text` in full: every shape (path, rect with rounded corners, circle, ellipse, line,
// polyline, polygon), groups, nested svg elements with their viewports, use elements (symbols
// included), style sheets and style attributes, lengths in every unit, transforms as SVG
// composes them, and each shape's fill, stroke and opacity. Text, images and the like are
// counted in `notDrawn`. Problems are logged, one line each at most, naming the text by
// `source`; the drawing holds whatever could be read.
Drawing readSVGDrawing(std::string_view text, std::string_view source = {}, const WalkLimits& walkLimits = {},
    const DrawingLimits& limits = {});

// One line for each kind of `Drawing::notDrawn`: "3 text elements not drawn".
std::vector<std::string> describeNotDrawn(const std::map<std::string, int>& notDrawn);

} // namespace kaleon::svg
