#pragma once

// One "Create Locks" computation: what the lid step hands to its background worker and what
// the worker hands back. Made once per request and owned by the lid handler; the worker
// writes only the outputs.

#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/shellfeatures/lid/LidLockParts.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// The hinge last applied to the shell, as far as the lid step knows it.
struct LidHingeState {
    bool hingeKnown = false;
    LidPoint hingeStart{0.0, 0.0, 0.0};
    LidPoint hingeEnd{0.0, 0.0, 0.0};
};

struct LidPreviewPlan {
    // Inputs.
    HsdLidAutoPreviewRequestedEvent request;
    vtkSmartPointer<vtkPolyData> mesh; // released by the computation once it has its own copy
    // The solid wall the locks are fused to later (its own copy; null when the wall is the mesh
    // itself): a lock whose plate it does not carry (a vent under it) is slid along the seam.
    // Released by the computation.
    vtkSmartPointer<vtkPolyData> wall;
    // The working polydata the plan was made from, and its counts when it was made: a
    // result for a mesh that has changed since is not shown.
    vtkPolyData* sourceMesh = nullptr;
    vtkIdType sourcePointCount = 0;
    vtkIdType sourceCellCount = 0;
    double earCentreY = 0.0;
    bool earCentreKnown = false;
    LidHingeState hinge;
    double minCutEdgeMm = 25.0; // also an output: the seam-cut test's edge length for this seam
    std::uint32_t requestId = 0;

    // Outputs.
    bool ok = false;
    std::string statusKey;
    LidPoint seamPoint{0.0, 0.0, 0.0}; // lock 1, on the right side (+x); on the split plane
    LidPoint mirrorPoint{0.0, 0.0, 0.0}; // lock 2, mirrored to the left side, on the split plane
    LidLockFrame frame1;
    LidLockFrame frame2;
    LidLockResult lock1;
    LidLockResult lock2;
    LidPoint seamNormal{0.0, 1.0, 0.0}; // (0, cos a, sin a) for the tilt a
    bool seamAlreadyCut = false;
    std::vector<LidPolyline> seamPieces;
};

} // namespace fendral::tools::shellfeatures
