/*
 * Builds two skins from one surface: the inner at the prepared surface's points, the outer moved
 * along smoothed point normals by a thickness. The surface is prepared and oriented, and its
 * polygons give areas, successor lists and area-weighted normals. Doubtful and rim normals are
 * then repaired from their neighbours, and normals are relaxed where neighbouring offsets would
 * fold over each other. Last, displacements are formed, outliers are evened out and both point
 * sets are written. The steps share arrays indexed by point id, so the order and number of points
 * must not change after the normals filter. Unusable input or a cancel gives an empty output.
 */
#include "tools/volume/FoldRelaxedSkins.h"

#include "mesh/holes/CellPointIteration.h"
#include "tools/volume/SurfacePreparation.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace fendral::tools::volume {

namespace {

using SkinVec = std::array<double, 3>;

// Below this length a vector counts as having no direction and is not normalised, which avoids
// dividing by nearly zero.
constexpr double kSkinTiny = 1e-10;
constexpr int kSkinUnreliablePasses = 4;
constexpr int kSkinBoundarySmoothingPasses = 4;
// An upper limit: the loop stops sooner once no fold is found, and otherwise goes on with the
// normals as they are after the last round.
constexpr int kSkinFoldIterations = 40;
constexpr int kSkinDisplacementPasses = 2;

double skinLength(const SkinVec& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Successor lists of all points in one flat array: the successors of p are
// ids[first[p] .. first[p + 1]).
struct SkinSuccessors {
    // Holds one entry more than there are points, so that first[p + 1] is valid for the last one.
    // Counts of 2, 0 and 3 give first = 0, 2, 2, 5, and point 1 has an empty range.
    std::vector<std::int64_t> first;
    std::vector<vtkIdType> ids;

    std::int64_t count(vtkIdType p) const { return first[p + 1] - first[p]; }
};

// Calls to body may run at the same time for different p, so a body may write only to its own
// element or to atomics.
template <typename Body> void skinParallelFor(vtkIdType n, Body&& body)
{
    vtkSMPTools::For(0, n, [&body](vtkIdType begin, vtkIdType end) {
        for (vtkIdType p = begin; p < end; ++p) {
            body(p);
        }
    });
}

// Each point's normal becomes the normalised sum of its own and its successors' normals (as they
// were before the pass) where selected(p) holds.
template <typename Selected>
void averageWithSuccessors(std::vector<SkinVec>& normals, const SkinSuccessors& successors, Selected&& selected)
{
    // Reading from a copy makes the result independent of the order in which threads reach the
    // points.
    const std::vector<SkinVec> before = normals;
    skinParallelFor(static_cast<vtkIdType>(normals.size()), [&](vtkIdType p) {
        if (successors.count(p) == 0 || !selected(p)) {
            return;
        }
        SkinVec v = before[p];
        for (std::int64_t k = successors.first[p]; k < successors.first[p + 1]; ++k) {
            const SkinVec& q = before[successors.ids[k]];
            v[0] += q[0];
            v[1] += q[1];
            v[2] += q[2];
        }
        const double len = skinLength(v);
        // Normals that cancel out leave the point with the normal it had.
        if (len > kSkinTiny) {
            normals[p] = {v[0] / len, v[1] / len, v[2] / len};
        }
    });
}

bool skinBuildCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Both skins are copied from the same mesh, so they have equal cells and point numbering, and
// point p of one lies opposite point p of the other.
vtkSmartPointer<vtkPolyData> skinWithPoints(vtkPolyData* mesh, vtkPoints* points)
{
    auto skin = vtkSmartPointer<vtkPolyData>::New();
    skin->DeepCopy(mesh);
    skin->SetPoints(points);
    skin->Modified();
    return skin;
}

} // namespace

VolumeBuildOutput buildFoldRelaxedSkins(const VolumeBuildInput& input)
{
    if (!input.surface || input.surface->GetNumberOfPoints() == 0 || skinBuildCancelled(input.cancel)) {
        return {};
    }
    vtkSmartPointer<vtkPolyData> prepared = prepareSurface(input.surface);
    if (!prepared || prepared->GetNumberOfPoints() == 0) {
        return {};
    }
    vtkNew<vtkPolyDataNormals> normalFilter;
    normalFilter->SetInputData(prepared);
    normalFilter->ComputePointNormalsOff();
    normalFilter->ComputeCellNormalsOn();
    // Splitting would duplicate points at sharp edges and tear the successor lists apart there.
    // Consistent winding makes neighbouring polygons run the same way round, so their normals add
    // up instead of cancelling.
    normalFilter->SplittingOff();
    normalFilter->ConsistencyOn();
    normalFilter->AutoOrientNormalsOn();
    normalFilter->NonManifoldTraversalOff();
    normalFilter->Update();
    vtkPolyData* m = normalFilter->GetOutput();
    vtkDataArray* cellNormals = m ? m->GetCellData()->GetNormals() : nullptr;
    if (!m || !cellNormals) {
        return {};
    }
    const vtkIdType n = m->GetNumberOfPoints();
    vtkPoints* mPoints = m->GetPoints();
    if (n == 0 || !mPoints) {
        return {};
    }
    // One normal per polygon; should the filter pass vertex and line cells, their tuples come first.
    const vtkIdType polyCount = m->GetNumberOfPolys();
    // With 105 normals and 100 polygons the offset is 5, and polygon 0 reads tuple 5. A negative
    // offset means that there are too few normals for the polygons.
    const vtkIdType polyOffset = cellNormals->GetNumberOfTuples() - polyCount;
    if (polyCount == 0 || polyOffset < 0) {
        return {};
    }

    std::vector<SkinVec> position(static_cast<std::size_t>(n));
    for (vtkIdType p = 0; p < n; ++p) {
        mPoints->GetPoint(p, position[p].data());
    }

    // Cell areas (first three corners) and the sliver threshold.
    std::vector<double> area;
    // Filled in polygon order, one entry even for cells with fewer than three corners, because the
    // second walk looks areas up by a running cell number.
    area.reserve(static_cast<std::size_t>(m->GetNumberOfPolys()));
    double areaSum = 0.0;
    std::int64_t areaCount = 0;
    std::vector<std::int64_t> successorCount(static_cast<std::size_t>(n) + 1, 0);
    mesh::forEachCell(m->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        double a = 0.0;
        if (size >= 3) {
            a = vtkTriangle::TriangleArea(position[ids[0]].data(), position[ids[1]].data(), position[ids[2]].data());
            if (a > 0.0) {
                areaSum += a;
                ++areaCount;
            }
            for (vtkIdType k = 0; k < size; ++k) {
                // Counted one slot up, so that the running sum below can build first[p + 1]
                // directly.
                ++successorCount[ids[k] + 1];
            }
        }
        area.push_back(a);
    });
    // A ten-thousandth of the mean positive area: a mean of 2 gives 0.0002. With no positive area
    // the mean is taken as 1, so all the zero-area polygons count as slivers.
    const double sliverArea = 1e-4 * (areaCount > 0 ? areaSum / static_cast<double>(areaCount) : 1.0);

    // Successors and area-weighted normal sums.
    SkinSuccessors successors;
    successors.first.resize(static_cast<std::size_t>(n) + 1, 0);
    for (vtkIdType p = 0; p < n; ++p) {
        successors.first[p + 1] = successors.first[p] + successorCount[p + 1];
    }
    successors.ids.resize(static_cast<std::size_t>(successors.first[n]));
    // A write position for each point, starting at the beginning of its range and moving on with
    // every successor stored.
    std::vector<std::int64_t> fill(successors.first.begin(), successors.first.end() - 1);
    std::vector<SkinVec> normalSum(static_cast<std::size_t>(n), SkinVec{0.0, 0.0, 0.0});
    std::vector<double> areaWeight(static_cast<std::size_t>(n), 0.0);
    vtkIdType cell = 0;
    mesh::forEachCell(m->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        const double a = area[cell];
        if (size >= 3) {
            double nc[3];
            cellNormals->GetTuple(polyOffset + cell, nc);
            // Slivers have unsteady normals, so they do not vote, but their corners still count as
            // neighbours.
            const bool votes = !(a < sliverArea);
            for (vtkIdType j = 0; j < size; ++j) {
                const vtkIdType p = ids[j];
                // Each corner records the next one in its polygon: triangle (4, 7, 9) gives 7 to
                // point 4, 9 to point 7 and 4 to point 9. A point's list thus has one entry for
                // each polygon corner it fills.
                successors.ids[fill[p]++] = ids[(j + 1) % size];
                if (votes) {
                    normalSum[p][0] += a * nc[0];
                    normalSum[p][1] += a * nc[1];
                    normalSum[p][2] += a * nc[2];
                    areaWeight[p] += a;
                }
            }
        }
        ++cell;
    });

    double bounds[6];
    m->GetBounds(bounds);
    // The middle of the bounding box, not the centroid. It serves as the reference for the
    // fallback direction and for the optional flip.
    const SkinVec centre{(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};

    // Point normals; points whose faces disagree are marked unreliable.
    std::vector<SkinVec> normal(static_cast<std::size_t>(n));
    std::vector<unsigned char> unreliable(static_cast<std::size_t>(n), 0);
    skinParallelFor(n, [&](vtkIdType p) {
        const SkinVec& s = normalSum[p];
        const double len = skinLength(s);
        const SkinVec away{position[p][0] - centre[0], position[p][1] - centre[1], position[p][2] - centre[2]};
        SkinVec nrm;
        // The sum's length over the summed area shows how well the faces agree: 1 when all normals
        // are parallel, 0 when they cancel. Two equal faces fall below 0.3 once their normals are
        // more than about 145 degrees apart. A point with no voting face has length 0 and also
        // takes the fallback.
        if (len > kSkinTiny && len >= 0.3 * areaWeight[p]) {
            nrm = {s[0] / len, s[1] / len, s[2] / len};
        } else {
            unreliable[p] = 1;
            const double d = skinLength(away);
            // A stand-by direction away from the centre, kept if no reliable neighbour turns up
            // later; a point right at the centre gets a zero normal and so no offset.
            nrm = d > kSkinTiny ? SkinVec{away[0] / d, away[1] / d, away[2] / d} : SkinVec{0.0, 0.0, 0.0};
        }
        // Applied to fallback normals as well, but those already point away from the centre and
        // stay as they are.
        if (input.orientAwayFromCenter && nrm[0] * away[0] + nrm[1] * away[1] + nrm[2] * away[2] < 0.0) {
            nrm = {-nrm[0], -nrm[1], -nrm[2]};
        }
        normal[p] = nrm;
    });

    // Unreliable normals from reliable neighbours, in place so later points use earlier fixes.
    for (int pass = 0; pass < kSkinUnreliablePasses; ++pass) {
        bool changed = false;
        // Kept serial because points change in place: once point 5 is repaired, point 6 can use it
        // in the same pass, so repairs can spread along a chain quickly.
        for (vtkIdType p = 0; p < n; ++p) {
            if (!unreliable[p] || successors.count(p) == 0) {
                continue;
            }
            SkinVec sum{0.0, 0.0, 0.0};
            int added = 0;
            for (std::int64_t k = successors.first[p]; k < successors.first[p + 1]; ++k) {
                const vtkIdType q = successors.ids[k];
                if (!unreliable[q]) {
                    sum[0] += normal[q][0];
                    sum[1] += normal[q][1];
                    sum[2] += normal[q][2];
                    ++added;
                }
            }
            const double len = skinLength(sum);
            if (added > 0 && len >= kSkinTiny) {
                normal[p] = {sum[0] / len, sum[1] / len, sum[2] / len};
                unreliable[p] = 0;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }

    // Normals along open boundaries follow their neighbours, so the rim leaves evenly.
    std::vector<bool> boundary(static_cast<std::size_t>(n), false);
    for (const mesh::geom::Edge& edge : collectBoundaryEdges(m)) {
        boundary[static_cast<std::size_t>(edge.first)] = true;
        boundary[static_cast<std::size_t>(edge.second)] = true;
    }
    for (int pass = 0; pass < kSkinBoundarySmoothingPasses; ++pass) {
        // Rim points alone change, though their successors may lie inside the surface; four passes
        // let directions travel along the rim.
        averageWithSuccessors(normal, successors, [&boundary](vtkIdType p) { return boundary[p]; });
    }

    // Thickness per point.
    const double uniform = input.thickness > 0.0 ? input.thickness : 0.0;
    std::vector<double> thickness(static_cast<std::size_t>(n), uniform);
    // A field replaces the uniform thickness at every point. Zero, negative and NaN results all
    // become 0, since none of them passes t > 0.0.
    if (input.thicknessField) {
        const auto evaluate = [&](vtkIdType p) {
            const double t = input.thicknessField(position[p].data());
            thickness[p] = t > 0.0 ? t : 0.0;
        };
        // The field is caller code, so it is called from several threads only when the input
        // allows it.
        if (input.parallelField) {
            skinParallelFor(n, evaluate);
        } else {
            for (vtkIdType p = 0; p < n; ++p) {
                evaluate(p);
            }
        }
    }

    // Spacing floor: half the median distance to the first successor.
    std::vector<double> firstGap;
    firstGap.reserve(static_cast<std::size_t>(n));
    for (vtkIdType p = 0; p < n; ++p) {
        if (successors.count(p) > 0) {
            const SkinVec& q = position[successors.ids[successors.first[p]]];
            firstGap.push_back(skinLength({position[p][0] - q[0], position[p][1] - q[1], position[p][2] - q[2]}));
        }
    }
    double spacingFloor = 0.0;
    if (!firstGap.empty()) {
        // Gaps of 1, 2, 4 and 8 pick index 2, so the median is 4 and the floor 2. nth_element
        // reorders firstGap, which no longer matches point ids afterwards.
        const auto middle = firstGap.begin() + static_cast<std::ptrdiff_t>(firstGap.size() / 2);
        std::nth_element(firstGap.begin(), middle, firstGap.end());
        spacingFloor = 0.5 * *middle;
    }

    // Fold suppression: where two neighbours' displacements would part by more than half their
    // spacing, both normals are relaxed toward their neighbourhoods.
    const auto foldMarks = std::make_unique<std::atomic<unsigned char>[]>(static_cast<std::size_t>(n));
    for (int iteration = 0; iteration < kSkinFoldIterations; ++iteration) {
        if (skinBuildCancelled(input.cancel)) {
            return {};
        }
        skinParallelFor(n, [&](vtkIdType p) { foldMarks[p].store(0, std::memory_order_relaxed); });
        std::atomic<bool> foundFold{false};
        skinParallelFor(n, [&](vtkIdType p) {
            for (std::int64_t k = successors.first[p]; k < successors.first[p + 1]; ++k) {
                const vtkIdType q = successors.ids[k];
                // The floor keeps nearly coincident points from being marked for the slightest
                // difference in their normals.
                const double gap =
                    std::max(skinLength({position[p][0] - position[q][0], position[p][1] - position[q][1],
                                         position[p][2] - position[q][2]}),
                             spacingFloor);
                const double turn =
                    skinLength({normal[p][0] - normal[q][0], normal[p][1] - normal[q][1], normal[p][2] - normal[q][2]});
                // With a gap of 2 and a greater thickness of 4, a turn of 0.3 gives 1.2, which
                // exceeds 1 and marks both points; a turn of 0.2 gives 0.8 and passes.
                if (gap > 0.0 && turn * std::max(thickness[p], thickness[q]) > 0.5 * gap) {
                    foldMarks[p].store(1, std::memory_order_relaxed);
                    foldMarks[q].store(1, std::memory_order_relaxed);
                    foundFold.store(true, std::memory_order_relaxed);
                }
            }
        });
        // Relaxed stores are enough, since the parallel loop has finished before this read.
        if (!foundFold.load()) {
            break;
        }
        // Only marked points move, each toward the mean direction of itself and its successors, so
        // normals away from folds keep their value.
        averageWithSuccessors(normal, successors,
                              [&foldMarks](vtkIdType p) { return foldMarks[p].load(std::memory_order_relaxed) != 0; });
    }

    // Displacements, then two passes that replace outliers by their neighbours' mean.
    std::vector<SkinVec> displacement(static_cast<std::size_t>(n));
    skinParallelFor(n, [&](vtkIdType p) {
        displacement[p] = {thickness[p] * normal[p][0], thickness[p] * normal[p][1], thickness[p] * normal[p][2]};
    });
    for (int pass = 0; pass < kSkinDisplacementPasses; ++pass) {
        // Each pass compares against the values from before it, so a replaced outlier affects its
        // neighbours in the next pass at the earliest.
        const std::vector<SkinVec> before = displacement;
        skinParallelFor(n, [&](vtkIdType p) {
            const std::int64_t count = successors.count(p);
            if (count == 0) {
                return;
            }
            SkinVec mean{0.0, 0.0, 0.0};
            for (std::int64_t k = successors.first[p]; k < successors.first[p + 1]; ++k) {
                const SkinVec& d = before[successors.ids[k]];
                mean[0] += d[0];
                mean[1] += d[1];
                mean[2] += d[2];
            }
            mean = {mean[0] / count, mean[1] / count, mean[2] / count};
            const SkinVec& own = before[p];
            const double deviation = skinLength({own[0] - mean[0], own[1] - mean[1], own[2] - mean[2]});
            // The limit is 12 percent of the mean's length but at least 0.3: a mean of length 5
            // allows 0.6, one of length 2 still allows 0.3. The two meet at 2.5.
            if (deviation > std::max(0.12 * skinLength(mean), 0.3)) {
                // The point's own displacement is dropped entirely; the mean holds its successors
                // alone.
                displacement[p] = mean;
            }
        });
    }

    // Float point sets, as VTK's default point type: every computation above ran in double.
    auto basePoints = vtkSmartPointer<vtkPoints>::New();
    auto offsetPoints = vtkSmartPointer<vtkPoints>::New();
    // Both sets get their full size first, so the threads below write to separate existing slots
    // and nothing is reallocated.
    basePoints->SetNumberOfPoints(n);
    offsetPoints->SetNumberOfPoints(n);
    skinParallelFor(n, [&](vtkIdType p) {
        const SkinVec& b = position[p];
        const SkinVec& d = displacement[p];
        basePoints->SetPoint(p, b.data());
        offsetPoints->SetPoint(p, b[0] + d[0], b[1] + d[1], b[2] + d[2]);
    });
    // The last look at the flag, before the two deep copies of the mesh.
    if (skinBuildCancelled(input.cancel)) {
        return {};
    }
    VolumeBuildOutput skins;
    skins.outer = skinWithPoints(m, offsetPoints);
    skins.inner = skinWithPoints(m, basePoints);
    return skins;
}

} // namespace fendral::tools::volume
