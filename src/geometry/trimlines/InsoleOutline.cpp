/*
 * Turns a foot scan into a closed insole outline on its underside. buildInsoleOutline moves the
 * mesh points into foot coordinates (u forward, v towards the medial side, h up), picks the low
 * band by h, and then works in u and v until the final projection. The foot is first a Footprint,
 * a row of slices along u that each hold a lowest and highest v; shapeForefoot edits those slices
 * in place and footprintOutline joins them into a polygon. That polygon is smoothed, cut, offset
 * and resampled in this order, and its points are cast back onto the mesh. A footprint without
 * slices means failure.
 */
#include "geometry/trimlines/InsoleOutline.h"

#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::trimlines {

namespace {

// Foot coordinate system. The defaults serve a scan without a frame: forward is world +y, up is +z
// and side is -x. The axes must be unit length and perpendicular to each other, or toWorld no
// longer undoes toFoot.
struct FootAxes {
    core::Vec3 origin{};
    core::Vec3 forward{0.0, 1.0, 0.0};
    core::Vec3 up{0.0, 0.0, 1.0};
    core::Vec3 side{-1.0, 0.0, 0.0};

    // Projects the offset from the origin onto each axis, so the result is ordered (u, v, h) and
    // not (x, y, z). Code that indexes foot points relies on this: [0] is length, [1] is width,
    // [2] is height.
    core::Vec3 toFoot(const core::Vec3& p) const
    {
        const core::Vec3 d = p - origin;
        return {core::dot(d, forward), core::dot(d, side), core::dot(d, up)};
    }
    core::Vec3 toWorld(double u, double v, double h) const { return origin + forward * u + side * v + up * h; }
};

bool sliceEmpty(const Footprint& fp, std::size_t i)
{
    return fp.vMin[i] > fp.vMax[i];
}

// Positions outside the footprint land in the first or last slice, so callers can pass a window
// that overruns either end. With uStart 0 and slices of 2, x = 5 gives slice 2 and x = -3 gives
// slice 0. Needs at least one slice, as the upper clamp bound would otherwise be -1.
long sliceIndex(const Footprint& fp, double x)
{
    const long k = static_cast<long>(fp.vMin.size());
    return std::clamp(static_cast<long>(std::floor((x - fp.uStart) / fp.sliceWidth)), 0L, k - 1);
}

double sliceCentre(const Footprint& fp, std::size_t i)
{
    return fp.uStart + (static_cast<double>(i) + 0.5) * fp.sliceWidth;
}

// One pass of a 1-2-1 average. The two end values stay as they are, so the heel and toe borders do
// not shrink.
void smoothInner(std::vector<double>& values)
{
    if (values.size() < 3) {
        return;
    }
    // Averages read from this copy; reading from values would mix in neighbours already smoothed.
    // For 0, 4, 0 the middle becomes 2.
    const std::vector<double> previous = values;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        values[i] = 0.25 * previous[i - 1] + 0.5 * previous[i] + 0.25 * previous[i + 1];
    }
}

// Builds the hull with a monotone chain: sorted points give the lower chain from left to right,
// then the upper chain on the way back. The result is counterclockwise and does not repeat its
// first point. Points on one straight line collapse to the two ends, which is why the caller
// checks for three.
std::vector<Point2> convexHull(std::vector<Point2> points)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) {
        return points;
    }
    // Twice the signed area of o, a, b: positive for a left turn. Popping on zero as well drops
    // points lying in the middle of a straight edge.
    const auto turn = [](const Point2& o, const Point2& a, const Point2& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<Point2> hull(2 * points.size());
    std::size_t k = 0;
    for (const Point2& p : points) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0.0) {
            --k;
        }
        hull[k++] = p;
    }
    // The rightmost point already ends the lower chain, so the walk back starts one before it. The
    // bound lower keeps the popping from eating into the finished lower chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        const Point2& p = points[i - 1];
        while (k >= lower && turn(hull[k - 2], hull[k - 1], p) <= 0.0) {
            --k;
        }
        hull[k++] = p;
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    hull.resize(k - 1);
    return hull;
}

// Lowest and highest v where the hull boundary crosses u; false without a crossing.
bool hullSpanAt(const std::vector<Point2>& hull, double u, double& low, double& high)
{
    low = std::numeric_limits<double>::max();
    high = std::numeric_limits<double>::lowest();
    const std::size_t n = hull.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = hull[i];
        const Point2& b = hull[(i + 1) % n];
        // An edge at constant u has no usable slope and would divide by almost zero below. Both
        // its ends count instead, which matters at the first and last slice centres, where the
        // hull can have such an edge.
        if (std::abs(a[0] - b[0]) < 1e-9) {
            if (std::abs(a[0] - u) < 1e-9) {
                low = std::min({low, a[1], b[1]});
                high = std::max({high, a[1], b[1]});
            }
            continue;
        }
        // The small slack keeps a u that sits exactly on a corner from falling between two edges
        // through rounding; t is clamped afterwards so that v stays on the edge.
        const double lo = std::min(a[0], b[0]) - 1e-9;
        const double hi = std::max(a[0], b[0]) + 1e-9;
        if (u < lo || u > hi) {
            continue;
        }
        const double t = std::clamp((u - a[0]) / (b[0] - a[0]), 0.0, 1.0);
        const double v = a[1] + (b[1] - a[1]) * t;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return low <= high;
}

} // namespace

// Solves t^n + y^n = 1 for y, falling from 1 at t = 0 to 0 at t = 1. A larger exponent gives a
// fuller curve: at t = 0.5, exponent 1 gives 0.5 and exponent 2 gives about 0.87. Values of t
// outside 0..1 are clamped.
double superellipse(double t, double exponent)
{
    const double base = 1.0 - std::pow(std::clamp(t, 0.0, 1.0), exponent);
    return base > 0.0 ? std::pow(base, 1.0 / exponent) : 0.0;
}

// Bins the points of the low band into slices along u, fills the gaps and smooths both borders.
Footprint buildFootprint(const std::vector<core::Vec3>& points, double bandHeight, double cellSize)
{
    Footprint fp;
    if (points.size() < 3 || !(cellSize > 0.0)) {
        return fp;
    }
    std::vector<double> heights(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        heights[i] = points[i][2];
    }
    // The floor is the height at the first percentile, so a few stray points below the sole do not
    // drag the band down. With 250 points it is the third lowest; below 100 points it is the
    // minimum.
    const auto nth = heights.begin() + static_cast<long>(points.size() / 100);
    std::nth_element(heights.begin(), nth, heights.end());
    fp.floorHeight = *nth;
    const double top = fp.floorHeight + std::max(bandHeight, 1.0);

    double uMin = std::numeric_limits<double>::max();
    double uMax = std::numeric_limits<double>::lowest();
    for (const core::Vec3& p : points) {
        if (p[2] <= top) {
            uMin = std::min(uMin, p[0]);
            uMax = std::max(uMax, p[0]);
        }
    }
    // Written as a negation so that a NaN extent is rejected too.
    if (!(uMax - uMin > 3.0 * cellSize)) {
        return fp;
    }
    // Rounding the count up and then dividing again makes the slices fit the length exactly
    // without exceeding cellSize: a length of 250.5 with cells of 2 gives 126 slices of about
    // 1.99.
    const std::size_t k = static_cast<std::size_t>(std::ceil((uMax - uMin) / cellSize));
    fp.sliceWidth = (uMax - uMin) / static_cast<double>(k);
    fp.uStart = uMin;
    // These start values make vMin greater than vMax, so a slice that receives no point reads as
    // empty.
    fp.vMin.assign(k, std::numeric_limits<double>::max());
    fp.vMax.assign(k, std::numeric_limits<double>::lowest());
    for (const core::Vec3& p : points) {
        if (p[2] > top) {
            continue;
        }
        const long raw = static_cast<long>((p[0] - uMin) / fp.sliceWidth);
        // The point at uMax computes to index k, one past the end, and belongs in the last slice.
        const std::size_t s = static_cast<std::size_t>(std::clamp(raw, 0L, static_cast<long>(k) - 1));
        fp.vMin[s] = std::min(fp.vMin[s], p[1]);
        fp.vMax[s] = std::max(fp.vMax[s], p[1]);
    }
    std::vector<std::size_t> filled;
    for (std::size_t i = 0; i < k; ++i) {
        if (!sliceEmpty(fp, i)) {
            filled.push_back(i);
        }
    }
    if (filled.size() < 3) {
        fp.vMin.clear();
        fp.vMax.clear();
        return fp;
    }
    // Empty slices at either end copy the nearest filled one, and gaps between filled slices are
    // interpolated linearly. With slices 4 and 7 filled, slice 5 takes a third of the way from 4
    // to 7.
    for (std::size_t i = 0; i < filled.front(); ++i) {
        fp.vMin[i] = fp.vMin[filled.front()];
        fp.vMax[i] = fp.vMax[filled.front()];
    }
    for (std::size_t i = filled.back() + 1; i < k; ++i) {
        fp.vMin[i] = fp.vMin[filled.back()];
        fp.vMax[i] = fp.vMax[filled.back()];
    }
    for (std::size_t f = 0; f + 1 < filled.size(); ++f) {
        const std::size_t a = filled[f];
        const std::size_t b = filled[f + 1];
        for (std::size_t i = a + 1; i < b; ++i) {
            const double t = static_cast<double>(i - a) / static_cast<double>(b - a);
            fp.vMin[i] = fp.vMin[a] + (fp.vMin[b] - fp.vMin[a]) * t;
            fp.vMax[i] = fp.vMax[a] + (fp.vMax[b] - fp.vMax[a]) * t;
        }
    }
    // Smoothing has to wait until the gaps are filled, since the huge start values of an empty
    // slice would spoil its neighbours.
    smoothInner(fp.vMin);
    smoothInner(fp.vMin);
    smoothInner(fp.vMax);
    smoothInner(fp.vMax);
    return fp;
}

// Takes the perpendicular of the line between the two points and flips it if it points backwards.
// For first (180, 40) and fifth (150, -45) the normal is about (0.94, -0.33). Points that coincide
// give no direction, and the result stays invalid.
MetatarsalLine metatarsalLine(const Point2& first, const Point2& fifth)
{
    MetatarsalLine line;
    const Point2 d{fifth[0] - first[0], fifth[1] - first[1]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (l < 1e-6) {
        return line;
    }
    line.point = first;
    line.normal = {-d[1] / l, d[0] / l};
    if (line.normal[0] < 0.0) {
        line.normal = {-line.normal[0], -line.normal[1]};
    }
    line.valid = true;
    return line;
}

// Works in stages that each use the slices left by the one before: cap the width at the ball, make
// the forefoot convex, find the tip, then trim both sides with toe curves that meet there. Needs
// more than two slices.
bool shapeForefoot(Footprint& fp, double firstU, double fifthU, const ToeShapeSettings& s)
{
    const std::size_t k = fp.vMin.size();
    if (k <= 2 || !(fp.sliceWidth > 0.0)) {
        return false;
    }
    // The widest medial border from capWindow behind the first metatarsal to 2 beyond it. The
    // lateral side does the same around the fifth, and together they give the ball width that
    // scales the toe shape.
    double medialMax = std::numeric_limits<double>::lowest();
    for (long i = sliceIndex(fp, firstU - s.capWindow); i <= sliceIndex(fp, firstU + 2.0); ++i) {
        if (!sliceEmpty(fp, static_cast<std::size_t>(i))) {
            medialMax = std::max(medialMax, fp.vMax[static_cast<std::size_t>(i)]);
        }
    }
    double lateralMin = std::numeric_limits<double>::max();
    for (long i = sliceIndex(fp, fifthU - s.capWindow); i <= sliceIndex(fp, fifthU + 2.0); ++i) {
        if (!sliceEmpty(fp, static_cast<std::size_t>(i))) {
            lateralMin = std::min(lateralMin, fp.vMin[static_cast<std::size_t>(i)]);
        }
    }
    const double width = medialMax - lateralMin;
    if (!(width > 10.0)) {
        return false;
    }
    const std::size_t iFirst = static_cast<std::size_t>(sliceIndex(fp, firstU));
    const std::size_t iFifth = static_cast<std::size_t>(sliceIndex(fp, fifthU));
    // Ahead of each metatarsal head the border may not stick out past the ball. The slice holding
    // the head itself is left alone.
    for (std::size_t i = iFirst + 1; i < k; ++i) {
        fp.vMax[i] = std::min(fp.vMax[i], medialMax);
    }
    for (std::size_t i = iFifth + 1; i < k; ++i) {
        fp.vMin[i] = std::max(fp.vMin[i], lateralMin);
    }

    // Convex forefoot.
    const std::size_t k0 = std::min(iFirst, iFifth);
    std::vector<Point2> corners;
    for (std::size_t i = k0; i < k; ++i) {
        if (!sliceEmpty(fp, i)) {
            corners.push_back({sliceCentre(fp, i), fp.vMin[i]});
            corners.push_back({sliceCentre(fp, i), fp.vMax[i]});
        }
    }
    // Replacing the borders with those of their convex hull closes hollows, such as those between
    // toes, which the toe curves could not follow.
    const std::vector<Point2> hull = convexHull(corners);
    if (hull.size() >= 3) {
        for (std::size_t i = k0; i < k; ++i) {
            double low = 0.0;
            double high = 0.0;
            if (!sliceEmpty(fp, i) && hullSpanAt(hull, sliceCentre(fp, i), low, high)) {
                fp.vMin[i] = low;
                fp.vMax[i] = high;
            }
        }
    }

    // Tip: the last slice after k0 still wider than 1 mm.
    long tip = -1;
    for (std::size_t i = k0 + 1; i < k; ++i) {
        if (fp.vMax[i] - fp.vMin[i] > 1.0) {
            tip = static_cast<long>(i);
        }
    }
    if (tip < 0) {
        return false;
    }
    // The far edge of the tip slice, not its centre, so the tip slice itself still lies inside the
    // outline.
    const double tipU = fp.uStart + static_cast<double>(tip + 1) * fp.sliceWidth;

    double centreSum = 0.0;
    int centreCount = 0;
    // Averages the slice middles over the last tipWindow before the tip: with slices of 2 and a
    // window of 6 that is three slices.
    for (long i = tip; i >= 0 && sliceCentre(fp, static_cast<std::size_t>(i)) > tipU - s.tipWindow; --i) {
        centreSum += (fp.vMin[static_cast<std::size_t>(i)] + fp.vMax[static_cast<std::size_t>(i)]) / 2.0;
        ++centreCount;
    }
    // Keeps the tip on the medial side of the foot. With medialMax 40, width 90 and limits 0.2 and
    // 0.4, toeCentre stays between 4 and 22.
    const double toeCentre = std::clamp(centreSum / std::max(centreCount, 1), medialMax - s.centreMax * width,
                                        medialMax - s.centreMin * width);
    // The upper bound is itself raised to at least 12, because std::clamp is undefined when its
    // bounds are reversed, as they would be with a tip less than 12 ahead of the head. The lateral
    // length does the same with 15.
    const double medialLength =
        std::clamp((medialMax - toeCentre) * s.medialLengthFactor, 12.0, std::max(tipU - firstU, 12.0));
    const double lateralLength =
        std::clamp((tipU - fifthU) * s.lateralLengthFactor, 15.0, std::max(tipU - fifthU, 15.0));

    // Border of the medial toe curve at u: straight at medialMax until medialLength before the
    // tip, then falling to toeCentre at the tip. With tipU 250, length 40, medialMax 40, toeCentre
    // 15 and exponent 2, u = 230 gives t = 0.5 and a border of about 36.7. The lateral curve
    // mirrors this and ends at the same toeCentre, which closes the tip.
    const auto medial = [&](double u, double p) {
        const double t = (u - (tipU - medialLength)) / medialLength;
        return t <= 0.0 ? medialMax : toeCentre + (medialMax - toeCentre) * superellipse(t, p);
    };
    const auto lateral = [&](double u, double p) {
        const double t = (u - (tipU - lateralLength)) / lateralLength;
        return t <= 0.0 ? lateralMin : toeCentre - (toeCentre - lateralMin) * superellipse(t, p);
    };
    // True when the curve with exponent p would cut more than cutTolerance into the footprint in
    // some slice between the metatarsal head and the tip.
    const auto bites = [&](bool medialSide, double p) {
        const std::size_t from = (medialSide ? iFirst : iFifth) + 1;
        for (std::size_t i = from; i < k; ++i) {
            const double u = sliceCentre(fp, i);
            if (sliceEmpty(fp, i) || u >= tipU) {
                continue;
            }
            if (medialSide ? fp.vMax[i] - medial(u, p) > s.cutTolerance : lateral(u, p) - fp.vMin[i] > s.cutTolerance) {
                return true;
            }
        }
        return false;
    };
    // Finds the slimmest curve that does not bite. If the low exponent already fits it is used,
    // and if even the high one bites, the high one is accepted with its deeper cut.
    const auto chooseExponent = [&](bool medialSide, double low, double high) {
        if (!bites(medialSide, low)) {
            return low;
        }
        if (bites(medialSide, high)) {
            return high;
        }
        // Throughout the halving low bites and high does not, so returning high gives an exponent
        // that was tested and fits. Twenty halvings narrow a range of 0.4 to less than a
        // millionth.
        for (int i = 0; i < 20; ++i) {
            const double mid = (low + high) / 2.0;
            if (bites(medialSide, mid)) {
                low = mid;
            } else {
                high = mid;
            }
        }
        return high;
    };
    const double pM = chooseExponent(true, s.medialExponent, s.maxExponent);
    const double pL = chooseExponent(false, s.lateralExponent, s.maxExponent);

    for (std::size_t i = k0; i < k; ++i) {
        const double u = sliceCentre(fp, i);
        if (u >= tipU) {
            // A minimum above the maximum marks the slice as empty, so footprintOutline ends at
            // the tip.
            fp.vMin[i] = 1.0;
            fp.vMax[i] = 0.0;
            continue;
        }
        if (i > iFirst) {
            // Taking the smaller value means the curve can only narrow the foot; where the
            // footprint is already slimmer its own border stays.
            fp.vMax[i] = std::min(fp.vMax[i], medial(u, pM));
        }
        if (i > iFifth) {
            fp.vMin[i] = std::max(fp.vMin[i], lateral(u, pL));
        }
    }
    return true;
}

// Walks the lateral border forwards and the medial border back, with a midpoint at each end that
// closes heel and tip. Only the longest unbroken run of slices is used, the first one on a tie, so
// the polygon cannot jump across an empty stretch.
Polygon2 footprintOutline(const Footprint& fp)
{
    const std::size_t k = fp.vMin.size();
    std::size_t bestStart = 0;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < k;) {
        if (sliceEmpty(fp, i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < k && !sliceEmpty(fp, j)) {
            ++j;
        }
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength < 3) {
        return {};
    }
    const std::size_t first = bestStart;
    const std::size_t last = bestStart + bestLength - 1;
    Polygon2 polygon;
    polygon.push_back(
        {fp.uStart + static_cast<double>(first) * fp.sliceWidth, (fp.vMin[first] + fp.vMax[first]) / 2.0});
    for (std::size_t i = first; i <= last; ++i) {
        polygon.push_back({sliceCentre(fp, i), fp.vMin[i]});
    }
    polygon.push_back(
        {fp.uStart + static_cast<double>(last + 1) * fp.sliceWidth, (fp.vMin[last] + fp.vMax[last]) / 2.0});
    // Testing before the decrement lets the unsigned index reach first even when that is 0,
    // without wrapping around.
    for (std::size_t i = last + 1; i-- > first;) {
        polygon.push_back({sliceCentre(fp, i), fp.vMax[i]});
    }
    polygon = removeDuplicatePoints(polygon);
    if (signedArea(polygon) < 0.0) {
        std::reverse(polygon.begin(), polygon.end());
    }
    return polygon;
}

// Mode 2 keeps the full length. Mode 1 moves the cut forwards from the metatarsal line by
// sulcusForward, and other modes move it back by setback.
Polygon2 cutAtLength(const Polygon2& polygon, const InsoleOutlineParams& params, const MetatarsalLine& line,
                     bool& estimated)
{
    estimated = false;
    if (params.lengthMode == 2 || polygon.size() < 3) {
        return polygon;
    }
    Line2 cut;
    if (line.valid) {
        cut.point = line.point;
        cut.normal = line.normal;
    } else {
        double uMin = std::numeric_limits<double>::max();
        double uMax = std::numeric_limits<double>::lowest();
        for (const Point2& p : polygon) {
            uMin = std::min(uMin, p[0]);
            uMax = std::max(uMax, p[0]);
        }
        // Without a metatarsal line the cut goes straight across at 68 percent of the length. For
        // u from 0 to 250 that is 170, and a setback of 10 moves it to 160.
        cut.point = {uMin + 0.68 * (uMax - uMin), 0.0};
        cut.normal = {1.0, 0.0};
        estimated = true;
    }
    const double shift = params.lengthMode == 1 ? params.sulcusForward : -params.setback;
    cut.point = {cut.point[0] + cut.normal[0] * shift, cut.point[1] + cut.normal[1] * shift};
    return clipBehindLine(polygon, cut);
}

void buildInsoleOutline(TrimLineResult& out, vtkPolyData* mesh, const InsoleOutlineParams& params,
                        const std::optional<geometry::insoles::FootFrame>& frame, const FootPoint& firstMetatarsal,
                        const FootPoint& fifthMetatarsal)
{
    // Clearing the result first means that each early return leaves no points and ok false, with
    // only the status to tell the cause.
    out.points.clear();
    out.ok = false;
    if (!mesh || mesh->GetNumberOfPoints() < 3 || mesh->GetNumberOfCells() == 0) {
        out.status = "insole_outline_status_no_mesh";
        return;
    }
    FootAxes axes;
    if (frame) {
        axes.origin = frame->origin;
        axes.forward = frame->forward;
        axes.up = frame->up;
        axes.side = frame->medial;
    } else {
        double b[6];
        mesh->GetBounds(b);
        // Puts u = 0 at the lowest y, v = 0 in the middle of the width and h = 0 at the lowest z.
        axes.origin = {(b[0] + b[1]) / 2.0, b[2], b[4]};
    }
    std::vector<core::Vec3> foot(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    double lowest = std::numeric_limits<double>::max();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        foot[static_cast<std::size_t>(i)] = axes.toFoot({p[0], p[1], p[2]});
        lowest = std::min(lowest, foot[static_cast<std::size_t>(i)][2]);
    }
    Footprint fp = buildFootprint(foot, params.footprintHeight, 2.0);
    if (fp.vMin.size() < 3) {
        out.status = "insole_outline_status_failed";
        return;
    }
    MetatarsalLine line;
    Point2 first{};
    Point2 fifth{};
    // The landmarks are used only with a frame; otherwise the line stays invalid and the length
    // fractions below take over.
    if (frame && firstMetatarsal.present && fifthMetatarsal.present) {
        const core::Vec3 f1 = axes.toFoot(firstMetatarsal.position);
        const core::Vec3 f5 = axes.toFoot(fifthMetatarsal.position);
        first = {f1[0], f1[1]};
        fifth = {f5[0], f5[1]};
        line = metatarsalLine(first, fifth);
    }
    if (params.shapeToes) {
        double firstU = first[0];
        double fifthU = fifth[0];
        if (!line.valid) {
            const double length = static_cast<double>(fp.vMin.size()) * fp.sliceWidth;
            // Typical positions as shares of the length, with the first metatarsal further forward
            // than the fifth: for a length of 250 they lie 180 and 160 from the start.
            firstU = fp.uStart + 0.72 * length;
            fifthU = fp.uStart + 0.64 * length;
        }
        // The return value is not used: a forefoot that cannot be shaped does not stop the
        // outline, which then follows the slices as they stand.
        shapeForefoot(fp, firstU, fifthU, ToeShapeSettings{});
    }
    Polygon2 polygon = footprintOutline(fp);
    if (polygon.size() < 3) {
        out.status = "insole_outline_status_failed";
        return;
    }
    // Smoothing comes before the cut so that it does not round the corners the cut creates. The
    // offset comes after, so the allowance moves the cut edge as well.
    polygon = smoothClosedPolygon(polygon, 2);
    bool estimated = false;
    polygon = cutAtLength(polygon, params, line, estimated);
    if (polygon.size() >= 3 && std::abs(params.allowance) > 1e-6) {
        polygon = offsetPolygon(polygon, params.allowance);
    }
    polygon = resampleOutline(polygon, params.controlPoints, 35.0);
    if (polygon.size() < 3) {
        out.status = "insole_outline_status_failed";
        return;
    }

    // Each control point goes to the lowest surface crossing of its vertical.
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    // The start lies below the lowest vertex of the whole mesh, not just below floorHeight, which
    // may have stray points beneath it. The end lies 5 above the band.
    const double bottom = lowest - 20.0;
    const double top = fp.floorHeight + params.footprintHeight + 5.0;
    for (const Point2& c : polygon) {
        // Cast upwards from below the sole: the first crossing is the lowest one.
        const core::Vec3 a = axes.toWorld(c[0], c[1], bottom);
        const core::Vec3 b = axes.toWorld(c[0], c[1], top);
        double t = 0.0;
        double x[3] = {0.0, 0.0, 0.0};
        double pcoords[3];
        int subId = 0;
        vtkIdType cellId = -1;
        const bool found =
            locator->IntersectWithLine(a.data(), b.data(), 1e-6, t, x, pcoords, subId, cellId, cell) != 0;
        core::Vec3 best{x[0], x[1], x[2]};
        if (!found) {
            // A control point can lie outside the scan, for example after a positive allowance,
            // and its vertical then meets nothing. It takes the mesh vertex nearest to a probe at
            // 30 percent of the band height, or vertex 0 if the search finds none, so each control
            // point still yields one output point.
            core::Vec3 probe = axes.toWorld(c[0], c[1], fp.floorHeight + 0.3 * params.footprintHeight);
            const vtkIdType id = mesh->FindPoint(probe.data());
            const double* p = mesh->GetPoint(id >= 0 ? id : 0);
            best = {p[0], p[1], p[2]};
        }
        out.points.push_back(best);
    }
    out.ok = true;
    if (!frame) {
        out.status = "insole_outline_status_ready_no_landmarks";
    } else if (estimated) {
        out.status = "insole_outline_status_ready_estimated";
    } else {
        out.status = "insole_outline_status_ready";
    }
}

} // namespace fendral::geometry::trimlines
