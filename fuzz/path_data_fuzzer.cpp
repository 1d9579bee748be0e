// The path-data parser on any text, in both readings: it must never crash, hang or leave a path
// that is not finite.
#include "fuzz_support.h"
#include "svg/path_data_parser.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLog();
    for (const auto profile : { kaleon::svg::ReadingProfile::Shipped, kaleon::svg::ReadingProfile::Full }) {
        const kaleon::gfx::Path path = kaleon::svg::pathDefinitionParser(textOf(data, size), profile).parse();
        if (const auto box = path.boundingBox()) {
            if (!std::isfinite(box->origin.x) || !std::isfinite(box->origin.y) || !std::isfinite(box->size.width)
                || !std::isfinite(box->size.height))
                std::abort();
        }
    }
    return 0;
}
