#include "anim/compositor.h"

#include "gfx/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kaleon::anim {

namespace {

// The transform with its translation moved to whole pixels, when it only scales and moves.
gfx::AffineTransform snapped(const gfx::AffineTransform& t)
{
    if (t.b() != 0 || t.c() != 0)
        return t;
    return { t.a(), t.b(), t.c(), t.d(), std::round(t.tx()), std::round(t.ty()) };
}

// Whether a rectangle mapped by `transform` (which must only scale and move) covers `area`.
bool covers(const gfx::Rect& rect, const gfx::AffineTransform& transform, const gfx::Size& area)
{
    if (transform.b() != 0 || transform.c() != 0)
        return false;
    const gfx::Point a = transform.map({ rect.minX(), rect.minY() });
    const gfx::Point b = transform.map({ rect.maxX(), rect.maxY() });
    return std::min(a.x, b.x) <= 0 && std::min(a.y, b.y) <= 0 && std::max(a.x, b.x) >= area.width
        && std::max(a.y, b.y) >= area.height;
}

// The box of a rectangle mapped by `transform`.
gfx::Rect mappedBox(const gfx::Rect& rect, const gfx::AffineTransform& transform)
{
    const gfx::Point corners[]
        = { transform.map({ rect.minX(), rect.minY() }), transform.map({ rect.maxX(), rect.minY() }),
              transform.map({ rect.minX(), rect.maxY() }), transform.map({ rect.maxX(), rect.maxY() }) };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

gfx::PixelRect grown(const gfx::PixelRect& box)
{
    return { box.x - 1, box.y - 1, box.width + 2, box.height + 2 };
}

// Whether a layer's contents are opaque and drawn over all of it, hiding its background.
bool opaqueContentsCover(const Layer& layer, const std::shared_ptr<const gfx::Bitmap>& contents)
{
    return contents && contents->isOpaque() && layer.contentsDestination() == layer.bounds();
}

} // namespace

Compositor::Compositor(RenderTarget& target)
    : m_target(target)
{
}

Compositor::~Compositor()
{
    for (const auto& [key, image] : m_images)
        m_target.release(image.handle);
}

gfx::PixelRect Compositor::drawFrame(Layer& root, double scale, double now)
{
    m_now = now;
    m_moved.known = false;
    const gfx::Size pixels = m_target.pixelSize();
    const gfx::PixelRect whole { 0, 0, static_cast<int>(pixels.width), static_cast<int>(pixels.height) };
    const gfx::Rect bounds = root.bounds();
    const auto rootToTarget = gfx::AffineTransform::translation(-bounds.origin.x, -bounds.origin.y)
                                  .then(gfx::AffineTransform::scale(scale, scale));
    m_items.clear();
    // Clearing a screen that the tree's first layer paints over anyway costs as much as a copy.
    if (!coversOpaquely(root, rootToTarget, pixels))
        addFill({ 0, 0, pixels.width, pixels.height }, gfx::Color::black(), {});
    collect(root, rootToTarget, 1.0);
    releaseUnused();

    gfx::PixelRegion changed = whole;
    if (m_target.keepsContents() && m_shown && m_shownSize == pixels)
        changed = changedRegion(whole);
    m_invalid = {};
    m_lastComposed = changed.area();
    if (!changed.isEmpty()) {
        m_target.willDraw();
        if (!composeDirectly(changed)) {
            const bool partial = changed.rects().size() != 1 || changed.bounds() != whole;
            if (partial)
                m_target.clipTo(changed);
            for (const auto& item : m_items) {
                if (!partial || !item.box.intersected(changed.bounds()).isEmpty())
                    drawItem(item);
            }
        }
        m_target.present(changed);
    }
    std::swap(m_items, m_shownItems);
    m_shown = true;
    m_shownSize = pixels;
    m_lastChanged = std::move(changed);
    return m_lastChanged.bounds();
}

std::optional<size_t> Compositor::movedImage() const
{
    if (m_items.size() != m_shownItems.size())
        return std::nullopt;
    std::optional<size_t> moved;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == m_shownItems[i])
            continue;
        if (moved)
            return std::nullopt;
        moved = i;
    }
    if (!moved)
        return std::nullopt;
    const DrawItem& now = m_items[*moved];
    const DrawItem& before = m_shownItems[*moved];
    const auto& t = now.toTarget;
    const auto& u = before.toTarget;
    if (!now.image || now.image != before.image || now.bitmap != before.bitmap || now.rect != before.rect
        || now.opacity != before.opacity || t.a() != u.a() || t.b() != 0 || t.c() != 0 || t.d() != u.d() || u.b() != 0
        || u.c() != 0)
        return std::nullopt;
    // Pixel for pixel, at whole pixels.
    const auto& bitmap = *now.bitmap;
    const gfx::Point from = u.map(now.rect.origin);
    const gfx::Point to = t.map(now.rect.origin);
    if (t.a() * now.rect.width() != bitmap.width() || t.d() * now.rect.height() != bitmap.height()
        || from.x != std::floor(from.x) || from.y != std::floor(from.y) || to.x != std::floor(to.x)
        || to.y != std::floor(to.y))
        return std::nullopt;
    return moved;
}

gfx::PixelRegion Compositor::changedRegion(const gfx::PixelRect& whole)
{
    if (const auto moved = movedImage()) {
        const DrawItem& now = m_items[*moved];
        const auto cached = m_images.find(now.bitmap);
        const auto bitmap = cached != m_images.end() ? cached->second.bitmap.lock() : nullptr;
        if (bitmap) {
            auto& coverage = cached->second.coverage;
            if (!coverage)
                coverage = std::make_shared<const CoverageRuns>(*bitmap);
            const gfx::Point from = m_shownItems[*moved].toTarget.map(now.rect.origin);
            const gfx::Point to = now.toTarget.map(now.rect.origin);
            gfx::PixelRegion region = movedCoverage(*coverage, static_cast<int>(from.x), static_cast<int>(from.y),
                static_cast<int>(to.x), static_cast<int>(to.y), whole, &m_moved.spans);
            const gfx::PixelRect invalid = m_invalid.intersected(whole);
            region.add(invalid);
            m_moved.known = invalid.isEmpty();
            m_moved.item = *moved;
            m_moved.runs = coverage;
            m_moved.x = static_cast<int>(to.x);
            m_moved.y = static_cast<int>(to.y);
            return region;
        }
    }
    return changedArea().united(m_invalid).intersected(whole);
}

std::optional<Compositor::DirectItem> Compositor::directItem(const DrawItem& item)
{
    const auto& t = item.toTarget;
    if (t.b() != 0 || t.c() != 0 || item.opacity < 1.0)
        return std::nullopt;
    const gfx::Point topLeft = t.map(item.rect.origin);
    const gfx::Point bottomRight = t.map({ item.rect.maxX(), item.rect.maxY() });
    const auto whole = [](double value) { return value == std::floor(value) && std::abs(value) < 1e9; };
    if (!whole(topLeft.x) || !whole(topLeft.y) || !whole(bottomRight.x) || !whole(bottomRight.y)
        || bottomRight.x <= topLeft.x || bottomRight.y <= topLeft.y)
        return std::nullopt;
    DirectItem direct;
    direct.pixels = { static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
        static_cast<int>(bottomRight.x - topLeft.x), static_cast<int>(bottomRight.y - topLeft.y) };
    if (!item.image) {
        if (item.color.alpha < 1.0)
            return std::nullopt;
        direct.pixel = gfx::opaquePixel(item.color);
        return direct;
    }
    const gfx::Bitmap& bitmap = *item.bitmap;
    if (direct.pixels.width != bitmap.width() || direct.pixels.height != bitmap.height())
        return std::nullopt;
    direct.bitmap = &bitmap;
    if (const auto& tint = bitmap.tint()) {
        if (tint->alpha < 1.0)
            return std::nullopt;
        direct.kind = DirectItem::Kind::Tint;
        direct.pixel = gfx::opaquePixel(*tint);
        return direct;
    }
    if (!bitmap.isOpaque())
        return std::nullopt;
    direct.kind = DirectItem::Kind::Copy;
    return direct;
}

bool Compositor::composeDirectly(const gfx::PixelRegion& changed)
{
    const gfx::PixelRect& bounds = changed.bounds();
    m_direct.clear();
    for (const auto& item : m_items) {
        if (item.box.intersected(bounds).isEmpty())
            continue;
        const auto direct = directItem(item);
        if (!direct)
            return false;
        m_direct.push_back(*direct);
    }
    // Each rectangle is made afresh from the bottom up.
    if (m_direct.empty() || m_direct.front().kind == DirectItem::Kind::Tint
        || m_direct.front().pixels.intersected(bounds) != bounds)
        return false;
    const auto rows = m_target.pixelRows();
    if (!rows)
        return false;
    if (!composeMovedShape(*rows)) {
        const gfx::PixelRect target { 0, 0, rows->width, rows->height };
        for (const auto& rect : changed.rects()) {
            const gfx::PixelRect area = rect.intersected(target);
            for (int y = area.y; y < area.maxY(); ++y)
                composeRowPart(*rows, m_direct, y, area.x, area.maxX());
        }
    }
    m_target.wroteDirectly(changed);
    return true;
}

bool Compositor::composeMovedShape(const PixelRows& rows)
{
    if (!m_moved.known || m_moved.item + 1 != m_items.size() || m_direct.size() < 2
        || m_direct.back().kind != DirectItem::Kind::Tint || m_direct.back().bitmap != m_items.back().bitmap)
        return false;
    const DirectItem& top = m_direct.back();
    const CoverageRuns& runs = *m_moved.runs;
    m_lastComposed = 0;
    for (const ChangedSpan& span : m_moved.spans) {
        if (span.y < 0 || span.y >= rows.height)
            continue;
        const int row = span.y - m_moved.y;
        const auto full = row >= 0 && row < runs.height() ? runs.full(row) : std::span<const CoverageRuns::Span> {};
        // Where the shape now covers fully it is all there is: its colour, nothing read beneath.
        int x = std::max(span.begin, 0);
        const int end = std::min(span.end, rows.width);
        m_lastComposed += std::max(0, end - x);
        auto next = std::partition_point(
            full.begin(), full.end(), [&](const CoverageRuns::Span& f) { return f.end + m_moved.x <= x; });
        while (x < end) {
            const int fullBegin = next == full.end() ? end : std::clamp(next->begin + m_moved.x, x, end);
            const int fullEnd = next == full.end() ? end : std::min(next->end + m_moved.x, end);
            if (fullBegin > x)
                composeRowPart(rows, m_direct, span.y, x, fullBegin);
            if (fullEnd > fullBegin)
                std::fill_n(rows.row(span.y) + fullBegin, fullEnd - fullBegin, top.pixel);
            x = std::max(fullBegin, fullEnd);
            if (next != full.end())
                ++next;
        }
    }
    return true;
}

void Compositor::composeRowPart(const PixelRows& rows, std::span<const DirectItem> items, int y, int begin, int end)
{
    for (const auto& item : items) {
        if (y < item.pixels.y || y >= item.pixels.maxY())
            continue;
        const int from = std::max(begin, item.pixels.x);
        const int to = std::min(end, item.pixels.maxX());
        if (from >= to)
            continue;
        std::uint32_t* out = rows.row(y) + from;
        const std::uint8_t* in = item.bitmap
            ? item.bitmap->data() + static_cast<std::ptrdiff_t>(y - item.pixels.y) * item.bitmap->bytesPerRow()
            : nullptr;
        switch (item.kind) {
        case DirectItem::Kind::Fill:
            std::fill_n(out, to - from, item.pixel);
            break;
        case DirectItem::Kind::Copy:
            // A picture drawn onto itself is there already.
            if (in + static_cast<std::ptrdiff_t>(from - item.pixels.x) * 4 != reinterpret_cast<std::uint8_t*>(out))
                std::memcpy(out, in + static_cast<std::ptrdiff_t>(from - item.pixels.x) * 4,
                    static_cast<size_t>(to - from) * 4);
            break;
        case DirectItem::Kind::Tint:
            gfx::paintThroughCoverage(out, in + (from - item.pixels.x), to - from, item.pixel);
            break;
        }
    }
}

void Compositor::draw(RenderTarget& target, Layer& root, const gfx::AffineTransform& toTarget)
{
    Compositor compositor(target);
    compositor.m_waitForDrawing = true;
    compositor.collect(root, toTarget, 1.0);
    for (const auto& item : compositor.m_items)
        compositor.drawItem(item);
}

void Compositor::collect(Layer& layer, const gfx::AffineTransform& toTarget, double opacity)
{
    opacity *= m_now ? layer.presentationOpacity(*m_now) : layer.opacity();
    if (opacity <= 0)
        return;
    layer.displayIfNeeded(m_waitForDrawing);
    const auto contents = layer.contents();
    if (const auto color = layer.backgroundColor();
        color && color->alpha > 0 && !opaqueContentsCover(layer, contents)) {
        gfx::Color shown = *color;
        shown.alpha *= opacity;
        addFill(layer.bounds(), shown, toTarget);
    }
    if (contents) {
        const gfx::Rect destination = layer.contentsDestination();
        const gfx::AffineTransform placed = snapped(toTarget);
        // A stretched image's filtering reaches one pixel beyond its edges.
        const gfx::PixelRect box = grown(gfx::PixelRect::enclosing(mappedBox(destination, placed)));
        m_items.push_back({ imageFor(contents), contents.get(), destination, placed, {}, opacity, box });
    }
    for (const auto& sublayer : layer.sublayers())
        collect(*sublayer, sublayerToTarget(*sublayer, toTarget), opacity);
}

void Compositor::addFill(const gfx::Rect& rect, const gfx::Color& color, const gfx::AffineTransform& toTarget)
{
    const gfx::PixelRect box = grown(gfx::PixelRect::enclosing(mappedBox(rect, toTarget)));
    m_items.push_back({ 0, nullptr, rect, toTarget, color, 1.0, box });
}

void Compositor::drawItem(const DrawItem& item)
{
    if (item.image)
        m_target.drawImage(item.image, item.rect, item.toTarget, item.opacity);
    else
        m_target.fillRect(item.rect, item.color, item.toTarget);
}

gfx::PixelRect Compositor::changedArea() const
{
    // Items are compared in drawing order: whatever differs, or is new, or is gone, changed
    // the pixels it covered and covers.
    gfx::PixelRect changed;
    const size_t count = std::max(m_items.size(), m_shownItems.size());
    for (size_t i = 0; i < count; ++i) {
        if (i >= m_shownItems.size())
            changed = changed.united(m_items[i].box);
        else if (i >= m_items.size())
            changed = changed.united(m_shownItems[i].box);
        else if (!(m_items[i] == m_shownItems[i]))
            changed = changed.united(m_items[i].box).united(m_shownItems[i].box);
    }
    return changed;
}

gfx::AffineTransform Compositor::sublayerToTarget(const Layer& sublayer, const gfx::AffineTransform& toTarget) const
{
    // Sublayer space → its centre at the origin → its transform → its position in ours.
    const gfx::Rect bounds = sublayer.bounds();
    const gfx::AffineTransform transform = m_now ? sublayer.presentationTransform(*m_now) : sublayer.transform();
    const gfx::Point position = sublayer.position();
    return gfx::AffineTransform::translation(-bounds.midX(), -bounds.midY())
        .then(transform)
        .then(gfx::AffineTransform::translation(position.x, position.y))
        .then(toTarget);
}

bool Compositor::coversOpaquely(const Layer& layer, const gfx::AffineTransform& toTarget, const gfx::Size& pixels) const
{
    if ((m_now ? layer.presentationOpacity(*m_now) : layer.opacity()) < 1.0)
        return false;
    const gfx::Rect bounds = layer.bounds();
    const auto color = layer.backgroundColor();
    const auto contents = layer.contents();
    const bool opaque = (color && color->alpha >= 1.0) || opaqueContentsCover(layer, contents);
    if (opaque && covers(bounds, toTarget, pixels))
        return true;
    // Nothing of its own drawn: its first sublayer is what is drawn first.
    if (!(color && color->alpha > 0) && !contents && !layer.sublayers().empty()) {
        const auto& first = *layer.sublayers().front();
        return coversOpaquely(first, sublayerToTarget(first, toTarget), pixels);
    }
    return false;
}

ImageHandle Compositor::imageFor(const std::shared_ptr<const gfx::Bitmap>& bitmap)
{
    auto it = m_images.find(bitmap.get());
    // The same address may belong to a new bitmap once the old one is gone, and a bitmap drawn
    // into again must be uploaded again.
    if (it != m_images.end() && (it->second.bitmap.lock() != bitmap || it->second.generation != bitmap->generation())) {
        m_target.release(it->second.handle);
        m_images.erase(it);
        it = m_images.end();
    }
    if (it == m_images.end())
        it = m_images
                 .emplace(bitmap.get(),
                     CachedImage { bitmap, bitmap->generation(), m_target.upload(bitmap), false, nullptr })
                 .first;
    it->second.used = true;
    return it->second.handle;
}

void Compositor::releaseUnused()
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
        } else {
            m_target.release(it->second.handle);
            it = m_images.erase(it);
        }
    }
}

} // namespace kaleon::anim
