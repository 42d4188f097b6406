#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fendral::scoliosis {

std::vector<Vec3> spinePolyline(const TorsoLandmarks& t)
{
    if (t.thoracic.size() < 12 || t.lumbar.size() < 5)
        return {};
    std::vector<Vec3> points{t.c7};
    points.insert(points.end(), t.thoracic.begin(), t.thoracic.begin() + 12);
    points.insert(points.end(), t.lumbar.begin(), t.lumbar.begin() + 5);
    points.push_back(t.sacrum);
    return points;
}

std::vector<Vec3> smoothSpine(const std::vector<Vec3>& points)
{
    std::vector<Vec3> s = points;
    const size_t n = points.size();
    if (n < 3)
        return s;
    for (size_t i = 1; i + 1 < n; ++i)
        for (int c = 0; c < 2; ++c) {
            std::array<double, 3> v{points[i - 1][c], points[i][c], points[i + 1][c]};
            std::sort(v.begin(), v.end());
            s[i][c] = v[1];
        }
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Vec3> previous = s;
        for (size_t i = 1; i + 1 < n; ++i)
            for (int c = 0; c < 3; ++c)
                s[i][c] = 0.25 * previous[i - 1][c] + 0.5 * previous[i][c] + 0.25 * previous[i + 1][c];
    }
    return s;
}

double tiltAngle(const std::vector<Vec3>& p, int i, SpineComponent component)
{
    const int n = static_cast<int>(p.size());
    if (n < 2)
        return 0;
    const int a = std::max(i - 1, 0);
    const int b = std::min(i + 1, n - 1);
    const int c = component == SpineComponent::frontal ? 0 : 1;
    double dz = p[a][2] - p[b][2];
    double dv = p[a][c] - p[b][c];
    if (dz < 0) {
        dz = -dz;
        dv = -dv;
    }
    if (std::abs(dz) < 1e-9 && std::abs(dv) < 1e-9)
        return 0;
    return std::atan2(dv, dz) * kDegPerRad;
}

double sagittalAngleBetween(const std::vector<Vec3>& s, int a, int b)
{
    if (s.empty())
        return 0;
    const int last = static_cast<int>(s.size()) - 1;
    a = std::clamp(a, 0, last);
    b = std::clamp(b, 0, last);
    if (a == b)
        return 0;
    return std::abs(tiltAngle(s, a, SpineComponent::sagittal) - tiltAngle(s, b, SpineComponent::sagittal));
}

std::vector<int> turningPoints(const std::vector<double>& a, double delta)
{
    const int n = static_cast<int>(a.size());
    if (n < 2)
        return {};
    std::vector<int> list{0};
    for (int i = 1; i <= n - 2; ++i) {
        const double before = a[i] - a[i - 1];
        const double after = a[i + 1] - a[i];
        if ((before > 0 && after <= 0) || (before < 0 && after >= 0))
            list.push_back(i);
    }
    list.push_back(n - 1);
    auto alternate = [&] {
        while (list.size() >= 3) {
            bool removed = false;
            for (size_t j = 1; j + 1 < list.size(); ++j) {
                if ((a[list[j + 1]] - a[list[j]]) * (a[list[j]] - a[list[j - 1]]) >= 0) {
                    list.erase(list.begin() + static_cast<long>(j));
                    removed = true;
                    break;
                }
            }
            if (!removed)
                break;
        }
    };
    alternate();
    while (list.size() >= 3) {
        size_t k = 0;
        double smallest = std::abs(a[list[1]] - a[list[0]]);
        for (size_t j = 1; j + 1 < list.size(); ++j) {
            const double d = std::abs(a[list[j + 1]] - a[list[j]]);
            if (d < smallest) {
                smallest = d;
                k = j;
            }
        }
        if (smallest >= delta)
            break;
        if (k == 0)
            list.erase(list.begin() + 1);
        else if (k + 2 == list.size())
            list.erase(list.begin() + static_cast<long>(k));
        else
            list.erase(list.begin() + static_cast<long>(k), list.begin() + static_cast<long>(k) + 2);
        alternate();
    }
    return list;
}

std::vector<SpinalCurve> detectCurves(const std::vector<Vec3>& points, double minCobb)
{
    std::vector<SpinalCurve> curves;
    if (points.size() <= 3)
        return curves;
    const std::vector<Vec3> s = smoothSpine(points);
    std::vector<double> angle(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        angle[i] = tiltAngle(s, static_cast<int>(i), SpineComponent::frontal);
    const std::vector<int> turns = turningPoints(angle, std::max(minCobb, 0.5));
    for (size_t j = 0; j + 1 < turns.size(); ++j) {
        const int u = turns[j];
        const int l = turns[j + 1];
        const double cobb = std::abs(angle[u] - angle[l]);
        if (cobb < minCobb || l - u < 2)
            continue;
        int apex = u + 1;
        double apexOffset = 0;
        for (int i = u + 1; i < l; ++i) {
            const double dz = s[u][2] - s[l][2];
            const double t = std::abs(dz) <= 1e-9 ? 0.5 : (s[i][2] - s[l][2]) / dz;
            const double d = s[i][0] - (s[l][0] + (s[u][0] - s[l][0]) * t);
            if (i == u + 1 || std::abs(d) > std::abs(apexOffset)) {
                apex = i;
                apexOffset = d;
            }
        }
        SpinalCurve curve;
        curve.cobb = cobb;
        curve.upper = u;
        curve.lower = l;
        curve.apex = apex;
        curve.convexRight = std::abs(apexOffset) > 1e-6 ? apexOffset > 0 : angle[l] > angle[u];
        curve.structural = cobb >= 25;
        curve.region = apex <= 5 ? 0 : (apex < 12 ? 1 : 2);
        curve.source = 1;
        curve.surfaceCobb = cobb;
        curves.push_back(curve);
    }
    return curves;
}

std::uint8_t sagittalModifierOf(double kyphosisDeg)
{
    return kyphosisDeg < 10 ? 0 : (kyphosisDeg > 40 ? 2 : 1);
}

CurveAnalysis analyseCurves(const TorsoLandmarks& torso)
{
    CurveAnalysis result;
    const std::vector<Vec3> p = spinePolyline(torso);
    if (p.size() != 19)
        return result;
    result.curves = detectCurves(p, 5);
    for (size_t j = 0; j + 1 < result.curves.size(); ++j) {
        SpinalCurve& upper = result.curves[j];
        SpinalCurve& lower = result.curves[j + 1];
        if (upper.region != 1 || lower.region != 1)
            continue;
        if (lower.apex > 9)
            lower.region = 2;
        else if (upper.apex <= 7)
            upper.region = 0;
    }
    for (const SpinalCurve& c : result.curves) {
        SpinalCurve& slot = c.region == 0 ? result.pt : (c.region == 2 ? result.tl : result.mt);
        if (c.cobb > slot.cobb)
            slot = c;
    }
    const std::vector<Vec3> s = smoothSpine(p);
    result.kyphosisDeg = sagittalAngleBetween(s, 5, 12);
    result.lordosisDeg = sagittalAngleBetween(s, 13, 18);
    result.sagittalModifier = sagittalModifierOf(result.kyphosisDeg);
    result.coronalBalanceMm = torso.c7[0] - torso.sacrum[0];
    result.svaMm = torso.c7[1] - torso.sacrum[1];
    result.valid = true;
    return result;
}

TorsoSlices torsoSlices(vtkPolyData* mesh, const TorsoLandmarks& torso, double step)
{
    if (mesh == nullptr || !torso.valid)
        return {};
    SliceIndex index;
    index.build(mesh, 4);
    return torsoSlices(index, torso, step);
}

namespace {

// The spine's point at height z along the 19-point polyline (from C7 down), its ends beyond
// them; false without one.
bool spinePointAt(const std::vector<Vec3>& spine, double z, Vec3& at)
{
    if (spine.size() < 2)
        return false;
    if (z >= spine.front()[2]) {
        at = spine.front();
        return true;
    }
    for (size_t i = 0; i + 1 < spine.size(); ++i) {
        const Vec3& upper = spine[i];
        const Vec3& lower = spine[i + 1];
        if (z <= upper[2] && z >= lower[2]) {
            const double dz = upper[2] - lower[2];
            const double t = dz > 1e-9 ? (z - lower[2]) / dz : 0.5;
            for (int k = 0; k < 3; ++k)
                at[k] = lower[k] + t * (upper[k] - lower[k]);
            return true;
        }
    }
    at = spine.back();
    return true;
}

double cross2(const Vec3& o, const Vec3& a, const Vec3& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Side of the back a scoliometer spans from the spine and the distance bins of the mirrored
// height profile.
constexpr double kSpineGap = 15;
constexpr double kScoliometerReach = 100;
constexpr double kHumpReach = 90;
constexpr double kHumpBin = 5;
// Half the height over which the spine's lean at a slice is read.
constexpr double kLeanSpan = 10;
// The spine's groove on a slice is looked for within kGrooveReach of the estimated spine line,
// by a parabola fitted over kGrooveFit on either side.
constexpr double kGrooveReach = 5;
constexpr double kGrooveFit = 8;
// Below this curvature (1/mm) the back has no groove or ridge to find at the spine.
constexpr double kGrooveCurvature = 0.02;

// The x of the spine on the slice: the vertex of the parabola fitted to the back's points
// across the groove (or the ridge of the spinous processes) near the estimated spine line, the
// back's turn (tilt, the slope of the line resting on it across the spine) taken out first, or
// that line's x where the slice shows neither within kGrooveReach. A turned back carries its
// groove round with it, and the groove's deepest point moves aside by the turn over the
// groove's curvature (half a millimetre for a 10 mm hump). The estimated line is traced
// over 5 mm rows of 2.5 mm bins and joined straight between the vertebral levels, so it passes
// a millimetre or so beside the groove; the hump is read at equal distances from the spine,
// and 80 mm out a back curves forward by about 0.4 mm per millimetre, so each millimetre the
// spine is off reads as 0.8 mm of hump.
double spineXOnSlice(const std::vector<Vec3>& slice, double meanY, double estimateX, double tilt)
{
    double centre = estimateX;
    for (int pass = 0; pass < 3; ++pass) {
        double n = 0, su = 0, suu = 0, suuu = 0, suuuu = 0, sy = 0, suy = 0, suuy = 0;
        int left = 0, right = 0;
        for (const Vec3& p : slice) {
            const double u = p[0] - centre;
            if (p[1] > meanY || std::abs(u) > kGrooveFit)
                continue;
            const double uu = u * u;
            const double y = p[1] - tilt * u;
            n += 1;
            su += u;
            suu += uu;
            suuu += uu * u;
            suuuu += uu * uu;
            sy += y;
            suy += u * y;
            suuy += uu * y;
            if (u < -kGrooveFit / 2)
                ++left;
            else if (u > kGrooveFit / 2)
                ++right;
        }
        if (n < 12 || left < 3 || right < 3)
            return estimateX;
        // y = a + b u + c u^2 by the normal equations (Cramer's rule on the 3x3 system).
        const double m[3][3] = {{n, su, suu}, {su, suu, suuu}, {suu, suuu, suuuu}};
        const double r[3] = {sy, suy, suuy};
        const auto det3 = [](const double(&a)[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det3(m);
        if (std::abs(d) < 1e-12)
            return estimateX;
        double mb[3][3], mc[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                mb[i][j] = j == 1 ? r[i] : m[i][j];
                mc[i][j] = j == 2 ? r[i] : m[i][j];
            }
        const double b = det3(mb) / d;
        const double c = det3(mc) / d;
        if (std::abs(c) < kGrooveCurvature)
            return estimateX;
        centre += std::clamp(-b / (2 * c), -kGrooveFit, kGrooveFit);
        if (std::abs(centre - estimateX) > kGrooveReach)
            return estimateX;
    }
    return centre;
}

} // namespace

TorsoSlices torsoSlices(const SliceIndex& index, const TorsoLandmarks& torso, double step)
{
    TorsoSlices out;
    if (index.empty() || !torso.valid)
        return out;
    if (step < 2)
        step = 15;
    const double bottom = torso.sacrum[2];
    const double top = torso.c7[2];
    const double H = top - bottom;
    if (H < 50)
        return out;
    const std::vector<Vec3> spine = spinePolyline(torso);
    std::vector<Vec3> slice;
    for (double z = bottom + 0.12 * H; z <= top - 0.12 * H; z += step) {
        index.collect(z, 3, slice);
        if (slice.size() >= 10) {
            double midline = 0;
            Vec3 below{};
            Vec3 at{};
            Vec3 above{};
            if (spinePointAt(spine, z - kLeanSpan, below) && spinePointAt(spine, z, at) &&
                spinePointAt(spine, z + kLeanSpan, above)) {
                midline = at[0];
                // The band's points are carried to the slice's height along the spine's lean:
                // on a trunk leaning forward or sideways the band's thickness would otherwise
                // read as a step between the two sides of the back.
                const double leanX = (above[0] - below[0]) / (2 * kLeanSpan);
                const double leanY = (above[1] - below[1]) / (2 * kLeanSpan);
                for (Vec3& p : slice) {
                    p[0] -= (p[2] - z) * leanX;
                    p[1] -= (p[2] - z) * leanY;
                }
            } else {
                for (const Vec3& p : slice)
                    midline += p[0];
                midline /= static_cast<double>(slice.size());
            }
            out.slices.push_back(slice);
            out.heights.push_back(z);
            out.midlines.push_back(midline);
        }
    }
    return out;
}

AtrResult sliceAtr(const std::vector<Vec3>& slice, double z)
{
    double mx = 0;
    for (const Vec3& p : slice)
        mx += p[0];
    return sliceAtr(slice, z, slice.empty() ? 0.0 : mx / static_cast<double>(slice.size()));
}

namespace {

AtrResult scoliometerAt(const std::vector<Vec3>& slice, double z, double midlineX, double my)
{
    AtrResult r;
    r.z = z;

    // The back on both sides of the spine, as far as a scoliometer reaches.
    std::vector<Vec3> back;
    bool hasLeft = false;
    bool hasRight = false;
    for (const Vec3& p : slice) {
        const double d = std::abs(p[0] - midlineX);
        if (p[1] > my || d < kSpineGap || d > kScoliometerReach)
            continue;
        back.push_back(p);
        (p[0] > midlineX ? hasRight : hasLeft) = true;
    }
    if (!hasLeft || !hasRight)
        return r;

    // The scoliometer rests on the back from behind: the line across the spine that touches
    // one point on each side with every other back point in front of it, that is the edge
    // of the posterior hull that spans the spine.
    std::sort(back.begin(), back.end(),
              [](const Vec3& a, const Vec3& b) { return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]); });
    std::vector<Vec3> hull;
    for (const Vec3& p : back) {
        while (hull.size() >= 2 && cross2(hull[hull.size() - 2], hull.back(), p) <= 0)
            hull.pop_back();
        hull.push_back(p);
    }
    const Vec3* left = nullptr;
    const Vec3* right = nullptr;
    for (size_t i = 0; i + 1 < hull.size(); ++i)
        if (hull[i][0] < midlineX && hull[i + 1][0] > midlineX) {
            left = &hull[i];
            right = &hull[i + 1];
            break;
        }
    if (left == nullptr || std::abs((*right)[0] - (*left)[0]) < 10)
        return r;
    r.atrDeg = std::atan2(std::abs((*right)[1] - (*left)[1]), std::abs((*right)[0] - (*left)[0])) * kDegPerRad;
    r.rightProminent = (*right)[1] < (*left)[1];

    // The hump's height: how far the prominent side stands behind the other at the same
    // distance from the spine, at the distance where that is largest. Each side's height at a
    // bin's middle is read from the line fitted to its points there: the points of the two
    // sides lie at other distances within a bin, and on a curved back the nearest or the
    // lowest of them would read that offset as height.
    constexpr int bins = static_cast<int>((kHumpReach - kSpineGap) / kHumpBin);
    struct Fit {
        double n = 0, u = 0, y = 0, uu = 0, uy = 0;
        void add(double du, double dy)
        {
            n += 1;
            u += du;
            y += dy;
            uu += du * du;
            uy += du * dy;
        }
        double atMiddle() const
        {
            const double det = n * uu - u * u;
            return det > 1e-9 * n * n ? (y * uu - u * uy) / det : y / n;
        }
    };
    std::array<Fit, bins> leftFit{};
    std::array<Fit, bins> rightFit{};
    for (const Vec3& p : back) {
        const double d = std::abs(p[0] - midlineX);
        const int bin = static_cast<int>((d - kSpineGap) / kHumpBin);
        if (bin < 0 || bin >= bins)
            continue;
        const double middle = kSpineGap + (bin + 0.5) * kHumpBin;
        (p[0] > midlineX ? rightFit : leftFit)[std::size_t(bin)].add(d - middle, p[1]);
    }
    const double sign = r.rightProminent ? 1 : -1;
    bool paired = false;
    double hump = 0;
    for (std::size_t b = 0; b < std::size_t(bins); ++b)
        if (leftFit[b].n > 0 && rightFit[b].n > 0) {
            hump = std::max(hump, sign * (leftFit[b].atMiddle() - rightFit[b].atMiddle()));
            paired = true;
        }
    r.humpHeightMm = paired ? hump : std::abs((*right)[1] - (*left)[1]);
    r.valid = true;
    return r;
}

} // namespace

AtrResult sliceAtr(const std::vector<Vec3>& slice, double z, double midlineX)
{
    if (slice.size() <= 9) {
        AtrResult r;
        r.z = z;
        return r;
    }
    double my = 0;
    for (const Vec3& p : slice)
        my += p[1];
    my /= static_cast<double>(slice.size());
    // Read once across the given spine line for the back's turn, then again across the spine
    // the slice itself shows.
    const AtrResult first = scoliometerAt(slice, z, midlineX, my);
    if (!first.valid)
        return first;
    const double tilt = (first.rightProminent ? -1 : 1) * std::tan(first.atrDeg / kDegPerRad);
    const double spineX = spineXOnSlice(slice, my, midlineX, tilt);
    if (spineX == midlineX)
        return first;
    const AtrResult across = scoliometerAt(slice, z, spineX, my);
    return across.valid ? across : first;
}

AtrResult maxAtr(const TorsoSlices& slices)
{
    AtrResult best;
    for (size_t i = 0; i < slices.slices.size(); ++i) {
        const AtrResult r = sliceAtr(slices.slices[i], slices.heights[i], slices.midlines[i]);
        if (r.valid && r.atrDeg > best.atrDeg)
            best = r;
    }
    return best;
}

std::vector<AtrSample> atrProfile(vtkPolyData* mesh, const TorsoLandmarks& torso)
{
    std::vector<AtrSample> samples;
    const TorsoSlices slices = torsoSlices(mesh, torso, 15);
    const std::vector<Vec3> spine = spinePolyline(torso);
    for (size_t i = 0; i < slices.slices.size(); ++i) {
        const AtrResult r = sliceAtr(slices.slices[i], slices.heights[i], slices.midlines[i]);
        if (!r.valid)
            continue;
        AtrSample sample;
        sample.z = r.z;
        double nearest = 0;
        for (size_t k = 0; k < spine.size(); ++k) {
            const double d = std::abs(spine[k][2] - r.z);
            if (k == 0 || d < nearest) {
                nearest = d;
                sample.level = static_cast<int>(k);
            }
        }
        sample.atrDeg = r.rightProminent ? r.atrDeg : -r.atrDeg;
        samples.push_back(sample);
    }
    return samples;
}

std::uint8_t lumbarModifier(double offset, double width)
{
    if (width <= 0)
        return 0;
    const double r = std::abs(offset) / width;
    return r < 0.08 ? 0 : (r < 0.16 ? 1 : 2);
}

} // namespace fendral::scoliosis
