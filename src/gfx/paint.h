#pragma once

#include "gfx/affine_transform.h"
#include "gfx/color.h"
#include "gfx/path.h"

#include <cairo.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace kaleon::gfx {

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// How a path's outline is stroked. Width and dashes are in the stroke's own space, which
// `transform` maps to the path's: a stroke scales (and shears) with its shape.
struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 4;
    std::vector<double> dashes; // lengths on, off, on, …; empty: solid
    double dashOffset = 0;
    AffineTransform transform;

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// A coverage that varies across a shape, as a gradient's opacity does: stops of opacity along
// a line (x1, y1)–(x2, y2), or out from a focus (x2, y2) to a circle of radius `radius` around
// (x1, y1), in the gradient's own space, which `transform` maps to the path's.
struct Gradient {
    enum class Kind : std::uint8_t { Linear, Radial };
    enum class Spread : std::uint8_t { Pad, Reflect, Repeat };
    struct Stop {
        double offset = 0; // 0 to 1, never less than the stop before
        double opacity = 1;
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    Kind kind = Kind::Linear;
    Spread spread = Spread::Pad;
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 0;
    double radius = 0;
    std::vector<Stop> stops;
    AffineTransform transform;

    friend bool operator==(const Gradient&, const Gradient&) = default;
};

// How one path is painted in whatever single colour it is drawn in: a fill and a stroke, each at
// a coverage from 0 (not painted) to 1, which a gradient may vary across the shape.
struct Paint {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::uint32_t kNoStroke = kNone;

    double fillOpacity = 1;
    FillRule fillRule = FillRule::NonZero;
    double strokeOpacity = 0;
    std::uint32_t stroke = kNoStroke; // index into Painting::strokes
    std::uint32_t fillGradient = kNone; // indices into Painting::gradients
    std::uint32_t strokeGradient = kNone;

    bool isStroked() const { return stroke != kNoStroke && strokeOpacity > 0; }
    bool isFilled() const { return fillOpacity > 0; }
    friend bool operator==(const Paint&, const Paint&) = default;
};

// The region a clip path lets through: the union of its paths, each filled with its own rule.
struct Clip {
    PathList paths;
    std::vector<FillRule> rules; // one for each path

    friend bool operator==(const Clip&, const Clip&) = default;
};

// Paths [begin, end) drawn together and then laid down at `opacity`, within a clip if one is
// named, so that where they overlap nothing counts twice.
struct OpacityGroup {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    double opacity = 1;
    std::uint32_t clip = Paint::kNone; // index into Painting::clips

    friend bool operator==(const OpacityGroup&, const OpacityGroup&) = default;
};

// How each path of a drawing is painted (by its index in the drawing's path list), the stroke
// styles those paints use, and the groups laid down at an opacity. Groups nest or stand apart,
// never overlap, and are ordered by `begin`, an outer group before the groups inside it.
struct Painting {
    std::vector<Paint> paints;
    std::vector<StrokeStyle> strokes;
    std::vector<OpacityGroup> groups;
    std::vector<Gradient> gradients;
    std::vector<Clip> clips;

    // The same painting for paths mapped through `transform`: every stroke, gradient and clip
    // follows them.
    [[nodiscard]] Painting transformed(const AffineTransform& transform) const;

    friend bool operator==(const Painting&, const Painting&) = default;
};

// The box `path` covers when painted: its box (control points included), grown by the reach of
// its stroke, if any. Empty for a path without elements.
std::optional<Rect> paintedBox(const Path& path, const Paint& paint, const Painting& painting);

// The union of the painted boxes of `paths`, each cut to the clips it is drawn within; empty when
// none has an element.
std::optional<Rect> paintedBox(const PathList& paths, const Painting& painting);

// Draws `paths` as `painting` paints them, in `color` (its alpha times each paint's coverage),
// in the context's user space. Paths without a paint are filled with the non-zero rule.
void drawPainting(cairo_t* context, const PathList& paths, const Painting& painting, const Color& color);

} // namespace kaleon::gfx
