#include "gfx/paint.h"

#include "gfx/cairo_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kaleon::gfx {

namespace {

struct Direction {
    double x = 0;
    double y = 0;
};

std::optional<Direction> directionFrom(Point from, Point to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length))
        return std::nullopt;
    return Direction { dx / length, dy / length };
}

// How far past the line's half width a miter join of the two directions reaches (the miter's
// length over the line width), or 1 when the limit turns it into a bevel.
double miterRatio(Direction incoming, Direction outgoing, double miterLimit)
{
    const double cosine = incoming.x * outgoing.x + incoming.y * outgoing.y;
    const double halfAngleSine = std::sqrt(std::max(0.0, (1 + cosine) / 2));
    if (!(halfAngleSine > 0))
        return 1;
    const double ratio = 1 / halfAngleSine;
    return ratio <= miterLimit ? ratio : 1;
}

// The largest miter ratio of the joins of `path` (its corners, where one segment meets the
// next, and where a closed subpath meets its start).
double largestMiterRatio(const Path& path, double miterLimit)
{
    double largest = 1;
    Point current;
    Point start;
    std::optional<Direction> first;
    std::optional<Direction> last;
    const auto segment = [&](Point from, Point control1, Point control2, Point to) {
        // A curve leaves towards its first control point that differs from its start, and arrives
        // from its last one that differs from its end.
        auto leaving = directionFrom(from, control1);
        if (!leaving)
            leaving = directionFrom(from, control2);
        if (!leaving)
            leaving = directionFrom(from, to);
        auto arriving = directionFrom(control2, to);
        if (!arriving)
            arriving = directionFrom(control1, to);
        if (!arriving)
            arriving = directionFrom(from, to);
        if (!leaving || !arriving)
            return;
        if (last)
            largest = std::max(largest, miterRatio(*last, *leaving, miterLimit));
        if (!first)
            first = leaving;
        last = arriving;
    };
    path.forEachElement([&](const PathElement& element) {
        const auto& p = element.points;
        switch (element.type) {
        case PathElementType::MoveTo:
            current = start = p[0];
            first.reset();
            last.reset();
            break;
        case PathElementType::LineTo:
            segment(current, p[0], p[0], p[0]);
            current = p[0];
            break;
        case PathElementType::QuadCurveTo:
            segment(current, p[0], p[0], p[1]);
            current = p[1];
            break;
        case PathElementType::CubicCurveTo:
            segment(current, p[0], p[1], p[2]);
            current = p[2];
            break;
        case PathElementType::CloseSubpath:
            segment(current, start, start, start);
            if (first && last)
                largest = std::max(largest, miterRatio(*last, *first, miterLimit));
            current = start;
            first.reset();
            last.reset();
            break;
        }
    });
    return largest;
}

bool isInvertible(const cairo_matrix_t& m)
{
    const double determinant = m.xx * m.yy - m.yx * m.xy;
    return std::isfinite(determinant) && determinant != 0 && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Dashes Cairo takes: none negative or not finite, and not all zero.
bool areDrawableDashes(const std::vector<double>& dashes)
{
    double sum = 0;
    for (const double dash : dashes) {
        if (!(dash >= 0) || !std::isfinite(dash))
            return false;
        sum += dash;
    }
    return sum > 0 && std::isfinite(sum);
}

cairo_line_cap_t cairoCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
        return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Butt:
        break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Round:
        return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Miter:
        break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// The coverage a gradient averages over its stops, padded at both ends.
double meanOpacity(const std::vector<Gradient::Stop>& stops)
{
    double sum = stops.front().opacity * stops.front().offset + stops.back().opacity * (1 - stops.back().offset);
    for (size_t i = 1; i < stops.size(); ++i)
        sum += (stops[i - 1].opacity + stops[i].opacity) / 2 * (stops[i].offset - stops[i - 1].offset);
    return std::clamp(sum, 0.0, 1.0);
}

// Cairo samples gradients in 16.16 fixed point: the matrix from the surface's pixels to the
// gradient's space has to stay well inside ±32767, or the whole surface fails. Gradients are
// drawn in a space of their own, start (or centre) at the origin and length (or radius) as the
// unit, which keeps that matrix small for any gradient near the surface and not far below a
// pixel, however large the drawing's coordinates; the others are drawn from their pixels.
constexpr double kLargestGradientEntry = 8192;
// A gradient that steps from start to end in less than this many pixels is drawn as one this
// long: the same on screen, and never too short for fixed point.
constexpr double kShortestGradient = 1.0 / 16;

// The clip's extents on the surface, in pixels.
Rect pixelExtents(cairo_t* context)
{
    cairo_save(context);
    cairo_identity_matrix(context);
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_clip_extents(context, &left, &top, &right, &bottom);
    cairo_restore(context);
    return { left, top, right - left, bottom - top };
}

CairoPattern gradientPattern(const Gradient& gradient, Point start, Point end, const Color& color, double opacity)
{
    CairoPattern pattern(gradient.kind == Gradient::Kind::Linear
            ? cairo_pattern_create_linear(start.x, start.y, end.x, end.y)
            : cairo_pattern_create_radial(end.x, end.y, 0, start.x, start.y, 1));
    for (const auto& stop : gradient.stops) {
        cairo_pattern_add_color_stop_rgba(
            pattern.get(), stop.offset, color.red, color.green, color.blue, color.alpha * opacity * stop.opacity);
    }
    cairo_pattern_set_extend(pattern.get(),
        gradient.spread == Gradient::Spread::Reflect      ? CAIRO_EXTEND_REFLECT
            : gradient.spread == Gradient::Spread::Repeat ? CAIRO_EXTEND_REPEAT
                                                          : CAIRO_EXTEND_PAD);
    return pattern;
}

// The coverage of a gradient that cairo cannot take in its own space, from where it lies on the
// surface. `fromPixels` maps pixels to the gradient's unit space, in which it runs from the origin
// along `direction` (a linear one) or out to the unit circle (a radial one).
std::optional<double> solidOpacity(
    cairo_t* context, const Gradient& gradient, const AffineTransform& fromPixels, Point direction)
{
    if (gradient.kind == Gradient::Kind::Radial) {
        // A circle this far or this small is at most a dot on the surface.
        return gradient.spread == Gradient::Spread::Pad ? gradient.stops.back().opacity : meanOpacity(gradient.stops);
    }
    const Rect area = pixelExtents(context);
    double least = INFINITY, most = -INFINITY;
    for (const Point corner : { Point { area.minX(), area.minY() }, Point { area.maxX(), area.minY() },
             Point { area.minX(), area.maxY() }, Point { area.maxX(), area.maxY() } }) {
        const Point at = fromPixels.map(corner);
        const double t = at.x * direction.x + at.y * direction.y;
        least = std::min(least, t);
        most = std::max(most, t);
    }
    if (gradient.spread == Gradient::Spread::Pad) {
        if (most <= 0)
            return gradient.stops.front().opacity;
        if (least >= 1)
            return gradient.stops.back().opacity;
        return std::nullopt;
    }
    // Stripes far finer than a pixel blend into their average.
    const double slope = std::hypot(fromPixels.a() * direction.x + fromPixels.b() * direction.y,
        fromPixels.c() * direction.x + fromPixels.d() * direction.y);
    return slope > 1 / kShortestGradient ? std::optional(meanOpacity(gradient.stops)) : std::nullopt;
}

// A linear gradient that cairo cannot take in its own space, made again on the surface's pixels
// near the clip: where it runs from t = 0 to t = 1 (t = slope · pixel + at0), whole repeats
// taken off, and no shorter than kShortestGradient.
CairoPattern linearPatternInPixels(cairo_t* context, const Gradient& gradient, const AffineTransform& fromPixels,
    Point direction, const Color& color, double opacity)
{
    const Point slope { fromPixels.a() * direction.x + fromPixels.b() * direction.y,
        fromPixels.c() * direction.x + fromPixels.d() * direction.y };
    const double steepness = std::hypot(slope.x, slope.y);
    const Point along { slope.x / steepness, slope.y / steepness };
    const Rect area = pixelExtents(context);
    const Point centre { area.midX(), area.midY() };
    const Point mapped = fromPixels.map(centre);
    double t = mapped.x * direction.x + mapped.y * direction.y;
    if (gradient.spread != Gradient::Spread::Pad) {
        const double period = gradient.spread == Gradient::Spread::Reflect ? 2 : 1;
        t -= period * std::floor(t / period);
    }
    const double length = std::max(1 / steepness, kShortestGradient);
    const double middle = (0.5 - t) / steepness; // from the centre to where t = 1/2, along the slope
    const Point start { centre.x + along.x * (middle - length / 2), centre.y + along.y * (middle - length / 2) };
    const Point end { centre.x + along.x * (middle + length / 2), centre.y + along.y * (middle + length / 2) };
    auto pattern = gradientPattern(gradient, start, end, color, opacity);
    cairo_matrix_t toPixels;
    cairo_get_matrix(context, &toPixels);
    cairo_pattern_set_matrix(pattern.get(), &toPixels);
    return pattern;
}

// Makes `color` at `opacity` the source, varied by the gradient `index` names, if any. False when
// the gradient cannot be drawn (its space collapses): then nothing should be painted with it.
bool setSource(cairo_t* context, const Painting& painting, std::uint32_t index, const Color& color, double opacity)
{
    if (index == Paint::kNone || index >= painting.gradients.size()) {
        setSourceColor(context, color, opacity);
        return true;
    }
    const Gradient& gradient = painting.gradients[index];
    if (!gradient.transform.inverted() || gradient.stops.empty())
        return false;
    const double dx = gradient.x2 - gradient.x1;
    const double dy = gradient.y2 - gradient.y1;
    const double unit = gradient.kind == Gradient::Kind::Linear ? std::hypot(dx, dy) : gradient.radius;
    if (!(unit > 0) || !std::isfinite(unit)) { // no length: its last stop throughout, as SVG says
        setSourceColor(context, color, opacity * gradient.stops.back().opacity);
        return true;
    }
    const Point direction { dx / unit, dy / unit }; // a radial gradient's focus, in its unit space
    const auto own = AffineTransform::scale(unit, unit)
                         .then(AffineTransform::translation(gradient.x1, gradient.y1))
                         .then(gradient.transform);
    const auto toGradient = own.inverted();
    cairo_matrix_t current;
    cairo_get_matrix(context, &current);
    const auto fromPixels
        = own.then({ current.xx, current.yx, current.xy, current.yy, current.x0, current.y0 }).inverted();
    if (!toGradient || !fromPixels)
        return false;
    const auto inRange = [](const AffineTransform& t) {
        return std::ranges::all_of(std::array { t.a(), t.b(), t.c(), t.d(), t.tx(), t.ty() },
            [](double entry) { return std::abs(entry) <= kLargestGradientEntry; });
    };
    if (inRange(*fromPixels)) {
        auto pattern = gradientPattern(gradient, {}, direction, color, opacity);
        const cairo_matrix_t matrix = cairoMatrix(*toGradient);
        cairo_pattern_set_matrix(pattern.get(), &matrix);
        cairo_set_source(context, pattern.get());
        return cairo_pattern_status(pattern.get()) == CAIRO_STATUS_SUCCESS;
    }
    if (const auto solid = solidOpacity(context, gradient, *fromPixels, direction)) {
        setSourceColor(context, color, opacity * *solid);
        return true;
    }
    auto pattern = linearPatternInPixels(context, gradient, *fromPixels, direction, color, opacity);
    cairo_set_source(context, pattern.get());
    return cairo_pattern_status(pattern.get()) == CAIRO_STATUS_SUCCESS;
}

void strokePath(cairo_t* context, const StrokeStyle& style, const Painting& painting, std::uint32_t gradient,
    const Color& color, double opacity)
{
    cairo_matrix_t current;
    cairo_get_matrix(context, &current);
    const cairo_matrix_t own = cairoMatrix(style.transform);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &own, &current);
    // A stroke whose space collapses has no width to draw with (and would end the context).
    if (!isInvertible(combined) || !(style.width > 0) || !std::isfinite(style.width))
        return;
    cairo_save(context);
    cairo_set_matrix(context, &combined);
    cairo_set_line_width(context, style.width);
    cairo_set_line_cap(context, cairoCap(style.cap));
    cairo_set_line_join(context, cairoJoin(style.join));
    cairo_set_miter_limit(context, std::max(1.0, style.miterLimit));
    if (areDrawableDashes(style.dashes))
        cairo_set_dash(context, style.dashes.data(), static_cast<int>(style.dashes.size()), style.dashOffset);
    // The gradient lies in the path's space, the one before the stroke's own.
    cairo_set_matrix(context, &current);
    if (setSource(context, painting, gradient, color, opacity)) {
        cairo_set_matrix(context, &combined);
        cairo_stroke_preserve(context);
    }
    cairo_restore(context);
}

void drawPath(cairo_t* context, const Path& path, const Paint* paint, const Painting& painting, const Color& color)
{
    cairo_new_path(context);
    appendPathToCairo(context, path);
    if (!paint) {
        cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
        setSourceColor(context, color);
        cairo_fill(context);
        return;
    }
    if (paint->isFilled()) {
        cairo_set_fill_rule(
            context, paint->fillRule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (setSource(context, painting, paint->fillGradient, color, paint->fillOpacity))
            cairo_fill_preserve(context);
    }
    if (paint->isStroked() && paint->stroke < painting.strokes.size()) {
        strokePath(
            context, painting.strokes[paint->stroke], painting, paint->strokeGradient, color, paint->strokeOpacity);
    }
    cairo_new_path(context);
}

std::optional<Rect> clipBox(const Clip& clip)
{
    return boundingBox(clip.paths);
}

std::optional<Rect> intersection(const Rect& a, const Rect& b)
{
    const double left = std::max(a.minX(), b.minX());
    const double top = std::max(a.minY(), b.minY());
    const double right = std::min(a.maxX(), b.maxX());
    const double bottom = std::min(a.maxY(), b.maxY());
    if (right < left || bottom < top)
        return std::nullopt;
    return Rect { left, top, right - left, bottom - top };
}

// Starts drawing a group into a surface of its own, no larger than the whole device pixels its
// paths cover.
void beginGroup(cairo_t* context, const PathList& paths, const Painting& painting, const OpacityGroup& group)
{
    cairo_save(context);
    std::optional<Rect> box;
    for (size_t i = group.begin; i < group.end && i < paths.size(); ++i) {
        const auto own = i < painting.paints.size() ? paintedBox(*paths[i], painting.paints[i], painting)
                                                    : paths[i]->boundingBox();
        if (own)
            box = box ? box->united(*own) : *own;
    }
    if (box && group.clip < painting.clips.size()) {
        const auto clipped = clipBox(painting.clips[group.clip]);
        box = clipped ? intersection(*box, *clipped) : std::nullopt;
        if (!box)
            box = Rect {};
    }
    if (box) {
        double x[4] = { box->minX(), box->maxX(), box->minX(), box->maxX() };
        double y[4] = { box->minY(), box->minY(), box->maxY(), box->maxY() };
        for (int corner = 0; corner < 4; ++corner)
            cairo_user_to_device(context, &x[corner], &y[corner]);
        const double left = std::floor(*std::min_element(x, x + 4));
        const double top = std::floor(*std::min_element(y, y + 4));
        const double right = std::ceil(*std::max_element(x, x + 4));
        const double bottom = std::ceil(*std::max_element(y, y + 4));
        if (std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)) {
            cairo_save(context);
            cairo_identity_matrix(context);
            cairo_new_path(context);
            cairo_rectangle(context, left, top, right - left, bottom - top);
            cairo_restore(context);
            cairo_clip(context);
        }
    }
    cairo_push_group(context);
}

void endGroup(cairo_t* context, const Painting& painting, const OpacityGroup& group)
{
    if (group.clip >= painting.clips.size()) {
        cairo_pop_group_to_source(context);
        cairo_paint_with_alpha(context, group.opacity);
        cairo_restore(context);
        return;
    }
    // The clip's coverage, each of its paths filled with its own rule, masks what was drawn.
    const CairoPattern content(cairo_pop_group(context));
    cairo_push_group_with_content(context, CAIRO_CONTENT_ALPHA);
    const Clip& clip = painting.clips[group.clip];
    cairo_set_source_rgba(context, 0, 0, 0, 1);
    for (size_t i = 0; i < clip.paths.size(); ++i) {
        cairo_new_path(context);
        appendPathToCairo(context, *clip.paths[i]);
        cairo_set_fill_rule(context,
            i < clip.rules.size() && clip.rules[i] == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                        : CAIRO_FILL_RULE_WINDING);
        cairo_fill(context);
    }
    const CairoPattern mask(cairo_pop_group(context));
    if (group.opacity < 1)
        cairo_push_group(context);
    cairo_set_source(context, content.get());
    cairo_mask(context, mask.get());
    if (group.opacity < 1) {
        cairo_pop_group_to_source(context);
        cairo_paint_with_alpha(context, group.opacity);
    }
    cairo_restore(context);
}

} // namespace

Painting Painting::transformed(const AffineTransform& transform) const
{
    Painting copy = *this;
    for (auto& stroke : copy.strokes)
        stroke.transform = stroke.transform.then(transform);
    for (auto& gradient : copy.gradients)
        gradient.transform = gradient.transform.then(transform);
    for (auto& clip : copy.clips) {
        for (auto& path : clip.paths)
            path = std::make_shared<const Path>(path->transformed(transform));
    }
    return copy;
}

std::optional<Rect> paintedBox(const Path& path, const Paint& paint, const Painting& painting)
{
    auto box = path.boundingBox();
    if (!box || !paint.isStroked() || paint.stroke >= painting.strokes.size())
        return box;
    const StrokeStyle& style = painting.strokes[paint.stroke];
    double reach = style.width / 2;
    if (style.cap == LineCap::Square)
        reach *= std::numbers::sqrt2;
    if (style.join == LineJoin::Miter)
        reach = std::max(reach, style.width / 2 * largestMiterRatio(path, style.miterLimit));
    // The farthest a circle of radius `reach` in the stroke's space reaches along x and y.
    const AffineTransform& t = style.transform;
    const double dx = reach * std::hypot(t.a(), t.c());
    const double dy = reach * std::hypot(t.b(), t.d());
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return box;
    return Rect { box->minX() - dx, box->minY() - dy, box->width() + 2 * dx, box->height() + 2 * dy };
}

std::optional<Rect> paintedBox(const PathList& paths, const Painting& painting)
{
    // What each path may show through the clips of the groups it stands in.
    std::vector<std::optional<Rect>> limits(paths.size());
    std::vector<bool> hidden(paths.size());
    for (const auto& group : painting.groups) {
        if (group.clip >= painting.clips.size())
            continue;
        const auto clipped = clipBox(painting.clips[group.clip]);
        for (size_t i = group.begin; i < group.end && i < paths.size(); ++i) {
            if (!clipped || hidden[i]) {
                hidden[i] = true;
                continue;
            }
            const auto limit = limits[i] ? intersection(*limits[i], *clipped) : clipped;
            hidden[i] = !limit;
            limits[i] = limit;
        }
    }
    std::optional<Rect> box;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto own = i < painting.paints.size() ? paintedBox(*paths[i], painting.paints[i], painting)
                                              : paths[i]->boundingBox();
        if (own && limits[i])
            own = intersection(*own, *limits[i]);
        if (own && !hidden[i])
            box = box ? box->united(*own) : *own;
    }
    return box;
}

void drawPainting(cairo_t* context, const PathList& paths, const Painting& painting, const Color& color)
{
    const auto& groups = painting.groups;
    std::vector<const OpacityGroup*> open;
    size_t nextGroup = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        for (; nextGroup < groups.size() && groups[nextGroup].begin <= i; ++nextGroup) {
            const OpacityGroup& group = groups[nextGroup];
            // A group that ends before this path, or past the one it stands in, is not one the
            // painting's rules allow: it is drawn as if it were not there.
            if (group.end <= i || (!open.empty() && group.end > open.back()->end))
                continue;
            beginGroup(context, paths, painting, group);
            open.push_back(&group);
        }
        drawPath(context, *paths[i], i < painting.paints.size() ? &painting.paints[i] : nullptr, painting, color);
        while (!open.empty() && open.back()->end <= i + 1) {
            endGroup(context, painting, *open.back());
            open.pop_back();
        }
    }
    for (; !open.empty(); open.pop_back())
        endGroup(context, painting, *open.back());
}

} // namespace kaleon::gfx
