#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceFeatureLayout.h"
#include "torso/design/BraceMapData.h"
#include "torso/design/MouldJob.h"
#include "torso/design/MouldPlan.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// One regeneration of the brace from the aligned scan and a design, as the design worker runs
// it: the mould, then (only for a computed mould) the features, the surface area, the pad and
// strap heights, the brace map and the plan without solid. Pure and self-contained: it reads
// only its input.
//
// The scan and its normals are shared with the GUI thread without a copy, read-only: the job
// never writes them, and the owner must not write them while a job runs (it replaces them by
// new objects instead). The job checks the scan's modification time at its start and end;
// a change means that rule was broken and the result is marked unsound. Everything else in
// the input is the job's own copy.
struct DesignJobInput {
    vtkSmartPointer<vtkPolyData> scan; // shared, read-only
    std::shared_ptr<const std::vector<Vec3>> scanNormals; // shared, read-only; may be null
    TorsoLandmarks torso;
    CurveAnalysis analysis;
    BraceDesign design;
    TorsoAxis axis; // may be empty
    int requestId = 0;
    // Kept by the owner across jobs so an edit that leaves the correction as it was reuses the
    // corrected scan; may be null.
    std::shared_ptr<CorrectedScanCache> correctedScans;
};

struct DesignJobResult {
    BraceDesign design; // the design the job used
    MouldResult mould;
    BraceFeatureLayout features;
    double surfaceArea = 0.0; // mm^2 of mould.surface
    std::vector<double> padHeights;
    std::vector<double> strapHeights;
    BraceMapDataPtr mapData; // null when the mould failed
    ManufacturingPlan plan;
    int requestId = 0;
    bool sharedInputsUnchanged = true; // false: the scan was written while the job ran
};

DesignJobResult runDesignJob(const DesignJobInput& input, StageTimes* times = nullptr);

// Area of the triangles (polygons fanned) of a surface, mm^2.
double surfaceArea(vtkPolyData* surface);

} // namespace fendral::scoliosis
