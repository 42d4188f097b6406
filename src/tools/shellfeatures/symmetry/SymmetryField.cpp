#include "tools/shellfeatures/symmetry/SymmetryField.h"

#include "tools/head/DistanceInputSetup.h"

#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>

namespace fendral::tools::shellfeatures {

namespace {

bool symmetryFieldHasPoints(vtkPolyData* surface)
{
    return surface && surface->GetNumberOfPoints() > 0;
}

} // namespace

vtkSmartPointer<vtkPolyData> mirrorAcrossPlane(vtkPolyData* surface, const core::Vec3& origin, const core::Vec3& normal)
{
    const double length = core::length(normal);
    if (!surface || length < 1e-12) {
        return nullptr;
    }
    const core::Vec3 n = normal * (1.0 / length);
    const double d = 2.0 * core::dot(n, origin);
    const double rows[16] = {1.0 - 2.0 * n[0] * n[0],
                             -2.0 * n[0] * n[1],
                             -2.0 * n[0] * n[2],
                             d * n[0],
                             -2.0 * n[1] * n[0],
                             1.0 - 2.0 * n[1] * n[1],
                             -2.0 * n[1] * n[2],
                             d * n[1],
                             -2.0 * n[2] * n[0],
                             -2.0 * n[2] * n[1],
                             1.0 - 2.0 * n[2] * n[2],
                             d * n[2],
                             0.0,
                             0.0,
                             0.0,
                             1.0};
    vtkNew<vtkMatrix4x4> matrix;
    matrix->DeepCopy(rows);
    vtkNew<vtkTransform> transform;
    transform->Identity();
    transform->Concatenate(matrix);
    vtkNew<vtkTransformPolyDataFilter> reflect;
    reflect->SetInputData(surface);
    reflect->SetTransform(transform);
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputConnection(reflect->GetOutputPort());
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(reverse->GetOutput());
    return result;
}

void SymmetryDistanceField::build(vtkPolyData* a, vtkPolyData* b, vtkPolyData* c)
{
    if (!symmetryFieldHasPoints(a)) {
        return;
    }
    vtkPolyData* inputs[3] = {a, b, c};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!symmetryFieldHasPoints(inputs[i])) {
            slot = Slot{};
            continue;
        }
        slot.surface = inputs[i];
        slot.distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
        headanalysis::setDistanceInputSingleThreaded(slot.distance, inputs[i]);
    }
}

double SymmetryDistanceField::evaluate(const core::Vec3& point) const
{
    if (!slots_[0].distance) {
        return 0.0;
    }
    double p[3] = {point[0], point[1], point[2]};
    double result = slots_[0].distance->EvaluateFunction(p);
    for (std::size_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].distance) {
            result = std::min(result, slots_[i].distance->EvaluateFunction(p));
        }
    }
    return result;
}

vtkPolyData* SymmetryDistanceField::surface(int slot) const
{
    return slots_.at(static_cast<std::size_t>(slot)).surface;
}

void computeSymmetryDeviationArray(SymmetryDistanceField& field, vtkPolyData* mesh, vtkPolyData* mirror,
                                   vtkPolyData* target, vtkPolyData* extra)
{
    if (!symmetryFieldHasPoints(mesh) || !symmetryFieldHasPoints(mirror)) {
        return;
    }
    field.build(mirror, target, extra);
    const vtkIdType count = mesh->GetNumberOfPoints();
    vtkNew<vtkFloatArray> values;
    values->SetName(kCranialSymmetryArray);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(count);
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        mesh->GetPoint(i, p);
        values->SetValue(i, static_cast<float>(field.evaluate({p[0], p[1], p[2]})));
    }
    mesh->GetPointData()->RemoveArray(kCranialSymmetryArray);
    mesh->GetPointData()->AddArray(values);
    mesh->Modified();
}

} // namespace fendral::tools::shellfeatures
