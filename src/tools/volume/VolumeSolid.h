#pragma once

#include "tools/volume/VolumeBuilder.h"

#include <vtkSmartPointer.h>

#include <atomic>

class vtkPolyData;

namespace fendral::tools {

namespace volume {

struct VolumeSolidParams {
    double thickness = 3.0;
    bool gradientEnabled = false;
    double gradientMin = 4.0; // at the open edges
    double gradientMax = 10.0; // in the body
    double gradientFalloff = 30.0; // distance between them
    double rimBulge = 0.55;
    int rimResolution = 32;
    int helmetMode = 0;
    // Homogenise (isotropic remesh at the mean edge length) and smooth the closed shell.
    bool finish = false;
};

// The surface refined until no edge is longer than 0.6 mm (the input when refining gives
// nothing), so the offset follows its curvature.
vtkSmartPointer<vtkPolyData> densifyForVolume(vtkPolyData* surface);

// The closed shell of the surface: offset by the thickness (or the gradient field, whose
// edge ignores the positions exclusion accepts), closed with the rim and, with finish, made
// uniform and smoothed. The finishing passes are skipped once cancel is set. Null for an
// empty surface or an empty offset. Worker thread; reads only its inputs.
vtkSmartPointer<vtkPolyData> buildVolumeSolid(vtkPolyData* surface, const VolumeSolidParams& params,
                                              const BoundaryExclusion& exclusion, const std::atomic<bool>* cancel);

} // namespace volume

} // namespace fendral::tools
