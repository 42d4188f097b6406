#pragma once

// The living-hinge pattern across a two-point hinge line on a helmet shell: at every other
// position along the line two side cuts start a short gap away from the line and run across
// it on the surface out to the rim; at the positions between, one mid cut of fixed length is
// centred on the line. Relief holes sit at the inner ends of the side cuts and at both ends of
// every mid cut. Lengths in millimetres.
//
// HingePatternService is stateless: every operation is const, builds its own locators and
// only reads the mesh, so any thread may call it on a mesh no other thread modifies. The
// layout costs one cell locator over the mesh plus a closest-point query per 1.5 mm walked;
// the cut refines and clips the shell near the openings (tools::PatternCuttingService).

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::shellfeatures {

struct HingeParams {
    int cutCount = 5; // positions along the line
    double midCutLengthMm = 30.0; // length of a mid cut
    double offsetMm = 10.0; // gap between the line and the start of the side cuts
    double holeRadiusMm = 2.5; // relief holes
};

struct HingeHole {
    std::array<double, 3> point{};
    std::array<double, 3> normal{}; // unit, pointing away from the mesh's bounding-box centre
};

struct HingeLayout {
    std::vector<std::vector<std::array<double, 3>>> cuts;
    std::vector<HingeHole> holes;
};

class HingePatternService {
public:
    // Cut polylines and holes in the order produced along the line. Empty for a null mesh,
    // cutCount <= 0, coincident line points, or a line parallel to the surface normal at its
    // middle. extendBeyondRim (for the cut) carries each side cut 1 mm past the rim.
    HingeLayout computeLayout(const std::array<double, 3>& start, const std::array<double, 3>& end, vtkPolyData* mesh,
                              const HingeParams& params, bool extendBeyondRim) const;

    // Green outlines of the layout: cut polylines first, then one 28-sided circle per hole.
    std::vector<vtkSmartPointer<vtkActor>> buildPreviewActors(const HingeLayout& layout,
                                                              const HingeParams& params) const;

    // The shell with the slits (1.5 mm wide slots along the cuts) and then the holes cut
    // through it. Null for a null mesh, an empty layout, or a slit pass that was cancelled or
    // failed; a failed hole pass keeps the slit result. progress (may be empty) goes from 0 to
    // 70 for the slits, 70 to 100 for the holes, and reports 100 last. The input is not changed.
    vtkSmartPointer<vtkPolyData> cutMesh(const std::array<double, 3>& start, const std::array<double, 3>& end,
                                         vtkSmartPointer<vtkPolyData> mesh, const HingeParams& params,
                                         const std::function<void(int)>& progress,
                                         const std::atomic<bool>* cancel) const;
};

} // namespace fendral::tools::shellfeatures
