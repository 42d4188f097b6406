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
    if (labels.shellCount < 2 || labels.shellOfCell.size() != static_cast<std::size_t>(surface->GetNumberOfCells())) {
        return nullptr;
    }
    const auto shells = static_cast<std::size_t>(labels.shellCount);
    std::vector<vtkIdType> sizes(shells, 0);
    for (const std::int32_t shell : labels.shellOfCell) {
        ++sizes[static_cast<std::size_t>(shell)];
    }
    const auto largest = static_cast<std::int32_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());

    // The edges of the pieces other than the largest: a piece is closed when each of its
    // edges is used by two of its cells.
    const auto shellOf = [&labels](vtkIdType cell) {
        return static_cast<std::size_t>(labels.shellOfCell[static_cast<std::size_t>(cell)]);
    };
    const auto countEdges = [surface](vtkIdType cell, std::unordered_map<std::uint64_t, std::int32_t>& uses) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; n >= 3 && k < n; ++k) {
            ++uses[rimEdgeKey(ids[k], ids[(k + 1) % n])];
        }
    };
    std::unordered_map<std::uint64_t, std::int32_t> pieceUses;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (shellOf(cell) != static_cast<std::size_t>(largest)) {
            countEdges(cell, pieceUses);
        }
    }
    std::vector<char> closed(shells, 1);
    closed[static_cast<std::size_t>(largest)] = 0;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::size_t shell = shellOf(cell);
        if (!closed[shell]) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            if (n < 3 || pieceUses[rimEdgeKey(ids[k], ids[(k + 1) % n])] != 2) {
                closed[shell] = 0;
            }
        }
    }
    if (std::none_of(closed.begin(), closed.end(), [](char c) { return c != 0; })) {
        return nullptr;
    }
    // The largest piece's open rim, looked for only within reach of the closed pieces: an edge
    // with both ends in that box has both its cells counted there.
    double box[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (!closed[shellOf(cell)]) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = surface->GetPoint(ids[k]);
            for (int axis = 0; axis < 3; ++axis) {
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
        if (shellOf(cell) != static_cast<std::size_t>(largest)) {
            continue;
        }
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, n, ids);
        if (std::any_of(ids, ids + n, [&inBox](vtkIdType id) { return inBox[static_cast<std::size_t>(id)] != 0; })) {
            countEdges(cell, shellUses);
        }
    }
    std::vector<char> onRim(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    for (const auto& [key, used] : shellUses) {
        const auto a = static_cast<std::size_t>(key >> 32);
        const auto b = static_cast<std::size_t>(key & 0xffffffffULL);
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
        const std::size_t shell = shellOf(cell);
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
            seen[static_cast<std::size_t>(id)] = 1;
            double p[3];
            surface->GetPoint(id, p);
            double distance2 = 0.0;
            if (locator->FindClosestPointWithinRadius(kFlangeRimReachMm, p, distance2) >= 0) {
                ++nearTheRim[shell];
            }
        }
    }
    auto flags = vtkSmartPointer<vtkUnsignedCharArray>::New();
    flags->SetName(mesh::kFlangePartArray);
    flags->SetNumberOfComponents(1);
    flags->SetNumberOfTuples(surface->GetNumberOfCells());
    bool any = false;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const std::size_t shell = shellOf(cell);
        const bool flange = closed[shell] && nearTheRim[shell] >= kPointsNearTheRim;
        flags->SetValue(cell, flange ? 1 : 0);
        any = any || flange;
    }
    if (!any) {
        return nullptr;
    }
    auto flagged = vtkSmartPointer<vtkPolyData>::New();
    flagged->ShallowCopy(surface);
    flagged->GetCellData()->AddArray(flags);
    return flagged;
}

} // namespace fendral::geometry::volume
