/*
 * Builds a smoothed, more symmetric closed surface around a head mesh. The mesh is turned until
 * the symmetry plane is x = constant, cut at evenly spaced heights, and each cut becomes a list of
 * radii at equal angles. Those radii are filtered as a Fourier series, pushed out to or beyond the
 * measured ones, and stacked from bottom to top into a triangulated tube with two caps. All steps
 * share one angle convention, zero at +y and growing towards +x, which makes cosine terms
 * left-right symmetric and sine terms asymmetric; changing it in one place breaks the others.
 */
#include "geometry/shellfeatures/PredictedSymmetricTarget.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::shellfeatures {

namespace {

constexpr double kTargetPi = 3.14159265358979323846;
// Where the two radii differ by this much or more, the larger is taken unchanged; closer together,
// they are blended.
constexpr double kTargetSmoothMaxWidthMm = 3.0;
constexpr double kTargetPieceGapMm = 10.0; // largest hole a ring is joined across

// One horizontal ring. The radii start at +y and run towards +x around (centreX, cy); centre x is
// not stored because the rings share it.
struct TargetRing {
    std::vector<double> radii;
    double cy = 0.0;
    double z = 0.0;
};

double targetClamp(double v, double lo, double hi)
{
    return std::max(lo, std::min(hi, v));
}

// The filtered radii of one ring, before the outward scale and the smooth maximum.
std::vector<double> filteredRing(const std::vector<double>& r, const SymmetryTargetParams& params, int harmonics)
{
    const int count = static_cast<int>(r.size());
    // a0 is the mean radius. The loops below compute the cosine and sine coefficients directly, at
    // a cost of harmonics times samples.
    double a0 = 0.0;
    for (double v : r) {
        a0 += v;
    }
    a0 /= count;
    std::vector<double> a(static_cast<std::size_t>(harmonics) + 1, 0.0);
    std::vector<double> b(static_cast<std::size_t>(harmonics) + 1, 0.0);
    for (int j = 1; j <= harmonics; ++j) {
        for (int i = 0; i < count; ++i) {
            const double theta = 2.0 * kTargetPi * i / count;
            a[j] += r[i] * std::cos(j * theta);
            b[j] += r[i] * std::sin(j * theta);
        }
        a[j] *= 2.0 / count;
        b[j] *= 2.0 / count;
    }
    // A mirror in x turns theta into -theta, which flips the sine terms and leaves the cosine
    // terms alone. Fading b therefore removes asymmetry: sym = 1 drops it, sym = 0.25 keeps 75
    // percent.
    const double w = targetClamp(params.sym, 0.0, 1.0);
    for (int j = 1; j <= harmonics; ++j) {
        b[j] *= 1.0 - w;
    }
    // Without a target ratio (no prediction yet) the ring keeps its own breadth and length.
    if (params.ratio > 0.0 && params.targetCiPct > 0.0 && a0 > 1e-6) {
        // With mean and second cosine term alone, the half length is a0 + a2 and the half breadth
        // a0 - a2, so a ratio h needs a2 = (1 - h) * a0 / (1 + h). For a0 = 90 and a target of 80
        // percent, a2 is 10, giving 100 by 80. The weight moves a2 that fraction of the way from
        // its measured value.
        const double h = targetClamp(params.targetCiPct / 100.0, 0.5, 1.2);
        a[2] += ((1.0 - h) * a0 / (1.0 + h) - a[2]) * targetClamp(params.ratio, 0.0, 1.0);
    }
    if (params.local > 0.0 && a0 > 1e-6) {
        const double v = targetClamp(params.local, 0.0, 1.0);
        // The third cosine term is limited rather than removed. With a0 = 80 and a tolerance of
        // 0.035 the bound is 2.8; a term of 5 at weight 0.5 moves halfway to it, to 3.9.
        const double bound = a0 * params.thirdHarmonicTolerance;
        if (harmonics >= 3) {
            a[3] += (targetClamp(a[3], -bound, bound) - a[3]) * v;
        }
        for (int j = 4; j <= harmonics; ++j) {
            // Even at full weight 30 percent of these terms remains, so some of the head's own
            // shape survives.
            a[j] *= 1.0 - 0.7 * v;
            b[j] *= 1.0 - 0.7 * v;
        }
    }
    std::vector<double> f(r.size());
    for (int i = 0; i < count; ++i) {
        const double theta = 2.0 * kTargetPi * i / count;
        double value = a0;
        for (int j = 1; j <= harmonics; ++j) {
            value += a[j] * std::cos(j * theta) + b[j] * std::sin(j * theta);
        }
        // The floor keeps the radius positive, since ringOutsideMeasured divides by it.
        f[i] = std::max(value, 0.001);
    }
    return f;
}

// Scales the filtered ring out to a high quantile of measured/filtered and takes a smooth
// maximum with the measured ring, so that the result never lies inside it.
std::vector<double> ringOutsideMeasured(const std::vector<double>& r, const std::vector<double>& f, bool local)
{
    const std::size_t count = r.size();
    std::vector<double> q(count);
    for (std::size_t i = 0; i < count; ++i) {
        q[i] = r[i] / f[i];
    }
    std::sort(q.begin(), q.end());
    // A quantile instead of the maximum keeps a few bumps from inflating the whole ring. With 120
    // samples the index is 116 at 0.98 and 89 at 0.75. The lower share leaves more samples outside
    // the scaled ring, and the smooth maximum below covers those locally.
    const double share = local ? 0.75 : 0.98;
    double s = q[static_cast<std::size_t>(std::floor(static_cast<double>(count - 1) * share))];
    // The scale may enlarge the filtered ring but never shrinks it.
    if (!(s > 1.0)) {
        s = 1.0;
    }
    std::vector<double> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double u = s * f[i];
        const double m = std::max(u, r[i]);
        const double e = std::abs(u - r[i]);
        const double gap = kTargetSmoothMaxWidthMm - e;
        // The added term is never negative, so the result is at least the larger radius. It is
        // 0.75 where both radii agree and fades to 0 at a difference of 3. For 80 and 79 the gap
        // is 2, which adds 4 / 12 and gives about 80.33.
        result[i] = e >= kTargetSmoothMaxWidthMm ? m : m + gap * gap / (4.0 * kTargetSmoothMaxWidthMm);
    }
    return result;
}

// The longest piece of a level followed by every other piece that reaches it, piece by piece,
// across a gap of at most kTargetPieceGapMm between end points: the ring of a scan cut through
// small holes, without the pieces of other shells at the same height.
std::vector<vtkIdType> joinedLevelPieces(vtkPolyData* strips, const std::vector<std::vector<vtkIdType>>& pieces)
{
    std::vector<vtkIdType> joined;
    if (pieces.empty()) {
        return joined;
    }
    // Length is counted in points, not millimetres; on a tie the earlier piece stays.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].size() > pieces[longest].size()) {
            longest = i;
        }
    }
    std::vector<bool> taken(pieces.size(), false);
    std::vector<vtkIdType> ends;
    auto take = [&](std::size_t i) {
        taken[i] = true;
        // Pieces are appended in the order they are found and in their own direction, so the list
        // is not an ordered outline. That suffices because resampleRadialProfile sorts the points
        // by angle.
        joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
        ends.push_back(pieces[i].front());
        ends.push_back(pieces[i].back());
    };
    take(longest);
    const double gap2 = kTargetPieceGapMm * kTargetPieceGapMm;
    // Compares x and y alone, as the pieces come from the same level.
    auto reaches = [&](vtkIdType a) {
        double p[3];
        double q[3];
        strips->GetPoint(a, p);
        for (vtkIdType b : ends) {
            strips->GetPoint(b, q);
            const double dx = p[0] - q[0];
            const double dy = p[1] - q[1];
            if (dx * dx + dy * dy <= gap2) {
                return true;
            }
        }
        return false;
    };
    // Passes repeat until one adds nothing, because a piece taken late can bring an earlier,
    // skipped one into reach. If A lies 8 mm from B but 20 mm from the ring, and B 8 mm from the
    // ring, A is joined once B has been taken.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (!taken[i] && (reaches(pieces[i].front()) || reaches(pieces[i].back()))) {
                take(i);
                grew = true;
            }
        }
    }
    return joined;
}

// The surface with only the polygons whose heights reach one of the levels, on the same points
// in the same order: what the cutter makes of it is what it makes of the whole surface, without
// contouring every polygon against every level. A surface with strips, lines or vertices, or
// with a corner that is not finite, is handed back whole.
vtkSmartPointer<vtkPolyData> cellsReachingHeights(vtkPolyData* surface, std::vector<double> heights)
{
    vtkSmartPointer<vtkPolyData> whole = surface;
    vtkPoints* points = surface->GetPoints();
    vtkCellArray* polys = surface->GetPolys();
    if (!points || !polys || surface->GetNumberOfStrips() > 0 || surface->GetNumberOfLines() > 0 ||
        surface->GetNumberOfVerts() > 0) {
        return whole;
    }
    // The binary search below needs ascending levels. The list was passed by value, so the
    // caller's order, which the contour indices depend on, is untouched.
    std::sort(heights.begin(), heights.end());
    const vtkIdType pointCount = points->GetNumberOfPoints();
    vtkNew<vtkCellArray> kept;
    auto cell = vtk::TakeSmartPointer(polys->NewIterator());
    for (cell->GoToFirstCell(); !cell->IsDoneWithTraversal(); cell->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cell->GetCurrentCell(size, ids);
        double low = 0.0;
        double high = 0.0;
        for (vtkIdType k = 0; k < size; ++k) {
            if (ids[k] < 0 || ids[k] >= pointCount) {
                // An index outside the point array ends the filtering and hands back the full
                // surface, as does a height that is not finite.
                return whole;
            }
            const double z = points->GetPoint(ids[k])[2];
            if (!std::isfinite(z)) {
                return whole;
            }
            low = k == 0 ? z : std::min(low, z);
            high = k == 0 ? z : std::max(high, z);
        }
        // Finds the lowest level at or above the polygon's bottom; the polygon is kept if that
        // level is not above its top. With levels 10, 20 and 30, a polygon from 12 to 18 is
        // dropped and one from 18 to 22 kept. Touching a level counts as reaching it.
        const auto first = std::lower_bound(heights.begin(), heights.end(), low);
        if (size > 0 && first != heights.end() && *first <= high) {
            kept->InsertNextCell(size, ids);
        }
    }
    auto reaching = vtkSmartPointer<vtkPolyData>::New();
    // The point object is shared with the input, not copied, and must not be modified here. Point
    // and cell data are left behind, as the slicing reads coordinates alone.
    reaching->SetPoints(points);
    reaching->SetPolys(kept);
    return reaching;
}

} // namespace

bool resampleRadialProfile(const ContourPoints2D& points, double cx, double cy, int n, std::vector<double>& radii)
{
    if (points.size() < 8) {
        return false;
    }
    std::vector<std::pair<double, double>> samples;
    samples.reserve(points.size());
    for (const auto& p : points) {
        const double dx = p[0] - cx;
        const double dy = p[1] - cy;
        const double rho = std::sqrt(dx * dx + dy * dy);
        // A point on the centre has no usable direction, so it is left out; the count is checked
        // again afterwards.
        if (rho < 1e-9) {
            continue;
        }
        // The swapped arguments measure the angle from +y towards +x: a point straight along +y
        // gives 0, one along +x a quarter turn. Negative results are then moved up by a full turn.
        double angle = std::atan2(dx, dy);
        if (angle < 0.0) {
            angle += 2.0 * kTargetPi;
        }
        samples.emplace_back(angle, rho);
    }
    if (samples.size() < 8) {
        return false;
    }
    std::sort(samples.begin(), samples.end());
    // For n of 0 or less the list comes back empty and the function still returns true.
    radii.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    const std::size_t count = samples.size();
    for (int j = 0; j < n; ++j) {
        const double phi = 2.0 * kTargetPi * j / n;
        // The last sample at or before phi; the last one of all when phi precedes the first.
        auto after = std::upper_bound(samples.begin(), samples.end(), phi,
                                      [](double value, const auto& sample) { return value < sample.first; });
        // Treats the samples as a circle. With a last sample at 350 degrees and a first at 10, phi
        // = 0 uses the last one; its span of -340 becomes 20, its offset of -350 becomes 10, and t
        // is 0.5.
        const std::size_t here =
            after == samples.begin() ? count - 1 : static_cast<std::size_t>(after - samples.begin()) - 1;
        const std::size_t next = (here + 1) % count;
        double span = samples[next].first - samples[here].first;
        // The index test also catches a wrap with equal first and last angles, where the span is 0
        // and must count as a full turn.
        if (span < 0.0 || next <= here) {
            span += 2.0 * kTargetPi;
        }
        double offset = phi - samples[here].first;
        if (offset < 0.0) {
            offset += 2.0 * kTargetPi;
        }
        const double t = span <= 1e-12 ? 0.0 : targetClamp(offset / span, 0.0, 1.0);
        radii[static_cast<std::size_t>(j)] = samples[here].second + (samples[next].second - samples[here].second) * t;
    }
    return true;
}

std::vector<ContourPoints2D> sliceContoursAtLevels(vtkPolyData* surface, const std::vector<double>& heights)
{
    // Sized up front so that entry k belongs to heights[k] even when that cut is empty.
    std::vector<ContourPoints2D> result(heights.size());
    if (!surface || heights.empty()) {
        return result;
    }
    vtkNew<vtkPlane> plane;
    // For a plane through the origin with normal +z the cut function equals z, so the heights
    // serve directly as contour values.
    plane->SetOrigin(0.0, 0.0, 0.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(cellsReachingHeights(surface, heights));
    cutter->SetCutFunction(plane);
    cutter->SetNumberOfContours(static_cast<int>(heights.size()));
    for (std::size_t k = 0; k < heights.size(); ++k) {
        cutter->SetValue(static_cast<int>(k), heights[k]);
    }
    // The cutter emits separate segments; the stripper links them into polylines, whose ends
    // joinedLevelPieces needs.
    vtkNew<vtkStripper> stripper;
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->Update();
    vtkPolyData* strips = stripper->GetOutput();
    vtkCellArray* lines = strips->GetLines();
    if (!lines || !strips->GetPoints()) {
        return result;
    }
    // The pieces of every level. A cut through a scan's small hole splits the level's ring into
    // pieces; they are joined again below so that the ring is not taken from one piece alone.
    std::vector<std::vector<std::vector<vtkIdType>>> pieces(heights.size());
    auto iter = vtk::TakeSmartPointer(lines->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        if (size < 2) {
            continue;
        }
        // The cutter returns the levels mixed together, so each polyline goes to the nearest
        // height. Nearest rather than equal allows for rounding in the interpolated z. If two
        // heights are identical, the first receives the pieces.
        const double z = strips->GetPoint(ids[0])[2];
        std::size_t level = 0;
        for (std::size_t k = 1; k < heights.size(); ++k) {
            if (std::abs(heights[k] - z) < std::abs(heights[level] - z)) {
                level = k;
            }
        }
        pieces[level].emplace_back(ids, ids + size);
    }
    for (std::size_t k = 0; k < heights.size(); ++k) {
        for (vtkIdType id : joinedLevelPieces(strips, pieces[k])) {
            const double* p = strips->GetPoint(id);
            result[k].push_back({p[0], p[1]});
        }
    }
    return result;
}

vtkSmartPointer<vtkPolyData> buildSymmetricTargetShape(vtkPolyData* mesh, double centreX,
                                                       const SymmetryTargetParams& params)
{
    if (!mesh || mesh->GetNumberOfPoints() < 100) {
        return nullptr;
    }
    const int levels = std::max(6, params.levelCount);
    const int angles = std::max(24, params.angleCount);
    const int harmonics = std::max(2, std::min(12, params.harmonicCount));
    double bounds[6];
    mesh->GetBounds(bounds);
    const double low = std::max(params.baseZ, bounds[4]);
    double high = bounds[5];
    if (high - low < 5.0) {
        return nullptr;
    }
    // Stops 2 percent short of the top, where a cut would shrink towards a point. From 0 to 200
    // the last ring lies at 196, and 40 levels are then about 5.03 apart.
    high -= 0.02 * (high - low);
    std::vector<double> heights(static_cast<std::size_t>(levels));
    for (int k = 0; k < levels; ++k) {
        heights[static_cast<std::size_t>(k)] = low + k * (high - low) / (levels - 1);
    }
    const std::vector<ContourPoints2D> contours = sliceContoursAtLevels(mesh, heights);

    std::vector<TargetRing> rings;
    for (std::size_t k = 0; k < contours.size(); ++k) {
        const ContourPoints2D& contour = contours[k];
        if (contour.size() < 8) {
            continue;
        }
        // The centre's y follows each cut, as the mean of its points, while x stays at centreX so
        // that the sine terms measure asymmetry about the symmetry plane itself.
        double cy = 0.0;
        for (const auto& p : contour) {
            cy += p[1];
        }
        cy /= static_cast<double>(contour.size());
        std::vector<double> r;
        if (!resampleRadialProfile(contour, centreX, cy, angles, r)) {
            continue;
        }
        const std::vector<double> f = filteredRing(r, params, harmonics);
        // Heights ascend and failed levels are skipped, so the rings stay ordered from bottom to
        // top, though their spacing may be uneven.
        rings.push_back({ringOutsideMeasured(r, f, params.local > 0.0), cy, heights[k]});
    }
    if (rings.size() < 3) {
        return nullptr;
    }

    const vtkIdType ringCount = static_cast<vtkIdType>(rings.size());
    const vtkIdType A = angles;
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    // Point i of ring k has index k * A + i; the two extra points are the cap centres.
    points->SetNumberOfPoints(ringCount * A + 2);
    for (vtkIdType k = 0; k < ringCount; ++k) {
        const TargetRing& ring = rings[static_cast<std::size_t>(k)];
        for (vtkIdType i = 0; i < A; ++i) {
            const double theta = 2.0 * kTargetPi * static_cast<double>(i) / static_cast<double>(A);
            const double radius = ring.radii[static_cast<std::size_t>(i)];
            // Sine goes with x and cosine with y, matching the angles used in
            // resampleRadialProfile.
            points->SetPoint(k * A + i, centreX + radius * std::sin(theta), ring.cy + radius * std::cos(theta), ring.z);
        }
    }
    const vtkIdType bottom = ringCount * A;
    const vtkIdType top = bottom + 1;
    points->SetPoint(bottom, centreX, rings.front().cy, rings.front().z);
    points->SetPoint(top, centreX, rings.back().cy, rings.back().z);
    vtkNew<vtkCellArray> triangles;
    for (vtkIdType k = 1; k < ringCount; ++k) {
        for (vtkIdType i = 0; i < A; ++i) {
            // Corners of one quad, split along a to c: a and d on the lower ring, b and c on the
            // upper. The modulo joins the last angle to the first.
            const vtkIdType a = (k - 1) * A + i;
            const vtkIdType b = k * A + i;
            const vtkIdType c = k * A + (i + 1) % A;
            const vtkIdType d = (k - 1) * A + (i + 1) % A;
            const vtkIdType first[3] = {a, b, c};
            const vtkIdType second[3] = {a, c, d};
            triangles->InsertNextCell(3, first);
            triangles->InsertNextCell(3, second);
        }
    }
    for (vtkIdType i = 0; i < A; ++i) {
        const vtkIdType fanBottom[3] = {bottom, (i + 1) % A, i};
        const vtkIdType fanTop[3] = {top, (ringCount - 1) * A + i, (ringCount - 1) * A + (i + 1) % A};
        triangles->InsertNextCell(3, fanBottom);
        triangles->InsertNextCell(3, fanTop);
    }
    vtkNew<vtkPolyData> raw;
    raw->SetPoints(points);
    raw->SetPolys(triangles);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(raw);
    // The fans traverse the ring edges in the same direction as the side triangles, so caps and
    // sides agree in winding only after this pass. Automatic orientation then turns the surface
    // outwards and relies on its being closed.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    // Without splitting, sharp edges such as the cap rims do not duplicate points.
    normals->SplittingOff();
    normals->Update();
    vtkPolyData* out = normals->GetOutput();
    if (!out || out->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(out);
    return result;
}

vtkSmartPointer<vtkPolyData> buildPredictedTarget(vtkPolyData* start, const SymmetryTargetParams& params,
                                                  const core::Vec3& planeOrigin, const core::Vec3& planeNormal)
{
    if (!start) {
        return nullptr;
    }
    const double length = core::length(planeNormal);
    // Cosine of the angle between the normal and +x. A normal of almost no length counts as +x and
    // returns below, so the later divisions by length are never by zero.
    const double c = length <= 1e-9 ? 1.0 : targetClamp(planeNormal[0] / length, -1.0, 1.0);
    if (c > std::cos(0.2 * kTargetPi / 180.0)) {
        return buildSymmetricTargetShape(start, planeOrigin[0], params);
    }
    vtkNew<vtkTransform> transform;
    transform->PostMultiply();
    transform->Translate(-planeOrigin[0], -planeOrigin[1], -planeOrigin[2]);
    // The rotation axis is the normal crossed with +x, which is (0, nz, -ny). A normal along +y
    // gives (0, 0, -1) and a turn of 90 degrees, which takes it to +x.
    const double ay = planeNormal[2] / length;
    const double az = -planeNormal[1] / length;
    const double g = std::sqrt(ay * ay + az * az);
    // g vanishes here when the normal points along -x. No turn is needed then, since the plane is
    // still x = constant.
    if (g > 1e-9) {
        transform->RotateWXYZ(std::acos(c) * 180.0 / kTargetPi, 0.0, ay / g, az / g);
    }
    transform->Translate(planeOrigin[0], planeOrigin[1], planeOrigin[2]);
    vtkNew<vtkTransformPolyDataFilter> forward;
    forward->SetInputData(start);
    forward->SetTransform(transform);
    forward->Update();
    // Turning about planeOrigin leaves that point in place, so its x is the plane's position in
    // the turned pose. params.baseZ is applied to heights in that pose as well.
    vtkSmartPointer<vtkPolyData> shape = buildSymmetricTargetShape(forward->GetOutput(), planeOrigin[0], params);
    if (!shape) {
        return nullptr;
    }
    vtkNew<vtkTransformPolyDataFilter> back;
    back->SetInputData(shape);
    // The inverse brings the shape back to the pose of the start surface.
    back->SetTransform(transform->GetLinearInverse());
    back->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(back->GetOutput());
    return result;
}

} // namespace fendral::geometry::shellfeatures
