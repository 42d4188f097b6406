/*
 * Transforms a surface about the middle of its own bounding box and returns the result as a
 * separate polydata. The mirror, rotation and scale functions each wrap their operation between a
 * translation to the origin and one back, then pass that transform to transformedCopy, which runs
 * the VTK filter. The mirror adds a second pass over the cells to reverse their point order. No
 * state is kept between calls.
 */
#include "geometry/shellfeatures/LayerTransforms.h"

#include "mesh/DeepCopyPolyData.h"

#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

namespace fendral::geometry::shellfeatures {

namespace {

// Translate to the bounds centre, apply the operation set by addOperation, translate back.
template <typename Operation>
vtkSmartPointer<vtkTransform> layerTransformAboutBoundsCentre(vtkPolyData* polyData, Operation addOperation)
{
    double bounds[6];
    polyData->GetBounds(bounds);
    const double centre[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                              0.5 * (bounds[4] + bounds[5])};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Post-multiplication applies the steps to a point in the order they are called; with VTK's
    // default the last translation would act first. For x bounds 10 to 30 the centre is 20, so a
    // mirror takes x = 28 to 8, then -8, then 12.
    transform->PostMultiply();
    transform->Translate(-centre[0], -centre[1], -centre[2]);
    addOperation(*transform);
    transform->Translate(centre[0], centre[1], centre[2]);
    return transform;
}

} // namespace

vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* polyData, vtkLinearTransform* transform)
{
    if (!polyData || !transform) {
        return nullptr;
    }
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    // The deep copy leaves the result independent of the filter, which is released on return.
    return mesh::deepCopyPolyData(filter->GetOutput());
}

vtkSmartPointer<vtkPolyData> mirroredAboutBoundsCentre(vtkPolyData* polyData, int axis)
{
    if (!polyData) {
        return nullptr;
    }
    const int mirroredAxis = (axis == 1 || axis == 2) ? axis : 0;
    double scale[3] = {1.0, 1.0, 1.0};
    scale[mirroredAxis] = -1.0;
    const auto transform = layerTransformAboutBoundsCentre(polyData, [&](vtkTransform& t) { t.Scale(scale); });
    const vtkSmartPointer<vtkPolyData> mirrored = transformedCopy(polyData, transform);

    // The reflection turns every triangle inside out; reversing the point order turns it back.
    // The normals need no flip: the transform already reflected them with the surface.
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mirrored);
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOff();
    reverse->Update();
    return mesh::deepCopyPolyData(reverse->GetOutput());
}

vtkSmartPointer<vtkPolyData> rotatedAboutBoundsCentre(vtkPolyData* polyData, int axis, double degrees)
{
    if (!polyData) {
        return nullptr;
    }
    const auto transform = layerTransformAboutBoundsCentre(polyData, [&](vtkTransform& t) {
        if (axis == 0) {
            t.RotateX(degrees);
        } else if (axis == 1) {
            t.RotateY(degrees);
        } else {
            t.RotateZ(degrees);
        }
    });
    return transformedCopy(polyData, transform);
}

vtkSmartPointer<vtkPolyData> scaledAboutBoundsCentre(vtkPolyData* polyData, double factor)
{
    if (!polyData) {
        return nullptr;
    }
    // Infinity falls back to 1 too. The factor stays positive because a negative one would also
    // reflect the surface, and no point order is reversed here.
    const double usedFactor = (std::isfinite(factor) && factor > 0.0) ? factor : 1.0;
    const auto transform = layerTransformAboutBoundsCentre(
        polyData, [&](vtkTransform& t) { t.Scale(usedFactor, usedFactor, usedFactor); });
    return transformedCopy(polyData, transform);
}

} // namespace fendral::geometry::shellfeatures
