#pragma once

#include "geometry/volume/VolumeBuilder.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>

class vtkPolyData;

namespace fendral::geometry::volume {

struct VolumeSolidParams {
    double thickness = 3.0;
    bool gradientEnabled = false;
    double gradientMin = 4.0; // at the open edges
    double gradientMax = 10.0; // in the body
    double gradientFalloff = 30.0; // distance between them
    double rimBulge = 0.55;
    int rimResolution = 32;
    // 1 in the helmet design: the rim solid closes the wall with straight walls (tapered mode,
    // the skins kept where they were built) instead of rounded rims; rimBulge is then not used.
    int helmetMode = 0;
    // Homogenise (isotropic remesh at the mean edge length) and smooth the closed shell.
    bool finish = false;
};

// The surface the wall is built on: the scan's own triangles, with only the edges longer
// than measureVolumeSampling's target (from the thinnest wall asked for and the scan's median
// edge) split; the input itself when none is. Null when cancel was set meanwhile. The
// refinement never takes the surface past 1.25 x its triangles plus 20,000.
vtkSmartPointer<vtkPolyData> refineForVolume(vtkPolyData* surface, const VolumeSolidParams& params,
                                             const std::atomic<bool>* cancel);

// Stages of a build, for progress.
using VolumeProgress = std::function<void(int percent)>;

// The translation key of the stage a build (with or without the finishing passes) works on
// once it has reported percent: "volume_stage_refine" before any report, then the offset,
// rim, remesh, smooth and crossings stages.
const char* volumeStageKey(int percent, bool finish);

// The closed shell of the surface: offset by the thickness (or the gradient field, whose
// edge ignores the positions exclusion accepts), closed with a rim at every open edge loop
// (the outer boundary and every hole alike, so each through-opening stays open) and, with
// finish, made uniform and smoothed; last, the few patches where a piece folds through itself
// are replaced (repairCrossingsLocally, again on what is left while that lessens it), so it does
// not cross itself. Null for an empty surface, an empty offset or
// once cancel is set (checked between stages and inside every long one, the finishing passes' remesh and smoothing
// included). progress (may be empty) hears rising percentages of the whole build, 100 at the end. Worker thread; reads
// only its inputs.
// madeWall (may be null) hears the wall between the skins (skinWall) when the shell is not
// finished; the finishing passes move both skins, so it stays unknown then.
// crossingPairs (may be null) hears the crossing pairs of the returned solid, counted on that
// very solid (after the last patch was replaced, it is tested again); -1 only without a result.
vtkSmartPointer<vtkPolyData> buildVolumeSolid(vtkPolyData* surface, const VolumeSolidParams& params,
                                              const BoundaryExclusion& exclusion, const std::atomic<bool>* cancel,
                                              const VolumeProgress& progress = {},
                                              mesh::WallFigures* madeWall = nullptr,
                                              std::int64_t* crossingPairs = nullptr);

} // namespace fendral::geometry::volume
