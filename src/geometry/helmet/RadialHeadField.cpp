/*
 * Turns a head mesh into a table of radii by height and angle, and reads that table back at any
 * height and angle. buildRadialField drives the rest: robustZRange sets the height band, the mesh
 * is cut at planned heights, each cut becomes a polygon with a centroid, fitSpinePolynomial
 * smooths the centroids into an axis, and castStarRays fills one row of radii per slice. Slice j
 * has the same index in sliceZ, spine, invalidRays and the rows of radii, and centreAt and
 * radiusAt rely on that. The two readers blend neighbouring slices through the same bracket helper
 * and hold the end slices beyond the band.
 */
#include "geometry/helmet/RadialHeadField.h"

#include "geometry/head/HeadLineLoops.h"
#include "geometry/helmet/HarmonicProfileModel.h"

#include <vtkDataSet.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::helmet {

namespace {

constexpr double kRadialTwoPi = 6.283185307179586476925286766559;
// Upper limit on cuts per field. Above it the spacing is stretched rather than the band shortened,
// so 28 planes leave 27 gaps: a band of 270 mm gets a step of 10 mm.
constexpr int kRadialMaxPlanes = 28;

// Linear position of z between the bracketing slices: the index of the first height above z
// (1..J-1) and the weight of that upper slice. Callers handle the ends.
std::pair<std::size_t, double> radialBracketHeight(const std::vector<double>& heights, double z)
{
    // upper_bound finds the first height strictly above z. Since the callers have already dealt
    // with z at or beyond either end, hi - 1 and hi are both valid indices.
    const auto upper = std::upper_bound(heights.begin(), heights.end(), z);
    const std::size_t hi = static_cast<std::size_t>(upper - heights.begin());
    const double zLo = heights[hi - 1];
    const double zHi = heights[hi];
    // Two slices at practically the same height give weight 0, which avoids dividing by zero.
    // Otherwise z = 105 between 100 and 110 gives 0.5.
    const double weight = std::abs(zHi - zLo) <= 1e-12 ? 0.0 : (z - zLo) / (zHi - zLo);
    return {hi, weight};
}

// Z component of the cross product, positive when b lies counter-clockwise of a. It serves both
// the shoelace sums and the ray intersections below.
double radialCross2d(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

} // namespace

Point2 RadialField::centreAt(double z) const
{
    // A build that stops for too few slices leaves sliceZ filled and the spine empty, so the sizes
    // must be compared before spine is indexed.
    if (sliceZ.empty() || spine.size() != sliceZ.size())
        return {0.0, 0.0};
    if (sliceZ.size() == 1 || z <= sliceZ.front())
        return spine.front();
    if (z >= sliceZ.back())
        return spine.back();
    const auto [hi, w] = radialBracketHeight(sliceZ, z);
    const Point2& a = spine[hi - 1];
    const Point2& b = spine[hi];
    return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1])};
}

double RadialField::radiusAt(double angle, double z) const
{
    const int n = angularSamples;
    const std::size_t slices = sliceZ.size();
    if (slices == 0 || n <= 0 || radii.size() != slices * static_cast<std::size_t>(n))
        return 0.0;

    // fmod keeps the sign of the angle, so a negative remainder needs one more turn: -90 degrees
    // becomes 270.
    double reduced = std::fmod(angle, kRadialTwoPi);
    if (reduced < 0.0)
        reduced += kRadialTwoPi;
    // Position in units of rays: with 360 rays, 90.25 degrees gives u = 90.25, so ray 90 weighs
    // 0.75 and ray 91 weighs 0.25.
    const double u = reduced * n / kRadialTwoPi;
    const double base = std::floor(u);
    const double f = u - base;
    // A tiny negative angle plus a full turn can round to the full turn itself, making base equal
    // to n; the modulo brings that back to ray 0. Ray k1 wraps in the same way, so the last ray
    // blends with the first.
    const int k0 = ((static_cast<int>(base) % n) + n) % n;
    const int k1 = (k0 + 1) % n;
    auto rowValue = [&](std::size_t row) {
        const double* r = radii.data() + row * static_cast<std::size_t>(n);
        return (1.0 - f) * r[k0] + f * r[k1];
    };

    // Both end cases must return before the bracket lookup, which needs a slice on each side of z.
    if (slices == 1 || z <= sliceZ.front())
        return rowValue(0);
    if (z >= sliceZ.back())
        return rowValue(slices - 1);
    const auto [hi, w] = radialBracketHeight(sliceZ, z);
    return (1.0 - w) * rowValue(hi - 1) + w * rowValue(hi);
}

bool robustZRange(vtkDataSet* mesh, double lowPercentile, double highPercentile, double& zLow, double& zHigh)
{
    if (!mesh)
        return false;
    const vtkIdType count = mesh->GetNumberOfPoints();
    if (count < 3)
        return false;
    std::vector<double> heights(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        heights[static_cast<std::size_t>(i)] = p[2];
    }
    // nth_element reorders the heights but loses none, so the second call can work on the same
    // array without a full sort. For 1001 points, fraction 0.01 selects rank 10.
    auto orderStatistic = [&](double fraction) {
        const double q = std::clamp(fraction, 0.0, 1.0);
        const auto rank = static_cast<std::size_t>(std::floor(static_cast<double>(heights.size() - 1) * q + 0.5));
        std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(rank), heights.end());
        return heights[rank];
    };
    // Both outputs are written before the span is tested, so a flat mesh returns false with its
    // heights already stored.
    zLow = orderStatistic(lowPercentile);
    zHigh = orderStatistic(highPercentile);
    return zHigh - zLow > 1e-6;
}

// Solves the normal equations of the least-squares fit, one system for x and one for y, with the
// same matrix.
bool fitSpinePolynomial(const std::vector<double>& sliceZ, const std::vector<Point2>& centroids, int degree,
                        std::vector<Point2>& centres)
{
    const std::size_t n = sliceZ.size();
    centres.assign(n, Point2{0.0, 0.0});
    if (n == 0 || centroids.size() != n)
        return false;
    // m is the number of coefficients, one more than the degree. The fit needs more heights than
    // coefficients, so a quadratic takes at least 4 slices; with 3 the centroids are returned
    // unchanged.
    const int m = std::clamp(degree, 0, 3) + 1;
    if (static_cast<std::size_t>(m) >= n) {
        centres = centroids;
        return false;
    }

    double mean = 0.0;
    for (double z : sliceZ)
        mean += z;
    mean /= static_cast<double>(n);
    // Heights are shifted by their mean and divided by their largest distance from it, so t stays
    // within -1..1 and its powers stay comparable in size. Heights 100, 110 and 120 become -1, 0
    // and 1. The small starting value keeps the divisor above zero when all heights are equal.
    double scale = 1e-9;
    for (double z : sliceZ)
        scale = std::max(scale, std::abs(z - mean));

    auto basis = [&](double z) {
        const double t = (z - mean) / scale;
        std::array<double, 4> b{1.0, t, t * t, t * t * t};
        return b;
    };
    std::vector<double> normal(static_cast<std::size_t>(m * m), 0.0);
    std::vector<double> rhsX(static_cast<std::size_t>(m), 0.0);
    std::vector<double> rhsY(static_cast<std::size_t>(m), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = basis(sliceZ[i]);
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c)
                normal[static_cast<std::size_t>(r * m + c)] += b[r] * b[c];
            rhsX[static_cast<std::size_t>(r)] += b[r] * centroids[i][0];
            rhsY[static_cast<std::size_t>(r)] += b[r] * centroids[i][1];
        }
    }
    // Each solve leaves its coefficients in the right-hand side, which the evaluation loop below
    // reads. The y system gets its own copy of the matrix so that it starts from the original
    // sums.
    std::vector<double> normalForY = normal;
    if (!solveCholeskyInPlace(normal.data(), rhsX.data(), m) ||
        !solveCholeskyInPlace(normalForY.data(), rhsY.data(), m)) {
        // If either axis fails, both fall back to the centroids, so a centre never mixes a fitted
        // x with a raw y.
        centres = centroids;
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = basis(sliceZ[i]);
        double x = 0.0;
        double y = 0.0;
        for (int r = 0; r < m; ++r) {
            x += b[r] * rhsX[static_cast<std::size_t>(r)];
            y += b[r] * rhsY[static_cast<std::size_t>(r)];
        }
        centres[i] = {x, y};
    }
    return true;
}

Point2 polygonAreaCentroid(const std::vector<Point2>& polygon)
{
    const std::size_t n = polygon.size();
    if (n == 0)
        return {0.0, 0.0};
    auto mean = [&] {
        Point2 sum{0.0, 0.0};
        for (const Point2& p : polygon) {
            sum[0] += p[0];
            sum[1] += p[1];
        }
        return Point2{sum[0] / static_cast<double>(n), sum[1] / static_cast<double>(n)};
    };
    if (n < 3)
        return mean();
    // Shoelace sums over the closed ring. Reversing the polygon flips the sign of the area and of
    // both moments, so the quotient is the same for either direction. For the square (0,0), (2,0),
    // (2,2), (0,2) the area is 4 and cx is 24, giving x = 24 / (6 * 4) = 1.
    double twiceArea = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const double c = radialCross2d(a[0], a[1], b[0], b[1]);
        twiceArea += c;
        cx += (a[0] + b[0]) * c;
        cy += (a[1] + b[1]) * c;
    }
    const double area = 0.5 * twiceArea;
    // A polygon collapsed to a line has almost no area to divide by, so the plain mean of its
    // points stands in.
    if (std::abs(area) < 1e-12)
        return mean();
    return {cx / (6.0 * area), cy / (6.0 * area)};
}

void orientCounterClockwise(std::vector<Point2>& polygon)
{
    const std::size_t n = polygon.size();
    if (n < 3)
        return;
    // Only the sign matters here, so the sum is not halved.
    double twiceArea = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        twiceArea += radialCross2d(a[0], a[1], b[0], b[1]);
    }
    if (twiceArea < 0.0)
        std::reverse(polygon.begin(), polygon.end());
}

// Works in three passes: measure every ray, widen the failed ones if asked, then fill the unusable
// ones from the ring.
int castStarRays(const std::vector<Point2>& polygon, Point2 centre, int n, bool widen, int widenRadius, double* row)
{
    if (!row || n < 1)
        return 0;
    const std::size_t corners = polygon.size();
    std::vector<char> good(static_cast<std::size_t>(n), 0);
    int failed = 0;
    for (int k = 0; k < n; ++k) {
        const double theta = kRadialTwoPi * k / n;
        const double dx = std::sin(theta);
        const double dy = std::cos(theta);
        double radius = 0.0;
        int crossings = 0;
        if (corners >= 3) {
            for (std::size_t i = 0; i < corners; ++i) {
                const Point2& p = polygon[i];
                const Point2& q = polygon[(i + 1) % corners];
                const double ex = q[0] - p[0];
                const double ey = q[1] - p[1];
                // Solves centre + r * d = p + t * e for the distance r along the ray and the
                // position t on the edge. With the centre at the origin, d = (0, 1) and an edge
                // from (1, 2) to (-1, 2), denom is 2, r is 4 / 2 = 2 and t is 1 / 2. A denom near
                // zero means the edge runs parallel to the ray.
                const double denom = radialCross2d(dx, dy, ex, ey);
                if (std::abs(denom) < 1e-12)
                    continue;
                const double wx = p[0] - centre[0];
                const double wy = p[1] - centre[1];
                const double r = radialCross2d(wx, wy, ex, ey) / denom;
                const double t = radialCross2d(wx, wy, dx, dy) / denom;
                // Crossings behind or at the centre are dropped. Writing the test as a negation
                // also drops an r that is not a number.
                if (!(r > 0.0) || t < 0.0 || t > 1.0)
                    continue;
                radius = std::max(radius, r);
                // A corner is t = 1 on one edge and t = 0 on the next. Counting only t below 1
                // makes a ray through a corner one crossing instead of two.
                if (t < 1.0)
                    ++crossings;
            }
        }
        // The farthest crossing is stored even for a failed ray, or 0 if there was none; it stays
        // in the row when no usable ray exists to fill from.
        row[k] = radius;
        // More than one crossing means the contour folds back along this ray, and none means the
        // ray misses it. Either way no single radius describes the contour there.
        if (radius > 1e-9 && crossings == 1) {
            good[static_cast<std::size_t>(k)] = 1;
        } else {
            ++failed;
        }
    }

    // Widening reads good and writes usable. With a single array, a newly marked ray would be
    // widened in turn and the marks would creep around the ring.
    std::vector<char> usable = good;
    if (widen && failed > 0 && widenRadius > 0) {
        for (int k = 0; k < n; ++k) {
            if (good[static_cast<std::size_t>(k)])
                continue;
            // The index wraps at both ends: with 360 rays and a radius of 2, a failure at ray 0
            // marks 358, 359, 0, 1 and 2.
            for (int s = -widenRadius; s <= widenRadius; ++s)
                usable[static_cast<std::size_t>(((k + s) % n + n) % n)] = 0;
        }
    }

    const auto usableCount = std::count(usable.begin(), usable.end(), 1);
    // Past this point at least one usable ray exists, which is what ends the two searches below.
    if (usableCount == 0 || usableCount == n)
        return failed;
    std::vector<double> raw(row, row + n);
    for (int l = 0; l < n; ++l) {
        if (usable[static_cast<std::size_t>(l)])
            continue;
        int before = 1;
        while (!usable[static_cast<std::size_t>(((l - before) % n + n) % n)])
            ++before;
        int after = 1;
        while (!usable[static_cast<std::size_t>((l + after) % n)])
            ++after;
        // The nearer usable ray weighs more: with before = 1 and after = 3, f is 0.25, so the ray
        // before counts 0.75 and the one after 0.25.
        const double f = static_cast<double>(before) / std::max(1, before + after);
        row[l] = (1.0 - f) * raw[static_cast<std::size_t>(((l - before) % n + n) % n)] +
                 f * raw[static_cast<std::size_t>((l + after) % n)];
    }
    return failed;
}

RadialFieldParams headScanFieldParams(int angularSamples, double sliceSpacingMm, double zLowFraction,
                                      double zHighFraction, double contourSpacingMm, int minValidSlices)
{
    RadialFieldParams params;
    params.angularSamples = angularSamples;
    params.sliceSpacingMm = sliceSpacingMm;
    params.zLowFraction = zLowFraction;
    params.zHighFraction = zHighFraction;
    // Cutting one percent off each end keeps a few stray points from setting the height band.
    params.lowPercentile = 0.01;
    params.highPercentile = 0.99;
    params.contourSpacingMm = contourSpacingMm;
    params.minValidSlices = minValidSlices;
    params.widenInvalidRays = true;
    params.widenRadius = 2;
    params.maxInvalidFraction = 0.05;
    params.spineDegree = 2;
    return params;
}

// A failure returns the field as far as it was filled, with a diagnostic; valid turns true only at
// the very end, so callers must test it first.
RadialField buildRadialField(vtkDataSet* mesh, const RadialFieldParams& params)
{
    RadialField field;
    field.angularSamples = std::max(8, params.angularSamples);
    const int n = field.angularSamples;

    if (!mesh || mesh->GetNumberOfPoints() < 3) {
        field.diagnostics.emplace_back("Bos veya gecersiz mesh — radyal alan kurulamadi.");
        return field;
    }
    double robustLow = 0.0;
    double robustHigh = 0.0;
    if (!robustZRange(mesh, params.lowPercentile, params.highPercentile, robustLow, robustHigh)) {
        field.diagnostics.emplace_back("Robust Z araligi cikarilamadi (dejenere mesh).");
        return field;
    }
    field.robustZMin = robustLow;
    field.robustSpan = robustHigh - robustLow;
    field.zLow = field.robustZMin + field.robustSpan * params.zLowFraction;
    field.zHigh = field.robustZMin + field.robustSpan * params.zHighFraction;

    double step = params.sliceSpacingMm > 0.25 ? params.sliceSpacingMm : 0.25;
    const double band = field.zHigh - field.zLow;
    // Planes start at zLow, and the last one may fall short of zHigh: a band of 100 with a step of
    // 30 gives 4 planes, at offsets 0, 30, 60 and 90. At least one plane is always planned.
    int planned = std::max(1, static_cast<int>(std::floor(band / step)) + 1);
    if (planned > kRadialMaxPlanes) {
        planned = kRadialMaxPlanes;
        // The recomputed step puts the last plane at zHigh again, so the cap costs resolution but
        // not coverage.
        step = band / (kRadialMaxPlanes - 1);
        field.diagnostics.push_back("RadialField dilim sayisi tavanlandi (" + std::to_string(kRadialMaxPlanes) + ").");
    }
    std::vector<double> heights(static_cast<std::size_t>(planned));
    for (int i = 0; i < planned; ++i)
        heights[static_cast<std::size_t>(i)] = field.zLow + i * step;

    const auto cuts = geometry::head::extractLineLoops(mesh, heights);
    std::vector<double> usableZ;
    std::vector<Point2> rawCentroids;
    std::vector<std::vector<Point2>> polygons;
    for (const auto& cut : cuts) {
        if (!cut.found || cut.loop.size() < 3)
            continue;
        std::vector<Point2> polygon = geometry::head::resampleClosedContour2D(cut.loop, params.contourSpacingMm);
        // When resampling leaves fewer than 8 points, the loop as cut is used instead.
        if (polygon.size() < 8)
            polygon = cut.loop;
        orientCounterClockwise(polygon);
        // The three lists grow together, and only for accepted cuts, so one index names the same
        // slice in each of them.
        usableZ.push_back(cut.height);
        rawCentroids.push_back(polygonAreaCentroid(polygon));
        polygons.push_back(std::move(polygon));
    }
    const int usable = static_cast<int>(usableZ.size());
    // Share of planned planes that gave a usable contour: 21 of 28 gives 0.75.
    field.Q_sec = planned < 1 ? 0.0 : static_cast<double>(usable) / planned;

    field.sliceZ = usableZ;
    if (usable < params.minValidSlices) {
        field.diagnostics.push_back("Yeterli gecerli eksenel kesit yok (J=" + std::to_string(usable) + ").");
        return field;
    }
    // A failed fit does not fail the build; the slices then use their own centroids as centres,
    // and a diagnostic records it.
    if (!fitSpinePolynomial(field.sliceZ, rawCentroids, params.spineDegree, field.spine)) {
        field.spine = rawCentroids;
        field.diagnostics.emplace_back("Spine polinom fit basarisiz — ham centroid kullanildi.");
    }

    field.radii.assign(static_cast<std::size_t>(usable) * static_cast<std::size_t>(n), 0.0);
    field.invalidRays.assign(static_cast<std::size_t>(usable), 0);
    int violations = 0;
    for (int j = 0; j < usable; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        // Rays start from the fitted spine centre, not from the slice's own centroid, and
        // castStarRays writes straight into row j of the table.
        const int failed = castStarRays(polygons[sj], field.spine[sj], n, params.widenInvalidRays, params.widenRadius,
                                        field.radii.data() + sj * static_cast<std::size_t>(n));
        field.invalidRays[sj] = failed;
        // The limit itself is still accepted: with 360 rays and a limit of 0.05, 18 failed rays
        // pass and 19 count as a violation.
        if (static_cast<double>(failed) / n > params.maxInvalidFraction)
            ++violations;
    }
    // Star-shape violations and a low Q_sec only add diagnostics. The field still becomes valid,
    // so a caller that cares must look at invalidRays, Q_sec or the messages.
    if (violations > 0) {
        field.diagnostics.push_back(
            "Star-shape ihlali: " + std::to_string(violations) + "/" + std::to_string(usable) + " dilimde >%" +
            std::to_string(static_cast<int>(params.maxInvalidFraction * 100.0)) + " isin maskelendi.");
    }
    if (field.Q_sec < 0.7)
        field.diagnostics.emplace_back("Q_sec < 0.7 — spektral yol guvenilmez, geometrik fallback onerilir.");
    field.valid = true;
    return field;
}

} // namespace fendral::tools::helmet
