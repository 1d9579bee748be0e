#include "anim/coverage.h"

#include <algorithm>
#include <cstring>

namespace kaleon::anim {

namespace {

using Span = CoverageRuns::Span;

// Rows a band of the changed region spans, and what one more rectangle costs in pixels: each
// is a call to composite and a request to the display, worth about this many pixels drawn and
// sent. Pieces closer than that are sent as one.
constexpr int kBandRows = 8;
constexpr std::int64_t kRectangleCost = 64;

// The coverage of each pixel of a row: a tinted bitmap's byte, or a full-colour pixel's alpha.
template<class Visit>
void forEachRun(const std::uint8_t* row, int width, int bytesPerPixel, int alphaByte, Visit&& visit)
{
    // Runs of covered pixels; within them, runs of fully covered ones.
    int x = 0;
    while (x < width) {
        if (bytesPerPixel == 1) {
            // Eight empty pixels at a time.
            while (x + 8 <= width) {
                std::uint64_t word = 0;
                std::memcpy(&word, row + x, 8);
                if (word != 0)
                    break;
                x += 8;
            }
        }
        while (x < width && row[x * bytesPerPixel + alphaByte] == 0)
            ++x;
        if (x >= width)
            break;
        const int begin = x;
        while (x < width && row[x * bytesPerPixel + alphaByte] != 0)
            ++x;
        visit(begin, x);
    }
}

void appendFullSpans(
    const std::uint8_t* row, int bytesPerPixel, int alphaByte, int begin, int end, std::vector<Span>& full)
{
    int x = begin;
    while (x < end) {
        while (x < end && row[x * bytesPerPixel + alphaByte] != 0xff)
            ++x;
        const int start = x;
        while (x < end && row[x * bytesPerPixel + alphaByte] == 0xff)
            ++x;
        if (x > start)
            full.push_back({ start, x });
    }
}

// Sorted, disjoint spans, each list moved right by its own offset: their union, their
// intersection, and the first less the second.
void united(std::span<const Span> a, int da, std::span<const Span> b, int db, std::vector<Span>& out)
{
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        const bool fromA = j >= b.size() || (i < a.size() && a[i].begin + da <= b[j].begin + db);
        const Span next = fromA ? Span { a[i].begin + da, a[i].end + da } : Span { b[j].begin + db, b[j].end + db };
        fromA ? ++i : ++j;
        if (!out.empty() && next.begin <= out.back().end)
            out.back().end = std::max(out.back().end, next.end);
        else
            out.push_back(next);
    }
}

void intersected(std::span<const Span> a, int da, std::span<const Span> b, int db, std::vector<Span>& out)
{
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const int aEnd = a[i].end + da;
        const int bEnd = b[j].end + db;
        const int begin = std::max(a[i].begin + da, b[j].begin + db);
        const int end = std::min(aEnd, bEnd);
        if (begin < end)
            out.push_back({ begin, end });
        if (aEnd < bEnd)
            ++i;
        else
            ++j;
    }
}

void subtracted(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out)
{
    out.clear();
    size_t j = 0;
    for (Span span : a) {
        while (j < b.size() && b[j].end <= span.begin)
            ++j;
        for (size_t k = j; k < b.size() && b[k].begin < span.end; ++k) {
            if (b[k].begin > span.begin)
                out.push_back({ span.begin, b[k].begin });
            span.begin = std::max(span.begin, b[k].end);
        }
        if (span.begin < span.end)
            out.push_back(span);
    }
}

} // namespace

CoverageRuns::CoverageRuns(const gfx::Bitmap& bitmap)
    : m_width(bitmap.width())
    , m_height(bitmap.height())
{
    const bool tinted = bitmap.tint().has_value();
    const int bytesPerPixel = tinted ? 1 : 4;
    // Cairo's 32-bit pixels are native-endian words with alpha in the top byte.
    const int alphaByte = tinted ? 0 : (std::endian::native == std::endian::little ? 3 : 0);
    m_coveredRows.reserve(static_cast<size_t>(m_height) + 1);
    m_fullRows.reserve(static_cast<size_t>(m_height) + 1);
    for (int y = 0; y < m_height; ++y) {
        m_coveredRows.push_back(static_cast<std::uint32_t>(m_covered.size()));
        m_fullRows.push_back(static_cast<std::uint32_t>(m_full.size()));
        const std::uint8_t* row = bitmap.data() + static_cast<std::ptrdiff_t>(y) * bitmap.bytesPerRow();
        forEachRun(row, m_width, bytesPerPixel, alphaByte, [&](int begin, int end) {
            m_covered.push_back({ begin, end });
            appendFullSpans(row, bytesPerPixel, alphaByte, begin, end, m_full);
        });
    }
    m_coveredRows.push_back(static_cast<std::uint32_t>(m_covered.size()));
    m_fullRows.push_back(static_cast<std::uint32_t>(m_full.size()));
    m_covered.shrink_to_fit();
    m_full.shrink_to_fit();
}

gfx::PixelRegion movedCoverage(const CoverageRuns& runs, int fromX, int fromY, int toX, int toY,
    const gfx::PixelRect& area, std::vector<ChangedSpan>* exact)
{
    gfx::PixelRegion region;
    if (exact)
        exact->clear();
    const int top = std::max(area.y, std::min(fromY, toY));
    const int bottom = std::min(area.maxY(), std::max(fromY, toY) + runs.height());
    std::vector<Span> either;
    std::vector<Span> both;
    std::vector<Span> changed;
    std::vector<Span> band;
    std::vector<Span> merged;
    std::vector<gfx::PixelRect> pieces;
    std::vector<size_t> open; // the pieces that reach the band being made
    std::vector<size_t> stillOpen;
    const auto rowOf = [&](int y, int originY, bool full) -> std::span<const Span> {
        const int row = y - originY;
        if (row < 0 || row >= runs.height())
            return {};
        return full ? runs.full(row) : runs.covered(row);
    };
    for (int bandTop = top; bandTop < bottom; bandTop += kBandRows) {
        const int bandBottom = std::min(bottom, bandTop + kBandRows);
        band.clear();
        int firstRow = bandBottom;
        int lastRow = bandTop - 1;
        for (int y = bandTop; y < bandBottom; ++y) {
            united(rowOf(y, fromY, false), fromX, rowOf(y, toY, false), toX, either);
            if (either.empty())
                continue;
            intersected(rowOf(y, fromY, true), fromX, rowOf(y, toY, true), toX, both);
            subtracted(either, both, changed);
            if (changed.empty())
                continue;
            if (exact) {
                for (const Span& span : changed) {
                    const int begin = std::max(span.begin, area.x);
                    const int end = std::min(span.end, area.maxX());
                    if (begin < end)
                        exact->push_back({ y, begin, end });
                }
            }
            firstRow = std::min(firstRow, y);
            lastRow = y;
            merged.swap(band);
            united(merged, 0, changed, 0, band);
        }
        if (band.empty()) {
            open.clear();
            continue;
        }
        // Pieces that nearly meet go as one, and so does a piece that nearly continues one of the
        // band above.
        const int rows = lastRow - firstRow + 1;
        stillOpen.clear();
        const auto emit = [&](const Span& span) {
            const gfx::PixelRect rect { span.begin, firstRow, span.end - span.begin, rows };
            for (const size_t index : open) {
                gfx::PixelRect& above = pieces[index];
                if (above.maxY() != firstRow || above.maxX() <= rect.x || rect.maxX() <= above.x)
                    continue;
                const gfx::PixelRect joined = above.united(rect);
                const std::int64_t waste = std::int64_t { joined.width } * joined.height
                    - std::int64_t { above.width } * above.height - std::int64_t { rect.width } * rect.height;
                if (waste < kRectangleCost) {
                    above = joined;
                    stillOpen.push_back(index);
                    return;
                }
            }
            stillOpen.push_back(pieces.size());
            pieces.push_back(rect);
        };
        Span piece = band.front();
        for (size_t i = 1; i < band.size(); ++i) {
            if (std::int64_t { band[i].begin - piece.end } * rows < kRectangleCost) {
                piece.end = band[i].end;
            } else {
                emit(piece);
                piece = band[i];
            }
        }
        emit(piece);
        open.swap(stillOpen);
    }
    for (const auto& rect : pieces)
        region.add(rect.intersected(area));
    return region;
}

} // namespace kaleon::anim
