#include "mesh/repair/VoxelRebuild.h"

#include <vtkCleanPolyData.h>
#include <vtkContourFilter.h>
#include <vtkDataSet.h>
#include <vtkImplicitModeller.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::mesh {

namespace {

constexpr double kVoxelsAlongLongestSide = 256.0;
constexpr double kMarginFraction = 0.05;
constexpr int kLongestAxisSamples = 282;

} // namespace

bool planVoxelGrid(const double bounds[6], VoxelGridPlan& plan)
{
    const double extents[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    int longestAxis = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (extents[axis] > extents[longestAxis]) {
            longestAxis = axis;
        }
    }
    const double longest = extents[longestAxis];
    if (!(longest > 0.0)) {
        return false;
    }
    const double margin = kMarginFraction * longest;
    plan.voxelSize = longest / kVoxelsAlongLongestSide;
    for (int axis = 0; axis < 3; ++axis) {
        int samples = static_cast<int>(std::ceil((extents[axis] + 2.0 * margin) / plan.voxelSize));
        if (samples < 9) {
            samples = 8;
        }
        plan.dimensions[axis] = axis == longestAxis ? kLongestAxisSamples : samples;
        plan.modelBounds[2 * axis] = bounds[2 * axis] - margin;
        plan.modelBounds[2 * axis + 1] = bounds[2 * axis + 1] + margin;
    }
    double diagonalSquared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double side = plan.modelBounds[2 * axis + 1] - plan.modelBounds[2 * axis];
        diagonalSquared += side * side;
    }
    plan.maximumDistanceFraction = std::min(1.0, 4.0 * plan.voxelSize / std::sqrt(diagonalSquared));
    return true;
}

RepairResult rebuildByVoxelization(vtkDataSet* dataSet)
{
    if (!dataSet || dataSet->GetNumberOfCells() == 0) {
        return RepairResult::failure(kRepairEmptyKey);
    }
    double bounds[6];
    dataSet->GetBounds(bounds);
    VoxelGridPlan plan;
    if (!planVoxelGrid(bounds, plan)) {
        return RepairResult::failure(kVoxelInvalidBoundsKey);
    }

    auto modeller = vtkSmartPointer<vtkImplicitModeller>::New();
    modeller->SetInputData(dataSet);
    modeller->SetSampleDimensions(plan.dimensions);
    modeller->SetModelBounds(plan.modelBounds);
    modeller->SetMaximumDistance(plan.maximumDistanceFraction);
    modeller->SetProcessModeToPerVoxel();
    modeller->CappingOn();

    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->SetValue(0, 0.5 * plan.voxelSize);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(contour->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    largest->SetInputConnection(clean->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(largest->GetOutputPort());
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();

    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    if (result->GetNumberOfCells() == 0) {
        return RepairResult::failure(kVoxelResultEmptyKey);
    }
    return RepairResult::success(result);
}

} // namespace fendral::mesh
