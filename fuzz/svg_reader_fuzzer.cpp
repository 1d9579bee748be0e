// The whole SVG reader with attributes, then the writer over what it read, and the document's
// measurements; then the full reading, whose writing must read back as the same drawing.
#include "fuzz_support.h"
#include "svg/document.h"
#include "svg/element_reader.h"
#include "svg/full_reading.h"
#include "svg/svg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLog();
    const std::string text(textOf(data, size));
    std::shared_ptr<kaleon::svg::PathAttributeMap> attributes;
    const auto paths = kaleon::svg::CGPathsFromSVGString(text, &attributes);
    const std::string written = kaleon::svg::SVGStringFromCGPaths(paths, attributes.get());
    // What the writer writes must read back as the same number of paths.
    if (kaleon::svg::CGPathsFromSVGString(written, nullptr).size() != paths.size())
        __builtin_trap();
    const auto document = kaleon::svg::TGSVG::makeWithSVGString(text);
    (void)document->totalSize();
    (void)kaleon::svg::passedOverElements(text);

    const auto drawing = kaleon::svg::readSVGDrawing(text);
    const auto again = kaleon::svg::readSVGDrawing(kaleon::svg::SVGStringFromDrawing(drawing));
    if (again.paths.size() != drawing.paths.size() || again.painting.groups.size() != drawing.painting.groups.size())
        __builtin_trap();
    return 0;
}
