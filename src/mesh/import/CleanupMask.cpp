/*
 * Keeps a per-point float mask on a surface, edits it locally and cuts away the cells it marks.
 * The mask lives in the surface's point data, and the editing functions reach it through
 * ensureCleanupMask. Painting and smoothing take point ids, such as those from pointsWithinBrush,
 * and return the changed values as records that applyMaskChanges can write in either direction.
 * removePaintedCells only reads the mask and builds a separate surface with its own point
 * numbering, so earlier records do not fit its result.
 */
#include "mesh/import/CleanupMask.h"

#include <vtkAbstractPointLocator.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <utility>

namespace fendral::mesh {

namespace import_analysis {

// Reuses the mask only when it is a float array with one component and one value per point;
// anything else under that name is replaced by zeros. The point data holds the reference, so the
// returned raw pointer is valid only while the array stays there. Null for a null surface or one
// without points.
vtkFloatArray* ensureCleanupMask(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto* mask = vtkFloatArray::SafeDownCast(surface->GetPointData()->GetArray(kCleanupMaskArray));
    if (mask && mask->GetNumberOfComponents() == 1 && mask->GetNumberOfTuples() == surface->GetNumberOfPoints()) {
        return mask;
    }
    auto fresh = vtkSmartPointer<vtkFloatArray>::New();
    fresh->SetName(kCleanupMaskArray);
    fresh->SetNumberOfComponents(1);
    fresh->SetNumberOfTuples(surface->GetNumberOfPoints());
    fresh->FillValue(0.0f);
    surface->GetPointData()->RemoveArray(kCleanupMaskArray);
    surface->GetPointData()->AddArray(fresh);
    surface->Modified();
    return fresh;
}

std::vector<vtkIdType> pointsWithinBrush(vtkAbstractPointLocator* locator, const double centre[3], double radius)
{
    std::vector<vtkIdType> ids;
    // The negated comparison also refuses a NaN radius.
    if (!locator || !(radius > 0.0)) {
        return ids;
    }
    auto found = vtkSmartPointer<vtkIdList>::New();
    locator->FindPointsWithinRadius(radius, centre, found);
    ids.assign(found->begin(), found->end());
    // Ascending ids make the result independent of the order in which the locator finds the
    // points.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<MaskChange> paintCleanupMask(vtkPolyData* surface, const std::vector<vtkIdType>& ids, float value,
                                         const double* viewFrom)
{
    std::vector<MaskChange> changes;
    vtkFloatArray* mask = ensureCleanupMask(surface);
    if (!mask) {
        return changes;
    }
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    for (const vtkIdType i : ids) {
        if (i < 0 || i >= mask->GetNumberOfTuples()) {
            continue;
        }
        // Without normals or without viewFrom, points are painted whichever way they face.
        if (normals && viewFrom) {
            double p[3];
            surface->GetPoint(i, p);
            const double* n = normals->GetTuple3(i);
            // Only the sign matters, so normals need not have unit length. With p at the origin
            // and n = (0, 0, 1), a view from (0, 0, 5) gives 5 and paints; from (0, 0, -5) it
            // gives -5 and skips, as does an edge-on 0.
            const double facing =
                (viewFrom[0] - p[0]) * n[0] + (viewFrom[1] - p[1]) * n[1] + (viewFrom[2] - p[2]) * n[2];
            if (facing <= 0.0) {
                continue;
            }
        }
        const float before = mask->GetValue(i);
        // Unchanged points leave no record, so an id listed twice is recorded once, with its true
        // earlier value.
        if (before != value) {
            changes.push_back({i, before, value});
            mask->SetValue(i, value);
        }
    }
    if (!changes.empty()) {
        mask->Modified();
    }
    return changes;
}

namespace {

// One Jacobi step over ids: every new value from the values before the step.
void smoothMaskPass(vtkPolyData* surface, vtkFloatArray* mask, const std::vector<vtkIdType>& ids, double factor)
{
    // New values wait here until all ids are computed; writing them at once would let later ids
    // read smoothed neighbours and make the result depend on the order.
    std::vector<std::pair<vtkIdType, float>> updated;
    updated.reserve(ids.size());
    auto cells = vtkSmartPointer<vtkIdList>::New();
    for (const vtkIdType id : ids) {
        // Builds the point links on first use and keeps them for later dabs.
        surface->GetPointCells(id, cells);
        double sum = 0.0;
        int neighbours = 0;
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            vtkIdType pointCount = 0;
            const vtkIdType* points = nullptr;
            surface->GetCellPoints(cells->GetId(c), pointCount, points);
            for (vtkIdType k = 0; k < pointCount; ++k) {
                // A neighbour counts once per cell it shares with id, so in a triangle mesh one
                // across an inner edge weighs twice as much as one across a border edge.
                // Neighbours outside ids are read but not changed.
                if (points[k] != id) {
                    sum += mask->GetValue(points[k]);
                    ++neighbours;
                }
            }
        }
        if (neighbours > 0) {
            const double v = mask->GetValue(id);
            updated.emplace_back(id, static_cast<float>(v + (sum / neighbours - v) * factor));
        }
    }
    for (const auto& [id, value] : updated) {
        mask->SetValue(id, value);
    }
}

} // namespace

std::vector<MaskChange> smoothCleanupMask(vtkPolyData* surface, const std::vector<vtkIdType>& ids)
{
    std::vector<MaskChange> changes;
    vtkFloatArray* mask = ensureCleanupMask(surface);
    if (!mask || ids.empty() || surface->GetNumberOfCells() == 0) {
        return changes;
    }
    std::vector<vtkIdType> valid;
    valid.reserve(ids.size());
    for (const vtkIdType id : ids) {
        if (id >= 0 && id < mask->GetNumberOfTuples()) {
            valid.push_back(id);
        }
    }
    // Taken before the passes, so that one record spans all four of them and a single undo
    // restores the start.
    std::vector<float> before(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        before[i] = mask->GetValue(valid[i]);
    }
    // Each round smooths, then pushes back slightly harder with a negative factor, which limits
    // the shrinking that plain averaging causes. A value of 1 whose neighbours stay 0 goes to 0.4,
    // then to 0.4 + 0.4 * 0.63 = 0.652.
    for (int iteration = 0; iteration < 2; ++iteration) {
        smoothMaskPass(surface, mask, valid, 0.6);
        smoothMaskPass(surface, mask, valid, -0.63);
    }
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const float after = mask->GetValue(valid[i]);
        if (after != before[i]) {
            changes.push_back({valid[i], before[i], after});
        }
    }
    if (!changes.empty()) {
        mask->Modified();
    }
    return changes;
}

// Writes stored values, not differences, so repeating a call changes nothing more. Overlapping
// strokes must be undone last first, because the before of a later one is the after of an earlier
// one.
void applyMaskChanges(vtkPolyData* surface, const std::vector<MaskChange>& changes, bool undo)
{
    vtkFloatArray* mask = ensureCleanupMask(surface);
    if (!mask) {
        return;
    }
    for (const MaskChange& change : changes) {
        if (change.pointId < mask->GetNumberOfTuples()) {
            mask->SetValue(change.pointId, undo ? change.before : change.after);
        }
    }
    mask->Modified();
}

vtkSmartPointer<vtkPolyData> removePaintedCells(vtkPolyData* surface)
{
    auto* mask = surface ? vtkFloatArray::SafeDownCast(surface->GetPointData()->GetArray(kCleanupMaskArray)) : nullptr;
    if (!mask || !surface->GetPolys()) {
        return nullptr;
    }
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    bool removedAny = false;
    auto it = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        bool painted = false;
        for (vtkIdType k = 0; k < count && !painted; ++k) {
            // One corner at 0.5 or more removes the whole cell.
            painted = ids[k] < mask->GetNumberOfTuples() && mask->GetValue(ids[k]) >= 0.5f;
        }
        if (painted) {
            removedAny = true;
        } else {
            kept->InsertNextCell(count, ids);
        }
    }
    // Null means there is no cut to use: either no cell was painted or none would remain.
    if (!removedAny || kept->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    // The points and point arrays are shared with the surface; only the cell list is new, so the
    // surface keeps its cells.
    cut->SetPoints(surface->GetPoints());
    cut->GetPointData()->ShallowCopy(surface->GetPointData());
    cut->SetPolys(kept);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(cut);
    // Coincident points stay separate, while points that no kept cell uses are still dropped.
    clean->PointMergingOff();
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    // Acts on the deep copy alone; the surface keeps its mask.
    result->GetPointData()->RemoveArray(kCleanupMaskArray);
    return result;
}

} // namespace import_analysis

} // namespace fendral::mesh
