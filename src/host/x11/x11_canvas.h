#pragma once

#include "anim/cairo_target.h"
#include "gfx/geometry.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace kaleon::host::x11 {

// A window's pixels in our memory, shared with the X server when it can: the compositor draws
// into them, and what changed goes to the window in one request, clipped to the changed
// rectangles. Draws on any window, ours or another client's (an SDL window's, say).
class Canvas {
public:
    Canvas(Display* display, ::Window window, Visual* visual, int depth);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Pixels for a window of that size; false (and logged) when the display's pixels are not
    // 32-bit RGB or no memory can be had.
    bool resize(int width, int height);

    anim::PixelBufferTarget& target() { return *m_target; }
    bool isShared() const { return m_shared; }
    std::uint64_t pixelsSent() const { return m_pixelsSent; }

    // Sends `changed` to the window; the server reads it when it gets to it.
    void show(const gfx::PixelRegion& changed);
    // Returns once the server has read what was last sent, so that the pixels can be drawn
    // into again. The target calls it before each frame it draws.
    void waitUntilRead();

private:
    struct ImageRelease {
        void operator()(XImage* image) const { XDestroyImage(image); }
    };
    using ImageHandle = std::unique_ptr<XImage, ImageRelease>;
    // A graphics context, freed on the display it was made on.
    struct GCRelease {
        Display* display;
        void operator()(GC gc) const { XFreeGC(display, gc); }
    };
    using GCHandle = std::unique_ptr<std::remove_pointer_t<GC>, GCRelease>;

    ImageHandle sharedImage(int width, int height);
    ImageHandle privateImage(int width, int height);
    void release();

    Display* m_display;
    ::Window m_window;
    Visual* m_visual;
    int m_depth;
    GCHandle m_gc;
    ImageHandle m_image;
    XShmSegmentInfo m_segment {};
    bool m_shared = false;
    std::unique_ptr<anim::PixelBufferTarget> m_target;
    std::uint64_t m_pixelsSent = 0;
    unsigned long m_unreadRequest = 0; // the request that sent the last pixels, until read
    std::vector<XRectangle> m_clip;
};

} // namespace kaleon::host::x11
