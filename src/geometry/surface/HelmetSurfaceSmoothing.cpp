/*
 * Turns a head or helmet mesh into an evenly triangulated, heavily smoothed copy by passing it
 * through four helpers in sequence. Triangulation comes first so that later stages see only faces,
 * remeshing precedes smoothing so that the filter works on edges of similar length, and normals
 * come last because smoothing moves the points. The first stage that fails ends the run with its
 * key.
 */
#include "geometry/surface/HelmetSurfaceSmoothing.h"

#include "geometry/surface/IsotropicRemesher.h"
#include "mesh/DeepCopyPolyData.h"

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

namespace fendral::geometry::surface {

using geometry::surface::isotropicRemesh;
using geometry::surface::RemeshOptions;
using geometry::surface::RemeshResult;

namespace {

// Compared with the input's point count before triangulation, so points that no face uses count
// too.
constexpr vtkIdType kMinimumPoints = 100;
constexpr int kRemeshIterations = 3;
constexpr double kTargetEdgeLengthMm = 2.0;
constexpr int kSmoothingIterations = 60;
constexpr double kPassBand = 0.01;

bool hasCells(vtkPolyData* surface)
{
    return surface != nullptr && surface->GetNumberOfCells() > 0;
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* mesh)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    // With vertices and lines dropped, the cell count covers faces alone, and a mesh of only lines
    // fails the hasCells check that follows.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return triangles->GetOutput();
}

RemeshResult remeshed(vtkPolyData* surface)
{
    RemeshOptions options;
    options.iterations = kRemeshIterations;
    // A positive target makes isotropicRemesh skip its already-uniform refusal and its
    // triangle-count matching. It may still run fewer cycles than asked: at most 2 above 80,000
    // triangles and 1 above 200,000.
    options.targetEdgeLength = kTargetEdgeLengthMm;
    return isotropicRemesh(options, surface);
}

vtkSmartPointer<vtkPolyData> smoothed(vtkPolyData* surface)
{
    auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    sinc->SetInputData(surface);
    sinc->SetNumberOfIterations(kSmoothingIterations);
    sinc->SetPassBand(kPassBand);
    // The filter scales coordinates to a unit range while it works, which keeps the many passes
    // numerically stable.
    sinc->NormalizeCoordinatesOn();
    sinc->NonManifoldSmoothingOn();
    sinc->FeatureEdgeSmoothingOff();
    sinc->BoundarySmoothingOff();
    sinc->Update();
    return sinc->GetOutput();
}

vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* surface)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ConsistencyOn();
    // Splitting would duplicate points along sharp edges; without it each point keeps a single
    // normal.
    normals->SplittingOff();
    normals->Update();
    return normals->GetOutput();
}

} // namespace

HelmetSmoothResult smoothHelmetSurface(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() < kMinimumPoints) {
        return HelmetSmoothResult::failure(kHelmetSmoothTooFewPointsKey);
    }
    vtkSmartPointer<vtkPolyData> surface = triangulated(mesh);
    if (!hasCells(surface)) {
        return HelmetSmoothResult::failure(kHelmetSmoothNoFacesKey);
    }
    RemeshResult even = remeshed(surface);
    if (!even.ok()) {
        // Passes on the remesher's own key, so the caller can tell why it refused.
        return HelmetSmoothResult::failure(even.errorKey.c_str());
    }
    surface = smoothed(even.value);
    if (!hasCells(surface)) {
        return HelmetSmoothResult::failure(kHelmetSmoothResultEmptyKey);
    }
    surface = withPointNormals(surface);
    if (!hasCells(surface)) {
        return HelmetSmoothResult::failure(kHelmetSmoothResultEmptyKey);
    }
    // The deep copy gives the caller arrays shared with neither the filters nor the input.
    return HelmetSmoothResult::success(mesh::deepCopyPolyData(surface));
}

} // namespace fendral::geometry::surface
