// A user's shape file from its bytes to its picture, as the saver takes it: checked as UTF-8,
// read in full, measured, scaled to a small screen and painted. Run under a memory and a time
// limit (make fuzz-smoke), so that an input which makes reading or painting blow up or crawl is
// a finding.
#include "core/text.h"
#include "fuzz_support.h"
#include "gfx/bitmap.h"
#include "gfx/paint.h"
#include "svg/document.h"

#include <cmath>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLog();
    const std::string_view text = textOf(data, size);
    if (!kaleon::isValidUTF8(text))
        return 0;
    const auto document = kaleon::svg::TGSVG::makeWithSVGString(
        text, kaleon::svg::ParseStyle::No, { "fuzz.svg", {}, kaleon::svg::ReadingProfile::Full });
    const kaleon::gfx::Size natural = document->totalSize();
    const double factor = 64 / natural.width;
    if (!std::isfinite(factor) || factor <= 0)
        return 0;
    document->applyTransform(kaleon::gfx::AffineTransform::scale(factor, factor));
    const kaleon::gfx::Rect box = document->bounds();
    document->applyTransform(kaleon::gfx::AffineTransform::translation(-box.minX(), -box.minY()));
    static const auto bitmap = kaleon::gfx::Bitmap::createTinted(64, 64, kaleon::gfx::Color::black());
    const auto context = bitmap->createContext();
    kaleon::gfx::drawPainting(context.get(), document->cgPaths(), *document->painting(), kaleon::gfx::Color::black());
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cairo: %s\n", cairo_status_to_string(cairo_status(context.get())));
        __builtin_trap();
    }
    return 0;
}
