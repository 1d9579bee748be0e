#include "svg/full_reading.h"

#include "core/log.h"
#include "svg/svg_writer.h"

#include <gtest/gtest.h>

using namespace kaleon;

namespace {

svg::Drawing read(const std::string& body, const std::string& root = "width='100' height='100'")
{
    return svg::readSVGDrawing("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        + root + ">" + body + "</svg>");
}

std::vector<std::string> pathData(const svg::Drawing& drawing)
{
    std::vector<std::string> data;
    for (const auto& path : drawing.paths)
        data.push_back(svg::SVGPathData(*path));
    return data;
}

struct GeometryCase {
    const char* name;
    const char* body;
    std::vector<std::string> paths;
    const char* root = "width='100' height='100'";
};

void checkGeometry(const GeometryCase& c)
{
    SCOPED_TRACE(c.name);
    ScopedLogCapture quiet;
    EXPECT_EQ(pathData(read(c.body, c.root)), c.paths);
}

} // namespace

TEST(FullReading, DrawsEveryShapeOfSVG)
{
    const GeometryCase cases[] = {
        { "rect", "<rect x='1' y='2' width='3' height='4'/>", { "M1,2L4,2L4,6L1,6Z" } },
        { "rounded rect, ry from rx", "<rect width='10' height='10' rx='2'/>",
            { "M2,0L8,0C9.105,0,10,0.895,10,2L10,8C10,9.105,9.105,10,8,10L2,10C0.895,10,0,9.105,0,8L0,2C0,0.895,0.895,"
              "0,"
              "2,0Z" } },
        { "rounded rect, radii clamped to half", "<rect width='4' height='2' rx='9' ry='9'/>",
            { "M2,0L2,0C3.105,0,4,0.448,4,1L4,1C4,1.552,3.105,2,2,2L2,2C0.895,2,0,1.552,0,1L0,1C0,0.448,0.895,0,2,"
              "0Z" } },
        { "empty and negative rects", "<rect width='0' height='5'/><rect width='-5' height='5'/>", {} },
        { "circle and ellipse", "<circle cx='5' cy='5' r='5'/><ellipse cx='5' cy='5' rx='2' ry='1'/><ellipse rx='1'/>",
            { "M10,5C10,7.761,7.761,10,5,10C2.239,10,0,7.761,0,5C0,2.239,2.239,0,5,0C7.761,0,10,2.239,10,5Z",
                "M7,5C7,5.552,6.105,6,5,6C3.895,6,3,5.552,3,5C3,4.448,3.895,4,5,4C6.105,4,7,4.448,7,5Z",
                "M1,0C1,0.552,0.552,1,0,1C-0.552,1,-1,0.552,-1,0C-1,-0.552,-0.552,-1,0,-1C0.552,-1,1,-0.552,1,0Z" } },
        { "line, polyline, polygon (an odd number ends the points)",
            "<line x1='1' y1='2' x2='3' y2='4' stroke='#000'/><polyline points='0,0 1,1 2,0 9'/>"
            "<polygon points='0 0,5 0 5 5'/>",
            { "M1,2L3,4", "M0,0L1,1L2,0", "M0,0L5,0L5,5Z" } },
        { "units and percentages", "<rect x='1in' y='50%' width='6pt' height='1em'/><circle cx='10%' r='1mm'/>",
            { "M96,50L104,50L104,66L96,66Z",
                "M13.78,0C13.78,2.087,12.087,3.78,10,3.78C7.913,3.78,6.22,2.087,6.22,0C6.22,-2.087,7.913,-3.78,10,-3."
                "78C12."
                "087,-3.78,13.78,-2.087,13.78,0Z" } },
        { "transforms compose as SVG composes them: own inside the parent's",
            "<g transform='translate(10,0)'><rect width='1' height='1' transform='scale(2) rotate(90)'/></g>",
            { "M10,0L10,2L8,2L8,0Z" } },
        { "rotate about a centre", "<rect width='2' height='2' transform='rotate(180 1 1)'/>",
            { "M2,2L0,2L0,0L2,0Z" } },
        { "an invalid transform is none", "<rect width='1' height='1' transform='scale(2' />",
            { "M0,0L1,0L1,1L0,1Z" } },
        { "viewBox and preserveAspectRatio", "<rect width='10' height='10'/>", { "M25,0L75,0L75,50L25,50Z" },
            "width='100' height='50' viewBox='0 0 10 10'" },
        { "viewBox stretched", "<rect width='10' height='10'/>", { "M0,0L100,0L100,50L0,50Z" },
            "width='100' height='50' viewBox='0 0 10 10' preserveAspectRatio='none'" },
        { "nested svg with its own viewport",
            "<svg x='10' y='10' width='20' height='20' viewBox='0 0 2 2'><rect width='1' height='1'/></svg>",
            { "M10,10L20,10L20,20L10,20Z" } },
        { "use, defs never drawn",
            "<defs><rect id='r' width='1' height='1'/></defs><use href='#r' x='5'/>"
            "<use xlink:href='#r' transform='translate(0,5)'/>",
            { "M5,0L6,0L6,1L5,1Z", "M0,5L1,5L1,6L0,6Z" } },
        { "use of a use",
            "<defs><rect id='r' width='1' height='1'/><use id='u' href='#r' x='1'/></defs>"
            "<use href='#u' x='1'/>",
            { "M2,0L3,0L3,1L2,1Z" } },
        { "a symbol shown at the use's size",
            "<symbol id='s' viewBox='0 0 1 1'><rect width='1' height='1'/></symbol><use href='#s' width='4' "
            "height='4'/>",
            { "M0,0L4,0L4,4L0,4Z" } },
        { "display none, visibility hidden, conditions",
            "<g display='none'><rect width='1' height='1'/></g><rect width='1' height='1' visibility='hidden'/>"
            "<g visibility='hidden'><rect width='2' height='2' visibility='visible'/></g>"
            "<switch><rect width='3' height='3' requiredExtensions='x'/><rect width='4' height='4'/>"
            "<rect width='5' height='5'/></switch>",
            { "M0,0L2,0L2,2L0,2Z", "M0,0L4,0L4,4L0,4Z" } },
        { "nothing painted is not drawn",
            "<rect width='24' height='24' fill='none'/><rect width='9' height='9' "
            "opacity='0'/><rect width='9' height='9' fill-opacity='0'/>",
            {} },
    };
    for (const auto& c : cases)
        checkGeometry(c);
}

TEST(FullReading, StylesCascadeAsCSSRanksThem)
{
    struct Case {
        const char* name;
        const char* body;
        double fill; // the rect's fill coverage; 0: none
    };
    const Case cases[] = {
        { "presentation attribute", "<rect fill='none'/>", 0 },
        { "inherited", "<g fill='none'><rect/></g>", 0 },
        { "style attribute beats the attribute", "<rect fill='none' style='fill:red'/>", 1 },
        { "type selector beats the attribute", "<style>rect{fill-opacity:.5}</style><rect fill-opacity='1'/>", 0.5 },
        { "class", "<style>.a{fill:none}</style><rect class='b a'/>", 0 },
        { "id beats class", "<style>#r{fill:red}.a{fill:none}</style><rect id='r' class='a'/>", 1 },
        { "descendant and group", "<style>g rect, circle{fill:none}</style><g><g><rect/></g></g>", 0 },
        { "child combinator", "<style>g > rect{fill:none}</style><g><a><rect/></a></g>", 1 },
        { "later rule of the same weight", "<style>rect{fill:none} rect{fill:red}</style><rect/>", 1 },
        { "style attribute beats the sheet", "<style>rect{fill:none}</style><rect style='fill:red'/>", 1 },
        { "important beats the style attribute", "<style>rect{fill:none!important}</style><rect style='fill:red'/>",
            0 },
        { "an invalid value changes nothing", "<g fill='none'><rect fill='bogus'/></g>", 0 },
        { "a colour name is a colour", "<g fill='none'><rect fill='Tomato'/></g>", 1 },
        { "a transparent colour", "<rect fill='rgba(0,0,0,0.25)'/>", 0.25 },
        { "currentColor", "<g color='#00000080'><rect fill='currentColor'/></g>", 128 / 255.0 },
        { "a reference to nothing, with a fallback", "<rect fill='url(#nothing) #123'/>", 1 },
        { "a reference to nothing", "<rect fill='url(#nothing)'/>", 0 },
        { "opacity of one part goes into its paint", "<rect opacity='.5' fill-opacity='.5'/>", 0.25 },
        { "selectors the sheet does not know are left out", "<style>rect:hover{fill:none}</style><rect/>", 1 },
        { "comments and at-rules",
            "<style>/* x */@media print{rect{fill:none}} rect{/*y*/fill-opacity:.5}</style><rect/>", 0.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        body.insert(body.find("<rect") + 5, " width='1' height='1'");
        const auto drawing = read(body);
        if (c.fill == 0) {
            EXPECT_TRUE(drawing.paths.empty());
            continue;
        }
        ASSERT_EQ(drawing.painting.paints.size(), 1u);
        EXPECT_NEAR(drawing.painting.paints[0].fillOpacity, c.fill, 1e-9);
    }
}

TEST(FullReading, PaintsFillsStrokesAndGroupsAsAViewerDoes)
{
    const auto drawing
        = read("<g opacity='.5'><rect width='10' height='10' fill-rule='evenodd' stroke='red' stroke-width='10%'"
               " stroke-linecap='round' stroke-linejoin='bevel' stroke-miterlimit='7' stroke-dasharray='1,2,3'"
               " stroke-dashoffset='1' stroke-opacity='.5' transform='scale(2)'/><circle r='1'/></g>");
    ASSERT_EQ(drawing.paths.size(), 2u);
    const auto& painting = drawing.painting;
    const gfx::Paint& rect = painting.paints[0];
    EXPECT_EQ(rect.fillRule, gfx::FillRule::EvenOdd);
    EXPECT_EQ(rect.fillOpacity, 1);
    EXPECT_EQ(rect.strokeOpacity, 0.5);
    ASSERT_TRUE(rect.isStroked());
    const gfx::StrokeStyle& stroke = painting.strokes[rect.stroke];
    EXPECT_EQ(stroke.width, 10) << "10% of the viewport's diagonal measure";
    EXPECT_EQ(stroke.cap, gfx::LineCap::Round);
    EXPECT_EQ(stroke.join, gfx::LineJoin::Bevel);
    EXPECT_EQ(stroke.miterLimit, 7);
    EXPECT_EQ(stroke.dashes, (std::vector<double> { 1, 2, 3, 1, 2, 3 })) << "an odd list repeats";
    EXPECT_EQ(stroke.dashOffset, 1);
    EXPECT_EQ(stroke.transform, gfx::AffineTransform::scale(2, 2)) << "the stroke scales with its shape";
    EXPECT_FALSE(painting.paints[1].isStroked());
    EXPECT_EQ(painting.groups, (std::vector<gfx::OpacityGroup> { { 0, 2, 0.5 } }));

    // Fill and stroke of one shape at an opacity are one group, so the fill does not show
    // through the stroke.
    const auto both = read("<rect width='1' height='1' opacity='.5' stroke='#000'/>");
    EXPECT_EQ(both.painting.groups, (std::vector<gfx::OpacityGroup> { { 0, 1, 0.5 } }));
}

TEST(FullReading, GradientsAndClipsShapeTheCoverage)
{
    const auto drawing = read(
        "<defs><linearGradient id='g'><stop offset='0' stop-opacity='0'/><stop offset='1' style='stop-color:red'/>"
        "</linearGradient><linearGradient id='h' xlink:href='#g' x2='0' y2='1'/>"
        "<radialGradient id='one'><stop offset='.5' stop-opacity='.25'/></radialGradient>"
        "<clipPath id='c'><circle cx='5' cy='5' r='5'/><rect width='2' height='2' clip-rule='evenodd'/></clipPath>"
        "</defs><rect x='10' width='10' height='20' fill='url(#h)'/><rect width='1' height='1' fill='url(#one)'/>"
        "<g clip-path='url(#c)'><rect width='100' height='100'/></g>");
    ASSERT_EQ(drawing.paths.size(), 3u);
    const auto& painting = drawing.painting;
    ASSERT_EQ(painting.gradients.size(), 1u);
    const gfx::Gradient& gradient = painting.gradients[0];
    EXPECT_EQ(gradient.stops, (std::vector<gfx::Gradient::Stop> { { 0, 0 }, { 1, 1 } }))
        << "stops of the gradient named";
    EXPECT_EQ(gradient.transform.map({ 0, 1 }), (gfx::Point { 10, 20 })) << "over the rect's box, top to bottom";
    EXPECT_EQ(painting.paints[0].fillGradient, 0u);
    EXPECT_EQ(painting.paints[1].fillOpacity, 0.25) << "one stop is one coverage";
    ASSERT_EQ(painting.clips.size(), 1u);
    EXPECT_EQ(painting.clips[0].rules, (std::vector<gfx::FillRule> { gfx::FillRule::NonZero, gfx::FillRule::EvenOdd }));
    EXPECT_EQ(painting.groups, (std::vector<gfx::OpacityGroup> { { 2, 3, 1, 0 } }));
}

TEST(FullReading, SaysWhatItDoesNotDrawAndKeepsItsCanvas)
{
    const auto drawing = read("<text>a</text><text>b</text><image/><rect width='1' height='1' mask='url(#m)'/>"
                              "<path d='M0,0L1,1' stroke='#000' marker-end='url(#m)'/>",
        "viewBox='0 0 24 12'");
    ASSERT_TRUE(drawing.viewport);
    EXPECT_EQ(*drawing.viewport, (gfx::Size { 24, 12 })) << "no size: the viewBox's";
    EXPECT_EQ(svg::describeNotDrawn(drawing.notDrawn),
        (std::vector<std::string> { "1 image element not drawn", "1 shape's markers not drawn", "1 mask not applied",
            "2 text elements not drawn" }));
    EXPECT_FALSE(read("<rect width='1' height='1'/>", "").viewport) << "nothing says how large it is";
}

TEST(FullReading, HostileDrawingsEndWithOneLine)
{
    struct Case {
        const char* name;
        std::string body;
        const char* line;
        size_t paths;
    };
    std::string chain = "<rect id='u0' width='1' height='1'/>";
    for (int i = 1; i < 100; ++i)
        chain += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i - 1) + "'/>";
    std::string laughs = "<rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            laughs += "<use href='#l" + std::to_string(level - 1) + "'/>";
        laughs += "</g>";
    }
    const Case cases[] = {
        { "a use of itself", "<g id='a'><rect width='1' height='1'/><use href='#a'/></g><use id='b' href='#b'/>",
            "the SVG text: a use element refers to itself, or to an element it stands in; it is not drawn", 1 },
        { "a long chain of uses", "<defs>" + chain + "</defs><use href='#u99'/>",
            "the SVG text: use elements refer through more than 32 others; the rest is not drawn", 0 },
        { "uses of uses of uses", "<defs>" + laughs + "</defs><use href='#l9'/>",
            "Stopped reading the SVG text: its use elements draw more than 100000 elements", 44'995 },
        { "a stroke too wide", "<path d='M0,0L1,1' stroke='#000' stroke-width='1e30'/>",
            "the SVG text: a stroke-width of 1e+30 is out of range; that stroke is not drawn", 1 },
        { "dashes that never end", "<path d='M0,0L1e6,0' stroke='#000' stroke-dasharray='1e-3'/>",
            "the SVG text: a dash pattern would make more than 100000 dashes; stroked solid", 1 },
        { "a viewBox of no area", "<svg viewBox='0 0 0 1'><rect width='1' height='1'/></svg>",
            "the SVG text: a viewBox of no area draws nothing", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture capture;
        // Budgets of size, not of time: a loaded machine must not change the line.
        svg::WalkLimits patient;
        patient.mostTime = std::chrono::minutes(10);
        const auto drawing = svg::readSVGDrawing(
            "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + c.body + "</svg>", "the SVG text",
            patient);
        EXPECT_EQ(capture.lines(), std::vector<std::string> { c.line });
        EXPECT_EQ(drawing.paths.size(), c.paths);
    }
}

TEST(FullReading, WrittenBackItReadsTheSame)
{
    const auto drawing = read("<g opacity='.5' transform='skewX(20)'><path d='M0,0Q5,9 9,0A3,2 10 1 0 1,1Z'"
                              " stroke='#000' stroke-width='2' fill-rule='evenodd'/><circle r='3'/></g>"
                              "<rect width='3' height='3' stroke='#000' stroke-dasharray='1' transform='scale(3)'/>"
                              "<defs><radialGradient id='r' spreadMethod='reflect' fx='.2'><stop stop-opacity='0'/>"
                              "<stop offset='.7'/></radialGradient><clipPath id='c'><circle r='4' clip-rule='evenodd'/>"
                              "</clipPath></defs><g clip-path='url(#c)'><rect width='9' height='5' fill='url(#r)'"
                              " stroke='url(#r)' transform='scale(2,1)'/></g>");
    ASSERT_EQ(drawing.painting.gradients.size(), 2U); // the fill's and the stroke's
    ASSERT_EQ(drawing.painting.clips.size(), 1U);
    const auto again = svg::readSVGDrawing(svg::SVGStringFromDrawing(drawing));
    EXPECT_EQ(pathData(again), pathData(drawing));
    EXPECT_EQ(again.painting.groups, drawing.painting.groups);
    EXPECT_EQ(again.painting.gradients, drawing.painting.gradients);
    ASSERT_EQ(again.painting.clips.size(), 1U);
    EXPECT_EQ(again.painting.clips[0].rules, drawing.painting.clips[0].rules);
    EXPECT_EQ(svg::SVGPathData(*again.painting.clips[0].paths.at(0)),
        svg::SVGPathData(*drawing.painting.clips[0].paths.at(0)));
    ASSERT_EQ(again.painting.paints.size(), drawing.painting.paints.size());
    for (size_t i = 0; i < drawing.painting.paints.size(); ++i) {
        EXPECT_EQ(again.painting.paints[i].fillRule, drawing.painting.paints[i].fillRule);
        EXPECT_EQ(again.painting.paints[i].isStroked(), drawing.painting.paints[i].isStroked());
        EXPECT_EQ(again.painting.paints[i].fillGradient, drawing.painting.paints[i].fillGradient);
        EXPECT_EQ(again.painting.paints[i].strokeGradient, drawing.painting.paints[i].strokeGradient);
    }
    EXPECT_EQ(again.viewport, drawing.viewport);
}
