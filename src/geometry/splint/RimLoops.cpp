/*
 * Finds the closed rims of a shell and works out directions along them, and provides walks and
 * polylines over parts of a rim. A loop holds mesh point ids and copied positions side by side, so
 * one index serves both, and arcs are given as such indices instead of mesh ids. Frames need
 * normals with unchanged point numbering and a mesh whose links are built. The same closed
 * smoothing serves tangents, normals, outward directions and rim positions.
 */
#include "geometry/splint/RimLoops.h"

#include "core/geometry/Vec3.h"
#include "mesh/geom/BoundaryLoops.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace fendral::geometry::splint {

namespace {

void normaliseAll(std::vector<RimVector>& vectors)
{
    for (RimVector& v : vectors) {
        v = unitRimVector(v);
    }
}

bool inLoop(const RimLoop& loop, vtkIdType index)
{
    return index >= 0 && index < static_cast<vtkIdType>(loop.points.size());
}

// Adding n first keeps the step back from 0 at n - 1 instead of -1.
vtkIdType stepOf(vtkIdType i, vtkIdType n, bool forward)
{
    return forward ? (i + 1) % n : (i - 1 + n) % n;
}

} // namespace

// A vector too short to have a direction comes back as it is, not as a unit vector, so zero stays
// zero and nothing is divided by it.
RimVector unitRimVector(RimVector v)
{
    const double length = core::length(v);
    if (length > 1e-12) {
        v = {v[0] / length, v[1] / length, v[2] / length};
    }
    return v;
}

std::vector<RimLoop> extractRimLoops(vtkPolyData* shell)
{
    std::vector<RimLoop> loops;
    if (!shell || shell->GetNumberOfPoints() == 0) {
        return loops;
    }
    for (const mesh::geom::IdLoop& idLoop : mesh::geom::extractBoundaryLoops(shell, false)) {
        // Open chains and loops under three points enclose nothing. They take no place in the
        // result, so a ring index counts accepted loops only.
        if (!idLoop.closed || idLoop.ids.size() <= 2) {
            continue;
        }
        RimLoop loop;
        loop.meshPointIds.reserve(idLoop.ids.size());
        loop.points.reserve(idLoop.ids.size());
        for (const mesh::geom::PointId id : idLoop.ids) {
            double p[3];
            shell->GetPoint(static_cast<vtkIdType>(id), p);
            loop.meshPointIds.push_back(static_cast<vtkIdType>(id));
            loop.points.push_back({p[0], p[1], p[2]});
            for (int c = 0; c < 3; ++c) {
                loop.centroid[c] += p[c];
            }
        }
        // The mean of the vertices, not weighted by edge length, so it leans towards finely
        // divided stretches of the rim.
        for (double& c : loop.centroid) {
            c /= static_cast<double>(loop.points.size());
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

// An empty input gives an empty polydata, not null, so a caller has to check for the normals array
// itself.
vtkSmartPointer<vtkPolyData> computeRimPointNormals(vtkPolyData* shell)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!shell || shell->GetNumberOfPoints() == 0) {
        return result;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(shell);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points at sharp edges, and the mesh point ids stored in the loops
    // would no longer fit the result.
    normals->SplittingOff();
    normals->ConsistencyOn();
    // Automatic orientation assumes a closed surface, which a shell with rims is not. The normals
    // therefore follow the winding of the cells, and the side a flare rises to follows it as well.
    normals->AutoOrientNormalsOff();
    normals->Update();
    result->DeepCopy(normals->GetOutput());
    return result;
}

// Builds the frames in two rounds. Tangents and normals are smoothed first because the outward
// direction is derived from them; outwards and normals are then smoothed again and brought back to
// unit length. They are not made perpendicular again afterwards, so small deviations remain. With
// too few points or missing input the frames are zero vectors of the loop's size.
RimFrames computeRimFrames(const RimLoop& loop, vtkPolyData* normalsMesh, vtkDataArray* normals)
{
    const std::size_t n = loop.points.size();
    RimFrames frames;
    frames.tangents.assign(n, {0.0, 0.0, 0.0});
    frames.normals.assign(n, {0.0, 0.0, 0.0});
    frames.outwards.assign(n, {0.0, 0.0, 0.0});
    if (n <= 2 || !normalsMesh || !normals) {
        return frames;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // The chord between both neighbours, which treats the two edges at a vertex alike; the
        // remainders close the ring.
        frames.tangents[k] = loop.points[(k + 1) % n] - loop.points[(k + n - 1) % n];
        frames.tangents[k] = unitRimVector(frames.tangents[k]);
        double tuple[3];
        normals->GetTuple(loop.meshPointIds[k], tuple);
        frames.normals[k] = {tuple[0], tuple[1], tuple[2]};
        frames.normals[k] = unitRimVector(frames.normals[k]);
    }
    smoothClosedVectors(frames.tangents, 2);
    smoothClosedVectors(frames.normals, 2);
    normaliseAll(frames.tangents);
    normaliseAll(frames.normals);
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    for (std::size_t k = 0; k < n; ++k) {
        normalsMesh->GetPointCells(loop.meshPointIds[k], cells);
        RimVector meanCentroid{0.0, 0.0, 0.0};
        int used = 0;
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            normalsMesh->GetCellPoints(cells->GetId(c), cellPoints);
            const vtkIdType count = cellPoints->GetNumberOfIds();
            if (count == 0) {
                continue;
            }
            RimVector centroid{0.0, 0.0, 0.0};
            for (vtkIdType j = 0; j < count; ++j) {
                // The returned pointer is only good until the next GetPoint call, so the
                // coordinates are added up at once.
                const double* p = normalsMesh->GetPoint(cellPoints->GetId(j));
                for (int a = 0; a < 3; ++a) {
                    centroid[a] += p[a] / static_cast<double>(count);
                }
            }
            for (int a = 0; a < 3; ++a) {
                meanCentroid[a] += centroid[a];
            }
            ++used;
        }
        RimVector outward{0.0, 0.0, 0.0};
        if (used > 0) {
            for (double& a : meanCentroid) {
                a /= used;
            }
            // The cells at a rim vertex lie on the inner side, so the vector to their mean centre
            // points into the shell. Taking away its part along the normal and reversing the rest
            // gives outward: with normal (0, 0, 1) and v = (0, 2, 0.5) the result is (0, -2, 0),
            // scaled to length 1 below.
            const RimVector v = meanCentroid - loop.points[k];
            const RimVector& nk = frames.normals[k];
            const double along = core::dot(nk, v);
            outward = {-(v[0] - nk[0] * along), -(v[1] - nk[1] * along), -(v[2] - nk[2] * along)};
        }
        // No usable cells, or a mean centre straight along the normal, leaves no direction. The
        // cross product replaces it, with a sign that depends on the direction of the loop:
        // tangent +x and normal +z give -y.
        if (core::length(outward) < 1e-9) {
            outward = core::cross(frames.tangents[k], frames.normals[k]);
        }
        outward = unitRimVector(outward);
        frames.outwards[k] = outward;
    }
    smoothClosedVectors(frames.outwards, 4);
    smoothClosedVectors(frames.normals, 3);
    normaliseAll(frames.outwards);
    normaliseAll(frames.normals);
    return frames;
}

// Each pass takes half of the entry and a quarter of each neighbour, so the values 0, 4, 0, 0
// become 1, 2, 1, 0. The sum is kept, so a smoothed rim keeps its vertex mean while its corners
// draw in.
void smoothClosedVectors(std::vector<RimVector>& vectors, int passes)
{
    const std::size_t n = vectors.size();
    if (n < 3) {
        return;
    }
    for (int pass = 0; pass < passes; ++pass) {
        // The copy makes each entry read the values from before the pass; updating in place would
        // drag the result along the loop.
        const std::vector<RimVector> before = vectors;
        for (std::size_t i = 0; i < n; ++i) {
            const RimVector& prev = before[(i + n - 1) % n];
            const RimVector& next = before[(i + 1) % n];
            for (int a = 0; a < 3; ++a) {
                vectors[i][a] = 0.5 * before[i][a] + 0.25 * prev[a] + 0.25 * next[a];
            }
        }
    }
}

// Both ends are included: with six points, 4 to 1 backwards gives 4, 3, 2, 1, and equal ends give
// one index. An end outside the loop gives an empty list, whereas segmentVertexMask marks every
// vertex then.
std::vector<vtkIdType> rimArcIndices(const RimLoop& loop, vtkIdType start, vtkIdType end, bool forward)
{
    std::vector<vtkIdType> indices;
    const auto n = static_cast<vtkIdType>(loop.points.size());
    if (n <= 2 || !inLoop(loop, start) || !inLoop(loop, end)) {
        return indices;
    }
    // Ends only on reaching the end index, which the range check above guarantees within one
    // round.
    for (vtkIdType i = start;; i = stepOf(i, n, forward)) {
        indices.push_back(i);
        if (i == end) {
            break;
        }
    }
    return indices;
}

// Compares lengths, not vertex counts, so uneven spacing does not mislead it. On a square of side
// 10, corner 0 to 1 is 10 against 30 and gives true; 0 to 3 is 30 against 10 and gives false.
// Equal arcs, equal ends and invalid input count as forward.
bool isForwardArcShorter(const RimLoop& loop, vtkIdType start, vtkIdType end)
{
    const auto n = static_cast<vtkIdType>(loop.points.size());
    if (n < 3 || !inLoop(loop, start) || !inLoop(loop, end) || start == end) {
        return true;
    }
    double total = 0.0;
    double forwardLength = 0.0;
    bool onArc = false;
    for (vtkIdType k = 0; k < n; ++k) {
        const vtkIdType i = (start + k) % n;
        // Tested before the edge is added, because the edge leaving the end vertex already belongs
        // to the other arc.
        if (i == end) {
            onArc = true;
        }
        const double step = core::distance(loop.points[(i + 1) % n], loop.points[i]);
        total += step;
        if (!onArc) {
            forwardLength += step;
        }
    }
    return forwardLength <= total - forwardLength;
}

vtkSmartPointer<vtkPolyData> rimArcPolyline(const RimLoop& loop, vtkIdType start, vtkIdType end, bool forward)
{
    const std::vector<vtkIdType> walk = rimArcIndices(loop, start, end, forward);
    if (walk.size() < 2) {
        return nullptr;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // The declared size must match the number of points inserted afterwards. Their ids count along
    // the arc and are not mesh point ids.
    line->InsertNextCell(static_cast<vtkIdType>(walk.size()));
    for (std::size_t j = 0; j < walk.size(); ++j) {
        points->InsertNextPoint(loop.points[walk[j]].data());
        line->InsertCellPoint(static_cast<vtkIdType>(j));
    }
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(line);
    return polyline;
}

vtkSmartPointer<vtkPolyData> rimLoopPolyline(const RimLoop& loop)
{
    const auto n = static_cast<vtkIdType>(loop.points.size());
    if (n < 2) {
        return nullptr;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // One id more than there are points: the last one names point 0 again, so four points give 0,
    // 1, 2, 3, 0 and the line closes without a duplicate point.
    line->InsertNextCell(n + 1);
    for (vtkIdType i = 0; i < n; ++i) {
        points->InsertNextPoint(loop.points[i].data());
        line->InsertCellPoint(i);
    }
    line->InsertCellPoint(0);
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(line);
    return polyline;
}

} // namespace fendral::geometry::splint
