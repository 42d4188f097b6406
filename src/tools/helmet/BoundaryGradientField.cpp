#include "tools/helmet/VolumePipeline.h"

#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace fendral::tools::volume::pipeline {

namespace {

constexpr double kGradientLoopDiagonalShare = 0.06;
constexpr double kGradientMinLoopSizeMm = 15.0;
constexpr double kGradientMinBlendMm = 1e-6;

double gradientDiagonal(const double bounds[6])
{
    return std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                     (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                     (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
}

// The boundary points the field grades from and the locator over them, shared by every copy
// of the field. A built vtkStaticPointLocator answers queries from several threads at once.
struct GradientRim {
    vtkSmartPointer<vtkPolyData> points;
    vtkSmartPointer<vtkStaticPointLocator> locator;
};

} // namespace

ThicknessField VolumeBuilder::makeBoundaryGradientField(vtkPolyData* surface, double rimThickness, double baseThickness,
                                                        double blendDistance,
                                                        const std::function<bool(const double*)>& exclude)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return {};
    }
    const auto constant = [baseThickness](const double*) { return baseThickness; };

    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    vtkPolyData* boundary = edges->GetOutput();
    if (!boundary || boundary->GetNumberOfPoints() == 0) {
        return constant;
    }

    double bounds[6];
    surface->GetBounds(bounds);
    const double minLoopSize = std::max(kGradientLoopDiagonalShare * gradientDiagonal(bounds), kGradientMinLoopSizeMm);

    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputData(boundary);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    const int regions = connectivity->GetNumberOfExtractedRegions();
    connectivity->SetExtractionModeToSpecifiedRegions();
    for (int region = 0; region < regions; ++region) {
        connectivity->InitializeSpecifiedRegionList();
        connectivity->AddSpecifiedRegion(region);
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputConnection(connectivity->GetOutputPort());
        clean->Update();
        vtkPolyData* loop = clean->GetOutput();
        if (!loop || loop->GetNumberOfPoints() == 0) {
            continue;
        }
        double loopBounds[6];
        loop->GetBounds(loopBounds);
        if (gradientDiagonal(loopBounds) < minLoopSize) {
            continue;
        }
        for (vtkIdType i = 0; i < loop->GetNumberOfPoints(); ++i) {
            double p[3];
            loop->GetPoint(i, p);
            if (exclude && exclude(p)) {
                continue;
            }
            rimPoints->InsertNextPoint(p);
        }
    }
    if (rimPoints->GetNumberOfPoints() == 0 || !(blendDistance > kGradientMinBlendMm)) {
        return constant;
    }

    auto rim = std::make_shared<GradientRim>();
    rim->points = vtkSmartPointer<vtkPolyData>::New();
    rim->points->SetPoints(rimPoints);
    rim->locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    rim->locator->SetDataSet(rim->points);
    rim->locator->BuildLocator();
    return [rim, rimThickness, baseThickness, blendDistance](const double* x) {
        double distanceSquared = 0.0;
        const vtkIdType nearest = rim->locator->FindClosestPointWithinRadius(blendDistance, x, distanceSquared);
        if (nearest < 0) {
            return baseThickness;
        }
        const double s = std::clamp(std::sqrt(distanceSquared) / blendDistance, 0.0, 1.0);
        return rimThickness + (baseThickness - rimThickness) * s * s * (3.0 - 2.0 * s);
    };
}

} // namespace fendral::tools::volume::pipeline
