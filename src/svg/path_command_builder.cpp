#include "svg/path_command_builder_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kaleon::svg {

void PathCommandBuilder::arcTo(double rx, double ry, double degrees, bool largeArc, bool sweep, gfx::Point end)
{
    const gfx::Point start = m_current;
    if (start == end)
        return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double angle = std::fmod(degrees, 360.0) * std::numbers::pi / 180;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // The start point in the ellipse's own axes, halfway from the end, and then in units of the
    // radii (so that huge radii never overflow a square).
    const double halfX = (start.x - end.x) / 2;
    const double halfY = (start.y - end.y) / 2;
    double px = (cosine * halfX + sine * halfY) / rx;
    double py = (-sine * halfX + cosine * halfY) / ry;
    double lambda = px * px + py * py;
    if (!(rx > 0) || !(ry > 0) || !std::isfinite(lambda) || !(lambda > 0)) {
        lineTo(end);
        return;
    }
    if (lambda > 1) {
        // Too small to reach: the smallest ellipse of these proportions that does.
        const double grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
        px /= grow;
        py /= grow;
        lambda = 1;
    }
    const double sign = largeArc != sweep ? 1 : -1;
    const double coefficient = sign * std::sqrt(std::max(0.0, (1 - lambda) / lambda));
    // The centre and both ends on the unit circle the ellipse is made from.
    const double ux = px - coefficient * py;
    const double uy = py + coefficient * px;
    const double vx = -px - coefficient * py;
    const double vy = -py + coefficient * px;
    const double centreX = cosine * coefficient * py * rx - sine * -coefficient * px * ry + (start.x + end.x) / 2;
    const double centreY = sine * coefficient * py * rx + cosine * -coefficient * px * ry + (start.y + end.y) / 2;
    const double startAngle = std::atan2(uy, ux);
    double sweepAngle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * std::numbers::pi;
    else if (sweep && sweepAngle < 0)
        sweepAngle += 2 * std::numbers::pi;
    if (!std::isfinite(centreX) || !std::isfinite(centreY) || !std::isfinite(sweepAngle)) {
        lineTo(end);
        return;
    }

    const auto pointAt = [&](double t) {
        const double x = rx * std::cos(t);
        const double y = ry * std::sin(t);
        return gfx::Point { centreX + cosine * x - sine * y, centreY + sine * x + cosine * y };
    };
    const auto tangentAt = [&](double t) {
        const double x = -rx * std::sin(t);
        const double y = ry * std::cos(t);
        return gfx::Point { cosine * x - sine * y, sine * x + cosine * y };
    };
    const int segments
        = std::max(1, static_cast<int>(std::ceil(std::fabs(sweepAngle) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweepAngle / segments;
    // The handle length that makes a cubic follow a circular arc of `step` closely.
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    double t = startAngle;
    gfx::Point from = start;
    for (int i = 0; i < segments; ++i) {
        const double next = t + step;
        const gfx::Point to = i + 1 == segments ? end : pointAt(next);
        const gfx::Point d0 = tangentAt(t);
        const gfx::Point d1 = tangentAt(next);
        curveTo({ from.x + handle * d0.x, from.y + handle * d0.y }, { to.x - handle * d1.x, to.y - handle * d1.y }, to);
        from = to;
        t = next;
    }
}

} // namespace kaleon::svg
