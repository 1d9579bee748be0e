#pragma once

#include "gfx/affine_transform.h"
#include "gfx/bitmap.h"
#include "gfx/color.h"
#include "gfx/geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kaleon::anim {

using ImageHandle = std::uint64_t;

// A target's pixels where they lie in our memory as Cairo's 32-bit ones, one to a target pixel,
// top row first, rows `stride` bytes apart.
struct PixelRows {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint32_t* row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    }
};

// What the compositor draws a layer tree onto. Rectangles are in the caller's space and
// `transform` maps that space to the target's pixels.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual gfx::Size pixelSize() const = 0;
    // Makes a layer's rendered contents drawable; the handle stays valid until released.
    virtual ImageHandle upload(const std::shared_ptr<const gfx::Bitmap>& bitmap) = 0;
    virtual void release(ImageHandle image) = 0;
    virtual void fillRect(const gfx::Rect& rect, const gfx::Color& color, const gfx::AffineTransform& transform) = 0;
    virtual void drawImage(
        ImageHandle image, const gfx::Rect& destination, const gfx::AffineTransform& transform, double opacity)
        = 0;
    // Whether what was drawn stays on the target from one frame to the next, so that a frame may
    // redraw only what changed (a buffer in memory does; a GPU's swapped buffers need not).
    virtual bool keepsContents() const { return false; }
    // Limits drawing to `area` (target pixels) until the next present.
    virtual void clipTo(const gfx::PixelRegion& area) { (void)area; }
    // Said before a frame changes any of the target's pixels.
    virtual void willDraw() { }
    // The target's pixels, for a frame that writes the few it changes itself; empty when they are
    // not in our memory, or drawing maps them other than one to one. Drawn up to date.
    virtual std::optional<PixelRows> pixelRows() { return std::nullopt; }
    // Pixels of `area` were written through `pixelRows` since: drawing from now on sees them.
    virtual void wroteDirectly(const gfx::PixelRegion& area) { (void)area; }
    // Shows what was drawn since the last call, of which `changed` is what changed (a no-op for
    // targets in memory).
    virtual void present(const gfx::PixelRegion& changed) = 0;
};

} // namespace kaleon::anim
