#pragma once

#include "gfx/bitmap.h"
#include "gfx/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kaleon::anim {

// Where a one-colour (tinted) bitmap covers anything, and where it covers fully, row by row:
// made once for a shape, it says which pixels a picture of the shape moving over a still
// background changes, without looking at the pixels again.
class CoverageRuns {
public:
    // Columns [begin, end) of one row.
    struct Span {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };

    // Of a tinted bitmap (its coverage); a full-colour one counts by its alpha.
    explicit CoverageRuns(const gfx::Bitmap& bitmap);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The columns of `row` with any coverage, and those covered fully, left to right.
    std::span<const Span> covered(int row) const { return spans(m_covered, m_coveredRows, row); }
    std::span<const Span> full(int row) const { return spans(m_full, m_fullRows, row); }

private:
    static std::span<const Span> spans(const std::vector<Span>& all, const std::vector<std::uint32_t>& rows, int row)
    {
        const auto at = static_cast<size_t>(row);
        return { all.data() + rows[at], all.data() + rows[at + 1] };
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<Span> m_covered;
    std::vector<std::uint32_t> m_coveredRows; // where each row's spans begin; one more than rows
    std::vector<Span> m_full;
    std::vector<std::uint32_t> m_fullRows;
};

// One row's run of changed pixels: columns [begin, end) of row `y`.
struct ChangedSpan {
    std::int32_t y = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
};

// The pixels within `area` that may differ between a picture with `runs` drawn with its top-left
// pixel at `from` and one with it at `to`, all else being the same: where either covers
// anything, less where both cover fully. As rectangles over bands of a few rows, pieces that
// nearly meet (within a band, or from one band to the next) merged: a little more than the
// pixels that change, in as few rectangles as that costs. When `exact` is given, it receives
// those pixels exactly, row by row, top to bottom.
gfx::PixelRegion movedCoverage(const CoverageRuns& runs, int fromX, int fromY, int toX, int toY,
    const gfx::PixelRect& area, std::vector<ChangedSpan>* exact = nullptr);

} // namespace kaleon::anim
