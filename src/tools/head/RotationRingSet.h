#pragma once

#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <optional>

class vtkActor;
class vtkRenderer;

namespace fendral::viewport {
class AlignmentRing;
} // namespace fendral::viewport

namespace fendral::tools::headanalysis {

// Three rotation rings (about x, y and z) shown around a centre in a renderer, and picked
// by display position. GUI thread only.
class RotationRingSet {
public:
    RotationRingSet();
    ~RotationRingSet();
    RotationRingSet(const RotationRingSet&) = delete;
    RotationRingSet& operator=(const RotationRingSet&) = delete;

    void show(vtkRenderer* renderer, double ringRadius, double tubeRadius, const double centre[3]);
    void remove();
    bool shown() const { return shown_; }
    vtkRenderer* renderer() const;
    // The ring (0 x, 1 y, 2 z) under a display position, or -1.
    int pick(int x, int y, vtkRenderer* renderer) const;

private:
    vtkSmartPointer<vtkRenderer> renderer_;
    std::array<std::unique_ptr<viewport::AlignmentRing>, 3> rings_;
    bool shown_ = false;
};

// The turn of a ring drag as the cursor circles the ring centre on screen: the sign follows
// whether the ring axis points towards the viewer.
class ScreenRotationDrag {
public:
    void begin(vtkRenderer* renderer, const double centre[3], int axis, int x, int y);
    // Degrees about the axis since the last accepted position: nothing within deadRadiusPx of
    // the centre or for a change below minStepDeg; a change is limited to maxStepDeg.
    std::optional<double> step(int x, int y, double deadRadiusPx, double minStepDeg, double maxStepDeg);

private:
    std::optional<double> screenAngle(int x, int y, double deadRadiusPx) const;

    vtkSmartPointer<vtkRenderer> renderer_;
    double centre_[3] = {0.0, 0.0, 0.0};
    double sign_ = 1.0;
    double lastAngle_ = 0.0;
};

// The centre of an actor's bounds.
std::array<double, 3> boundsCentre(vtkActor* actor);

} // namespace fendral::tools::headanalysis
