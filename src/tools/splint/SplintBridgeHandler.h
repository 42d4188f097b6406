#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/splint/BridgeSurface.h"
#include "geometry/splint/GeometryStamp.h"
#include "geometry/splint/RimLoops.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkActor;
class vtkCellPicker;
class vtkStaticCellLocator;

namespace fendral::tools::splint {

using SplintToolDeps = RegionToolDeps;

// The bridge step (tool 39): three clicks on one rim loop pick two arcs (points 1-2 and 2-3)
// along the sides of a notch; their three points can be dragged along the rim; Preview
// shows the bridge strip, Apply welds it to the working mesh as one undoable command. Picking
// publishes SetActiveToolEvent 40 so the view turns clicks into BridgeSegmentClickedEvent.
// The bridge is built on the GUI thread inside the request. A refused command keeps the
// selection and reports failure. GUI thread only.
class SplintBridgeHandler : public core::ITool {
public:
    struct Slot {
        int loopIndex = -1;
        vtkIdType startVertex = -1;
        vtkIdType endVertex = -1;
        bool forward = true;
        vtkSmartPointer<vtkActor> arc;
        vtkSmartPointer<vtkActor> startMarker;
        vtkSmartPointer<vtkActor> endMarker;
    };

    explicit SplintBridgeHandler(SplintToolDeps deps);
    ~SplintBridgeHandler() override;

    void activate() override { active_ = true; }
    void deactivate() override
    {
        active_ = false;
        stage_ = 0;
    }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void requestPick(int value);
    void picked(const geometry::splint::RimVector& point);
    // A click in the view at display (x, y): picks the rim vertex drawn within a few pixels of
    // it (on the first edge's loop after the first point), else the surface point under it.
    void clicked(double x, double y, bool hit, const geometry::splint::RimVector& surfacePoint);
    void dragMove(double x, double y);
    void dragEnd();
    void preview(int resolutionN, double leanStrength);
    void apply(int resolutionN, double leanStrength);
    void reset(bool publish);
    void setStepActive(bool active);

    int stage() const { return stage_; }
    const Slot& slot(int index) const { return slots_[index == 0 ? 0 : 1]; }
    vtkActor* previewActor() const;
    const std::vector<geometry::splint::RimLoop>& rimLoops() const { return loops_; }

private:
    void refreshLoops();
    bool validLoop(int index) const { return index >= 0 && index < static_cast<int>(loops_.size()); }
    vtkIdType nearestOnLoop(int loop, const geometry::splint::RimVector& point) const;
    void drawArc(int slotIndex);
    void drawMarker(int slotIndex, bool start);
    void removeActor(vtkSmartPointer<vtkActor>& actor);
    void removeOverlays();
    void syncHandles();
    void render();
    void publishCompleted(bool success, const std::string& text);
    vtkSmartPointer<vtkPolyData> build(int resolutionN, double leanStrength, std::string& errorKey);
    std::string errorText(const std::string& key) const;

    SplintToolDeps deps_;
    bool active_ = false;
    int stage_ = 0;
    Slot slots_[2];
    int draggedHandle_ = -1;
    int resolutionN_ = 0;
    double leanStrength_ = 0.55;
    std::vector<geometry::splint::RimLoop> loops_;
    geometry::splint::GeometryStamp loopsStamp_;
    bool loopsKnown_ = false;
    bool suspended_ = false;
    vtkSmartPointer<vtkActor> preview_;
    vtkSmartPointer<vtkCellPicker> picker_;
    vtkSmartPointer<vtkStaticCellLocator> locator_;
    geometry::splint::GeometryStamp locatorStamp_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
