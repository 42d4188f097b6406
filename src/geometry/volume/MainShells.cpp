/*
 * Weighs the connected pieces of a polydata, either dropping the small ones or counting the
 * watertight ones. Both functions start from the same shell labelling, which gives each cell a
 * shell number, and then tally per shell in vectors indexed by that number. The first tallies
 * cells and hands the shells it keeps to a connectivity filter; the second tallies edges and looks
 * for any used once. Neither calls the other or keeps state between calls.
 */
#include "geometry/volume/MainShells.h"

#include "mesh/repair/ShellAnalysis.h"

#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace fendral::tools::volume {

KeptPieces keepMainPieces(vtkPolyData* surface, double minShare)
{
    KeptPieces kept;
    // Set before any early return, so a null, empty, single-piece or crumb-free input comes back
    // as the same object, not a copy: changing the result then changes the caller's surface.
    kept.surface = surface;
    if (!surface || surface->GetNumberOfCells() == 0) {
        return kept;
    }
    // The shells are numbered as the connectivity filter numbers its regions, so the filter
    // below extracts by these numbers; it runs only when a crumb is left out.
    const mesh::ShellLabels labels = mesh::labelShells(surface);
    kept.piecesFound = labels.shellCount;
    if (kept.piecesFound <= 1) {
        return kept;
    }
    std::vector<vtkIdType> sizes(static_cast<size_t>(labels.shellCount), 0);
    for (const std::int32_t shell : labels.shellOfCell) {
        ++sizes[static_cast<size_t>(shell)];
    }
    const vtkIdType total = surface->GetNumberOfCells();
    const vtkIdType largest = *std::max_element(sizes.begin(), sizes.end());
    auto keep = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    keep->SetInputData(surface);
    keep->SetExtractionModeToSpecifiedRegions();
    for (size_t r = 0; r < sizes.size(); ++r) {
        const vtkIdType size = sizes[r];
        // The share is of all cells, crumbs included. With sizes 700, 250 and 50 and minShare 0.25
        // the bar is 250, so the first two stay and 50 cells are left out. Shells tied for largest
        // all stay, even when minShare is above 1.
        if (size == largest || static_cast<double>(size) >= minShare * static_cast<double>(total)) {
            keep->AddSpecifiedRegion(static_cast<int>(r));
        } else {
            ++kept.piecesLeftOut;
            kept.trianglesLeftOut += size;
        }
    }
    if (kept.piecesLeftOut == 0) {
        return kept;
    }
    keep->Update();
    kept.surface = vtkSmartPointer<vtkPolyData>::New();
    kept.surface->DeepCopy(keep->GetOutput());
    return kept;
}

int closedPieces(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfCells() == 0) {
        return 0;
    }
    const mesh::ShellLabels labels = mesh::labelShells(surface);
    // The loop below indexes shellOfCell by cell id, so it needs one label per cell.
    if (labels.shellCount == 0 || labels.shellOfCell.size() != static_cast<std::size_t>(surface->GetNumberOfCells())) {
        return 0;
    }
    // Every polygon edge as (smaller id, larger id, shell); an edge listed once is open.
    std::vector<std::tuple<vtkIdType, vtkIdType, std::int32_t>> edges;
    edges.reserve(static_cast<std::size_t>(surface->GetNumberOfCells()) * 3);
    // Stays 0 for a shell holding only lines, vertices or strips, which would otherwise pass as
    // closed for want of an open edge.
    std::vector<char> hasFaces(static_cast<std::size_t>(labels.shellCount), 0);
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const int type = surface->GetCellType(cell);
        if (type != VTK_TRIANGLE && type != VTK_POLYGON && type != VTK_QUAD) {
            continue;
        }
        surface->GetCellPoints(cell, ids);
        const std::int32_t shell = labels.shellOfCell[static_cast<std::size_t>(cell)];
        hasFaces[static_cast<std::size_t>(shell)] = 1;
        const vtkIdType n = ids->GetNumberOfIds();
        for (vtkIdType k = 0; k < n; ++k) {
            const vtkIdType a = ids->GetId(k);
            const vtkIdType b = ids->GetId((k + 1) % n);
            // A repeated corner gives an edge from a point to itself; listed once, it would mark
            // the shell open.
            if (a != b) {
                edges.emplace_back(std::min(a, b), std::max(a, b), shell);
            }
        }
    }
    // Brings equal edges together, so each run's length is the number of times faces use that
    // edge. A tetrahedron lists 12 edges in 6 runs of two and is closed; a lone triangle gives
    // three runs of one.
    std::sort(edges.begin(), edges.end());
    std::vector<char> open(static_cast<std::size_t>(labels.shellCount), 0);
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && std::get<0>(edges[j]) == std::get<0>(edges[i]) &&
               std::get<1>(edges[j]) == std::get<1>(edges[i])) {
            ++j;
        }
        // Runs of three or more, where several faces meet at one edge, do not count as open.
        if (j - i == 1) {
            open[static_cast<std::size_t>(std::get<2>(edges[i]))] = 1;
        }
        i = j;
    }
    int closed = 0;
    for (std::int32_t shell = 0; shell < labels.shellCount; ++shell) {
        closed += hasFaces[static_cast<std::size_t>(shell)] && !open[static_cast<std::size_t>(shell)] ? 1 : 0;
    }
    return closed;
}

} // namespace fendral::tools::volume
