/*
 * Welds nearby points in two passes. The first gives each point a representative, either itself or
 * an earlier kept point found through the locator; the second rewrites the polygons onto those
 * representatives and numbers points as they are first used. Both passes poll the cancel flag and
 * give up with null.
 */
#include "torso/design/ClosePointMerge.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <vector>

namespace fendral::scoliosis {

vtkSmartPointer<vtkPolyData> mergeClosePoints(vtkPolyData* surface, double tolerance, const std::atomic<bool>* cancel)
{
    constexpr vtkIdType kStopEvery = 4096;
    // Zero is a multiple too, so each pass reads the flag at its first item and then once per
    // 4096.
    const auto stopped = [cancel](vtkIdType done) {
        return cancel != nullptr && done % kStopEvery == 0 && cancel->load();
    };
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    auto keptPoints = vtkSmartPointer<vtkPoints>::New();
    auto keptPolys = vtkSmartPointer<vtkCellArray>::New();
    merged->SetPoints(keptPoints);
    merged->SetPolys(keptPolys);
    const vtkIdType count = surface != nullptr ? surface->GetNumberOfPoints() : 0;
    if (count == 0 || surface->GetPolys() == nullptr) {
        return merged;
    }
    if (cancel != nullptr && cancel->load()) {
        return nullptr;
    }
    keptPoints->SetDataType(surface->GetPoints()->GetDataType());
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    std::vector<vtkIdType> into(static_cast<std::size_t>(count));
    auto near = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < count; ++i) {
        if (stopped(i)) {
            return nullptr;
        }
        double p[3];
        surface->GetPoint(i, p);
        vtkIdType target = i;
        locator->FindPointsWithinRadius(tolerance, p, near);
        for (vtkIdType k = 0; k < near->GetNumberOfIds(); ++k) {
            const vtkIdType j = near->GetId(k);
            // Only a kept point may be a target, so merges never chain. With tolerance 1 and
            // points at x = 0, 0.8 and 1.6, point 1 joins point 0, but point 2 stays because its
            // neighbour 1 is no longer kept. Testing j < target first also avoids reading entries
            // that are not filled yet.
            if (j < target && into[static_cast<std::size_t>(j)] == j) {
                target = j;
            }
        }
        into[static_cast<std::size_t>(i)] = target;
    }
    std::vector<vtkIdType> newId(static_cast<std::size_t>(count), -1);
    std::vector<vtkIdType> corners;
    vtkIdType done = 0;
    vtkCellArray* polys = surface->GetPolys();
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(cell); ++done) {
        if (stopped(done)) {
            return nullptr;
        }
        corners.clear();
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k) {
            const vtkIdType id = into[static_cast<std::size_t>(cell->GetId(k))];
            // Repeats are dropped wherever they occur, not just side by side: 4, 5, 5, 7 becomes
            // 4, 5, 7.
            if (std::find(corners.begin(), corners.end(), id) == corners.end()) {
                corners.push_back(id);
            }
        }
        // This must come before the numbering below, or the points of a dropped polygon would
        // enter the output unused.
        if (corners.size() < 3) {
            continue;
        }
        for (vtkIdType& id : corners) {
            vtkIdType& renumbered = newId[static_cast<std::size_t>(id)];
            if (renumbered < 0) {
                renumbered = keptPoints->InsertNextPoint(surface->GetPoint(id));
            }
            id = renumbered;
        }
        keptPolys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
    }
    return merged;
}

} // namespace fendral::scoliosis
