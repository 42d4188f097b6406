#pragma once

#include "geometry/head/HeadLandmarkFrame.h"
#include "tools/head/RotationRingSet.h"
#include "viewport/IAlignmentRingTool.h"
#include "viewport/MagneticSnap.h"
#include "workspace/IPrincipalAxesAligner.h"

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <memory>

class vtkActor;
class vtkPolyData;
class vtkRenderWindowInteractor;
class vtkRenderer;

namespace fendral::tools::headanalysis {

// The principal axes of a surface's points: the rigid motion that puts their centroid at the
// origin, the axis of largest spread on z, the second on y and the smallest on x
// (right-handed). With widerEndUp the surface is turned 180 degrees about x when its bottom
// tenth is wider (mean distance from the z axis) than its top tenth. Identity for fewer than
// three points.
geometry::head::Matrix4 principalAxesFrame(vtkPolyData* polyData, bool widerEndUp);

// The alignment tool ("alignment"): turns an imported surface to its principal axes while
// active, and shows three rotation rings (radius 10, tube 1.2) that turn the target actor by
// hand; the drag lives in the actor's user transform until finishRingDrag bakes it into the
// surface. GUI thread only.
class AlignmentHandler : public workspace::IPrincipalAxesAligner, public viewport::IAlignmentRingTool {
public:
    AlignmentHandler();
    ~AlignmentHandler() override;
    AlignmentHandler(const AlignmentHandler&) = delete;
    AlignmentHandler& operator=(const AlignmentHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    bool isActive() const override { return active_; }

    void applyPrincipalAxesAlignment(vtkPolyData* polyData) override;
    void setWiderEndUp(bool widerEndUp) override { *widerEndUp_ = widerEndUp; }
    bool widerEndUp() const { return *widerEndUp_; }

    void createRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);
    void removeRotationRings();
    bool ringsShown() const override { return rings_.shown(); }
    int pickRotationRing(int x, int y, vtkRenderer* renderer) override;
    void setTargetActor(vtkActor* actor) override;
    vtkActor* targetActor() const override;
    void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) override { headMarkers_ = handler; }
    void beginRingDrag(int axis, int x, int y) override;
    void dragRing(int x, int y) override;
    bool dragging() const override { return dragging_; }
    int activeAxis() const override { return activeAxis_; }
    void finishRingDrag() override;
    // The axis a flip turns about, so the ends swap: the horizontal ring (x or y) dragged
    // last, x when none was. Never z: a limb stands along z, and a half turn about its own
    // length leaves its ends where they were.
    int flipAxis() const;
    // Turns the target's surface 180 degrees about flipAxis() through its bounds centre.
    void flip180();

    // Degrees turned about x, y and z by the drags since the rings were shown.
    const std::array<double, 3>& accumulatedRotation() const { return accumulated_; }

private:
    void rotateTargetSurface(int axis, double degrees);

    bool active_ = false;
    std::unique_ptr<bool> widerEndUp_ = std::make_unique<bool>(false);
    vtkSmartPointer<vtkActor> target_;
    mesh::HeadMarkerHandler* headMarkers_ = nullptr;
    RotationRingSet rings_;
    ScreenRotationDrag screenDrag_;
    bool dragging_ = false;
    int activeAxis_ = -1;
    int lastHorizontalAxis_ = 0;
    double centre_[3] = {0.0, 0.0, 0.0};
    double rawAngle_ = 0.0;
    double shownAngle_ = 0.0;
    std::array<double, 3> accumulated_{0.0, 0.0, 0.0};
    viewport::MagneticSnap snap_{30.0, 1.0, 2.0, 0.5};
};

} // namespace fendral::tools::headanalysis
