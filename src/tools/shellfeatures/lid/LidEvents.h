#pragma once

// The lid step's answers: the seam preview and cut, and where the two buckle locks sit.
// Points are in mesh coordinates (millimetres).

#include "ui/panels/HsdLidEvents.h"

#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

using LidPoint = std::array<double, 3>;
using LidPolyline = std::vector<LidPoint>;

// A lock's local frame in world coordinates. A lock-local point (x, y, z) maps to
// origin + x·along + y·across + z·normal; the lock's seam point lies at y = -5.
struct LidLockFrame {
    LidPoint origin{0.0, 0.0, 0.0};
    LidPoint normal{0.0, 0.0, 1.0}; // outward surface normal
    LidPoint across{0.0, 1.0, 0.0}; // tangent pointing away from the seam, to the -seamNormal side
    LidPoint along{1.0, 0.0, 0.0}; // across x normal
};

struct LidLockPlacement {
    bool valid = false;
    LidPoint point{0.0, 0.0, 0.0}; // the lock's seam point on the surface
    LidPoint seamNormal{0.0, 1.0, 0.0}; // unit normal of the split plane
    double cutWidthMm = 0.8;
    LidLockFrame frame;
    vtkSmartPointer<vtkPolyData> parts; // the lock's part meshes, appended
};

// "Create Locks" on the lid page, through the tool wiring.
using ui::HsdLidAutoPreviewRequestedEvent;

struct HsdLidAutoApplyRequestedEvent { };
struct HsdLidClearRequestedEvent { };

struct HsdLidPreviewStartedEvent { };

struct HsdLidSeamReadyEvent {
    bool ok = false;
    std::string statusKey;
};

struct HsdLidSeamCutStartedEvent { };

struct HsdLidSeamCutProgressEvent {
    int percent = 0;
};

// An apply waits behind another feature's job; busyOperation is that job's label key.
struct HsdLidSeamCutBlockedEvent {
    std::string busyOperation;
};

struct HsdLidSeamCutFinishedEvent {
    bool ok = false;
    std::string statusKey;
};

// Where the locks sit, as the lid handler keeps them: after an apply, and empty (defined false)
// on every clear. seamLines are the pieces of the current preview, or the applied pieces when
// the current set is empty. The handler announces it as volume::HsdLidSeatDefinedEvent, which
// carries each seat's side (lidSeatPlanOf turns it back).
struct LidSeatPlan {
    bool defined = false;
    std::vector<LidLockPlacement> locks;
    std::vector<LidPolyline> seamLines;
};

} // namespace fendral::tools::shellfeatures
