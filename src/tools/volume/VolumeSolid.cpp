/*
 * Turns an open surface into a closed shell: the surface is offset into an outer and an inner
 * skin, a rim joins the two, and an optional finish evens out the triangles, smooths them and
 * recomputes the normals. The shell builder does not refine its input, so a caller who wants the
 * offset to follow fine curvature passes it the result of densifyForVolume. Each finishing pass
 * works on the solid left by the one before.
 */
#include "tools/volume/VolumeSolid.h"

#include "tools/IsotropicRemesher.h"
#include "tools/MeasurementPreservingSmoother.h"
#include "tools/MeshDensityService.h"
#include "tools/SmoothingStrategies.h"

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace fendral::tools {

namespace volume {

namespace {

constexpr double kVolumeEdgeLength = 0.6;

// A null flag means the build cannot be cancelled.
bool isSet(const std::atomic<bool>* flag)
{
    return flag && flag->load();
}

} // namespace

vtkSmartPointer<vtkPolyData> densifyForVolume(vtkPolyData* surface)
{
    MeshDensityService density;
    density.targetEdgeLength = 1.2;
    density.targetVertexCount = 0;
    density.cellLimit = 5000000;
    density.passLimit = 16;
    density.coarseEdgeLength = 1.5;
    density.fineEdgeLength = 1.2;
    density.maxSubdivisionLevels = 4;
    vtkSmartPointer<vtkPolyData> dense = density.densifyToEdgeLength(surface, kVolumeEdgeLength);
    if (dense && dense->GetNumberOfCells() > 0) {
        return dense;
    }
    // This is the caller's own object, not a copy, so changing the result in place may change the
    // input.
    return surface;
}

vtkSmartPointer<vtkPolyData> buildVolumeSolid(vtkPolyData* surface, const VolumeSolidParams& params,
                                              const BoundaryExclusion& exclusion, const std::atomic<bool>* cancel)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    VolumeBuildInput input;
    input.surface = surface;
    input.thickness = params.thickness;
    input.cancel = cancel;
    if (params.gradientEnabled) {
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(surface, params.gradientMin, params.gradientMax,
                                                                        params.gradientFalloff, exclusion);
    }
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    // The rim needs both skins, so one missing or empty skin ends the build.
    if (!built.outer || !built.inner || built.outer->GetNumberOfPoints() == 0 ||
        built.inner->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> solid =
        buildRimSolid(built.outer, built.inner, params.rimBulge, params.rimResolution, params.helmetMode);
    // A cancelled build still returns its unfinished shell here, not null; the caller must read
    // the flag itself to tell the two apart.
    if (!solid || !params.finish || isSet(cancel)) {
        return solid;
    }
    RemeshOptions remesh;
    remesh.iterations = 2;
    remesh.targetEdgeLength = 0.0;
    const RemeshResult uniform = isotropicRemesh(remesh, solid);
    // A failed or empty remesh keeps the rim solid, and smoothing goes on with that.
    if (uniform.ok() && uniform.value && uniform.value->GetNumberOfCells() > 0) {
        solid = uniform.value;
    }
    if (isSet(cancel)) {
        return solid;
    }
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(makeSmoothingStrategy(1)->defaultParameters());
    smoother.smooth(solid);
    // Normals come after smoothing, since moving the points would make earlier ones stale.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(solid);
    normals->ComputePointNormalsOn();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    // Splitting would duplicate points along sharp edges and so break the shell's connectivity
    // there.
    normals->SplittingOff();
    normals->Update();
    if (normals->GetOutput()->GetNumberOfCells() > 0) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(normals->GetOutput());
        solid = copy;
    }
    return solid;
}

} // namespace volume

} // namespace fendral::tools
