#include "gfx/paint.h"

#include "gfx/bitmap.h"

#include <gtest/gtest.h>

using namespace kaleon;
using gfx::Painting;

namespace {

std::shared_ptr<const gfx::Path> rectangle(double x, double y, double width, double height)
{
    gfx::Path path;
    path.moveTo({ x, y });
    path.lineTo({ x + width, y });
    path.lineTo({ x + width, y + height });
    path.lineTo({ x, y + height });
    path.closeSubpath();
    return std::make_shared<const gfx::Path>(std::move(path));
}

// The coverage of each pixel asked for, after drawing `paths` as `painting` paints them on a
// 40 × 40 bitmap.
std::vector<double> coverage(
    const gfx::PathList& paths, const Painting& painting, std::initializer_list<gfx::Point> pixels)
{
    const auto bitmap = gfx::Bitmap::createTinted(40, 40, gfx::Color::black());
    {
        const auto context = bitmap->createContext();
        gfx::drawPainting(context.get(), paths, painting, gfx::Color::black());
    }
    cairo_surface_flush(bitmap->surface());
    std::vector<double> values;
    for (const auto& p : pixels)
        values.push_back(std::round(bitmap->pixel(static_cast<int>(p.x), static_cast<int>(p.y)).alpha * 100) / 100);
    return values;
}

} // namespace

TEST(Painting, GroupsCountOverlapsOnceAndClipsCut)
{
    const gfx::PathList paths { rectangle(0, 0, 20, 20), rectangle(10, 10, 20, 20) };
    Painting painting;
    painting.paints.resize(2);
    painting.groups.push_back({ 0, 2, 0.5 });
    EXPECT_EQ(coverage(paths, painting, { { 5, 5 }, { 15, 15 }, { 35, 35 } }), (std::vector<double> { 0.5, 0.5, 0 }));

    painting.groups = { { 0, 2, 1, 0 } };
    painting.clips.push_back({ { rectangle(0, 0, 12, 40) }, { gfx::FillRule::NonZero } });
    EXPECT_EQ(coverage(paths, painting, { { 5, 5 }, { 11, 15 }, { 15, 15 } }), (std::vector<double> { 1, 1, 0 }));
    EXPECT_EQ(gfx::paintedBox(paths, painting), (gfx::Rect { 0, 0, 12, 30 })) << "what shows through the clip";
}

TEST(Painting, StrokesFollowTheirShapesSpaceAndGradientsVaryCoverage)
{
    // A line 2 wide, in a space stretched four times across: 8 wide on the bitmap.
    gfx::Path line;
    line.moveTo({ 20, 0 });
    line.lineTo({ 20, 40 });
    Painting painting;
    gfx::Paint paint;
    paint.fillOpacity = 0;
    paint.strokeOpacity = 1;
    paint.stroke = 0;
    painting.paints.push_back(paint);
    gfx::StrokeStyle stroke;
    stroke.width = 2;
    stroke.transform = gfx::AffineTransform::scale(4, 1);
    painting.strokes.push_back(stroke);
    const gfx::PathList paths { std::make_shared<const gfx::Path>(line) };
    EXPECT_EQ(coverage(paths, painting, { { 16.5, 5 }, { 23.5, 5 }, { 15, 5 }, { 25, 5 } }),
        (std::vector<double> { 1, 1, 0, 0 }));
    EXPECT_EQ(gfx::paintedBox(*paths[0], paint, painting), (gfx::Rect { 16, -1, 8, 42 }));

    // A fill fading in from left to right.
    Painting faded;
    gfx::Paint fill;
    fill.fillGradient = 0;
    faded.paints.push_back(fill);
    faded.gradients.push_back(
        { gfx::Gradient::Kind::Linear, gfx::Gradient::Spread::Pad, 0, 0, 40, 0, 0, { { 0, 0 }, { 1, 1 } }, {} });
    const auto values = coverage({ rectangle(0, 0, 40, 40) }, faded, { { 0, 5 }, { 20, 5 }, { 39, 5 } });
    EXPECT_LT(values[0], 0.05);
    EXPECT_NEAR(values[1], 0.5, 0.05);
    EXPECT_GT(values[2], 0.95);
}

// Cairo's gradients work in 16.16 fixed point; a drawing in large coordinates, or a gradient far
// below a pixel, must still paint rather than leave the surface failed.
TEST(Painting, GradientsInAnyCoordinatesPaintAndLeaveTheSurfaceSound)
{
    struct Case {
        const char* what;
        gfx::Gradient gradient;
        double left, middle, right; // coverage at x = 0, 10, 39
    };
    using gfx::AffineTransform;
    using Spread = gfx::Gradient::Spread;
    const auto linear = [](double x1, double x2, AffineTransform transform, Spread spread = Spread::Pad) {
        return gfx::Gradient { gfx::Gradient::Kind::Linear, spread, x1, 0, x2, 0, 0, { { 0, 0 }, { 1, 1 } },
            transform };
    };
    const Case cases[] = {
        { "a map's coordinates, scaled down", linear(0, 4e5, AffineTransform::scale(1e-4, 1)), 0, 0.26, 1 },
        { "far off to the left: its end throughout", linear(0, 40, { 2, 0, 0, 1, -1e6, 0 }), 1, 1, 1 },
        { "far below a pixel long: a step", linear(5, 5.0001, {}), 0, 1, 1 },
        { "stripes starting far away", linear(1e6, 1e6 + 20, {}, Spread::Repeat), 0.03, 0.53, 0.98 },
        { "stripes far below a pixel: their average", linear(0, 1e-5, {}, Spread::Reflect), 0.5, 0.5, 0.5 },
        { "no length: its last stop", linear(20, 20, {}), 1, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Painting painting;
        gfx::Paint fill;
        fill.fillGradient = 0;
        painting.paints.push_back(fill);
        painting.gradients.push_back(c.gradient);
        const auto bitmap = gfx::Bitmap::createTinted(40, 40, gfx::Color::black());
        const auto context = bitmap->createContext();
        gfx::drawPainting(context.get(), { rectangle(0, 0, 40, 40) }, painting, gfx::Color::black());
        ASSERT_EQ(cairo_status(context.get()), CAIRO_STATUS_SUCCESS);
        cairo_surface_flush(bitmap->surface());
        const auto at = [&](int x) { return bitmap->pixel(x, 5).alpha; };
        EXPECT_NEAR(at(0), c.left, 0.05);
        EXPECT_NEAR(at(10), c.middle, 0.05);
        EXPECT_NEAR(at(39), c.right, 0.05);
    }
}

TEST(Painting, MitersReachAsFarAsTheirLimitLets)
{
    // A right angle: its miter reaches √2 half widths from the corner, inside a limit of 4, and
    // one half width once the limit is 1.
    gfx::Path corner;
    corner.moveTo({ 0, 10 });
    corner.lineTo({ 10, 10 });
    corner.lineTo({ 10, 20 });
    Painting painting;
    gfx::Paint paint;
    paint.stroke = 0;
    paint.strokeOpacity = 1;
    gfx::StrokeStyle stroke;
    stroke.width = 2;
    painting.strokes.push_back(stroke);
    const auto box = gfx::paintedBox(corner, paint, painting);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->minY(), 10 - std::sqrt(2.0), 1e-9);
    painting.strokes[0].miterLimit = 1;
    EXPECT_EQ(gfx::paintedBox(corner, paint, painting), (gfx::Rect { -1, 9, 12, 12 }));
}
