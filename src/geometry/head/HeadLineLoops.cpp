/*
 * Cuts a surface at several heights in one vtkCutter pass, joins the segments into polylines with
 * vtkStripper and keeps the polyline of largest area for each height. Polydata is first thinned to
 * the polygons whose z range contains a height; a sorted copy of the heights serves that step,
 * while records follow the caller's order. The stored loop keeps the raw cut points. Smoothing and
 * even resampling serve the perimeter alone and run last, on the winning loops.
 */
#include "geometry/head/HeadLineLoops.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkDataSet.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::head {

namespace {

constexpr double kLineLoopMinAreaMm2 = 100.0;
// Compared with a squared distance, so ends less than 1e-4 apart count as one point.
constexpr double kLineLoopClosingDistance2 = 1e-8;
constexpr double kLineLoopPerimeterSpacingMm = 1.0;

double lineLoopDistance(const Point2& a, const Point2& b)
{
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The modulo adds the edge from the last point back to the first. An empty loop gives 0.
double lineLoopClosedLength(const Loop2& loop)
{
    double length = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        length += lineLoopDistance(loop[i], loop[(i + 1) % loop.size()]);
    return length;
}

// Searches linearly because the heights come in the caller's order, not sorted. An empty list also
// gives index 0, so the caller must have at least one height.
std::size_t lineLoopNearestHeight(const std::vector<double>& heights, double z)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < heights.size(); ++i)
        if (std::abs(heights[i] - z) < std::abs(heights[best] - z))
            best = i;
    return best;
}

// Centripetal Catmull-Rom point between p1 (t = t1) and p2 (t = t2) (Barry-Goldman pyramid).
Point2 lineLoopCatmullRomPoint(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, double t0,
                               double t1, double t2, double t3, double t)
{
    // Divides by tb - ta, so the knots must strictly increase. Outside ta..tb one weight turns
    // negative and the line is extrapolated, which a1 and a3 rely on.
    auto lerp = [](const Point2& a, const Point2& b, double ta, double tb, double tt) {
        const double wa = (tb - tt) / (tb - ta);
        const double wb = (tt - ta) / (tb - ta);
        return Point2{wa * a[0] + wb * b[0], wa * a[1] + wb * b[1]};
    };
    // At t = t1 both a1 and a2 equal p1, and so does the result; at t = t2 it is p2. The curve
    // therefore passes through the contour's own points.
    const Point2 a1 = lerp(p0, p1, t0, t1, t);
    const Point2 a2 = lerp(p1, p2, t1, t2, t);
    const Point2 a3 = lerp(p2, p3, t2, t3, t);
    const Point2 b1 = lerp(a1, a2, t0, t2, t);
    const Point2 b2 = lerp(a2, a3, t1, t3, t);
    return lerp(b1, b2, t1, t2, t);
}

// The polygons of the mesh that reach at least one of the (sorted) heights, over the mesh's own
// points: the cutter then visits a few thousand cells per plane instead of every cell. Other
// cell kinds are kept as they are. The mesh itself when it is not polydata.
vtkSmartPointer<vtkDataSet> lineLoopCellsReachingHeights(vtkDataSet* mesh, const std::vector<double>& sortedHeights)
{
    auto* poly = vtkPolyData::SafeDownCast(mesh);
    if (!poly || !poly->GetPoints() || !poly->GetPolys())
        return mesh;
    vtkPoints* points = poly->GetPoints();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    // NewIterator hands over a reference that the caller owns; TakeSmartPointer adopts it without
    // adding another, so the iterator is freed on return.
    auto iter = vtk::TakeSmartPointer(poly->GetPolys()->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(count, ids);
        if (count == 0)
            continue;
        // This GetPoint overload returns a pointer to a buffer that the next call may overwrite,
        // so z is copied out at once.
        double low = points->GetPoint(ids[0])[2];
        double high = low;
        for (vtkIdType k = 1; k < count; ++k) {
            const double z = points->GetPoint(ids[k])[2];
            low = std::min(low, z);
            high = std::max(high, z);
        }
        // Finds the lowest height not below the polygon; if that one lies above it, so do the
        // later ones. With heights 10, 20, 30 a polygon spanning 12 to 18 is dropped, and one
        // spanning 12 to 20 is kept because touching counts.
        const auto next = std::lower_bound(sortedHeights.begin(), sortedHeights.end(), low);
        if (next != sortedHeights.end() && *next <= high)
            kept->InsertNextCell(count, ids);
    }
    auto subset = vtkSmartPointer<vtkPolyData>::New();
    // The point array is shared, not copied, so the vertex ids in kept stay valid without
    // renumbering.
    subset->SetPoints(points);
    subset->SetPolys(kept);
    subset->SetStrips(poly->GetStrips());
    return subset;
}

} // namespace

Loop2 resampleClosedContour2D(const Loop2& contour, double spacing)
{
    const std::size_t n = contour.size();
    // Written as a negation so that a NaN spacing also returns the contour unchanged.
    if (n < 4 || !(spacing > 0.0))
        return contour;

    constexpr double kMinKnotGap = 1e-12;
    // The square root of the distance is what makes the spline centripetal. The floor keeps
    // repeated points from giving equal knots and a division by zero in the interpolation.
    auto knotGap = [&](const Point2& a, const Point2& b) {
        return std::max(std::sqrt(lineLoopDistance(a, b)), kMinKnotGap);
    };

    Loop2 dense;
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at i =
        // 0.
        const Point2& p0 = contour[(i + n - 1) % n];
        const Point2& p1 = contour[i];
        const Point2& p2 = contour[(i + 1) % n];
        const Point2& p3 = contour[(i + 2) % n];
        const double t0 = 0.0;
        const double t1 = t0 + knotGap(p0, p1);
        const double t2 = t1 + knotGap(p1, p2);
        const double t3 = t2 + knotGap(p2, p3);
        // About four samples per spacing: an edge of 3 at spacing 1 gets 12, one of 0.1 gets the
        // minimum of 2. Clamping before the cast keeps a huge ratio from overflowing int.
        const double edgeSamples = std::ceil(4.0 * lineLoopDistance(p1, p2) / spacing);
        const int samples = static_cast<int>(std::clamp(edgeSamples, 2.0, 512.0));
        // Stops short of p2, which the next edge adds as its own first sample, so joints are not
        // doubled.
        for (int s = 0; s < samples; ++s) {
            const double t = t1 + (t2 - t1) * static_cast<double>(s) / samples;
            dense.push_back(lineLoopCatmullRomPoint(p0, p1, p2, p3, t0, t1, t2, t3, t));
        }
    }

    const double total = lineLoopClosedLength(dense);
    if (total < 1e-12)
        return contour;
    // Rounds to a whole number of steps so that the closing step is as long as the others: a
    // length of 10.4 at spacing 1 gives 10 points, 1.04 apart.
    const int count = std::max(3, static_cast<int>(std::lround(total / spacing)));
    const double step = total / count;

    Loop2 out;
    out.reserve(static_cast<std::size_t>(count));
    out.push_back(dense.front());
    std::size_t edge = 0;
    double edgeStart = 0.0; // arc length at dense[edge]
    double edgeLength = lineLoopDistance(dense[0], dense[1 % dense.size()]);
    for (int k = 1; k < count; ++k) {
        const double target = step * k;
        // Targets grow with k, so the walk over the dense points goes forward once. The bound
        // stops it on the closing edge if rounding puts the target slightly past the end.
        while (edgeStart + edgeLength < target && edge + 1 < dense.size()) {
            edgeStart += edgeLength;
            ++edge;
            edgeLength = lineLoopDistance(dense[edge], dense[(edge + 1) % dense.size()]);
        }
        const Point2& a = dense[edge];
        const Point2& b = dense[(edge + 1) % dense.size()];
        const double f = edgeLength > 0.0 ? std::clamp((target - edgeStart) / edgeLength, 0.0, 1.0) : 0.0;
        out.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
    }
    return out;
}

std::vector<LineLoopRecord> extractLineLoops(vtkDataSet* mesh, const std::vector<double>& heights)
{
    // Heights are filled in before the early returns, so a missing mesh or an empty cut still
    // gives one record per height.
    std::vector<LineLoopRecord> records(heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i)
        records[i].height = heights[i];
    if (!mesh || mesh->GetNumberOfPoints() <= 2 || heights.empty())
        return records;

    auto plane = vtkSmartPointer<vtkPlane>::New();
    // With its origin at zero and a unit normal along z, the plane function equals z, so the
    // contour values are the heights themselves.
    plane->SetOrigin(0.0, 0.0, 0.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    std::vector<double> sortedHeights = heights;
    std::sort(sortedHeights.begin(), sortedHeights.end());
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(lineLoopCellsReachingHeights(mesh, sortedHeights));
    cutter->SetCutFunction(plane);
    cutter->GenerateCutScalarsOff();
    cutter->SetNumberOfContours(static_cast<int>(heights.size()));
    for (std::size_t i = 0; i < heights.size(); ++i)
        cutter->SetValue(static_cast<int>(i), heights[i]);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    // A head contour of a dense scan has thousands of segments: never split it.
    stripper->SetMaximumLength(100000);
    // Without joining, one outline could arrive as several polylines, each judged by its own
    // smaller area.
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();

    vtkPolyData* lines = stripper->GetOutput();
    vtkCellArray* cells = lines ? lines->GetLines() : nullptr;
    if (!cells || cells->GetNumberOfCells() == 0)
        return records;
    vtkPoints* points = lines->GetPoints();

    auto iter = vtk::TakeSmartPointer(cells->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(count, ids);
        if (count <= 2)
            continue;
        double first[3];
        points->GetPoint(ids[0], first);
        // A polyline lies in one plane, so its first point identifies the height; taking the
        // nearest tolerates rounding in the cut. If a height is given twice, the first record gets
        // the polylines and the second stays not found.
        LineLoopRecord& record = records[lineLoopNearestHeight(heights, first[2])];

        Loop2 loop;
        loop.reserve(static_cast<std::size_t>(count));
        for (vtkIdType k = 0; k < count; ++k) {
            double p[3];
            points->GetPoint(ids[k], p);
            loop.push_back({p[0], p[1]});
        }
        // A repeated end point is removed because loops close implicitly. A polyline whose ends
        // differ stays a candidate, with a straight edge between them counted in its area and
        // perimeter.
        const double dx = loop.back()[0] - loop.front()[0];
        const double dy = loop.back()[1] - loop.front()[1];
        if (dx * dx + dy * dy < kLineLoopClosingDistance2)
            loop.pop_back();
        if (loop.size() < 3)
            continue;
        // Absolute, because the polyline may run either way round.
        const double area = std::abs(loopSignedArea(loop));
        if (area < kLineLoopMinAreaMm2 || (record.found && !(area > record.area)))
            continue;
        record.found = true;
        record.area = area;
        record.loop = std::move(loop);
    }

    for (LineLoopRecord& record : records)
        if (record.found)
            record.perimeter = lineLoopClosedLength(resampleClosedContour2D(record.loop, kLineLoopPerimeterSpacingMm));
    return records;
}

} // namespace fendral::geometry::head
