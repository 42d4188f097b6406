/*
 * Reflects a surface across a plane and measures points against the union of up to three surfaces
 * by taking the smallest signed distance. computeSymmetryDeviationArray drives the path: it builds
 * the field from the mirror and the optional surfaces, evaluates it at the mesh points in parallel
 * and stores the results as a point array. Queries read the slots without a lock, so a build has
 * to finish before they start. Slot 0 decides whether the field counts as built; while it is
 * empty, evaluation answers 0.
 */
#include "geometry/shellfeatures/SymmetryField.h"

#include "mesh/geom/SurfaceSignedDistance.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkFloatArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <limits>

namespace fendral::geometry::shellfeatures {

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
    // The matrix below is the reflection p - 2(n·p)n + 2(n·origin)n, which holds only for a unit
    // n. With n = (1,0,0) and an origin at x = 3, d is 6 and the first row is (-1, 0, 0, 6), so x
    // = 5 lands on 1.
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
    // A reflection turns counter-clockwise triangles clockwise; reversing the cell order restores
    // their facing.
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
    for (vtkPolyData* input : inputs) {
        if (input && input->NeedToBuildCells()) {
            input->BuildCells(); // reading the cells from several threads needs them built
        }
    }
    // Filled aside and moved in at the end, so a slot whose input is null or empty ends up cleared
    // rather than keeping its old surface. Each index writes only its own slot, so the parallel
    // blocks need no lock.
    std::array<Slot, 3> built;
    mesh::forBlocks(0, 3, 1, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            vtkPolyData* input = inputs[i];
            if (symmetryFieldHasPoints(input)) {
                built[static_cast<std::size_t>(i)] = {input,
                                                      std::make_shared<const mesh::geom::SurfaceSignedDistance>(input)};
            }
        }
    });
    slots_ = std::move(built);
}

double SymmetryDistanceField::evaluate(const core::Vec3& point, NearTriangles& near) const
{
    if (!slots_[0].distance) {
        return 0.0;
    }
    const double p[3] = {point[0], point[1], point[2]};
    // Infinity cannot be returned as the start value, because slot 0 is known to be filled and
    // enters the minimum.
    double result = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].distance) {
            // The local copy is needed because vtkIdType and the header's long long may be
            // different types. It carries the slot's previous triangle into the query and its
            // value is stored back for the next point.
            vtkIdType triangle = static_cast<vtkIdType>(near.triangle[i]);
            result = std::min(result, slots_[i].distance->evaluate(p, triangle));
            near.triangle[i] = triangle;
        }
    }
    return result;
}

double SymmetryDistanceField::evaluate(const core::Vec3& point) const
{
    if (!slots_[0].distance) {
        return 0.0;
    }
    const double p[3] = {point[0], point[1], point[2]};
    double result = slots_[0].distance->evaluate(p);
    for (std::size_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].distance) {
            // The minimum gives the union its sign: -2 inside one surface and 5 outside another
            // yields -2, so the point counts as inside.
            result = std::min(result, slots_[i].distance->evaluate(p));
        }
    }
    return result;
}

vtkPolyData* SymmetryDistanceField::surface(int slot) const
{
    // at() throws std::out_of_range for a slot outside 0..2; a negative slot becomes a huge index
    // and throws too.
    return slots_.at(static_cast<std::size_t>(slot)).surface;
}

void computeSymmetryDeviationArray(SymmetryDistanceField& field, vtkPolyData* mesh, vtkPolyData* mirror,
                                   vtkPolyData* target, vtkPolyData* extra)
{
    // Checked before the build, so an early return leaves both the field and any earlier array on
    // the mesh untouched.
    if (!symmetryFieldHasPoints(mesh) || !symmetryFieldHasPoints(mirror)) {
        return;
    }
    field.build(mirror, target, extra);
    const vtkIdType count = mesh->GetNumberOfPoints();
    vtkNew<vtkFloatArray> values;
    values->SetName(kCranialSymmetryArray);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(count);
    vtkPoints* points = mesh->GetPoints();
    float* out = values->GetPointer(0);
    const SymmetryDistanceField& measured = field;
    mesh::forBlocks(0, count, [points, out, &measured](vtkIdType begin, vtkIdType end) {
        double p[3];
        for (vtkIdType i = begin; i < end; ++i) {
            // This overload copies into the caller's buffer, which lets several threads read at
            // once; the one that returns a pointer would share a buffer.
            points->GetPoint(i, p);
            out[i] = static_cast<float>(measured.evaluate({p[0], p[1], p[2]}));
        }
    });
    mesh->GetPointData()->RemoveArray(kCranialSymmetryArray);
    mesh->GetPointData()->AddArray(values);
    mesh->Modified();
}

} // namespace fendral::geometry::shellfeatures
