/*
 * Closes border loops of a surface with patches worked out one loop at a time on a small cut-out
 * around each. The triangles near a loop are copied into a soup with its own point numbering,
 * fillRimHole fills the hole there, and the result is translated back to surface ids and wound to
 * fit its neighbours. No patch is merged until the last loop has been tried, so each fill reads
 * the unchanged surface and numbers its new points from the same count; the merge then shifts
 * those numbers.
 */
#include "mesh/holes/FairedLoopPatches.h"

#include "mesh/holes/FairedHoleFill.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace fendral::mesh {

namespace {

// How far around a hole the faired fill sees the surface (mm).
constexpr double kFairedFillReachMm = 6.0;

// A patch for one hole, as triangles over surface ids and new points.
struct FairedPatch {
    std::vector<std::array<double, 3>> newPoints;
    // Corners at or above the surface's point count are new points, in order.
    std::vector<std::array<vtkIdType, 3>> triangles;
};

// The hole bordered by loop closed by the faired fill on the triangles within reach of it,
// wound against the surface along the loop's first edge; nothing when the fill fails.
std::optional<FairedPatch> fairedPatch(vtkPolyData* surface, const std::vector<vtkIdType>& loop)
{
    if (loop.size() < 3) {
        return std::nullopt;
    }
    double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    // The negated maximum is the lowest double, so the first point sets both bounds. A loop
    // spanning x from 0 to 10 ends with a box from -6 to 16.
    double high[3] = {-low[0], -low[1], -low[2]};
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    for (const vtkIdType id : loop) {
        const double* p = surface->GetPoint(id);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a] - kFairedFillReachMm);
            high[a] = std::max(high[a], p[a] + kFairedFillReachMm);
            centre[static_cast<std::size_t>(a)] += p[a] / static_cast<double>(loop.size());
        }
    }
    const auto near = [&](vtkIdType id) {
        const double* p = surface->GetPoint(id);
        return p[0] >= low[0] && p[0] <= high[0] && p[1] >= low[1] && p[1] <= high[1] && p[2] >= low[2] &&
               p[2] <= high[2];
    };
    // The direction the surface runs the loop's first edge: the patch must run it back.
    const vtkIdType first = loop[0];
    const vtkIdType second = loop[1];
    // Stays 0 when no gathered triangle uses the first edge; the patch then keeps the winding
    // fillRimHole gave it.
    int surfaceRunsForward = 0;
    TriangleSoup soup;
    std::vector<vtkIdType> surfaceIdOf;
    std::map<vtkIdType, std::size_t> soupIndexOf;
    const auto indexOf = [&](vtkIdType id) {
        // An id already present keeps its index, so triangles sharing a corner share one soup
        // point; surfaceIdOf grows in step with soup.points and maps the index back.
        const auto found = soupIndexOf.emplace(id, soup.points.size());
        if (found.second) {
            const double* p = surface->GetPoint(id);
            soup.points.push_back({p[0], p[1], p[2]});
            surfaceIdOf.push_back(id);
        }
        return found.first->second;
    };
    auto polys = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* corners = nullptr;
        polys->GetCurrentCell(size, corners);
        // One corner in the box is enough, so every triangle touching a loop point is taken whole.
        // The cut gives the soup an outer border of its own, which fillRimHole tells from the hole
        // by the rim points passed.
        if (size != 3 || !(near(corners[0]) || near(corners[1]) || near(corners[2]))) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (corners[k] == first && corners[(k + 1) % 3] == second) {
                surfaceRunsForward = 1;
            } else if (corners[k] == second && corners[(k + 1) % 3] == first) {
                surfaceRunsForward = -1;
            }
        }
        soup.triangles.push_back({indexOf(corners[0]), indexOf(corners[1]), indexOf(corners[2])});
    }
    std::vector<std::size_t> rim;
    for (const vtkIdType id : loop) {
        // A loop point in no gathered triangle has no soup index to pass on, so this hole is given
        // up.
        const auto found = soupIndexOf.find(id);
        if (found == soupIndexOf.end()) {
            return std::nullopt;
        }
        rim.push_back(found->second);
    }
    const std::optional<FairedHolePatch> filled = fillRimHole(soup, rim, centre, 1);
    if (!filled || filled->triangles.empty()) {
        return std::nullopt;
    }
    FairedPatch patch;
    patch.newPoints = filled->newPoints;
    const vtkIdType firstNew = surface->GetNumberOfPoints();
    for (const auto& t : filled->triangles) {
        std::array<vtkIdType, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            // With 1000 surface points and 40 soup points, corner 5 becomes surfaceIdOf[5] and
            // corner 42 becomes 1002.
            corners[k] = t[k] < soup.points.size() ? surfaceIdOf[t[k]]
                                                   : firstNew + static_cast<vtkIdType>(t[k] - soup.points.size());
        }
        patch.triangles.push_back(corners);
    }
    for (const auto& t : patch.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const bool forward = t[k] == first && t[(k + 1) % 3] == second;
            const bool backward = t[k] == second && t[(k + 1) % 3] == first;
            if ((forward && surfaceRunsForward > 0) || (backward && surfaceRunsForward < 0)) {
                // Neighbours must run a shared edge in opposite directions, and here both run it
                // the same way. Swapping two corners reverses a triangle; all are reversed so the
                // patch stays consistent in itself.
                for (auto& flip : patch.triangles) {
                    std::swap(flip[1], flip[2]);
                }
                return patch;
            }
            if (forward || backward) {
                return patch;
            }
        }
    }
    return patch;
}

} // namespace

vtkSmartPointer<vtkPolyData> withFairedHolePatches(vtkPolyData* surface,
                                                   const std::vector<std::vector<vtkIdType>>& loops,
                                                   const std::atomic<bool>* cancel)
{
    std::vector<FairedPatch> patches;
    for (const std::vector<vtkIdType>& loop : loops) {
        // Read between loops, not during a fill; patches already made are dropped.
        if (cancel && cancel->load()) {
            return surface;
        }
        if (std::optional<FairedPatch> patch = fairedPatch(surface, loop)) {
            patches.push_back(std::move(*patch));
        }
    }
    if (patches.empty()) {
        return surface;
    }
    // Deep copies, because inserting into the surface's own arrays would change the input.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(surface->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(surface->GetPolys());
    for (const FairedPatch& patch : patches) {
        // The patch numbers its new points from the surface's count; earlier patches moved it on.
        const vtkIdType shift = points->GetNumberOfPoints() - surface->GetNumberOfPoints();
        for (const auto& p : patch.newPoints) {
            points->InsertNextPoint(p.data());
        }
        for (const auto& t : patch.triangles) {
            vtkIdType corners[3];
            for (std::size_t k = 0; k < 3; ++k) {
                // If the surface has 1000 points and the first patch added 5, the second patch's
                // corner 1002 becomes 1007, while rim corners below 1000 keep their ids.
                corners[k] = t[k] >= surface->GetNumberOfPoints() ? t[k] + shift : t[k];
            }
            polys->InsertNextCell(3, corners);
        }
    }
    auto closed = vtkSmartPointer<vtkPolyData>::New();
    closed->SetPoints(points);
    closed->SetPolys(polys);
    return closed;
}

} // namespace fendral::mesh
