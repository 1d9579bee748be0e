#include "svg/full_reading.h"

#include "core/log.h"
#include "core/text.h"
#include "svg/css.h"
#include "svg/element_attributes.h"
#include "svg/path_command_builder_internal.h"
#include "svg/path_data_parser.h"
#include "svg/scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

namespace kaleon::svg {

namespace {

constexpr std::string_view kSVGNamespace = "http://www.w3.org/2000/svg";
// How big a style element's text may grow; real sheets are a few kilobytes.
constexpr size_t kMostStyleText = 8 * 1024 * 1024;
// The font size the units em and ex are taken from: a viewer's default.
constexpr double kFontSize = 16;

// Text copied out of the walk into blocks that never move, so views into it stay valid.
class Arena {
public:
    std::string_view keep(std::string_view text)
    {
        if (text.empty())
            return {};
        if (text.size() > kBlock / 4) {
            auto& block = m_large.emplace_back(std::make_unique<char[]>(text.size()));
            std::memcpy(block.get(), text.data(), text.size());
            return { block.get(), text.size() };
        }
        if (m_blocks.empty() || m_used + text.size() > kBlock) {
            m_blocks.push_back(std::make_unique<char[]>(kBlock));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::memcpy(at, text.data(), text.size());
        m_used += text.size();
        return { at, text.size() };
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_large;
    size_t m_used = 0;
};

struct Node {
    std::string_view name; // the local name
    std::string_view id;
    std::string_view classes;
    std::string_view text; // a style element's sheet
    std::uint32_t firstAttribute = 0;
    std::uint32_t attributeCount = 0;
    std::int32_t parent = -1;
    std::int32_t firstChild = -1;
    std::int32_t lastChild = -1;
    std::int32_t nextSibling = -1;
    bool isSVG = false; // in SVG's namespace, or in none
};

// The document's elements as a tree, built from the walk, for what a stream cannot do: style
// sheets that apply to elements before them, and use elements that refer to later ones.
class Tree final : public ElementVisitor, public css::SelectorSubject {
public:
    std::vector<Node> nodes;
    std::vector<ElementAttribute> attributes;
    std::unordered_map<std::string_view, std::int32_t> ids;
    std::vector<std::int32_t> styleElements;

    std::optional<std::string_view> attribute(int node, std::string_view name) const
    {
        const Node& n = nodes[static_cast<size_t>(node)];
        for (std::uint32_t i = 0; i < n.attributeCount; ++i) {
            const auto& attribute = attributes[n.firstAttribute + i];
            if (attribute.name == name)
                return attribute.value;
        }
        return std::nullopt;
    }
    std::span<const ElementAttribute> attributesOf(int node) const
    {
        const Node& n = nodes[static_cast<size_t>(node)];
        return { attributes.data() + n.firstAttribute, n.attributeCount };
    }
    // "href", in any namespace.
    std::optional<std::string_view> href(int node) const
    {
        for (const auto& attribute : attributesOf(node)) {
            if (attribute.name == "href" || attribute.name.ends_with(":href"))
                return attribute.value;
        }
        return std::nullopt;
    }
    std::optional<int> element(std::string_view id) const
    {
        const auto it = ids.find(id);
        return it == ids.end() ? std::nullopt : std::optional<int>(it->second);
    }
    bool isAncestorOrSelf(int ancestor, int node) const
    {
        for (; node >= 0; node = nodes[static_cast<size_t>(node)].parent) {
            if (node == ancestor)
                return true;
        }
        return false;
    }

    // The walk's side.
    void elementStarted(
        std::string_view name, std::span<const ElementAttribute> given, std::string_view namespaceURI) override
    {
        Node node;
        node.parent = m_open.empty() ? -1 : m_open.back();
        const size_t colon = name.find(':');
        node.name = m_arena.keep(colon == std::string_view::npos ? name : name.substr(colon + 1));
        node.isSVG = namespaceURI.empty() || namespaceURI == kSVGNamespace;
        node.firstAttribute = static_cast<std::uint32_t>(attributes.size());
        for (const auto& attribute : given) {
            if (attribute.name == "xmlns" || attribute.name.starts_with("xmlns:"))
                continue;
            const ElementAttribute kept { m_arena.keep(attribute.name), m_arena.keep(attribute.value) };
            if (kept.name == "id")
                node.id = kept.value;
            else if (kept.name == "class")
                node.classes = kept.value;
            attributes.push_back(kept);
        }
        node.attributeCount = static_cast<std::uint32_t>(attributes.size()) - node.firstAttribute;
        const auto index = static_cast<std::int32_t>(nodes.size());
        if (node.parent >= 0) {
            Node& parent = nodes[static_cast<size_t>(node.parent)];
            if (parent.lastChild >= 0)
                nodes[static_cast<size_t>(parent.lastChild)].nextSibling = index;
            else
                parent.firstChild = index;
            parent.lastChild = index;
        }
        if (!node.id.empty())
            ids.emplace(node.id, index);
        m_inStyle = node.isSVG && node.name == "style";
        m_styleText.clear();
        nodes.push_back(node);
        m_open.push_back(index);
    }
    void elementEnded(std::string_view) override
    {
        if (m_open.empty())
            return;
        const int index = m_open.back();
        m_open.pop_back();
        if (m_inStyle) {
            nodes[static_cast<size_t>(index)].text = m_arena.keep(m_styleText);
            styleElements.push_back(index);
            m_inStyle = false;
        }
    }
    bool wantsText() const override { return true; }
    void characters(std::string_view text) override
    {
        if (m_inStyle && m_styleText.size() + text.size() <= kMostStyleText)
            m_styleText += text;
    }

    // What the style sheets match against.
    std::string_view localName(int element) const override { return nodes[static_cast<size_t>(element)].name; }
    std::string_view id(int element) const override { return nodes[static_cast<size_t>(element)].id; }
    std::string_view classes(int element) const override { return nodes[static_cast<size_t>(element)].classes; }
    int parent(int element) const override { return nodes[static_cast<size_t>(element)].parent; }

private:
    Arena m_arena;
    std::vector<std::int32_t> m_open;
    bool m_inStyle = false;
    std::string m_styleText;
};

// Numbers and lists.

// The number that is the whole of `text` (white space around it allowed).
std::optional<double> wholeNumber(std::string_view text)
{
    text = trimmed(text);
    double value = 0;
    const char* end = readDecimal(text.data(), text.data() + text.size(), value);
    if (!end || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Numbers apart by white space and/or one comma, as points and viewBox write them; stops at the
// first thing that is not one.
std::vector<double> numberList(std::string_view text, bool* complete = nullptr)
{
    std::vector<double> numbers;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto skip = [&] {
        while (p < end && isWhitespace(*p))
            ++p;
    };
    skip();
    while (p < end) {
        double value = 0;
        const char* next = readDecimal(p, end, value);
        if (!next)
            break;
        numbers.push_back(value);
        p = next;
        skip();
        if (p < end && *p == ',') {
            ++p;
            skip();
        }
    }
    if (complete)
        *complete = p >= end;
    return numbers;
}

// A length: pixels, or a percentage of a viewport's side.
struct Length {
    double value = 0;
    bool percent = false;
};

std::optional<Length> parseLength(std::string_view text)
{
    text = trimmed(text);
    double value = 0;
    const char* end = readDecimal(text.data(), text.data() + text.size(), value);
    if (!end || !std::isfinite(value))
        return std::nullopt;
    const std::string_view unit = text.substr(static_cast<size_t>(end - text.data()));
    struct Unit {
        std::string_view name;
        double pixels;
    };
    static constexpr Unit kUnits[] = { { "", 1 }, { "px", 1 }, { "pt", 96.0 / 72 }, { "pc", 16 }, { "mm", 96 / 25.4 },
        { "cm", 96 / 2.54 }, { "in", 96 }, { "em", kFontSize }, { "ex", kFontSize / 2 } };
    if (unit == "%")
        return Length { value, true };
    for (const auto& known : kUnits) {
        if (equalsIgnoringCase(unit, known.name))
            return Length { value * known.pixels, false };
    }
    return std::nullopt;
}

enum class Axis { X, Y, Other };

double resolve(const Length& length, Axis axis, gfx::Size viewport)
{
    if (!length.percent)
        return length.value;
    const double side = axis == Axis::X ? viewport.width
        : axis == Axis::Y               ? viewport.height
                          : std::sqrt((viewport.width * viewport.width + viewport.height * viewport.height) / 2);
    return length.value / 100 * side;
}

// Colours: only whether a text is one, and its alpha, matter to a drawing in one colour.

// SVG's colour keywords, which CSS shares.
constexpr std::array<std::string_view, 147> kColourNames = { "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure",
    "beige", "bisque", "black", "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
    "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod",
    "darkgray", "darkgreen", "darkgrey", "darkkhaki", "darkmagenta", "darkolivegreen", "darkorange", "darkorchid",
    "darkred", "darksalmon", "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise",
    "darkviolet", "deeppink", "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick", "floralwhite",
    "forestgreen", "fuchsia", "gainsboro", "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow", "grey",
    "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen",
    "lemonchiffon", "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgray", "lightgreen",
    "lightgrey", "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray", "lightslategrey",
    "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon", "mediumaquamarine",
    "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen", "mediumslateblue", "mediumspringgreen",
    "mediumturquoise", "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite", "navy",
    "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise",
    "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple", "red", "rosybrown",
    "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue",
    "slateblue", "slategray", "slategrey", "snow", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato",
    "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen" };

static_assert(std::is_sorted(kColourNames.begin(), kColourNames.end()));

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// A number or a percentage as an alpha from 0 to 1.
std::optional<double> alphaValue(std::string_view text)
{
    text = trimmed(text);
    const bool percent = text.ends_with('%');
    const auto number = wholeNumber(percent ? text.substr(0, text.size() - 1) : text);
    if (!number)
        return std::nullopt;
    return std::clamp(percent ? *number / 100 : *number, 0.0, 1.0);
}

// The alpha of colour text; empty when it is not a colour.
std::optional<double> colourAlpha(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '#') {
        const auto digits = text.substr(1);
        if (!std::all_of(digits.begin(), digits.end(), isHexDigit))
            return std::nullopt;
        switch (digits.size()) {
        case 3:
        case 6:
            return 1.0;
        case 4:
            return std::stoi(std::string(2, digits[3]), nullptr, 16) / 255.0;
        case 8:
            return std::stoi(std::string(digits.substr(6)), nullptr, 16) / 255.0;
        default:
            return std::nullopt;
        }
    }
    const size_t open = text.find('(');
    if (open != std::string_view::npos && text.back() == ')') {
        const auto function = trimmed(text.substr(0, open));
        const bool rgb = equalsIgnoringCase(function, "rgb") || equalsIgnoringCase(function, "rgba");
        const bool hsl = equalsIgnoringCase(function, "hsl") || equalsIgnoringCase(function, "hsla");
        if (!rgb && !hsl)
            return std::nullopt;
        std::string_view arguments = text.substr(open + 1, text.size() - open - 2);
        // "r, g, b, a" or "r g b / a".
        std::vector<std::string_view> parts;
        const bool slashed = arguments.find('/') != std::string_view::npos;
        std::string_view alpha;
        if (slashed) {
            alpha = arguments.substr(arguments.find('/') + 1);
            arguments = arguments.substr(0, arguments.find('/'));
        }
        for (size_t at = 0; at < arguments.size();) {
            while (at < arguments.size() && (isWhitespace(arguments[at]) || arguments[at] == ','))
                ++at;
            size_t end = at;
            while (end < arguments.size() && !isWhitespace(arguments[end]) && arguments[end] != ',')
                ++end;
            if (end > at)
                parts.push_back(arguments.substr(at, end - at));
            at = end;
        }
        if (!slashed && parts.size() == 4) {
            alpha = parts.back();
            parts.pop_back();
        }
        if (parts.size() != 3)
            return std::nullopt;
        for (size_t i = 0; i < 3; ++i) {
            std::string_view part = parts[i];
            if (part.ends_with('%'))
                part.remove_suffix(1);
            else if (hsl && i == 0 && part.ends_with("deg"))
                part.remove_suffix(3);
            if (!wholeNumber(part))
                return std::nullopt;
        }
        return alpha.empty() ? std::optional<double>(1.0) : alphaValue(alpha);
    }
    std::string lower(text);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "transparent")
        return 0.0;
    return std::binary_search(kColourNames.begin(), kColourNames.end(), lower) ? std::optional<double>(1.0)
                                                                               : std::nullopt;
}

// The id a "url(#id)" reference names, and what follows it; empty when `text` is not one.
std::optional<std::pair<std::string_view, std::string_view>> urlReference(std::string_view text)
{
    text = trimmed(text);
    if (!text.starts_with("url("))
        return std::nullopt;
    const size_t close = text.find(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view target = trimmed(text.substr(4, close - 4));
    if (target.size() >= 2 && (target.front() == '"' || target.front() == '\'') && target.back() == target.front())
        target = target.substr(1, target.size() - 2);
    const size_t hash = target.find('#');
    // A reference into another file finds nothing here.
    const std::string_view id = hash == 0 ? target.substr(1) : std::string_view();
    return std::pair { id, trimmed(text.substr(close + 1)) };
}

enum class PaintKind : std::uint8_t { None, Colour, CurrentColour, Gradient };

struct PaintValue {
    PaintKind kind = PaintKind::None;
    double alpha = 0;
    std::int32_t gradient = -1; // the gradient element, for a gradient
};

// A computed style: the properties that decide what is painted, and how much.
struct Style {
    // Inherited.
    PaintValue fill { PaintKind::Colour, 1 };
    PaintValue stroke;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    gfx::FillRule fillRule = gfx::FillRule::NonZero;
    Length strokeWidth { 1, false };
    gfx::LineCap cap = gfx::LineCap::Butt;
    gfx::LineJoin join = gfx::LineJoin::Miter;
    double miterLimit = 4;
    std::string_view dashArray; // a valid list, or empty for none
    Length dashOffset;
    double colourAlpha = 1;
    bool visible = true;
    bool markers = false;
    gfx::FillRule clipRule = gfx::FillRule::NonZero;
    // Not inherited.
    double opacity = 1;
    bool displayNone = false;
    std::int32_t clipPath = -1; // the clipPath element
    bool masked = false;
    bool filtered = false;
    double stopOpacity = 1;
    double stopColourAlpha = 1;

    // The style a child starts from: this one, with what does not inherit back at its initial
    // values.
    Style inherited() const
    {
        Style child = *this;
        child.opacity = 1;
        child.displayNone = false;
        child.clipPath = -1;
        child.masked = child.filtered = false;
        child.stopOpacity = child.stopColourAlpha = 1;
        return child;
    }
};

double alphaOf(const PaintValue& paint, const Style& style)
{
    switch (paint.kind) {
    case PaintKind::Colour:
        return paint.alpha;
    case PaintKind::CurrentColour:
        return style.colourAlpha;
    case PaintKind::Gradient:
        return 1;
    case PaintKind::None:
        break;
    }
    return 0;
}

// preserveAspectRatio.
struct AspectRatio {
    int alignX = 1; // 0 min, 1 mid, 2 max
    int alignY = 1;
    bool none = false;
    bool slice = false;
};

AspectRatio parseAspectRatio(std::optional<std::string_view> text)
{
    AspectRatio ratio;
    if (!text)
        return ratio;
    std::string_view rest = trimmed(*text);
    if (rest.starts_with("defer"))
        rest = trimmed(rest.substr(5));
    const size_t space = rest.find_first_of(kWhitespaceCharacters);
    const std::string_view align = rest.substr(0, space);
    const std::string_view meetOrSlice = space == std::string_view::npos ? "" : trimmed(rest.substr(space));
    if (align == "none") {
        ratio.none = true;
    } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        const auto side = [](std::string_view name) {
            return name == "Min" ? 0 : name == "Mid" ? 1 : name == "Max" ? 2 : -1;
        };
        const int x = side(align.substr(1, 3));
        const int y = side(align.substr(5, 3));
        if (x < 0 || y < 0)
            return {};
        ratio.alignX = x;
        ratio.alignY = y;
    } else {
        return {};
    }
    ratio.slice = meetOrSlice == "slice";
    return ratio;
}

// The transform that shows `viewBox` in the viewport (x, y, width, height).
gfx::AffineTransform viewBoxTransform(const gfx::Rect& viewBox, const AspectRatio& ratio, const gfx::Rect& viewport)
{
    double sx = viewport.width() / viewBox.width();
    double sy = viewport.height() / viewBox.height();
    if (!ratio.none)
        sx = sy = ratio.slice ? std::max(sx, sy) : std::min(sx, sy);
    double tx = viewport.minX() - viewBox.minX() * sx;
    double ty = viewport.minY() - viewBox.minY() * sy;
    if (!ratio.none) {
        tx += (viewport.width() - viewBox.width() * sx) * ratio.alignX / 2;
        ty += (viewport.height() - viewBox.height() * sy) * ratio.alignY / 2;
    }
    return gfx::AffineTransform::scale(sx, sy).then(gfx::AffineTransform::translation(tx, ty));
}

// Elements that draw nothing themselves and whose content is only drawn through a reference.
bool isNeverRendered(std::string_view name)
{
    static constexpr std::string_view kNames[] = { "defs", "symbol", "clipPath", "mask", "marker", "pattern",
        "linearGradient", "radialGradient", "filter", "style", "script", "title", "desc", "metadata", "font",
        "font-face", "cursor", "view", "animate", "animateColor", "animateMotion", "animateTransform", "set" };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Elements a viewer would draw that a drawing in one colour leaves out.
bool isLeftOut(std::string_view name)
{
    static constexpr std::string_view kNames[]
        = { "text", "image", "foreignObject", "video", "audio", "iframe", "canvas", "textArea" };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool isShape(std::string_view name)
{
    static constexpr std::string_view kNames[] = { "path", "rect", "circle", "ellipse", "line", "polyline", "polygon" };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The length of a path's control polygon: at least as long as the path.
double controlPolygonLength(const gfx::Path& path)
{
    double length = 0;
    gfx::Point current;
    gfx::Point start;
    path.forEachElement([&](const gfx::PathElement& element) {
        if (element.type == gfx::PathElementType::MoveTo) {
            current = start = element.points[0];
            return;
        }
        if (element.type == gfx::PathElementType::CloseSubpath) {
            length += std::hypot(start.x - current.x, start.y - current.y);
            current = start;
            return;
        }
        for (const auto& p : element.points) {
            length += std::hypot(p.x - current.x, p.y - current.y);
            current = p;
        }
    });
    return length;
}

struct Context {
    gfx::AffineTransform ctm;
    gfx::Size viewport;
    const Style* style = nullptr;
    int depth = 0;
    int useDepth = 0;
};

class Reader {
public:
    Reader(std::string_view source, const WalkLimits& walkLimits, const DrawingLimits& limits)
        : m_source(source.empty() ? std::string("the SVG text") : std::string(source))
        , m_walkLimits(walkLimits)
        , m_limits(limits)
        , m_deadline(std::chrono::steady_clock::now() + walkLimits.mostTime)
    {
    }

    Drawing read(std::string_view text)
    {
        const WalkResult walked = walkElements(text, m_tree, m_walkLimits);
        if (walked != WalkResult::Read)
            log(describeWalkResult(walked, m_source, m_walkLimits));
        if (m_tree.nodes.empty() || !m_tree.nodes.front().isSVG || m_tree.nodes.front().name != "svg")
            return std::move(m_drawing);
        for (const int element : m_tree.styleElements) {
            const auto type = m_tree.attribute(element, "type");
            if (!type || trimmed(*type).empty() || trimmed(*type) == "text/css")
                m_sheet.add(m_tree.nodes[static_cast<size_t>(element)].text);
        }
        if (m_sheet.rulesLeftOut())
            sayOnce("rules", m_source + ": its style sheets hold more than 100000 rules; the rest are left out");
        if (m_sheet.longSelectorsLeftOut())
            sayOnce("selectors",
                m_source + ": " + std::to_string(m_sheet.longSelectorsLeftOut())
                    + " style sheet selectors of more than 32 parts are left out");
        renderRoot();
        finish();
        return std::move(m_drawing);
    }

private:
    void sayOnce(std::string_view kind, const std::string& line)
    {
        if (m_said.emplace(kind).second)
            log(line);
    }
    void stop(std::string_view why)
    {
        if (!m_stopped)
            log("Stopped reading " + m_source + ": " + std::string(why));
        m_stopped = true;
    }

    std::optional<Length> lengthAttribute(int node, std::string_view name) const
    {
        const auto text = m_tree.attribute(node, name);
        return text ? parseLength(*text) : std::nullopt;
    }
    double lengthOr(int node, std::string_view name, Axis axis, gfx::Size viewport, double fallback) const
    {
        const auto length = lengthAttribute(node, name);
        return length ? resolve(*length, axis, viewport) : fallback;
    }

    // Whether the element's conditions (requiredExtensions, systemLanguage) hold here.
    bool passesConditions(int node) const
    {
        if (m_tree.attribute(node, "requiredExtensions"))
            return false;
        if (const auto languages = m_tree.attribute(node, "systemLanguage")) {
            bool english = false;
            for (size_t at = 0; at <= languages->size();) {
                const size_t comma = std::min(languages->find(',', at), languages->size());
                const auto language = trimmed(languages->substr(at, comma - at));
                english = english || language == "en" || language.starts_with("en-");
                at = comma + 1;
            }
            return english;
        }
        return true;
    }

    std::optional<PaintValue> parsePaint(std::string_view text) const
    {
        text = trimmed(text);
        if (text == "none")
            return PaintValue { PaintKind::None, 0 };
        if (text == "currentColor")
            return PaintValue { PaintKind::CurrentColour, 1 };
        if (const auto reference = urlReference(text)) {
            const auto& [id, fallback] = *reference;
            if (const auto target = m_tree.element(id)) {
                const auto& name = m_tree.nodes[static_cast<size_t>(*target)].name;
                if (name == "linearGradient" || name == "radialGradient")
                    return PaintValue { PaintKind::Gradient, 1, *target };
                // A pattern's tiles are drawn as if they covered the shape.
                if (name == "pattern")
                    return PaintValue { PaintKind::Colour, 1 };
            }
            // A reference to nothing paints its fallback, or nothing.
            if (fallback.empty())
                return PaintValue { PaintKind::None, 0 };
            return parsePaint(fallback);
        }
        if (const auto alpha = colourAlpha(text))
            return PaintValue { PaintKind::Colour, *alpha };
        return std::nullopt;
    }

    // Sets one property of `style` from a declaration or a presentation attribute; false (and
    // nothing changed) when the name is not a property that counts here or the value is not
    // valid for it.
    bool apply(Style& style, const Style& parent, std::string_view name, std::string_view value) const
    {
        value = trimmed(value);
        const bool inherit = value == "inherit";
        const auto keyword = [&](std::initializer_list<std::string_view> options) {
            for (size_t i = 0; i < options.size(); ++i) {
                if (value == options.begin()[i])
                    return static_cast<int>(i);
            }
            return -1;
        };
        if (name == "fill" || name == "stroke") {
            PaintValue& paint = name == "fill" ? style.fill : style.stroke;
            if (inherit) {
                paint = name == "fill" ? parent.fill : parent.stroke;
                return true;
            }
            const auto parsed = parsePaint(value);
            if (parsed)
                paint = *parsed;
            return parsed.has_value();
        }
        if (name == "stop-opacity") {
            const auto alpha = inherit ? std::optional<double>(parent.stopOpacity) : alphaValue(value);
            if (alpha)
                style.stopOpacity = *alpha;
            return alpha.has_value();
        }
        if (name == "stop-color") {
            const auto alpha = inherit    ? std::optional<double>(parent.stopColourAlpha)
                : value == "currentColor" ? std::optional<double>(style.colourAlpha)
                                          : colourAlpha(value);
            if (alpha)
                style.stopColourAlpha = *alpha;
            return alpha.has_value();
        }
        if (name == "fill-opacity" || name == "stroke-opacity" || name == "opacity") {
            double& target = name == "opacity" ? style.opacity
                : name == "fill-opacity"       ? style.fillOpacity
                                               : style.strokeOpacity;
            if (inherit) {
                target = name == "opacity"   ? parent.opacity
                    : name == "fill-opacity" ? parent.fillOpacity
                                             : parent.strokeOpacity;
                return true;
            }
            const auto alpha = alphaValue(value);
            if (alpha)
                target = *alpha;
            return alpha.has_value();
        }
        if (name == "fill-rule") {
            const int rule = inherit ? static_cast<int>(parent.fillRule) : keyword({ "nonzero", "evenodd" });
            if (rule >= 0)
                style.fillRule = static_cast<gfx::FillRule>(rule);
            return rule >= 0;
        }
        if (name == "stroke-width" || name == "stroke-dashoffset") {
            Length& target = name == "stroke-width" ? style.strokeWidth : style.dashOffset;
            if (inherit) {
                target = name == "stroke-width" ? parent.strokeWidth : parent.dashOffset;
                return true;
            }
            const auto length = parseLength(value);
            if (!length || (name == "stroke-width" && length->value < 0))
                return false;
            target = *length;
            return true;
        }
        if (name == "stroke-linecap") {
            const int cap = inherit ? static_cast<int>(parent.cap) : keyword({ "butt", "round", "square" });
            if (cap >= 0)
                style.cap = static_cast<gfx::LineCap>(cap);
            return cap >= 0;
        }
        if (name == "stroke-linejoin") {
            int join = inherit ? static_cast<int>(parent.join)
                               : keyword({ "miter", "round", "bevel", "miter-clip", "arcs" });
            if (join >= 3)
                join = static_cast<int>(gfx::LineJoin::Miter);
            if (join >= 0)
                style.join = static_cast<gfx::LineJoin>(join);
            return join >= 0;
        }
        if (name == "stroke-miterlimit") {
            const auto limit = inherit ? std::optional<double>(parent.miterLimit) : wholeNumber(value);
            if (!limit || *limit < 1)
                return false;
            style.miterLimit = *limit;
            return true;
        }
        if (name == "stroke-dasharray") {
            if (inherit) {
                style.dashArray = parent.dashArray;
                return true;
            }
            if (value == "none") {
                style.dashArray = {};
                return true;
            }
            if (!isDashList(value))
                return false;
            style.dashArray = value;
            return true;
        }
        if (name == "color") {
            const auto alpha = inherit ? std::optional<double>(parent.colourAlpha) : colourAlpha(value);
            if (alpha)
                style.colourAlpha = *alpha;
            return alpha.has_value();
        }
        if (name == "visibility") {
            const int visibility = inherit ? (parent.visible ? 0 : 1) : keyword({ "visible", "hidden", "collapse" });
            if (visibility >= 0)
                style.visible = visibility == 0;
            return visibility >= 0;
        }
        if (name == "display") {
            style.displayNone = inherit ? parent.displayNone : value == "none";
            return true;
        }
        if (name == "clip-path") {
            // A reference to anything but a clip path clips nothing.
            style.clipPath = -1;
            if (const auto reference = urlReference(value); reference && !inherit) {
                const auto target = m_tree.element(reference->first);
                if (target && m_tree.nodes[static_cast<size_t>(*target)].name == "clipPath")
                    style.clipPath = *target;
            }
            return true;
        }
        if (name == "clip-rule") {
            const int rule = inherit ? static_cast<int>(parent.clipRule) : keyword({ "nonzero", "evenodd" });
            if (rule >= 0)
                style.clipRule = static_cast<gfx::FillRule>(rule);
            return rule >= 0;
        }
        if (name == "mask" || name == "filter") {
            bool& target = name == "mask" ? style.masked : style.filtered;
            target = !inherit && value != "none" && urlReference(value).has_value();
            return true;
        }
        if (name == "marker-start" || name == "marker-mid" || name == "marker-end" || name == "marker") {
            style.markers = inherit ? parent.markers : value != "none" && urlReference(value).has_value();
            return true;
        }
        return false;
    }

    // Lengths apart by commas or white space, none negative.
    static bool isDashList(std::string_view text)
    {
        size_t count = 0;
        for (size_t at = 0; at < text.size();) {
            while (at < text.size() && (isWhitespace(text[at]) || text[at] == ','))
                ++at;
            size_t end = at;
            while (end < text.size() && !isWhitespace(text[end]) && text[end] != ',')
                ++end;
            if (end > at) {
                const auto length = parseLength(text.substr(at, end - at));
                if (!length || length->value < 0)
                    return false;
                ++count;
            }
            at = end;
        }
        return count > 0;
    }

    // The element's own style: presentation attributes, then the style sheets' declarations,
    // then its style attribute, then the important ones of both, later ones winning.
    Style computeStyle(int node, const Style& parent)
    {
        Style style = parent.inherited();
        std::optional<std::string_view> styleAttribute;
        for (const auto& attribute : m_tree.attributesOf(node)) {
            if (attribute.name == "style")
                styleAttribute = attribute.value;
            else if (attribute.name != "marker")
                apply(style, parent, attribute.name, attribute.value);
        }
        m_matched.clear();
        if (!m_sheet.empty()) {
            m_sheet.matchedDeclarations(m_tree, node, m_matched);
            if (m_sheet.outOfSteps())
                sayOnce("matching",
                    m_source + ": matching its style sheets takes too long; the rest is drawn without them");
        }
        m_inline.clear();
        if (styleAttribute && !css::parseDeclarations(*styleAttribute, m_inline))
            sayOnce("style", "Parse error in style: '" + std::string(*styleAttribute) + "'");
        for (const bool important : { false, true }) {
            for (const auto* declaration : m_matched) {
                if (declaration->important == important)
                    apply(style, parent, declaration->name, declaration->value);
            }
            for (const auto& declaration : m_inline) {
                if (declaration.important == important)
                    apply(style, parent, declaration.name, declaration.value);
            }
        }
        return style;
    }

    bool mayVisit(int depth, int useDepth)
    {
        if (m_stopped)
            return false;
        ++m_visited;
        if (useDepth > 0 && ++m_usedVisited > m_limits.mostUsedElements) {
            stop("its use elements draw more than " + std::to_string(m_limits.mostUsedElements) + " elements");
            return false;
        }
        if (depth > m_limits.deepestNesting) {
            stop("its elements nest more than " + std::to_string(m_limits.deepestNesting) + " deep");
            return false;
        }
        if (m_visited % 256 == 0 && std::chrono::steady_clock::now() > m_deadline) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(m_walkLimits.mostTime.count()) / 1000);
            stop(std::string("still not drawn after ") + seconds + " s");
            return false;
        }
        return true;
    }

    void renderRoot()
    {
        const int root = 0;
        const auto width = lengthAttribute(root, "width");
        const auto height = lengthAttribute(root, "height");
        const auto viewBox = parseViewBox(root);
        if (viewBox && viewBox->isEmpty())
            return;
        std::optional<double> w = width && !width->percent ? std::optional<double>(width->value) : std::nullopt;
        std::optional<double> h = height && !height->percent ? std::optional<double>(height->value) : std::nullopt;
        if (viewBox) {
            if (!w && h)
                w = *h * viewBox->width() / viewBox->height();
            else if (w && !h)
                h = *w * viewBox->height() / viewBox->width();
            else if (!w && !h) {
                w = viewBox->width();
                h = viewBox->height();
            }
        }
        if (w && h) {
            if (!(*w > 0) || !(*h > 0))
                return;
            m_drawing.viewport = gfx::Size { *w, *h };
        }
        const gfx::Size viewport = m_drawing.viewport.value_or(gfx::Size { 100, 100 });
        const Style initial;
        if (!mayVisit(0, 0) || !passesConditions(root))
            return;
        const Style style = computeStyle(root, initial);
        if (style.displayNone || !(style.opacity > 0))
            return;
        const auto transform = viewBox
            ? viewBoxTransform(*viewBox, parseAspectRatio(m_tree.attribute(root, "preserveAspectRatio")),
                { 0, 0, viewport.width, viewport.height })
            : gfx::AffineTransform();
        const size_t begin = m_drawing.paths.size();
        renderChildren(root, { transform, viewBox ? viewBox->size : viewport, &style, 1, 0 });
        endGroup(begin, style, { {}, viewport, &style, 0, 0 });
    }

    // The viewBox, when the element has a valid one; a viewBox of no area is one (it draws
    // nothing), a negative one is not.
    std::optional<gfx::Rect> parseViewBox(int node)
    {
        const auto text = m_tree.attribute(node, "viewBox");
        if (!text)
            return std::nullopt;
        bool complete = false;
        const auto numbers = numberList(*text, &complete);
        if (numbers.size() != 4 || !complete
            || !std::all_of(numbers.begin(), numbers.end(), [](double n) { return std::isfinite(n); }))
            return std::nullopt;
        if (numbers[2] < 0 || numbers[3] < 0) {
            sayOnce(
                "viewBox", m_source + ": viewBox \"" + std::string(*text) + "\" has a negative size and is not used");
            return std::nullopt;
        }
        if (numbers[2] == 0 || numbers[3] == 0)
            sayOnce("viewBox", m_source + ": a viewBox of no area draws nothing");
        return gfx::Rect { numbers[0], numbers[1], numbers[2], numbers[3] };
    }

    void renderChildren(int node, const Context& context)
    {
        for (int child = m_tree.nodes[static_cast<size_t>(node)].firstChild; child >= 0 && !m_stopped;
             child = m_tree.nodes[static_cast<size_t>(child)].nextSibling)
            render(child, context);
    }

    // Lays what the element drew since `begin` down at its opacity (unless its paint took it
    // already) and within its clip path; `context` is the element's own user space.
    void endGroup(size_t begin, const Style& style, const Context& context, bool withOpacity = true)
    {
        const size_t end = m_drawing.paths.size();
        if (end == begin)
            return;
        const double opacity = withOpacity ? style.opacity : 1;
        const std::uint32_t clip = style.clipPath >= 0 ? makeClip(style.clipPath, begin, context) : gfx::Paint::kNone;
        if (opacity < 1 || clip != gfx::Paint::kNone)
            m_drawing.painting.groups.push_back(
                { static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), opacity, clip });
        if (style.masked)
            ++m_drawing.notDrawn["mask"];
        if (style.filtered)
            ++m_drawing.notDrawn["filter"];
    }

    // The region a clipPath element lets through, for content drawn since `begin` in `context`:
    // its shapes (and shapes its use elements name), each with its own transform and clip rule.
    std::uint32_t makeClip(int clipPath, size_t begin, const Context& context)
    {
        gfx::AffineTransform base;
        if (const auto text = m_tree.attribute(clipPath, "transform"))
            base = parseTransformList(*text).value_or(gfx::AffineTransform());
        if (m_tree.attribute(clipPath, "clipPathUnits") == "objectBoundingBox") {
            // The box of what it clips, as drawn.
            gfx::PathList content(m_drawing.paths.begin() + static_cast<std::ptrdiff_t>(begin), m_drawing.paths.end());
            const gfx::Rect box = gfx::boundingBox(content).value_or(gfx::Rect());
            base = base.then(gfx::AffineTransform::scale(box.width(), box.height()))
                       .then(gfx::AffineTransform::translation(box.minX(), box.minY()));
        } else {
            base = base.then(context.ctm);
        }
        gfx::Clip clip;
        const Style clipStyle = computeStyle(clipPath, Style {});
        const auto add = [&](int shape, const gfx::AffineTransform& around, const Style& parent) {
            const Node& n = m_tree.nodes[static_cast<size_t>(shape)];
            if (!n.isSVG || !isShape(n.name))
                return;
            const Style style = computeStyle(shape, parent);
            if (style.displayNone || !style.visible)
                return;
            auto path = shapePath(shape, n.name, context.viewport);
            if (!path || path->isEmpty())
                return;
            gfx::AffineTransform own;
            if (const auto text = m_tree.attribute(shape, "transform"))
                own = parseTransformList(*text).value_or(gfx::AffineTransform());
            clip.paths.push_back(std::make_shared<const gfx::Path>(path->transformed(own.then(around))));
            clip.rules.push_back(style.clipRule);
        };
        for (int child = m_tree.nodes[static_cast<size_t>(clipPath)].firstChild; child >= 0;
             child = m_tree.nodes[static_cast<size_t>(child)].nextSibling) {
            const Node& n = m_tree.nodes[static_cast<size_t>(child)];
            if (n.isSVG && n.name == "use") {
                const Style useStyle = computeStyle(child, clipStyle);
                const auto href = m_tree.href(child);
                const auto target = href && href->starts_with('#') ? m_tree.element(href->substr(1)) : std::nullopt;
                if (!target || useStyle.displayNone)
                    continue;
                gfx::AffineTransform own;
                if (const auto text = m_tree.attribute(child, "transform"))
                    own = parseTransformList(*text).value_or(gfx::AffineTransform());
                const auto offset
                    = gfx::AffineTransform::translation(lengthOr(child, "x", Axis::X, context.viewport, 0),
                        lengthOr(child, "y", Axis::Y, context.viewport, 0));
                add(*target, offset.then(own).then(base), useStyle);
            } else {
                add(child, base, clipStyle);
            }
        }
        m_drawing.painting.clips.push_back(std::move(clip));
        return static_cast<std::uint32_t>(m_drawing.painting.clips.size() - 1);
    }

    void render(int node, const Context& context)
    {
        if (!mayVisit(context.depth, context.useDepth))
            return;
        const Node& n = m_tree.nodes[static_cast<size_t>(node)];
        if (!n.isSVG || isNeverRendered(n.name) || !passesConditions(node))
            return;
        const Style style = computeStyle(node, *context.style);
        if (style.displayNone || !(style.opacity > 0))
            return;
        if (isLeftOut(n.name)) {
            ++m_drawing.notDrawn[std::string(n.name)];
            return;
        }
        gfx::AffineTransform ctm = context.ctm;
        if (n.name != "svg") {
            if (const auto text = m_tree.attribute(node, "transform")) {
                if (const auto own = parseTransformList(*text))
                    ctm = own->then(ctm);
            }
        }
        Context inner { ctm, context.viewport, &style, context.depth + 1, context.useDepth };
        const size_t begin = m_drawing.paths.size();
        if (n.name == "g" || n.name == "a") {
            renderChildren(node, inner);
        } else if (n.name == "switch") {
            for (int child = n.firstChild; child >= 0; child = m_tree.nodes[static_cast<size_t>(child)].nextSibling) {
                if (m_tree.nodes[static_cast<size_t>(child)].isSVG && passesConditions(child)) {
                    render(child, inner);
                    break;
                }
            }
        } else if (n.name == "svg") {
            renderViewport(node, node, inner, std::nullopt, std::nullopt);
        } else if (n.name == "use") {
            renderUse(node, inner);
        } else if (isShape(n.name)) {
            drawShape(node, n.name, style, inner);
            return; // its opacity and what it passes over are its own paint's business
        } else {
            return; // an element SVG 1.1 does not have draws nothing, nor does its content
        }
        endGroup(begin, style, inner);
    }

    // A nested svg element, or a symbol or svg drawn by a use element (whose width and height
    // then win): its children in the viewport it makes.
    void renderViewport(
        int node, int sizeFrom, const Context& context, std::optional<double> width, std::optional<double> height)
    {
        const double x = node == sizeFrom ? lengthOr(node, "x", Axis::X, context.viewport, 0) : 0;
        const double y = node == sizeFrom ? lengthOr(node, "y", Axis::Y, context.viewport, 0) : 0;
        const double w = width.value_or(lengthOr(sizeFrom, "width", Axis::X, context.viewport, context.viewport.width));
        const double h
            = height.value_or(lengthOr(sizeFrom, "height", Axis::Y, context.viewport, context.viewport.height));
        if (!(w > 0) || !(h > 0))
            return;
        const auto viewBox = parseViewBox(node);
        if (viewBox && viewBox->isEmpty())
            return;
        const auto transform = viewBox ? viewBoxTransform(*viewBox,
                                   parseAspectRatio(m_tree.attribute(node, "preserveAspectRatio")), { x, y, w, h })
                                       : gfx::AffineTransform::translation(x, y);
        Context inner = context;
        inner.ctm = transform.then(context.ctm);
        inner.viewport = viewBox ? viewBox->size : gfx::Size { w, h };
        renderChildren(node, inner);
    }

    void renderUse(int node, const Context& context)
    {
        const auto href = m_tree.href(node);
        if (!href || !href->starts_with('#'))
            return;
        const auto target = m_tree.element(href->substr(1));
        if (!target)
            return;
        if (m_tree.isAncestorOrSelf(*target, node)
            || std::find(m_useStack.begin(), m_useStack.end(), *target) != m_useStack.end()) {
            sayOnce(
                "cycle", m_source + ": a use element refers to itself, or to an element it stands in; it is not drawn");
            return;
        }
        if (context.useDepth >= m_limits.deepestUse) {
            sayOnce("use",
                m_source + ": use elements refer through more than " + std::to_string(m_limits.deepestUse)
                    + " others; the rest is not drawn");
            return;
        }
        const double x = lengthOr(node, "x", Axis::X, context.viewport, 0);
        const double y = lengthOr(node, "y", Axis::Y, context.viewport, 0);
        Context inner = context;
        inner.ctm = gfx::AffineTransform::translation(x, y).then(context.ctm);
        inner.useDepth = context.useDepth + 1;
        m_useStack.push_back(*target);
        const Node& referenced = m_tree.nodes[static_cast<size_t>(*target)];
        if (referenced.isSVG && (referenced.name == "symbol" || referenced.name == "svg")) {
            // The symbol's own style, as its content inherits it.
            if (mayVisit(inner.depth, inner.useDepth) && passesConditions(*target)) {
                const Style style = computeStyle(*target, *context.style);
                if (!style.displayNone && style.opacity > 0) {
                    const auto width = lengthAttribute(node, "width");
                    const auto height = lengthAttribute(node, "height");
                    inner.style = &style;
                    inner.depth += 1;
                    const size_t begin = m_drawing.paths.size();
                    renderViewport(*target, *target, inner,
                        width ? std::optional<double>(resolve(*width, Axis::X, context.viewport)) : std::nullopt,
                        height ? std::optional<double>(resolve(*height, Axis::Y, context.viewport)) : std::nullopt);
                    endGroup(begin, style, inner);
                }
            }
        } else {
            render(*target, inner);
        }
        m_useStack.pop_back();
    }

    std::optional<gfx::Path> shapePath(int node, std::string_view name, gfx::Size viewport) const
    {
        const auto length
            = [&](std::string_view attribute, Axis axis) { return lengthOr(node, attribute, axis, viewport, 0); };
        PathCommandBuilder builder(PathCommandBuilder::AfterClose::StartOfSubpath);
        if (name == "path") {
            const auto d = m_tree.attribute(node, "d");
            if (!d)
                return std::nullopt;
            return pathDefinitionParser(*d, ReadingProfile::Full).parse();
        }
        if (name == "rect") {
            const double x = length("x", Axis::X);
            const double y = length("y", Axis::Y);
            const double w = length("width", Axis::X);
            const double h = length("height", Axis::Y);
            if (!(w > 0) || !(h > 0))
                return std::nullopt;
            const auto rxLength = lengthAttribute(node, "rx");
            const auto ryLength = lengthAttribute(node, "ry");
            double rx = rxLength && rxLength->value >= 0 ? resolve(*rxLength, Axis::X, viewport) : -1;
            double ry = ryLength && ryLength->value >= 0 ? resolve(*ryLength, Axis::Y, viewport) : -1;
            if (rx < 0)
                rx = std::max(ry, 0.0);
            if (ry < 0)
                ry = rx;
            rx = std::min(rx, w / 2);
            ry = std::min(ry, h / 2);
            if (rx > 0 && ry > 0) {
                builder.moveTo({ x + rx, y });
                builder.lineTo({ x + w - rx, y });
                builder.arcTo(rx, ry, 0, false, true, { x + w, y + ry });
                builder.lineTo({ x + w, y + h - ry });
                builder.arcTo(rx, ry, 0, false, true, { x + w - rx, y + h });
                builder.lineTo({ x + rx, y + h });
                builder.arcTo(rx, ry, 0, false, true, { x, y + h - ry });
                builder.lineTo({ x, y + ry });
                builder.arcTo(rx, ry, 0, false, true, { x + rx, y });
            } else {
                builder.moveTo({ x, y });
                builder.lineTo({ x + w, y });
                builder.lineTo({ x + w, y + h });
                builder.lineTo({ x, y + h });
            }
            builder.closeSubpath();
            return builder.take();
        }
        if (name == "circle" || name == "ellipse") {
            const double cx = length("cx", Axis::X);
            const double cy = length("cy", Axis::Y);
            double rx = 0;
            double ry = 0;
            if (name == "circle") {
                rx = ry = length("r", Axis::Other);
            } else {
                const auto rxLength = lengthAttribute(node, "rx");
                const auto ryLength = lengthAttribute(node, "ry");
                rx = rxLength ? resolve(*rxLength, Axis::X, viewport) : -1;
                ry = ryLength ? resolve(*ryLength, Axis::Y, viewport) : -1;
                // One radius given: the other is the same ("auto").
                if (!rxLength)
                    rx = ry;
                if (!ryLength)
                    ry = rx;
            }
            if (!(rx > 0) || !(ry > 0))
                return std::nullopt;
            gfx::Path path;
            path.addEllipseInRect({ cx - rx, cy - ry, 2 * rx, 2 * ry });
            return path;
        }
        if (name == "line") {
            builder.moveTo({ length("x1", Axis::X), length("y1", Axis::Y) });
            builder.lineTo({ length("x2", Axis::X), length("y2", Axis::Y) });
            return builder.take();
        }
        // polyline and polygon: the points up to the first that is not a pair of numbers.
        const auto points = m_tree.attribute(node, "points");
        if (!points)
            return std::nullopt;
        const auto numbers = numberList(*points);
        if (numbers.size() < 2)
            return std::nullopt;
        builder.moveTo({ numbers[0], numbers[1] });
        for (size_t i = 2; i + 1 < numbers.size(); i += 2)
            builder.lineTo({ numbers[i], numbers[i + 1] });
        if (name == "polygon")
            builder.closeSubpath();
        return builder.take();
    }

    // What a gradient paints a shape with: nothing, one coverage, or a gradient.
    struct GradientPaint {
        double alpha = 0; // the coverage where there is no gradient
        std::optional<gfx::Gradient> gradient;
    };

    // The attribute of a gradient or of the gradients it refers to, the nearest first; geometry
    // only from gradients of its own kind.
    std::optional<std::string_view> gradientAttribute(const std::vector<int>& chain, std::string_view name) const
    {
        const bool geometry = name != "gradientUnits" && name != "gradientTransform" && name != "spreadMethod";
        const auto& kind = m_tree.nodes[static_cast<size_t>(chain.front())].name;
        for (const int gradient : chain) {
            if (geometry && m_tree.nodes[static_cast<size_t>(gradient)].name != kind)
                continue;
            if (const auto value = m_tree.attribute(gradient, name))
                return value;
        }
        return std::nullopt;
    }

    GradientPaint gradientPaint(int element, const gfx::Path& shape, const Context& context)
    {
        // The gradient and those it refers to for what it does not say itself.
        std::vector<int> chain { element };
        for (auto href = m_tree.href(element); href && href->starts_with('#') && chain.size() < 16;) {
            const auto next = m_tree.element(href->substr(1));
            if (!next || std::find(chain.begin(), chain.end(), *next) != chain.end())
                break;
            const auto& name = m_tree.nodes[static_cast<size_t>(*next)].name;
            if (name != "linearGradient" && name != "radialGradient")
                break;
            chain.push_back(*next);
            href = m_tree.href(*next);
        }
        std::vector<gfx::Gradient::Stop> stops;
        for (const int gradient : chain) {
            const Style none;
            for (int child = m_tree.nodes[static_cast<size_t>(gradient)].firstChild; child >= 0;
                 child = m_tree.nodes[static_cast<size_t>(child)].nextSibling) {
                if (m_tree.nodes[static_cast<size_t>(child)].name != "stop")
                    continue;
                const Style style = computeStyle(child, none);
                double offset = 0;
                if (const auto text = m_tree.attribute(child, "offset"))
                    offset = alphaValue(*text).value_or(0);
                if (!stops.empty())
                    offset = std::max(offset, stops.back().offset);
                stops.push_back({ offset, style.stopOpacity * style.stopColourAlpha });
            }
            if (!stops.empty())
                break;
        }
        if (stops.empty())
            return {};
        if (stops.size() == 1)
            return { stops.front().opacity, std::nullopt };

        const bool boundingBox = gradientAttribute(chain, "gradientUnits") != "userSpaceOnUse";
        gfx::AffineTransform space;
        if (const auto text = gradientAttribute(chain, "gradientTransform"))
            space = parseTransformList(*text).value_or(gfx::AffineTransform());
        if (boundingBox) {
            const auto box = shape.boundingBox();
            if (!box || box->width() <= 0 || box->height() <= 0)
                return {};
            space = space.then(gfx::AffineTransform::scale(box->width(), box->height()))
                        .then(gfx::AffineTransform::translation(box->minX(), box->minY()));
        }
        const auto coordinate = [&](std::string_view name, Axis axis, double fallback) {
            const auto text = gradientAttribute(chain, name);
            const auto length = text ? parseLength(*text) : std::nullopt;
            if (!length)
                return fallback;
            return boundingBox ? (length->percent ? length->value / 100 : length->value)
                               : resolve(*length, axis, context.viewport);
        };
        gfx::Gradient gradient;
        gradient.stops = std::move(stops);
        const auto spread = gradientAttribute(chain, "spreadMethod");
        gradient.spread = spread == "reflect" ? gfx::Gradient::Spread::Reflect
            : spread == "repeat"              ? gfx::Gradient::Spread::Repeat
                                              : gfx::Gradient::Spread::Pad;
        if (m_tree.nodes[static_cast<size_t>(element)].name == "linearGradient") {
            gradient.kind = gfx::Gradient::Kind::Linear;
            gradient.x1 = coordinate("x1", Axis::X, 0);
            gradient.y1 = coordinate("y1", Axis::Y, 0);
            gradient.x2 = coordinate("x2", Axis::X, boundingBox ? 1 : context.viewport.width);
            gradient.y2 = coordinate("y2", Axis::Y, 0);
        } else {
            gradient.kind = gfx::Gradient::Kind::Radial;
            const double half = boundingBox ? 0.5 : 0;
            gradient.x1 = coordinate("cx", Axis::X, boundingBox ? half : context.viewport.width / 2);
            gradient.y1 = coordinate("cy", Axis::Y, boundingBox ? half : context.viewport.height / 2);
            gradient.radius = coordinate(
                "r", Axis::Other, boundingBox ? half : resolve({ 50, true }, Axis::Other, context.viewport));
            gradient.x2 = coordinate("fx", Axis::X, gradient.x1);
            gradient.y2 = coordinate("fy", Axis::Y, gradient.y1);
            if (!(gradient.radius > 0)) // a circle of no size: the last stop's coverage
                return { gradient.stops.back().opacity, std::nullopt };
            // A focus outside the circle is moved onto it, as SVG 1.1 says.
            const double dx = gradient.x2 - gradient.x1;
            const double dy = gradient.y2 - gradient.y1;
            const double distance = std::hypot(dx, dy);
            const double most = gradient.radius * 0.999;
            if (distance > most) {
                gradient.x2 = gradient.x1 + dx * most / distance;
                gradient.y2 = gradient.y1 + dy * most / distance;
            }
        }
        gradient.transform = space.then(context.ctm);
        return { 1, std::move(gradient) };
    }

    // The dash lengths of a valid dash list, doubled to an even count as SVG repeats an odd one;
    // empty when dashing does not apply (all zero).
    std::vector<double> dashes(std::string_view text, gfx::Size viewport)
    {
        std::vector<double> lengths;
        size_t entries = 0;
        for (size_t at = 0; at < text.size();) {
            while (at < text.size() && (isWhitespace(text[at]) || text[at] == ','))
                ++at;
            size_t end = at;
            while (end < text.size() && !isWhitespace(text[end]) && text[end] != ',')
                ++end;
            if (end > at) {
                if (++entries > m_limits.mostDashEntries) {
                    sayOnce("dashes",
                        m_source + ": a stroke-dasharray of more than " + std::to_string(m_limits.mostDashEntries)
                            + " entries is stroked solid");
                    return {};
                }
                lengths.push_back(
                    resolve(parseLength(text.substr(at, end - at)).value_or(Length {}), Axis::Other, viewport));
            }
            at = end;
        }
        if (std::all_of(lengths.begin(), lengths.end(), [](double length) { return length == 0; }))
            return {};
        if (lengths.size() % 2 == 1)
            lengths.insert(lengths.end(), lengths.begin(), lengths.end());
        return lengths;
    }

    // Draws one shape element at its own opacity.
    void drawShape(int node, std::string_view name, const Style& style, const Context& context)
    {
        if (!style.visible)
            return;
        double fill = name == "line" ? 0 : alphaOf(style.fill, style) * style.fillOpacity;
        double stroke = alphaOf(style.stroke, style) * style.strokeOpacity;
        const double width = resolve(style.strokeWidth, Axis::Other, context.viewport);
        if (!(width > 0))
            stroke = 0;
        if (!(fill > 0) && !(stroke > 0))
            return;
        auto path = shapePath(node, name, context.viewport);
        if (!path || path->isEmpty())
            return;
        // Gradients vary the coverage over the shape's own box.
        std::optional<gfx::Gradient> fillGradient;
        std::optional<gfx::Gradient> strokeGradient;
        if (fill > 0 && style.fill.kind == PaintKind::Gradient) {
            auto painted = gradientPaint(style.fill.gradient, *path, context);
            fill *= painted.alpha;
            fillGradient = std::move(painted.gradient);
        }
        if (stroke > 0 && style.stroke.kind == PaintKind::Gradient) {
            auto painted = gradientPaint(style.stroke.gradient, *path, context);
            stroke *= painted.alpha;
            strokeGradient = std::move(painted.gradient);
        }
        if (!(fill > 0) && !(stroke > 0))
            return;
        if (style.markers && name != "rect" && name != "circle" && name != "ellipse")
            ++m_drawing.notDrawn["marker"];
        m_points += path->elementCount();
        if (m_points > m_limits.mostPoints) {
            stop("it makes more than " + std::to_string(m_limits.mostPoints) + " path points");
            return;
        }

        gfx::Paint paint;
        paint.fillOpacity = fill > 0 ? fill : 0;
        paint.fillRule = style.fillRule;
        auto& gradients = m_drawing.painting.gradients;
        if (fillGradient && paint.isFilled()) {
            paint.fillGradient = static_cast<std::uint32_t>(gradients.size());
            gradients.push_back(std::move(*fillGradient));
        }
        if (stroke > 0) {
            gfx::StrokeStyle strokeStyle;
            strokeStyle.width = width;
            strokeStyle.cap = style.cap;
            strokeStyle.join = style.join;
            strokeStyle.miterLimit = style.miterLimit;
            strokeStyle.transform = context.ctm;
            const double scale
                = std::sqrt(std::fabs(context.ctm.a() * context.ctm.d() - context.ctm.b() * context.ctm.c()));
            if (!(width * scale <= m_limits.widestStroke)) {
                char text[64];
                std::snprintf(text, sizeof text, "%g", width);
                sayOnce(
                    "width", m_source + ": a stroke-width of " + text + " is out of range; that stroke is not drawn");
            } else {
                if (!style.dashArray.empty()) {
                    strokeStyle.dashes = dashes(style.dashArray, context.viewport);
                    strokeStyle.dashOffset = resolve(style.dashOffset, Axis::Other, context.viewport);
                    double period = 0;
                    for (const double dash : strokeStyle.dashes)
                        period += dash;
                    if (!strokeStyle.dashes.empty() && controlPolygonLength(*path) / period > m_limits.mostDashes) {
                        sayOnce("dash count",
                            m_source + ": a dash pattern would make more than 100000 dashes; stroked solid");
                        strokeStyle.dashes.clear();
                    }
                }
                paint.stroke = static_cast<std::uint32_t>(m_drawing.painting.strokes.size());
                paint.strokeOpacity = stroke;
                m_drawing.painting.strokes.push_back(std::move(strokeStyle));
                if (strokeGradient) {
                    paint.strokeGradient = static_cast<std::uint32_t>(gradients.size());
                    gradients.push_back(std::move(*strokeGradient));
                }
            }
        }
        if (!paint.isFilled() && !paint.isStroked())
            return;
        // One painted part takes the element's opacity itself; fill and stroke together are laid
        // down as a group, so the stroke does not show the fill through it.
        bool folded = true;
        if (style.opacity < 1) {
            if (paint.isFilled() && paint.isStroked())
                folded = false;
            else if (paint.isFilled())
                paint.fillOpacity *= style.opacity;
            else
                paint.strokeOpacity *= style.opacity;
        }
        if (!context.ctm.isIdentity())
            *path = path->transformed(context.ctm);
        path->shrinkToFit();
        const size_t begin = m_drawing.paths.size();
        m_drawing.paths.push_back(std::make_shared<const gfx::Path>(std::move(*path)));
        m_drawing.painting.paints.push_back(paint);
        endGroup(begin, style, context, !folded);
    }

    // Groups in the order a painter opens them; groups of the same paths become one.
    void finish()
    {
        auto& groups = m_drawing.painting.groups;
        std::stable_sort(groups.begin(), groups.end(), [](const gfx::OpacityGroup& a, const gfx::OpacityGroup& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        std::vector<gfx::OpacityGroup> merged;
        auto& paints = m_drawing.painting.paints;
        for (const auto& group : groups) {
            // One path painted once needs no group: its paint takes the opacity.
            if (group.end == group.begin + 1 && group.clip == gfx::Paint::kNone) {
                auto& paint = paints[group.begin];
                if (paint.isFilled() != paint.isStroked()) {
                    (paint.isFilled() ? paint.fillOpacity : paint.strokeOpacity) *= group.opacity;
                    continue;
                }
            }
            if (!merged.empty() && merged.back().begin == group.begin && merged.back().end == group.end
                && merged.back().clip == gfx::Paint::kNone && group.clip == gfx::Paint::kNone)
                merged.back().opacity *= group.opacity;
            else
                merged.push_back(group);
        }
        groups = std::move(merged);
    }

    std::string m_source;
    const WalkLimits& m_walkLimits;
    const DrawingLimits& m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    Tree m_tree;
    css::StyleSheet m_sheet;
    std::vector<const css::Declaration*> m_matched;
    std::vector<css::Declaration> m_inline;
    std::vector<int> m_useStack;
    std::set<std::string, std::less<>> m_said;
    Drawing m_drawing;
    size_t m_visited = 0;
    size_t m_usedVisited = 0;
    size_t m_points = 0;
    bool m_stopped = false;
};

} // namespace

Drawing readSVGDrawing(
    std::string_view text, std::string_view source, const WalkLimits& walkLimits, const DrawingLimits& limits)
{
    return Reader(source, walkLimits, limits).read(text);
}

std::vector<std::string> describeNotDrawn(const std::map<std::string, int>& notDrawn)
{
    struct Kind {
        std::string_view key;
        std::string_view one;
        std::string_view many;
    };
    static constexpr Kind kKinds[] = {
        { "clip-path", "clip path not applied", "clip paths not applied" },
        { "mask", "mask not applied", "masks not applied" },
        { "filter", "filter not applied", "filters not applied" },
        { "marker", "shape's markers not drawn", "shapes' markers not drawn" },
    };
    std::vector<std::string> lines;
    for (const auto& entry : notDrawn) {
        const std::string& kind = entry.first;
        const int count = entry.second;
        const auto* known
            = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return k.key == kind; });
        std::string line = std::to_string(count) + " ";
        if (known != std::end(kKinds))
            line.append(count == 1 ? known->one : known->many);
        else
            line.append(kind).append(count == 1 ? " element not drawn" : " elements not drawn");
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace kaleon::svg
