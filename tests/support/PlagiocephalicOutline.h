#pragma once

// The exact cranial measures of a horizontal cut through plagiocephalicHead (PlagiocephalicHead.h),
// taken from its exact outline rather than a mesh: the ellipse 140 x 170 mm with its
// back-right quarter pulled in by `flattening` of its radius, every coordinate multiplied by
// `scale`. The widths and diagonals are the outline's chords through its area centre (ML along
// x, AP along y, the diagonals at 60 and 120 degrees); the circumference is the length of its
// convex envelope, as a tape measures it. outlineMeasures measures any closed outline so, a
// mesh's cut included.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fendral::test {

struct OutlineMeasures {
    double ci = 0.0; // ML / AP x 100
    double cva = 0.0; // longer minus shorter diagonal, mm
    double cvai = 0.0; // CVA / shorter diagonal x 100
    double circumference = 0.0; // mm
};

// The measures of any closed outline (x, y), its last point joined to its first.
inline OutlineMeasures outlineMeasures(const std::vector<std::array<double, 2>>& outline)
{
    using P = std::array<double, 2>;
    const int n = static_cast<int>(outline.size());
    if (n < 3)
        return {};
    double area = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    for (int i = 0; i < n; ++i) {
        const P& a = outline[static_cast<std::size_t>(i)];
        const P& b = outline[static_cast<std::size_t>((i + 1) % n)];
        const double cross = a[0] * b[1] - b[0] * a[1];
        area += cross;
        cx += (a[0] + b[0]) * cross;
        cy += (a[1] + b[1]) * cross;
    }
    area /= 2.0;
    cx /= 6.0 * area;
    cy /= 6.0 * area;
    // The chord along a direction through the centre: the farthest crossings on either side.
    const auto chord = [&](double degrees) {
        const double dx = std::cos(degrees * M_PI / 180.0);
        const double dy = std::sin(degrees * M_PI / 180.0);
        double lowest = 1e9;
        double highest = -1e9;
        for (int i = 0; i < n; ++i) {
            const P& a = outline[static_cast<std::size_t>(i)];
            const P& b = outline[static_cast<std::size_t>((i + 1) % n)];
            const double ex = b[0] - a[0];
            const double ey = b[1] - a[1];
            const double den = -dx * ey + dy * ex;
            if (std::abs(den) < 1e-15)
                continue;
            const double rx = a[0] - cx;
            const double ry = a[1] - cy;
            const double u = (-rx * ey + ry * ex) / den; // along the chord
            const double v = (dx * ry - dy * rx) / den; // along the edge
            if (v < 0.0 || v > 1.0)
                continue;
            lowest = std::min(lowest, u);
            highest = std::max(highest, u);
        }
        return highest - lowest;
    };
    OutlineMeasures out;
    out.ci = chord(0.0) / chord(90.0) * 100.0;
    const double d1 = chord(60.0);
    const double d2 = chord(120.0);
    out.cva = std::abs(d1 - d2);
    out.cvai = out.cva / std::min(d1, d2) * 100.0;
    // Convex envelope by the monotone chain.
    std::vector<P> sorted = outline;
    std::sort(sorted.begin(), sorted.end());
    const auto turn = [](const P& o, const P& a, const P& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<P> hull(2 * sorted.size());
    std::size_t k = 0;
    for (const P& p : sorted) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0.0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0)
            --k;
        hull[k++] = sorted[i];
    }
    hull.resize(k - 1);
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const P& a = hull[i];
        const P& b = hull[(i + 1) % hull.size()];
        out.circumference += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return out;
}

inline OutlineMeasures plagiocephalicOutlineMeasures(double flattening, double scale)
{
    constexpr int n = 20000;
    std::vector<std::array<double, 2>> outline(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        const double x = 70.0 * std::cos(t);
        const double y = 85.0 * std::sin(t);
        const double w = std::max(0.0, std::cos(std::atan2(x, y) - 0.75 * M_PI));
        const double s = scale * (1.0 - flattening * w * w);
        outline[static_cast<std::size_t>(i)] = {x * s, y * s};
    }
    return outlineMeasures(outline);
}

} // namespace fendral::test
