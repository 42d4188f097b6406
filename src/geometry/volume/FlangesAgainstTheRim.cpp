/*
 * Finds small closed pieces that lie against the open border of a surface's largest piece and
 * marks their cells in a cell array. The work narrows in steps: label the pieces, keep the closed
 * ones, collect the border points near them, then count how many of each piece's points come close
 * to that border. Each step relies on the one before, and the run ends with null as soon as a step
 * leaves nothing to mark. The piece labels and the closed flags are shared by the later steps,
 * indexed by cell and by piece.
 */
#include "geometry/volume/FlangesAgainstTheRim.h"

#include "mesh/FlangePart.h"
#include "mesh/repair/ShellAnalysis.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace fendral::geometry::volume {

namespace {

// Packs an edge into one number that is the same from either side: 7 to 3 and 3 to 7 both give 3
// in the upper half and 7 in the lower. Point ids must fit in 32 bits, or different edges would
// share a key. rimPointsNearClosedPieces unpacks the ids with the same shift and mask.
std::uint64_t rimEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto low = static_cast<std::uint64_t>(std::min(a, b));
    const auto high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) | (high & 0xffffffffULL);
}

// Points of a flange that must come near the rim: more than a stray corner of a crumb.
constexpr int kPointsNearTheRim = 3;

// The pieces of a surface, the largest named.
struct Pieces {
    mesh::ShellLabels labels;
    std::size_t count = 0;
    // An index into the pieces, not a cell count.
    std::size_t largest = 0;

    // No bounds check here: the labels must hold one entry per cell, which the entry function
    // verifies first.
    std::size_t of(vtkIdType cell) const
    {
        return static_cast<std::size_t>(labels.shellOfCell[static_cast<std::size_t>(cell)]);
    }
};

// The modulo closes the loop: corners 4, 9, 6 give the edges 4-9, 9-6 and 6-4. Cells with fewer
// than three points add nothing.
void countEdges(vtkPolyData* surface, vtkIdType cell, std::unordered_map<std::uint64_t, std::int32_t>& uses)
{
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    surface->GetCellPoints(cell, n, ids);
    for (vtkIdType k = 0; n >= 3 && k < n; ++k) {
        ++uses[rimEdgeKey(ids[k], ids[(k + 1) % n])];
    }
}

// Which pieces other than the largest are closed: each of their edges is used by two of
// their cells.
std::vector<char> closedPieces(vtkPolyData* surface, const Pieces& pieces)
{
    // The counts must be complete before any piece is judged, hence the two passes over the cells.
    std::unordered_map<std::uint64_t, std::int32_t> pieceUses;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (pieces.of(cell) != pieces.largest) {
            countEdges(surface, cell, pieceUses);
        }
    }
    std::vector<char> closed(pieces.count, 1);
    // The largest piece never counts as closed, even when it is watertight, so it can neither be
    // flagged nor stretch the search box.
    closed[pieces.largest] = 0;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::size_t shell = pieces.of(cell);
        if (!closed[shell]) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            // A vertex or line cell makes its piece open. The size is tested first, so the map is
            // asked only for edges that were counted.
            if (n < 3 || pieceUses[rimEdgeKey(ids[k], ids[(k + 1) % n])] != 2) {
                closed[shell] = 0;
            }
        }
    }
    return closed;
}

// The points of the largest piece's open rim, looked for only within reach of the closed
// pieces: an edge with both ends in that box has both its cells counted there.
vtkSmartPointer<vtkPoints> rimPointsNearClosedPieces(vtkPolyData* surface, const Pieces& pieces,
                                                     const std::vector<char>& closed)
{
    // Starts inside out so that the first point sets both limits.
    double box[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (!closed[pieces.of(cell)]) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = surface->GetPoint(ids[k]);
            for (int axis = 0; axis < 3; ++axis) {
                // Widened by the reach on each side: with 3 mm, points from x = 10 to 14 give 7 to
                // 17.
                box[2 * axis] = std::min(box[2 * axis], p[axis] - kFlangeRimReachMm);
                box[2 * axis + 1] = std::max(box[2 * axis + 1], p[axis] + kFlangeRimReachMm);
            }
        }
    }
    std::vector<char> inBox(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const double* p = surface->GetPoint(i);
        inBox[static_cast<std::size_t>(i)] =
            p[0] >= box[0] && p[0] <= box[1] && p[1] >= box[2] && p[1] <= box[3] && p[2] >= box[4] && p[2] <= box[5];
    }
    std::unordered_map<std::uint64_t, std::int32_t> shellUses;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (pieces.of(cell) != pieces.largest) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        if (std::any_of(ids, ids + n, [&inBox](vtkIdType id) { return inBox[static_cast<std::size_t>(id)] != 0; })) {
            countEdges(surface, cell, shellUses);
        }
    }
    std::vector<char> onRim(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (const auto& [key, used] : shellUses) {
        const auto a = static_cast<std::size_t>(key >> 32);
        const auto b = static_cast<std::size_t>(key & 0xffffffffULL);
        // An edge with both ends outside the box may show a single use only because the cell on
        // its other side has no corner in the box and was passed over. The box test keeps such
        // edges from passing for rim.
        if (used == 1 && inBox[a] && inBox[b]) {
            onRim[a] = 1;
            onRim[b] = 1;
        }
    }
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        if (onRim[static_cast<std::size_t>(i)]) {
            rimPoints->InsertNextPoint(surface->GetPoint(i));
        }
    }
    return rimPoints;
}

// For each closed piece, how many of its points lie within reach of the rim (counted up to
// enough); each point is looked at once.
std::vector<int> pointsNearTheRim(vtkPolyData* surface, const Pieces& pieces, const std::vector<char>& closed,
                                  vtkPoints* rimPoints)
{
    auto rim = vtkSmartPointer<vtkPolyData>::New();
    rim->SetPoints(rimPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(rim);
    locator->BuildLocator();

    std::vector<int> nearTheRim(pieces.count, 0);
    std::vector<char> seen(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::size_t shell = pieces.of(cell);
        // Tested between cells only, so a count can pass the threshold: a triangle begun at 2 with
        // three new near points ends at 5. Readers must compare with "at least".
        if (!closed[shell] || nearTheRim[shell] >= kPointsNearTheRim) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const vtkIdType id = ids[k];
            if (seen[static_cast<std::size_t>(id)]) {
                continue;
            }
            // Without this mark, one near corner shared by several triangles could reach the
            // threshold by itself.
            seen[static_cast<std::size_t>(id)] = 1;
            double p[3];
            surface->GetPoint(id, p);
            double distance2 = 0.0;
            // The radius is a plain distance, while the distance handed back is squared; an id
            // below zero means no rim point within reach.
            if (locator->FindClosestPointWithinRadius(kFlangeRimReachMm, p, distance2) >= 0) {
                ++nearTheRim[shell];
            }
        }
    }
    return nearTheRim;
}

} // namespace

vtkSmartPointer<vtkPolyData> withFlangesFoundAgainstTheRim(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints() || surface->GetNumberOfCells() == 0 ||
        surface->GetCellData()->GetArray(mesh::kFlangePartArray)) {
        return nullptr;
    }
    Pieces pieces;
    pieces.labels = mesh::labelShells(surface);
    if (pieces.labels.shellCount < 2 ||
        pieces.labels.shellOfCell.size() != static_cast<std::size_t>(surface->GetNumberOfCells())) {
        return nullptr;
    }
    pieces.count = static_cast<std::size_t>(pieces.labels.shellCount);
    std::vector<vtkIdType> sizes(pieces.count, 0);
    for (const std::int32_t shell : pieces.labels.shellOfCell) {
        ++sizes[static_cast<std::size_t>(shell)];
    }
    // Size is the number of cells, not area. On a tie the lowest label wins: sizes 500, 1200, 1200
    // give piece 1.
    pieces.largest = static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());

    const std::vector<char> closed = closedPieces(surface, pieces);
    if (std::none_of(closed.begin(), closed.end(), [](char c) { return c != 0; })) {
        return nullptr;
    }
    const vtkSmartPointer<vtkPoints> rimPoints = rimPointsNearClosedPieces(surface, pieces, closed);
    // No open edge near the closed pieces, as with a watertight largest piece.
    if (rimPoints->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    const std::vector<int> nearTheRim = pointsNearTheRim(surface, pieces, closed, rimPoints);

    auto flags = vtkSmartPointer<vtkUnsignedCharArray>::New();
    flags->SetName(mesh::kFlangePartArray);
    flags->SetNumberOfComponents(1);
    flags->SetNumberOfTuples(surface->GetNumberOfCells());
    bool any = false;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::size_t shell = pieces.of(cell);
        const bool flange = closed[shell] && nearTheRim[shell] >= kPointsNearTheRim;
        flags->SetValue(cell, flange ? 1 : 0);
        any = any || flange;
    }
    if (!any) {
        return nullptr;
    }
    auto flagged = vtkSmartPointer<vtkPolyData>::New();
    // The copy shares points and cells with the input but has its own list of cell arrays, so the
    // flags do not appear on the input.
    flagged->ShallowCopy(surface);
    flagged->GetCellData()->AddArray(flags);
    return flagged;
}

} // namespace fendral::geometry::volume
