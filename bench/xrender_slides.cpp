// An experiment beside the saver's own display path: the same slides (a shipped shape fitted to
// the screen, eased in from the left over 0.7 of a 4.5 s interval at 60 pictures a second, then
// laid into the picture for good), composed by the X server through XRender instead of by us.
// The shape's coverage goes to the server once a slide; each picture then only asks the server
// to copy the changed pixels from the picture kept there and to lay the shape over them, so
// nothing but a few rectangles travels per picture. kaleon_display_bench runs this and the
// saver on the same server and counts the CPU of both, the server's included.
//
//   kaleon_xrender_slides [SECONDS]     (on $DISPLAY; 45 s, ten intervals, by default; the
//                                       figures are printed after each slide)

#include "anim/coverage.h"
#include "anim/timing_function.h"
#include "supply/svg_manager.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kaleon;

namespace {

constexpr double kInterval = 4.5;
constexpr double kSlideShare = 0.7;
constexpr double kPicturesPerSecond = 60;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Shape {
    std::shared_ptr<const gfx::Bitmap> coverage;
    int x = 0; // where its top-left pixel ends up
    int y = 0;
    gfx::Color color;
};

Shape nextShape(int width, int height)
{
    const auto layer = supply::TGSVGManager::instance()->randomSVGLayerWithBounds(
        { 0, 0, static_cast<double>(width), static_cast<double>(height) }, 1);
    layer->displayIfNeeded(true);
    Shape shape;
    shape.coverage = layer->contents();
    const gfx::Rect frame = layer->frame();
    const gfx::Rect contents = layer->contentsDestination();
    shape.x = static_cast<int>(std::lround(frame.minX() + contents.minX()));
    shape.y = static_cast<int>(std::lround(frame.minY() + contents.minY()));
    shape.color = supply::TGSVGManager::instance()->randomColor();
    return shape;
}

// The shape's coverage as an A8 picture on the server.
Picture upload(Display* display, Drawable window, const gfx::Bitmap& coverage)
{
    const Pixmap pixmap = XCreatePixmap(
        display, window, static_cast<unsigned>(coverage.width()), static_cast<unsigned>(coverage.height()), 8);
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 8, ZPixmap, 0,
        const_cast<char*>(reinterpret_cast<const char*>(coverage.data())), static_cast<unsigned>(coverage.width()),
        static_cast<unsigned>(coverage.height()), 32, coverage.bytesPerRow());
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(coverage.width()),
        static_cast<unsigned>(coverage.height()));
    image->data = nullptr; // the bitmap's
    XDestroyImage(image);
    XFreeGC(display, gc);
    const Picture picture
        = XRenderCreatePicture(display, pixmap, XRenderFindStandardFormat(display, PictStandardA8), 0, nullptr);
    XFreePixmap(display, pixmap); // the picture keeps it
    return picture;
}

XRenderColor renderColor(const gfx::Color& color)
{
    const auto channel = [](double value) { return static_cast<unsigned short>(std::lround(value * 0xffff)); };
    return { channel(color.red), channel(color.green), channel(color.blue), 0xffff };
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 45;
    ::setenv("KALEON_RESOURCES", KALEON_RESOURCES_DIR, 0);
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!display || !XRenderQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "kaleon_xrender_slides: no X server with XRender\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
        &attributes);
    XMapWindow(display, window);
    XRenderPictFormat* format = XRenderFindVisualFormat(display, DefaultVisual(display, screen));
    const Picture onScreen = XRenderCreatePicture(display, window, format, 0, nullptr);
    const Pixmap kept = XCreatePixmap(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height),
        static_cast<unsigned>(DefaultDepth(display, screen)));
    const Picture picture = XRenderCreatePicture(display, kept, format, 0, nullptr);
    const XRenderColor black { 0, 0, 0, 0xffff };
    XRenderFillRectangle(
        display, PictOpSrc, picture, &black, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);

    const gfx::PixelRect whole { 0, 0, width, height };
    const auto ease = anim::TimingFunction::easeInEaseOut();
    const auto start = Clock::now();
    std::uint64_t pictures = 0;
    std::uint64_t composed = 0;
    double moving = 0;
    for (int slide = 0; secondsSince(start) < seconds; ++slide) {
        const double slideStart = slide * kInterval;
        const Shape shape = nextShape(width, height);
        if (!shape.coverage)
            break;
        const anim::CoverageRuns runs(*shape.coverage);
        const Picture coverage = upload(display, window, *shape.coverage);
        const XRenderColor color = renderColor(shape.color);
        const Picture paint = XRenderCreateSolidFill(display, &color);
        const auto w = static_cast<unsigned>(shape.coverage->width());
        const auto h = static_cast<unsigned>(shape.coverage->height());
        const double duration = kSlideShare * kInterval;
        std::optional<std::pair<int, int>> last; // where the shape was a picture ago
        for (int step = 0;; ++step) {
            const double at = std::min(step / kPicturesPerSecond, duration);
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slideStart + at)));
            const int x = shape.x - static_cast<int>(std::lround((1 - ease.valueAt(at / duration)) * width));
            const gfx::PixelRegion changed = last
                ? anim::movedCoverage(runs, last->first, last->second, x, shape.y, whole)
                : gfx::PixelRegion(
                    gfx::PixelRect { x, shape.y, static_cast<int>(w), static_cast<int>(h) }.intersected(whole));
            std::vector<XRectangle> rectangles;
            for (const auto& r : changed.rects()) {
                rectangles.push_back({ static_cast<short>(r.x), static_cast<short>(r.y),
                    static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height) });
                composed += static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
            }
            if (!rectangles.empty()) {
                XRenderSetPictureClipRectangles(
                    display, onScreen, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()));
                const gfx::PixelRect box = changed.bounds();
                XRenderComposite(display, PictOpSrc, picture, None, onScreen, box.x, box.y, 0, 0, box.x, box.y,
                    static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
                XRenderComposite(display, PictOpOver, paint, coverage, onScreen, 0, 0, 0, 0, x, shape.y, w, h);
                XFlush(display);
                ++pictures;
            }
            last = { x, shape.y };
            if (at >= duration)
                break;
        }
        moving += duration;
        // The shape stays where it came to rest, in the picture kept on the server.
        XRenderComposite(display, PictOpOver, paint, coverage, picture, 0, 0, 0, 0, shape.x, shape.y, w, h);
        XRenderFreePicture(display, paint);
        XRenderFreePicture(display, coverage);
        XSync(display, False);
        // After every slide, so that a run cut short by a signal still says it.
        std::fprintf(stderr, "Composed %llu pictures, %llu pixels, %.0f a second while shapes moved\n",
            static_cast<unsigned long long>(pictures), static_cast<unsigned long long>(composed),
            static_cast<double>(composed) / moving);
        std::this_thread::sleep_until(start
            + std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(std::min(slideStart + kInterval, seconds))));
    }
    // What shows on screen, as a check that the server drew the shapes: the share of pixels set.
    std::uint64_t painted = 0;
    std::uint64_t sampled = 0;
    if (XImage* shown = XGetImage(
            display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 7, ++sampled)
                painted += XGetPixel(shown, x, y) != 0 ? 1 : 0;
        }
        XDestroyImage(shown);
    }
    std::fprintf(stderr, "%.0f %% of the screen painted\n",
        sampled > 0 ? 100.0 * static_cast<double>(painted) / static_cast<double>(sampled) : 0.0);
    XCloseDisplay(display);
    return 0;
}
