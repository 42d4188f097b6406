/*
 * Finds the two ends of a hinge line on one side of a band-shaped open mesh. The boundary loops
 * are sorted by mean height: the highest one serves as the top edge, and of the rest the one with
 * the most points serves as the bottom edge. The bottom edge yields an arch point near the ear,
 * the top edge a height above it, and a tilted plane half way between cuts the mesh. The section
 * points nearest half the length to either side become the ends. An early return leaves a status
 * key that tells why no line was found.
 */
#include "geometry/shellfeatures/AutoHingeLine.h"

#include "mesh/geom/BoundaryLoops.h"

#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::shellfeatures {

namespace {

using Point = std::array<double, 3>;
using Loop = std::vector<Point>;

constexpr vtkIdType kMinMeshPoints = 100;
constexpr std::size_t kMinLoopPoints = 8;
constexpr double kEarWindowMm = 45.0;
// A millimetre of y distance costs 0.6 mm of height, so a point 10 mm from the ear must be more
// than 6 mm higher to win.
constexpr double kEarDistanceWeight = 0.6;
constexpr double kMinRoomMm = 8.0;
constexpr double kMinSpanMm = 15.0;
constexpr double kAutoLinePi = 3.14159265358979323846;

double meanZ(const Loop& loop)
{
    double sum = 0.0;
    for (const Point& p : loop) {
        sum += p[2];
    }
    return loop.empty() ? 0.0 : sum / static_cast<double>(loop.size());
}

} // namespace

std::vector<std::vector<std::array<double, 3>>> rimLoops(vtkPolyData* mesh)
{
    std::vector<Loop> result;
    if (!mesh || !mesh->GetPoints()) {
        return result;
    }
    const std::vector<mesh::geom::IdLoop> loops = mesh::geom::extractBoundaryLoops(mesh, false);
    for (const mesh::geom::LoopGroup& group : mesh::geom::groupLoopsSharingPoints(loops)) {
        Loop points;
        for (std::size_t index : group.loopIndices) {
            for (mesh::geom::PointId id : loops[index].ids) {
                double p[3];
                mesh->GetPoint(id, p);
                points.push_back({p[0], p[1], p[2]});
            }
        }
        // The limit applies to the joined group: two loops of five points that share a vertex pass
        // together.
        if (points.size() >= kMinLoopPoints) {
            result.push_back(std::move(points));
        }
    }
    return result;
}

AutoHingeLine computeAutoHingeLine(vtkPolyData* mesh, bool rightSide, double earY, bool earFound, double lengthMm,
                                   double shiftMm, double angleDeg)
{
    AutoHingeLine line;
    if (!mesh || mesh->GetNumberOfPoints() < kMinMeshPoints) {
        return line;
    }
    std::vector<Loop> loops = rimLoops(mesh);
    if (loops.size() < 2) {
        line.statusKey = "hsd_hinge_status_auto_need_band";
        return line;
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Loop& a, const Loop& b) { return meanZ(a) > meanZ(b); });
    const Loop& top = loops.front();
    // Size here is the number of points, not the length. On a tie the higher loop stays chosen.
    std::size_t rimIndex = 1;
    for (std::size_t i = 2; i < loops.size(); ++i) {
        if (loops[i].size() > loops[rimIndex].size()) {
            rimIndex = i;
        }
    }
    const Loop& rim = loops[rimIndex];

    double bounds[6];
    mesh->GetBounds(bounds);
    const double xc = 0.5 * (bounds[0] + bounds[1]);
    // With a mesh 160 mm wide this is 20 mm, so points within 20 mm of the middle belong to
    // neither side.
    const double lateral = (bounds[1] - bounds[0]) / 8.0;
    const double sign = rightSide ? 1.0 : -1.0;
    const auto onSide = [&](const double* q) { return sign * (q[0] - xc) > lateral; };
    if (!earFound) {
        earY = 0.5 * (bounds[2] + bounds[3]);
    }

    const Point* arch = nullptr;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (const Point& q : rim) {
        const double dy = std::abs(q[1] - earY);
        if (!onSide(q.data()) || dy > kEarWindowMm) {
            continue;
        }
        const double score = q[2] - kEarDistanceWeight * dy;
        if (score > bestScore) {
            bestScore = score;
            arch = &q;
        }
    }
    if (!arch) {
        return line;
    }

    double topSum = 0.0;
    std::size_t topCount = 0;
    for (const Point& q : top) {
        if (onSide(q.data()) && std::abs(q[1] - (*arch)[1]) <= kEarWindowMm) {
            topSum += q[2];
            ++topCount;
        }
    }
    // When the top edge has no point beside the arch, the mean height of the whole edge stands in.
    const double topZ = topCount > 0 ? topSum / static_cast<double>(topCount) : meanZ(top);
    // A top edge below the arch gives a negative difference and is refused here too.
    if (topZ - (*arch)[2] < kMinRoomMm) {
        line.statusKey = "hsd_hinge_status_auto_no_room";
        return line;
    }

    const double zc = 0.5 * ((*arch)[2] + topZ);
    const double yc = (*arch)[1] + shiftMm;
    const double a = angleDeg * kAutoLinePi / 180.0;
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(xc, yc, zc);
    // The plane contains the x direction and the direction (0, cos a, sin a), so a positive angle
    // raises the front end.
    plane->SetNormal(0.0, -std::sin(a), std::cos(a));
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->GenerateTrianglesOff();
    cutter->Update();
    vtkPoints* section = cutter->GetOutput()->GetPoints();

    const double half = 0.5 * lengthMm;
    vtkIdType startId = -1;
    vtkIdType endId = -1;
    double startError = std::numeric_limits<double>::infinity();
    double endError = std::numeric_limits<double>::infinity();
    const vtkIdType sectionCount = section ? section->GetNumberOfPoints() : 0;
    for (vtkIdType i = 0; i < sectionCount; ++i) {
        const double* r = section->GetPoint(i);
        if (!onSide(r)) {
            continue;
        }
        // Signed distance from the plane origin along the tilted direction. For a length of 60 the
        // ends are the points nearest -30 and +30.
        const double e = (r[1] - yc) * std::cos(a) + (r[2] - zc) * std::sin(a);
        if (std::abs(e + half) < startError) {
            startError = std::abs(e + half);
            startId = i;
        }
        if (std::abs(e - half) < endError) {
            endError = std::abs(e - half);
            endId = i;
        }
    }
    // Reached when the plane cuts nothing on the chosen side.
    if (startId < 0 || endId < 0) {
        return line;
    }
    Point start;
    Point end;
    section->GetPoint(startId, start.data());
    section->GetPoint(endId, end.data());
    // The span ignores z. It also rejects a short section where one point was nearest to both
    // ends.
    if (std::hypot(end[0] - start[0], end[1] - start[1]) < kMinSpanMm) {
        return line;
    }
    line.start = start;
    line.end = end;
    line.archTopZ = (*arch)[2];
    line.ok = true;
    line.statusKey = "hsd_hinge_status_line_ready";
    return line;
}

} // namespace fendral::geometry::shellfeatures
