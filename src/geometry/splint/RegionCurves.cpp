/*
 * Turns each rim of a surface into an editable closed curve, and falls back to rings around the
 * bounding box when the surface has no rim. Rim edges are split into connected loops, each loop is
 * resampled into evenly spaced control points, and a spline through these is sampled and drawn
 * onto the surface. Building and moving points share one rebuild step, so the spline and samples
 * of a curve follow from its control points. Nothing is kept between calls except what the
 * returned curves hold.
 */
#include "geometry/splint/RegionCurves.h"

#include "mesh/geom/EdgeUses.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::splint {

namespace {

constexpr double kRegionRingPi = 3.14159265358979323846;

// Three control points give 50 samples and eight give 80; the floor of 50 applies up to five
// points, so a small curve still looks round.
int regionSampleResolution(std::size_t controlPointCount)
{
    return std::max(50, 10 * static_cast<int>(controlPointCount));
}

// The points of the longest polyline of one boundary loop, the closing repeat dropped.
std::vector<core::Vec3> rimLoopPoints(vtkPolyData* edges, int region)
{
    vtkNew<vtkPolyDataConnectivityFilter> one;
    one->SetInputData(edges);
    one->SetExtractionModeToSpecifiedRegions();
    one->AddSpecifiedRegion(region);
    vtkNew<vtkStripper> stripper;
    stripper->SetInputConnection(one->GetOutputPort());
    // The stripper cuts a polyline at its maximum length, and only the longest piece is kept
    // below. The high limit keeps a long rim in one piece; a low one would lose part of the loop.
    stripper->SetMaximumLength(1000000);
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    vtkCellArray* cells = lines->GetLines();
    std::vector<core::Vec3> points;
    if (!cells) {
        return points;
    }
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType longest = 0;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        // A region can strip into several polylines where rims touch. The strict comparison keeps
        // the first of equally long ones.
        if (count > longest) {
            longest = count;
            points.clear();
            for (vtkIdType i = 0; i < count; ++i) {
                double p[3];
                lines->GetPoint(ids[i], p);
                points.push_back({p[0], p[1], p[2]});
            }
        }
    }
    // A closed strip names its first point again at the end, so both ends have identical
    // coordinates and exact comparison is enough. Left in, the repeat would add a zero-length
    // segment to the arc length walk.
    if (points.size() > 2 && points.back() == points.front()) {
        points.pop_back();
    }
    return points;
}

// Resamples the loop by arc length. cumulative[i] is the length from the first point to point i,
// and the extra last entry adds the closing segment back to the start. The spacing must be
// positive; buildRegionCurves sees to that before calling.
std::vector<RegionControlPoint> controlPointsAlongRim(const std::vector<core::Vec3>& loop, double spacing)
{
    const std::size_t n = loop.size();
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        cumulative[i + 1] = cumulative[i] + core::distance(loop[(i + 1) % n], loop[i]);
    }
    const double total = cumulative[n];
    // Rounding the count makes the points even instead of leaving a short remainder: a rim 96 long
    // at spacing 10 gets 10 points 9.6 apart. Three is the least that rebuildRegionCurve treats as
    // closed.
    const int k = std::max(3, static_cast<int>(std::round(total / spacing)));
    std::vector<RegionControlPoint> points(static_cast<std::size_t>(k));
    for (int J = 0; J < k; ++J) {
        const double s = J * total / k;
        std::size_t j = 0;
        // Finds the segment that holds s. On a square of side 10 with four points, s = 10 stops at
        // segment 0 with t = 1, which is exactly the second corner.
        while (j < n && cumulative[j + 1] < s) {
            ++j;
        }
        if (j == n) {
            j = 0;
        }
        const double segment = cumulative[j + 1] - cumulative[j];
        // Coinciding neighbours give a segment of no length; t = 0 then takes its start point and
        // avoids dividing by zero.
        const double t = segment > 1e-12 ? (s - cumulative[j]) / segment : 0.0;
        points[static_cast<std::size_t>(J)].position = loop[j] + t * (loop[(j + 1) % n] - loop[j]);
    }
    return points;
}

// Replaces the spline and the samples with new objects, so a pointer taken from the curve earlier
// still shows the old shape. Control points must be final before the call. Without a surface the
// samples stay on the free spline.
void rebuildRegionCurve(RegionCurve& curve, vtkPolyData* surface)
{
    const bool closed = curve.controlPoints.size() >= 3;
    curve.spline = buildRegionSpline(curve.controlPoints, closed);
    curve.samples = sampleRegionSpline(curve.spline, regionSampleResolution(curve.controlPoints.size()));
    if (surface) {
        relaxCurveOntoSurface(curve.samples, surface, curve.controlPoints, closed);
    }
}

} // namespace

vtkSmartPointer<vtkParametricSpline> buildRegionSpline(const std::vector<RegionControlPoint>& points, bool closed)
{
    vtkNew<vtkPoints> positions;
    for (const RegionControlPoint& point : points) {
        positions->InsertNextPoint(point.position.data());
    }
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    // Each coordinate needs its own spline object, because each one holds the coefficients of a
    // single axis. Without these calls VTK would use its default cardinal splines.
    vtkNew<vtkKochanekSpline> x;
    vtkNew<vtkKochanekSpline> y;
    vtkNew<vtkKochanekSpline> z;
    spline->SetXSpline(x);
    spline->SetYSpline(y);
    spline->SetZSpline(z);
    spline->SetPoints(positions);
    spline->SetClosed(closed ? 1 : 0);
    return spline;
}

vtkSmartPointer<vtkPolyData> sampleRegionSpline(vtkParametricSpline* spline, int resolution)
{
    vtkNew<vtkParametricFunctionSource> source;
    source->SetParametricFunction(spline);
    source->SetUResolution(resolution);
    source->SetVResolution(1);
    source->SetWResolution(1);
    source->Update();
    auto samples = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the samples from the source, so relaxCurveOntoSurface can move them
    // in place.
    samples->DeepCopy(source->GetOutput());
    return samples;
}

// Works on a copy of the sample positions in three stages, pin, pull and smooth, and writes them
// back at the end. The locator is built anew on each call, which is the main cost on a large
// surface.
void relaxCurveOntoSurface(vtkPolyData* samples, vtkPolyData* surface, const std::vector<RegionControlPoint>& points,
                           bool closed)
{
    if (!samples || !surface || surface->GetNumberOfCells() == 0 || !samples->GetPoints() ||
        samples->GetNumberOfPoints() <= 2) {
        return;
    }
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const auto closest = [&locator](const core::Vec3& x) {
        core::Vec3 onSurface{};
        double xyz[3] = {x[0], x[1], x[2]};
        vtkIdType cell = -1;
        int sub = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(xyz, onSurface.data(), cell, sub, distance2);
        return onSurface;
    };
    vtkPoints* store = samples->GetPoints();
    const auto n = static_cast<std::size_t>(samples->GetNumberOfPoints());
    std::vector<core::Vec3> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        store->GetPoint(static_cast<vtkIdType>(i), s[i].data());
    }
    std::vector<bool> pinned(n, false);
    // Pinned samples sit where the control points touch the surface and are left out of the later
    // stages, so smoothing cannot draw the curve away from its handles. If two control points
    // share a nearest sample, the later one sets its position.
    for (const RegionControlPoint& point : points) {
        std::size_t nearest = 0;
        double best = core::dot(s[0] - point.position, s[0] - point.position);
        for (std::size_t i = 1; i < n; ++i) {
            const double d2 = core::dot(s[i] - point.position, s[i] - point.position);
            if (d2 < best) {
                best = d2;
                nearest = i;
            }
        }
        s[nearest] = closest(point.position);
        pinned[nearest] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!pinned[i]) {
            // A sample 1 above a flat surface lands 0.15 above it; the rounds below halve such an
            // even offset each time.
            s[i] = 0.15 * s[i] + 0.85 * closest(s[i]);
        }
    }
    std::vector<core::Vec3> smoothed(n);
    for (int iteration = 0; iteration < 10; ++iteration) {
        for (std::size_t k = 0; k < n; ++k) {
            if (pinned[k]) {
                smoothed[k] = s[k];
                continue;
            }
            // A closed curve wraps at both ends. On an open one the end counts as its own
            // neighbour, so an unpinned first sample becomes 0.875 of itself plus 0.125 of the
            // second.
            const std::size_t prev = closed ? (k + n - 1) % n : (k == 0 ? 0 : k - 1);
            const std::size_t next = closed ? (k + 1) % n : std::min(n - 1, k + 1);
            smoothed[k] = 0.75 * s[k] + 0.25 * (0.5 * (s[prev] + s[next]));
        }
        // The pull runs only after the whole sweep has filled the second buffer, so each sample
        // was averaged from neighbours of the same round and the result does not depend on sample
        // order.
        for (std::size_t k = 0; k < n; ++k) {
            s[k] = pinned[k] ? smoothed[k] : 0.5 * smoothed[k] + 0.5 * closest(smoothed[k]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        store->SetPoint(static_cast<vtkIdType>(i), s[i].data());
    }
    // SetPoint does not mark the data as changed, so a pipeline showing the samples would not
    // update without this.
    store->Modified();
    samples->Modified();
}

std::vector<RegionCurve> boundingBoxRegionCurves(const std::array<double, 6>& bounds, int ringCount)
{
    std::vector<RegionCurve> rings;
    if (ringCount <= 1) {
        return rings;
    }
    const double cx = 0.5 * (bounds[0] + bounds[1]);
    const double cy = 0.5 * (bounds[2] + bounds[3]);
    const double rx = 1.1 * 0.5 * (bounds[1] - bounds[0]);
    const double ry = 1.1 * 0.5 * (bounds[3] - bounds[2]);
    for (int i = 0; i < ringCount; ++i) {
        RegionCurve ring;
        ring.id = i;
        // Heights leave out both ends of the box: four rings in a box from 0 to 100 lie at 20, 40,
        // 60 and 80. The product is a double before the division, so nothing is truncated.
        const double z = bounds[4] + (bounds[5] - bounds[4]) * (i + 1) / (ringCount + 1);
        for (int j = 0; j < 8; ++j) {
            const double theta = j * 2.0 * kRegionRingPi / 8.0;
            RegionControlPoint point;
            point.position = {cx + rx * std::cos(theta), cy + ry * std::sin(theta), z};
            ring.controlPoints.push_back(point);
        }
        // No surface is passed, so the rings keep their ellipse until moveRegionCurvePoint is
        // called with one.
        rebuildRegionCurve(ring, nullptr);
        rings.push_back(std::move(ring));
    }
    return rings;
}

std::vector<RegionCurve> buildRegionCurves(vtkPolyData* surface, double controlSpacing)
{
    std::vector<RegionCurve> curves;
    if (!surface) {
        return curves;
    }
    if (controlSpacing < 0.001) {
        controlSpacing = 10.0;
    }
    vtkSmartPointer<vtkPolyData> rims = mesh::geom::edgeLinesByUse(surface, true, false);
    if (rims->GetNumberOfPoints() == 0) {
        std::array<double, 6> bounds{};
        surface->GetBounds(bounds.data());
        return boundingBoxRegionCurves(bounds, 4);
    }
    vtkNew<vtkPolyDataConnectivityFilter> all;
    all->SetInputData(rims);
    all->SetExtractionModeToAllRegions();
    all->Update();
    // This pass only counts the loops. rimLoopPoints runs the same filter on the same rims, so its
    // region numbers match this count.
    const int loopCount = std::max(1, all->GetNumberOfExtractedRegions());
    for (int loop = 0; loop < loopCount; ++loop) {
        const std::vector<core::Vec3> points = rimLoopPoints(rims, loop);
        if (points.size() <= 2) {
            continue;
        }
        RegionCurve curve;
        // Skipped loops use up no id: if the second of three rims is too short, the others get 0
        // and 1.
        curve.id = static_cast<int>(curves.size());
        curve.controlPoints = controlPointsAlongRim(points, controlSpacing);
        rebuildRegionCurve(curve, surface);
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Only the position changes; marker id and selection stay. The whole curve is sampled and relaxed
// again, so samples far from the moved point may shift slightly too.
void moveRegionCurvePoint(RegionCurve& curve, int index, const core::Vec3& position, vtkPolyData* surface)
{
    if (index < 0 || index >= static_cast<int>(curve.controlPoints.size())) {
        return;
    }
    curve.controlPoints[static_cast<std::size_t>(index)].position = position;
    rebuildRegionCurve(curve, surface);
}

} // namespace fendral::geometry::splint
