/*
 * Builds a symmetric head target by keeping one side of a plane, reflecting it and joining the two
 * halves. The side to keep follows from how deep mirrored points sink into the head, which also
 * yields the dominance value behind the confidence. The halves are merged with a tolerance scaled
 * to the mesh, then a band around the seam is smoothed before normals, watertightness and seam
 * error are worked out. Seam ids, band and neighbour lists refer to the joined mesh's point
 * numbers, so they must be built after the merge.
 */
#include "geometry/helmet/MirrorTarget.h"

#include "geometry/head/DistanceInputSetup.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "mesh/geom/EdgeUses.h"
#include "geometry/helmet/OutwardDistance.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>
#include <utility>

namespace fendral::tools::helmet {

namespace {

// Supplies the unit length that mirrorSignedOffset relies on, with the x axis as the fallback
// direction.
std::array<double, 3> mirrorUnitNormal(const double normal[3])
{
    return geometry::head::normalizedOr({normal[0], normal[1], normal[2]}, {1.0, 0.0, 0.0});
}

// Positive on the side the normal points to. The result is a distance only when n has unit length.
double mirrorSignedOffset(const double p[3], const double origin[3], const std::array<double, 3>& n)
{
    return (p[0] - origin[0]) * n[0] + (p[1] - origin[1]) * n[1] + (p[2] - origin[2]) * n[2];
}

// Side 1 is the half the normal points to and side 0 the other, matching the return value of
// chooseMirrorSide. The clip puts new points on the plane, and these are what the reflected half
// later joins to.
vtkSmartPointer<vtkPolyData> mirrorKeptHalf(vtkPolyData* head, const double origin[3], const std::array<double, 3>& n,
                                            int keptSide)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin[0], origin[1], origin[2]);
    plane->SetNormal(n[0], n[1], n[2]);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(head);
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    clip->SetInsideOut(keptSide == 0);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    auto half = vtkSmartPointer<vtkPolyData>::New();
    half->DeepCopy(triangles->GetOutput());
    return half;
}

vtkSmartPointer<vtkPolyData> mirroredOutwardCopy(vtkPolyData* half, const double origin[3],
                                                 const std::array<double, 3>& n)
{
    auto mirrored = vtkSmartPointer<vtkPolyData>::New();
    mirrored->DeepCopy(half);
    vtkPoints* points = mirrored->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const auto q = reflectAcrossPlane(p, origin, n.data());
        points->SetPoint(i, q[0], q[1], q[2]);
    }
    points->Modified();
    // A reflection turns the winding of the triangles over, so the cell order is reversed to make
    // the copy face the same way as the half it came from.
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mirrored);
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();
    auto reversed = vtkSmartPointer<vtkPolyData>::New();
    reversed->DeepCopy(reverse->GetOutput());
    return reversed;
}

vtkSmartPointer<vtkPolyData> mirrorJoinedHalves(vtkPolyData* kept, vtkPolyData* mirrored, double tolerance)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(kept);
    append->AddInputData(mirrored);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    // Points on the plane are their own mirror images, so merging fuses the two rims into one
    // seam. The tolerance applies to the entire mesh, not just the seam, and therefore has to stay
    // well below the edge length.
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->Update();
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->DeepCopy(triangles->GetOutput());
    // The links are needed by the GetPointCells calls that collect the seam band and its
    // neighbours.
    joined->BuildLinks();
    return joined;
}

// Calls visit(point) for every point of every cell that uses `id` (itself included), cell by
// cell; `cells` is scratch space. Needs the mesh's links.
template <typename Visit>
void mirrorForEachPointOfCellsAround(vtkPolyData* mesh, vtkIdType id, vtkIdList* cells, Visit&& visit)
{
    mesh->GetPointCells(id, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(cells->GetId(c), size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            visit(ids[k]);
        }
    }
}

// The seam points and every point within `rings` edge rings of them, in insertion order.
std::vector<vtkIdType> mirrorSeamBand(vtkPolyData* mesh, const std::vector<vtkIdType>& seam, int rings)
{
    // The search is breadth first and a point enters the queue only when first seen, so its depth
    // is its smallest ring number. With two rings, points at depth 2 join the band but are not
    // expanded. No seam points means an empty band.
    std::vector<vtkIdType> band(seam.begin(), seam.end());
    std::unordered_set<vtkIdType> inBand(seam.begin(), seam.end());
    std::deque<std::pair<vtkIdType, int>> queue;
    for (vtkIdType id : seam) {
        queue.emplace_back(id, 0);
    }
    auto cells = vtkSmartPointer<vtkIdList>::New();
    while (!queue.empty()) {
        // Named copies rather than a structured binding: the lambda below captures depth.
        const vtkIdType id = queue.front().first;
        const int depth = queue.front().second;
        queue.pop_front();
        if (depth >= rings) {
            continue;
        }
        mirrorForEachPointOfCellsAround(mesh, id, cells, [&](vtkIdType other) {
            if (inBand.insert(other).second) {
                band.push_back(other);
                queue.emplace_back(other, depth + 1);
            }
        });
    }
    return band;
}

std::unordered_map<vtkIdType, std::vector<vtkIdType>> mirrorBandAdjacency(vtkPolyData* mesh,
                                                                          const std::vector<vtkIdType>& band)
{
    std::unordered_map<vtkIdType, std::vector<vtkIdType>> adjacency;
    adjacency.reserve(band.size());
    auto cells = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType id : band) {
        // Neighbours outside the band are listed too. They are never moved by the smoothing, so
        // they hold the band's outer edge in place. The search for duplicates is needed because
        // two triangles sharing an edge both report its far end.
        std::vector<vtkIdType>& neighbours = adjacency[id];
        mirrorForEachPointOfCellsAround(mesh, id, cells, [&](vtkIdType other) {
            if (other != id && std::find(neighbours.begin(), neighbours.end(), other) == neighbours.end()) {
                neighbours.push_back(other);
            }
        });
    }
    return adjacency;
}

bool mirrorHasBoundaryEdges(vtkPolyData* mesh)
{
    return mesh::geom::countEdgeUses(mesh).openEdges > 0;
}

// Reflects the seam points and takes the median of their unsigned distances to the target, so a
// few stray points have little effect and a symmetric seam gives about 0. The ids were gathered on
// the joined mesh, so the target has to keep its point order.
double mirrorSeamError(vtkPolyData* target, const std::vector<vtkIdType>& seam, const double origin[3],
                       const std::array<double, 3>& n)
{
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    geometry::head::setDistanceInputSingleThreaded(distance, target);
    std::vector<double> mismatch;
    for (vtkIdType id : seam) {
        if (id >= target->GetNumberOfPoints()) {
            continue;
        }
        double p[3];
        target->GetPoint(id, p);
        auto q = reflectAcrossPlane(p, origin, n.data());
        mismatch.push_back(std::abs(distance->EvaluateFunction(q.data())));
    }
    return mismatch.empty() ? 0.0 : geometry::head::quantile(std::move(mismatch), 0.5);
}

} // namespace

// The normal may have any length, and one of practically zero length returns the point unchanged.
// With the origin at zero and normal (2, 0, 0), the point (3, 1, 0) has s = 3 and lands on (-3, 1,
// 0).
std::array<double, 3> reflectAcrossPlane(const double p[3], const double origin[3], const double normal[3])
{
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length < 1e-12) {
        return {p[0], p[1], p[2]};
    }
    const double n[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
    const double s = (p[0] - origin[0]) * n[0] + (p[1] - origin[1]) * n[1] + (p[2] - origin[2]) * n[2];
    return {p[0] - 2.0 * s * n[0], p[1] - 2.0 * s * n[1], p[2] - 2.0 * s * n[2]};
}

// A positive factor pulls a point toward the mean of its neighbours and a negative one pushes it
// away: with the point at 0 and the mean at 2, a factor of 0.5 gives 1 and -0.5 gives -1. Points
// without listed neighbours stay put. The caller has to mark the points as modified.
void relaxPointsTowardNeighbours(const std::vector<vtkIdType>& band,
                                 const std::unordered_map<vtkIdType, std::vector<vtkIdType>>& adjacency,
                                 vtkPoints* points, double factor)
{
    if (!points) {
        return;
    }
    // New positions are collected first and written afterwards, so each mean uses the old
    // positions and the order of the band has no influence.
    std::vector<std::pair<vtkIdType, std::array<double, 3>>> moved;
    moved.reserve(band.size());
    for (vtkIdType id : band) {
        const auto found = adjacency.find(id);
        if (found == adjacency.end() || found->second.empty()) {
            continue;
        }
        double mean[3] = {0.0, 0.0, 0.0};
        for (vtkIdType neighbour : found->second) {
            double q[3];
            points->GetPoint(neighbour, q);
            mean[0] += q[0];
            mean[1] += q[1];
            mean[2] += q[2];
        }
        const double count = static_cast<double>(found->second.size());
        double p[3];
        points->GetPoint(id, p);
        moved.push_back({id,
                         {p[0] + factor * (mean[0] / count - p[0]), p[1] + factor * (mean[1] / count - p[1]),
                          p[2] + factor * (mean[2] / count - p[2])}});
    }
    for (const auto& [id, p] : moved) {
        points->SetPoint(id, p.data());
    }
}

// A point on the flatter side reflects into the inside of the fuller side, so the larger depth sum
// marks the flatter side and the other one is returned. With sums of 30 on the negative side and
// 10 on the positive, side 1 is kept and dominance is 20 / 40 = 0.5. A tie or an empty head also
// gives side 1.
int chooseMirrorSide(vtkPolyData* head, const double origin[3], const double normal[3], double* dominance)
{
    if (dominance) {
        *dominance = 0.0;
    }
    if (!head || head->GetNumberOfPoints() == 0) {
        return 1;
    }
    const std::array<double, 3> n = mirrorUnitNormal(normal);
    // The depth of a mirror image inside the head needs the inside on the negative side
    // whatever the scan's winding.
    vtkSmartPointer<vtkImplicitPolyDataDistance> distance = outwardSignedDistanceTo(head);
    // Weighting by area stops densely sampled regions from dominating the sums. If the array is
    // absent or too short, each point counts as 1 and the sampling density does matter.
    auto* mixedArea = vtkFloatArray::SafeDownCast(head->GetPointData()->GetArray("curvatureAmixed"));
    if (mixedArea && mixedArea->GetNumberOfTuples() < head->GetNumberOfPoints()) {
        mixedArea = nullptr;
    }
    double positive = 0.0;
    double negative = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double s = mirrorSignedOffset(p, origin, n);
        double image[3] = {p[0] - 2.0 * s * n[0], p[1] - 2.0 * s * n[1], p[2] - 2.0 * s * n[2]};
        // The distance is negative inside, so an image outside the head contributes 0 and does not
        // cancel depth found elsewhere.
        const double depth = std::max(-distance->EvaluateFunction(image), 0.0);
        const double area = mixedArea ? std::max(static_cast<double>(mixedArea->GetValue(i)), 0.0) : 1.0;
        (s >= 0.0 ? positive : negative) += area * depth;
    }
    if (dominance) {
        *dominance = std::abs(negative - positive) / (positive + negative + 1e-9);
    }
    return negative >= positive ? 1 : 0;
}

// Only an empty input or an empty clipped half ends without a target. Low dominance, high
// asymmetry and open edges merely add messages, and ok still becomes true, so callers have to read
// the flags as well.
MirrorTargetResult buildMirrorTarget(vtkDataObject* head, const double origin[3], const double normal[3],
                                     double cvaiPct, const MirrorTargetParams& params)
{
    MirrorTargetResult result;
    // Input that is not polygonal data becomes null here and is reported in the same way as an
    // empty mesh.
    auto* headMesh = vtkPolyData::SafeDownCast(head);
    if (!headMesh || headMesh->GetNumberOfPoints() == 0) {
        result.messages.emplace_back("Bos mesh — mirror yapilamadi.");
        return result;
    }
    const std::array<double, 3> n = mirrorUnitNormal(normal);
    result.keptSide = chooseMirrorSide(headMesh, origin, n.data(), &result.dominance);

    vtkSmartPointer<vtkPolyData> kept = mirrorKeptHalf(headMesh, origin, n, result.keptSide);
    if (kept->GetNumberOfPoints() == 0) {
        result.messages.emplace_back("Plane clip bos yarim uretti — duzlem hatasi?");
        return result;
    }
    vtkSmartPointer<vtkPolyData> mirrored = mirroredOutwardCopy(kept, origin, n);

    // The median edge length of the head makes the merge and seam tolerances follow the scan's
    // resolution. Without edges the scale is 1.
    std::vector<double> edgeLengths = collectCellEdgeLengths(headMesh);
    const double edgeScale = edgeLengths.empty() ? 1.0 : geometry::head::quantile(std::move(edgeLengths), 0.5);
    vtkSmartPointer<vtkPolyData> joined = mirrorJoinedHalves(kept, mirrored, edgeScale * params.mergeToleranceFactor);

    // The seam is found by distance from the plane, before smoothing moves its points. With a
    // median edge of 3 mm, points closer than 0.3 mm belong to it.
    std::vector<vtkIdType> seam;
    for (vtkIdType i = 0; i < joined->GetNumberOfPoints(); ++i) {
        double p[3];
        joined->GetPoint(i, p);
        if (std::abs(mirrorSignedOffset(p, origin, n)) < 0.1 * edgeScale) {
            seam.push_back(i);
        }
    }
    const std::vector<vtkIdType> band = mirrorSeamBand(joined, seam, params.seamRings);
    // Smoothing moves points but leaves the triangles alone, so one neighbour list serves all the
    // iterations.
    const auto adjacency = mirrorBandAdjacency(joined, band);
    // This is Taubin smoothing: the first pass evens out the band but shrinks it, and the second
    // pushes it back out. That requires taubinMu to be negative and somewhat larger in size than
    // taubinLambda.
    for (int step = 0; step < params.smoothIterations; ++step) {
        relaxPointsTowardNeighbours(band, adjacency, joined->GetPoints(), params.taubinLambda);
        relaxPointsTowardNeighbours(band, adjacency, joined->GetPoints(), params.taubinMu);
    }
    joined->GetPoints()->Modified();

    // Normals are computed after the smoothing because they would otherwise describe the band's
    // old shape.
    vtkSmartPointer<vtkPolyData> target = copyWithOutwardNormals(joined);
    // The test covers the whole target, so a head that is open at the neck counts as not
    // watertight even when the seam has closed.
    result.watertight = !mirrorHasBoundaryEdges(target);
    result.seamErrorMm = mirrorSeamError(target, seam, origin, n);

    result.lowDominance = result.dominance < params.minDominance;
    if (result.lowDominance) {
        result.messages.emplace_back(
            "Dusuk unilateral dominance — bilateral asimetri riski, mirror distorsiyon yapabilir.");
    }
    if (cvaiPct > params.hybridCvaiPct) {
        result.messages.emplace_back("CVAI > %15 asiri asimetri — hybrid akisa dusulmesi onerilir.");
    }
    if (!result.watertight) {
        result.messages.emplace_back("Birlesim su gecirmez degil — kenar loop tespit edildi.");
    }
    result.target = target;
    // Open edges scale the confidence by 0.7: a dominance of 0.5 gives 0.5 on a closed target and
    // 0.35 on an open one. The seam error is reported but does not enter.
    result.confidence = (result.watertight ? 1.0 : 0.7) * std::clamp(result.dominance, 0.0, 1.0);
    result.ok = true;
    return result;
}

} // namespace fendral::tools::helmet
