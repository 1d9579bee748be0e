#include "svg/svg_writer.h"

#include "core/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

namespace kaleon::svg {

namespace {

constexpr std::string_view kSVGNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXLinkNamespace = "http://www.w3.org/1999/xlink";

// Whether `name` can stand as an attribute name (ASCII rules; other UTF-8 bytes pass).
bool isAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    const auto isStart = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    };
    const auto isPart = [&](unsigned char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (!isStart(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return isPart(static_cast<unsigned char>(c)); });
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlEscaped(out, value);
    out += '"';
}

// printf's "%.2g" and "%.0f", without its locale.
std::string formatted(double value, std::chars_format format, int precision)
{
    std::array<char, 400> buffer;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return std::string(buffer.data(), written.ptr);
}

void appendNumbers(std::string& out, char command, std::span<const gfx::Point> points)
{
    out += command;
    bool first = true;
    for (const auto& p : points) {
        if (!first)
            out += ',';
        first = false;
        out += SVGStringFromNumber(p.x);
        out += ',';
        out += SVGStringFromNumber(p.y);
    }
}

// The shortest text that reads back as exactly `value`.
std::string exactNumber(double value)
{
    std::array<char, 32> buffer;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

std::string exactPathData(const gfx::Path& path)
{
    std::string out;
    path.forEachElement([&](const gfx::PathElement& element) {
        constexpr std::array kLetters { 'M', 'L', 'Q', 'C', 'Z' };
        out += kLetters[static_cast<size_t>(element.type)];
        bool first = true;
        for (const auto& p : element.points) {
            if (!first)
                out += ',';
            first = false;
            out += exactNumber(p.x);
            out += ',';
            out += exactNumber(p.y);
        }
    });
    return out;
}

std::string exactMatrix(const gfx::AffineTransform& t)
{
    return "matrix(" + exactNumber(t.a()) + "," + exactNumber(t.b()) + "," + exactNumber(t.c()) + ","
        + exactNumber(t.d()) + "," + exactNumber(t.tx()) + "," + exactNumber(t.ty()) + ")";
}

// A gradient of coverage as the stops of a black gradient fading out, in the space `transform`
// maps to the user space of the elements that use it.
void appendGradient(
    std::string& out, std::string_view id, const gfx::Gradient& gradient, const gfx::AffineTransform& transform)
{
    const bool linear = gradient.kind == gfx::Gradient::Kind::Linear;
    out += linear ? "  <linearGradient" : "  <radialGradient";
    appendAttribute(out, "id", id);
    appendAttribute(out, "gradientUnits", "userSpaceOnUse");
    if (!transform.isIdentity())
        appendAttribute(out, "gradientTransform", exactMatrix(transform));
    if (gradient.spread != gfx::Gradient::Spread::Pad)
        appendAttribute(out, "spreadMethod", gradient.spread == gfx::Gradient::Spread::Reflect ? "reflect" : "repeat");
    if (linear) {
        appendAttribute(out, "x1", exactNumber(gradient.x1));
        appendAttribute(out, "y1", exactNumber(gradient.y1));
        appendAttribute(out, "x2", exactNumber(gradient.x2));
        appendAttribute(out, "y2", exactNumber(gradient.y2));
    } else {
        appendAttribute(out, "cx", exactNumber(gradient.x1));
        appendAttribute(out, "cy", exactNumber(gradient.y1));
        appendAttribute(out, "r", exactNumber(gradient.radius));
        appendAttribute(out, "fx", exactNumber(gradient.x2));
        appendAttribute(out, "fy", exactNumber(gradient.y2));
    }
    out += ">\n";
    for (const auto& stop : gradient.stops) {
        out += "    <stop";
        appendAttribute(out, "offset", exactNumber(stop.offset));
        appendAttribute(out, "stop-opacity", exactNumber(stop.opacity));
        out += "/>\n";
    }
    out += linear ? "  </linearGradient>\n" : "  </radialGradient>\n";
}

std::string gradientId(std::uint32_t index, std::string_view suffix = {})
{
    return "g" + std::to_string(index) + std::string(suffix);
}

// The gradients and clip paths of `painting`, each under an id the paths and groups refer to.
void appendDefinitions(std::string& out, const gfx::Painting& painting)
{
    if (painting.gradients.empty() && painting.clips.empty())
        return;
    out += "<defs>\n";
    for (std::uint32_t i = 0; i < painting.gradients.size(); ++i)
        appendGradient(out, gradientId(i), painting.gradients[i], painting.gradients[i].transform);
    for (size_t i = 0; i < painting.clips.size(); ++i) {
        const auto& clip = painting.clips[i];
        out += "  <clipPath id=\"c" + std::to_string(i) + "\">\n";
        for (size_t j = 0; j < clip.paths.size(); ++j) {
            out += "    <path";
            if (j < clip.rules.size() && clip.rules[j] == gfx::FillRule::EvenOdd)
                appendAttribute(out, "clip-rule", "evenodd");
            appendAttribute(out, "d", exactPathData(*clip.paths[j]));
            out += "/>\n";
        }
        out += "  </clipPath>\n";
    }
    out += "</defs>\n";
}

// Whether `t` turns and scales alike in every direction (no shear, no stretch), so that a stroke
// under it is a stroke of its scale times the width.
bool isSimilarity(const gfx::AffineTransform& t)
{
    const double xLength = t.a() * t.a() + t.b() * t.b();
    const double yLength = t.c() * t.c() + t.d() * t.d();
    const double tolerance = 1e-12 * std::max(xLength, yLength);
    return std::fabs(xLength - yLength) <= tolerance && std::fabs(t.a() * t.c() + t.b() * t.d()) <= tolerance;
}

void appendPaintedPath(
    std::string& out, size_t index, const gfx::Path& path, const gfx::Paint& paint, const gfx::Painting& painting)
{
    const gfx::StrokeStyle* stroke
        = paint.isStroked() && paint.stroke < painting.strokes.size() ? &painting.strokes[paint.stroke] : nullptr;
    double scale = 1;
    std::optional<gfx::AffineTransform> own;
    if (stroke && !stroke->transform.isIdentity()) {
        const auto& t = stroke->transform;
        const auto inverse = t.inverted();
        if (isSimilarity(t) || !inverse)
            scale = std::sqrt(std::fabs(t.a() * t.d() - t.b() * t.c()));
        else
            own = t;
    }
    // A gradient lies in the drawing's space; a path written in a space of its own needs the
    // gradient again in that space.
    const auto gradient = [&](std::uint32_t which, std::string_view suffix) -> std::optional<std::string> {
        if (which >= painting.gradients.size())
            return std::nullopt;
        if (!own)
            return "url(#" + gradientId(which) + ")";
        const std::string id = gradientId(which, suffix);
        out += "<defs>\n";
        appendGradient(out, id, painting.gradients[which], painting.gradients[which].transform.then(*own->inverted()));
        out += "</defs>\n";
        return "url(#" + id + ")";
    };
    const auto fillGradient
        = paint.isFilled() ? gradient(paint.fillGradient, "-fill" + std::to_string(index)) : std::nullopt;
    const auto strokeGradient
        = stroke ? gradient(paint.strokeGradient, "-stroke" + std::to_string(index)) : std::nullopt;
    out += "  <path";
    if (own)
        appendAttribute(out, "transform", exactMatrix(*own));
    if (!paint.isFilled())
        appendAttribute(out, "fill", "none");
    else if (fillGradient)
        appendAttribute(out, "fill", *fillGradient);
    if (paint.isFilled() && paint.fillOpacity < 1)
        appendAttribute(out, "fill-opacity", exactNumber(paint.fillOpacity));
    if (paint.isFilled() && paint.fillRule == gfx::FillRule::EvenOdd)
        appendAttribute(out, "fill-rule", "evenodd");
    if (stroke) {
        constexpr std::array<std::string_view, 3> kCaps { "butt", "round", "square" };
        constexpr std::array<std::string_view, 3> kJoins { "miter", "round", "bevel" };
        appendAttribute(out, "stroke", strokeGradient.value_or("#000"));
        appendAttribute(out, "stroke-width", exactNumber(stroke->width * scale));
        if (paint.strokeOpacity < 1)
            appendAttribute(out, "stroke-opacity", exactNumber(paint.strokeOpacity));
        if (stroke->cap != gfx::LineCap::Butt)
            appendAttribute(out, "stroke-linecap", kCaps[static_cast<size_t>(stroke->cap)]);
        if (stroke->join != gfx::LineJoin::Miter)
            appendAttribute(out, "stroke-linejoin", kJoins[static_cast<size_t>(stroke->join)]);
        if (stroke->miterLimit != 4)
            appendAttribute(out, "stroke-miterlimit", exactNumber(stroke->miterLimit));
        if (!stroke->dashes.empty()) {
            std::string dashes;
            for (const double dash : stroke->dashes)
                dashes += (dashes.empty() ? "" : " ") + exactNumber(dash * scale);
            appendAttribute(out, "stroke-dasharray", dashes);
            if (stroke->dashOffset != 0)
                appendAttribute(out, "stroke-dashoffset", exactNumber(stroke->dashOffset * scale));
        }
    }
    out += " d=\"";
    out += exactPathData(own ? path.transformed(*own->inverted()) : path);
    out += "\"/>\n";
}

} // namespace

std::string SVGPathData(const gfx::Path& path)
{
    std::string out;
    path.forEachElement([&](const gfx::PathElement& element) {
        // The command letter of each element type, in the order of PathElementType.
        constexpr std::array kLetters { 'M', 'L', 'Q', 'C', 'Z' };
        const char letter = kLetters[static_cast<size_t>(element.type)];
        if (element.type == gfx::PathElementType::CloseSubpath)
            out += letter;
        else
            appendNumbers(out, letter, element.points);
    });
    return out;
}

std::string SVGPathElement(const gfx::Path& path, const AttributeDictionary* attributes)
{
    std::string element = "  <path";
    if (attributes) {
        // A colour writes its opacity beside it; a text entry of that name then stays out,
        // since an element cannot hold one attribute twice.
        std::set<std::string, std::less<>> written { "d" };
        const auto emit = [&](const std::string& name, std::string_view value) {
            if (isAttributeName(name) && written.insert(name).second)
                appendAttribute(element, name, value);
        };
        for (const auto& [name, value] : *attributes) {
            if (const auto* color = std::get_if<gfx::Color>(&value)) {
                emit(name, hexTriplet(*color).string());
                if (static_cast<float>(color->alpha) < 1.0f)
                    emit(name + "-opacity", formatted(static_cast<float>(color->alpha), std::chars_format::general, 2));
            }
        }
        for (const auto& [name, value] : *attributes) {
            if (const auto* text = std::get_if<std::string>(&value))
                emit(name, *text);
        }
    }
    element += " d=\"";
    element += SVGPathData(path);
    element += "\"/>\n";
    return element;
}

std::string SVGDocumentWithBody(std::string_view body, const std::optional<gfx::Rect>& box)
{
    // The paths' box, with the origin always inside it.
    const gfx::Rect size = gfx::Rect().united(box.value_or(gfx::Rect()));
    std::string document = "<svg xmlns=\"";
    document.append(kSVGNamespace).append("\" xmlns:xlink=\"").append(kXLinkNamespace);
    document.append("\" width=\"").append(formatted(size.width(), std::chars_format::fixed, 0));
    document.append("\" height=\"").append(formatted(size.height(), std::chars_format::fixed, 0)).append("\">\n");
    document += body;
    document += "\n</svg>\n";
    return document;
}

std::string SVGStringFromDrawing(const Drawing& drawing)
{
    const auto& painting = drawing.painting;
    std::string out = "<svg xmlns=\"";
    out.append(kSVGNamespace).append("\"");
    // A drawing that gives no canvas is written with none: its paths stay where they are.
    if (drawing.viewport) {
        const std::string width = exactNumber(drawing.viewport->width);
        const std::string height = exactNumber(drawing.viewport->height);
        out.append(" width=\"").append(width).append("\" height=\"").append(height);
        out.append("\" viewBox=\"0 0 ").append(width).append(" ").append(height).append("\"");
    }
    out.append(">\n");
    appendDefinitions(out, painting);
    std::vector<std::uint32_t> openEnds;
    size_t nextGroup = 0;
    for (size_t i = 0; i < drawing.paths.size(); ++i) {
        for (; nextGroup < painting.groups.size() && painting.groups[nextGroup].begin <= i; ++nextGroup) {
            const auto& group = painting.groups[nextGroup];
            if (group.end <= i || (!openEnds.empty() && group.end > openEnds.back()))
                continue;
            out += "<g opacity=\"" + exactNumber(group.opacity) + "\"";
            if (group.clip < painting.clips.size())
                out += " clip-path=\"url(#c" + std::to_string(group.clip) + ")\"";
            out += ">\n";
            openEnds.push_back(group.end);
        }
        const gfx::Paint paint = i < painting.paints.size() ? painting.paints[i] : gfx::Paint {};
        appendPaintedPath(out, i, *drawing.paths[i], paint, painting);
        for (; !openEnds.empty() && openEnds.back() <= i + 1; openEnds.pop_back())
            out += "</g>\n";
    }
    for (; !openEnds.empty(); openEnds.pop_back())
        out += "</g>\n";
    out += "</svg>\n";
    return out;
}

std::string SVGStringFromCGPaths(const PathList& paths, const PathAttributeMap* attributes)
{
    std::string body;
    for (const auto& path : paths) {
        const AttributeDictionary* dictionary = nullptr;
        if (attributes) {
            if (const auto entry = attributes->find(path); entry != attributes->end())
                dictionary = &entry->second;
        }
        body += SVGPathElement(*path, dictionary);
    }
    return SVGDocumentWithBody(body, gfx::boundingBox(paths));
}

} // namespace kaleon::svg
