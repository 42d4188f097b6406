/*
 * Finds unflagged flanges on a surface by shape and place: closed pieces, other than the largest,
 * with at least three points near the largest piece's open rim. It labels the connected pieces,
 * counts how many cells use each edge to tell closed pieces from open ones and to collect the rim,
 * then searches the rim points around each closed piece. The result is a copy with a flag per cell
 * in mesh::kFlangePartArray, or null when there is nothing to flag. The input is left unchanged.
 */
#include "tools/volume/FlangesAgainstTheRim.h"

#include "mesh/FlangePart.h"
#include "mesh/repair/ShellAnalysis.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace fendral::tools::volume {

namespace {

// One key for both directions of an edge: (7, 3) and (3, 7) both give 3 in the high half and 7 in
// the low half. Each id gets 32 bits, so keys are unique only while point ids stay below 2^32.
std::uint64_t rimEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto low = static_cast<std::uint64_t>(std::min(a, b));
    const auto high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) | (high & 0xffffffffULL);
}

// Points of a flange that must come near the rim: more than a stray corner of a crumb.
constexpr int kPointsNearTheRim = 3;

} // namespace

vtkSmartPointer<vtkPolyData> withFlangesFoundAgainstTheRim(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints() || surface->GetNumberOfCells() == 0 ||
        surface->GetCellData()->GetArray(mesh::kFlangePartArray)) {
        return nullptr;
    }
    const mesh::ShellLabels labels = mesh::labelShells(surface);
    // A single piece leaves nothing beside the shell. The size check guards the indexing of
    // shellOfCell by cell id further down.
    if (labels.shellCount < 2 || labels.shellOfCell.size() != static_cast<std::size_t>(surface->GetNumberOfCells())) {
        return nullptr;
    }
    const auto shells = static_cast<std::size_t>(labels.shellCount);
    std::vector<vtkIdType> sizes(shells, 0);
    for (const std::int32_t shell : labels.shellOfCell) {
        ++sizes[static_cast<std::size_t>(shell)];
    }
    // Size is the number of cells, not area. On a tie the lowest shell number wins: sizes 5, 9, 9
    // give shell 1.
    const auto largest = static_cast<std::int32_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());

    // The counts must be complete over all cells before a piece is judged, hence two separate
    // passes.
    std::unordered_map<std::uint64_t, std::int32_t> uses;
    uses.reserve(static_cast<std::size_t>(surface->GetNumberOfCells()) * 2);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        surface->GetCellPoints(cell, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        // The test on n skips vertex and line cells, which have no polygon edges; (k + 1) % n
        // closes the loop from the last corner to the first.
        for (vtkIdType k = 0; n >= 3 && k < n; ++k) {
            ++uses[rimEdgeKey(ids->GetId(k), ids->GetId((k + 1) % n))];
        }
    }
    // A piece is closed when each of its edges is used by two of its cells; the largest
    // piece's edges used once are its open rim.
    std::vector<char> closed(shells, 1);
    std::vector<char> onRim(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::int32_t shell = labels.shellOfCell[static_cast<std::size_t>(cell)];
        surface->GetCellPoints(cell, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        for (vtkIdType k = 0; n >= 3 && k < n; ++k) {
            const vtkIdType a = ids->GetId(k);
            const vtkIdType b = ids->GetId((k + 1) % n);
            const std::int32_t used = uses[rimEdgeKey(a, b)];
            // A count of 1 is an open edge and 3 or more a branching one. Either makes the piece
            // not closed, but only a count of 1 on the largest piece marks rim points.
            if (used != 2) {
                closed[static_cast<std::size_t>(shell)] = 0;
            }
            if (shell == largest && used == 1) {
                onRim[static_cast<std::size_t>(a)] = 1;
                onRim[static_cast<std::size_t>(b)] = 1;
            }
        }
    }
    // The largest piece is the shell itself, so it must not be flagged even when it is closed.
    closed[static_cast<std::size_t>(largest)] = 0;
    if (std::none_of(closed.begin(), closed.end(), [](char c) { return c != 0; })) {
        return nullptr;
    }
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        if (onRim[static_cast<std::size_t>(i)]) {
            rimPoints->InsertNextPoint(surface->GetPoint(i));
        }
    }
    // Reached when the largest piece has no open edge: there is no rim to lie against.
    if (rimPoints->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto rim = vtkSmartPointer<vtkPolyData>::New();
    rim->SetPoints(rimPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(rim);
    locator->BuildLocator();

    // Each point of a closed piece is looked at once.
    std::vector<int> nearTheRim(shells, 0);
    std::vector<char> seen(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const auto shell = static_cast<std::size_t>(labels.shellOfCell[static_cast<std::size_t>(cell)]);
        // Once a piece has its three points the rest of its cells are skipped, which saves
        // searches without changing the outcome.
        if (!closed[shell] || nearTheRim[shell] >= kPointsNearTheRim) {
            continue;
        }
        surface->GetCellPoints(cell, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const vtkIdType id = ids->GetId(k);
            if (seen[static_cast<std::size_t>(id)]) {
                continue;
            }
            seen[static_cast<std::size_t>(id)] = 1;
            double p[3];
            surface->GetPoint(id, p);
            double distance2 = 0.0;
            // The locator returns a point id, or -1 when no rim point lies within the radius.
            // Distance is taken to rim points, not to the edges between them.
            if (locator->FindClosestPointWithinRadius(kFlangeRimReachMm, p, distance2) >= 0) {
                ++nearTheRim[shell];
            }
        }
    }
    auto flags = vtkSmartPointer<vtkUnsignedCharArray>::New();
    flags->SetName(mesh::kFlangePartArray);
    flags->SetNumberOfComponents(1);
    // One value for each cell, 0 included, as separateFlanges ignores an array whose length
    // differs from the cell count.
    flags->SetNumberOfTuples(surface->GetNumberOfCells());
    bool any = false;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const auto shell = static_cast<std::size_t>(labels.shellOfCell[static_cast<std::size_t>(cell)]);
        const bool flange = closed[shell] && nearTheRim[shell] >= kPointsNearTheRim;
        flags->SetValue(cell, flange ? 1 : 0);
        any = any || flange;
    }
    if (!any) {
        return nullptr;
    }
    auto flagged = vtkSmartPointer<vtkPolyData>::New();
    // The copy shares points and cells with the input but has its own list of cell arrays, so
    // adding the flags does not alter the input.
    flagged->ShallowCopy(surface);
    flagged->GetCellData()->AddArray(flags);
    return flagged;
}

} // namespace fendral::tools::volume
