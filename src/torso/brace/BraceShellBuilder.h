#pragma once

#include "geometry/volume/VolumeBuilder.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class vtkPolyData;

namespace fendral::geometry::scoliosis {

// Turns the trimmed brace surface (holes and slots already cut) into a printable solid:
// clean-up, densification within a triangle budget, wall offset (thinning towards the free
// edge when asked), outward-direction check and a rounded rim along every open edge. Pure
// VTK; the input is never written, so it may run on a worker on a surface no other thread
// writes. Cost: linear in the triangle count per stage; the densification may try four
// times. cancel (may be null) is read after every stage and inside the densification.

struct ShellBuildParams {
    double wall = 3.5;
    double edgeWall = 2.5;
    double edgeFalloff = 25.0;
    double targetEdge = 1.8;
    std::int64_t maxTriangles = 900000;
    double rimBulge = 0.55;
    int rimResolution = 12;
};

struct ShellBuildResult {
    vtkSmartPointer<vtkPolyData> shell; // null on failure
    std::int64_t inputTriangles = 0;
    std::int64_t densifiedTriangles = 0;
    std::int64_t shellTriangles = 0;
    int inputBoundaryLoops = 0;
    bool closed = false; // no boundary edge
    // The wall the offset made between the two skins (volume::skinWall); unknown without a shell.
    mesh::WallFigures wall;
    // The wall it was asked to build: the edge wall where the wall thins towards the free edge,
    // the body wall; unknown without a shell.
    mesh::WallFigures builtWall;
    std::string error; // translation key, kShellCancelled when cancelled, empty on success
};

inline constexpr const char* kShellCancelled = "iptal";

// Called with a rising percentage (10, 35, 65, 90, 100) and the translation key of the stage done.
using ShellProgress = std::function<void(int percent, const char* stageKey)>;

// The smallest wall built; thinner requests are raised to it.
inline constexpr double kMinShellWall = 0.2;

ShellBuildResult buildSolidShell(vtkPolyData* surface, const ShellBuildParams& params, const ShellProgress& progress,
                                 const std::atomic<bool>* cancel);

} // namespace fendral::geometry::scoliosis
