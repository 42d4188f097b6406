#include "mesh/import/CleanupMask.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace fendral::mesh {

namespace import_analysis {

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

std::vector<MaskChange> paintCleanupMask(vtkPolyData* surface, const double centre[3], double radius, float value,
                                         const double* viewFrom)
{
    std::vector<MaskChange> changes;
    vtkFloatArray* mask = ensureCleanupMask(surface);
    if (!mask || radius <= 0.0) {
        return changes;
    }
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    const double r2 = radius * radius;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const double d2 = (p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                          (p[2] - centre[2]) * (p[2] - centre[2]);
        if (d2 > r2) {
            continue;
        }
        if (normals && viewFrom) {
            const double* n = normals->GetTuple3(i);
            const double facing =
                (viewFrom[0] - p[0]) * n[0] + (viewFrom[1] - p[1]) * n[1] + (viewFrom[2] - p[2]) * n[2];
            if (facing <= 0.0) {
                continue;
            }
        }
        const float before = mask->GetValue(i);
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
            painted = ids[k] < mask->GetNumberOfTuples() && mask->GetValue(ids[k]) >= 0.5f;
        }
        if (painted) {
            removedAny = true;
        } else {
            kept->InsertNextCell(count, ids);
        }
    }
    if (!removedAny || kept->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    cut->SetPoints(surface->GetPoints());
    cut->GetPointData()->ShallowCopy(surface->GetPointData());
    cut->SetPolys(kept);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(cut);
    clean->PointMergingOff();
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    result->GetPointData()->RemoveArray(kCleanupMaskArray);
    return result;
}

} // namespace import_analysis

} // namespace fendral::mesh
