/*
 * Removes self-crossings from a loop around an axis by flattening it, finding one crossing,
 * cutting off a stretch in 3D and starting again. The flattened copy serves only to find the
 * crossing; its segment indices and parameter are then applied to the 3D points. It is rebuilt
 * after each cut, because the indices, the mean radius and the turn all change with the points.
 * The work ends when no crossing is left, the loop no longer goes round the axis, or fewer than 4
 * points remain.
 */
#include "geometry/trimlines/LoopUntangling.h"

#include <array>
#include <cmath>
#include <optional>

namespace fendral::geometry::trimlines {

namespace {

constexpr double kTurnPi = 3.14159265358979323846;

using Point2 = std::array<double, 2>;

struct Crossing {
    std::size_t first = 0; // segment first .. first + 1
    std::size_t second = 0; // a later segment, not next to the first
    double t = 0.0; // along the first segment
};

double cross2(const Point2& o, const Point2& a, const Point2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Where the open segments ab and cd cross properly; touching ends do not count.
std::optional<double> properCrossing(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    const double d1 = cross2(a, b, c);
    const double d2 = cross2(a, b, d);
    const double d3 = cross2(c, d, a);
    const double d4 = cross2(c, d, b);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) {
        // d3 and d4 are proportional to the signed distances of a and b from the line cd, so the
        // crossing divides ab in their ratio: 3 and -1 give t = 0.75. Their signs differ here, so
        // the divisor is not zero.
        return d3 / (d3 - d4);
    }
    return std::nullopt;
}

struct Unrolled {
    std::vector<Point2> points;
    double turn = 0.0; // across-distance of one full turn, signed
};

// Needs at least one point; the caller's size test provides that.
Unrolled unroll(const std::vector<core::Vec3>& loop, const mesh::geom::AxisFrame& frame, const core::Vec3& axis)
{
    Unrolled out;
    const std::size_t n = loop.size();
    std::vector<double> azimuths(n);
    double radius = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const core::Vec3 d = loop[i] - axis;
        const double side = core::dot(d, frame.side);
        const double front = core::dot(d, frame.front);
        azimuths[i] = std::atan2(side, front);
        radius += std::hypot(side, front);
    }
    radius = std::max(radius / static_cast<double>(n), 1.0);
    out.points.resize(n);
    double unwrapped = azimuths[0];
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            // The remainder takes the short way round, so a step from 3.1 to -3.1 radians counts
            // as about +0.08 and not -6.2, and the curve runs on across the seam.
            unwrapped += std::remainder(azimuths[i] - azimuths[i - 1], 2.0 * kTurnPi);
        }
        out.points[i] = {unwrapped * radius, core::dot(loop[i] - axis, frame.up)};
    }
    const double closing = std::remainder(azimuths[0] - azimuths[n - 1], 2.0 * kTurnPi);
    out.turn = (unwrapped + closing - azimuths[0]) * radius;
    // A full round gives about 2 pi times the radius and no round gives about 0; half a turn
    // separates the two, and the exact 0.0 is what the caller tests for.
    if (std::abs(out.turn) < kTurnPi * radius) {
        out.turn = 0.0;
    }
    return out;
}

std::optional<Crossing> firstCrossing(const Unrolled& curve)
{
    const std::size_t n = curve.points.size();
    const auto end = [&](std::size_t k, double shift) {
        const Point2& p = curve.points[(k + 1) % n];
        // The last segment ends at point 0 one turn further on, not back at the start of the flat
        // strip.
        return Point2{p[0] + (k + 1 == n ? curve.turn : 0.0) + shift, p[1]};
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            // The first and last segments share point 0, so they are neighbours too.
            if (i == 0 && j + 1 == n) {
                continue;
            }
            // The flat curve repeats every turn, so the later segment is also tried one turn to
            // either side; otherwise crossings over the seam would be missed.
            for (const double shift : {-curve.turn, 0.0, curve.turn}) {
                const Point2& c = curve.points[j];
                const Point2 shiftedStart{c[0] + shift, c[1]};
                if (auto t = properCrossing(curve.points[i], end(i, 0.0), shiftedStart, end(j, shift))) {
                    return Crossing{i, j, *t};
                }
            }
        }
    }
    return std::nullopt;
}

double stretchLength(const std::vector<core::Vec3>& loop, std::size_t from, std::size_t to)
{
    double length = 0.0;
    const std::size_t n = loop.size();
    for (std::size_t k = from; k != to; k = (k + 1) % n) {
        length += core::distance(loop[k], loop[(k + 1) % n]);
    }
    return length;
}

} // namespace

std::vector<core::Vec3> untangleAroundAxis(const std::vector<core::Vec3>& input, const mesh::geom::AxisFrame& frame,
                                           double centreSide, double centreFront)
{
    std::vector<core::Vec3> loop = input;
    const core::Vec3 axis = frame.origin + frame.side * centreSide + frame.front * centreFront;
    while (loop.size() >= 4) {
        const Unrolled curve = unroll(loop, frame, axis);
        if (curve.turn == 0.0) {
            break;
        }
        const std::optional<Crossing> crossing = firstCrossing(curve);
        if (!crossing) {
            break;
        }
        const std::size_t n = loop.size();
        const std::size_t i = crossing->first;
        const std::size_t j = crossing->second;
        const core::Vec3 at = loop[i] + (loop[(i + 1) % n] - loop[i]) * crossing->t;
        // Inside: points i+1 .. j; outside: points j+1 .. i (round the end).
        const bool dropInside = stretchLength(loop, i, (j + 1) % n) <= stretchLength(loop, j, (i + 1) % n);
        // Both lengths include segments i and j whole, so the rest decides. With n = 10, i = 2 and
        // j = 5, dropping the inside keeps 0..2, the crossing and 6..9, while dropping the outside
        // keeps the crossing and 3..5. Either way the loop gets shorter, which ends the outer
        // while.
        std::vector<core::Vec3> kept;
        kept.reserve(n);
        if (dropInside) {
            kept.insert(kept.end(), loop.begin(), loop.begin() + static_cast<long>(i) + 1);
            kept.push_back(at);
            kept.insert(kept.end(), loop.begin() + static_cast<long>(j) + 1, loop.end());
        } else {
            kept.push_back(at);
            kept.insert(kept.end(), loop.begin() + static_cast<long>(i) + 1, loop.begin() + static_cast<long>(j) + 1);
        }
        loop = std::move(kept);
    }
    return loop;
}

} // namespace fendral::geometry::trimlines
