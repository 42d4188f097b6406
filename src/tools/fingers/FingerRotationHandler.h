#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/fingers/SegmentRotationGeometry.h"
#include "tools/fingers/FingerRotationGizmo.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/MagneticSnap.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::viewport {
class CustomInteractorStyle;
class RotationAngleOverlay;
} // namespace fendral::viewport

namespace fendral::tools::fingers {

class FingerRotationSelectionHandler;

struct FingerRotationDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::BodyPreview* bodyPreview = nullptr;
    std::function<vtkRenderer*()> mainRenderer;
    std::function<viewport::CustomInteractorStyle*()> interactorStyle;
};

// Display ray through (x, y): unprojected at depths 0 and 1; false when either is at infinity.
bool displayRay(vtkRenderer* renderer, double x, double y, core::Vec3& origin, core::Vec3& direction);

// The rotation half of the finger rotation step (tool 28): turns the selected segment about
// its pivot with a smooth blend into its surroundings, by a ring drag of its gizmo (the
// cursor's angle on the ring's plane, sticky 30 degree snapping; independent of zoom) or by
// the view's angle box. Each finished drag or committed angle edit, and each reset, is one
// undoable step recorded after the fact; a drag is refused while the history is busy, and a
// step the history refuses is taken back off the mesh. Normals and the body preview follow
// the pose. A surface replacement that changes the point count drops the records and
// snapshots (their ids would name other points). GUI thread only; the module, view and
// history must outlive it.
class FingerRotationHandler : public core::ITool, public viewport::IGizmoAngleTarget {
public:
    explicit FingerRotationHandler(FingerRotationDeps deps);
    ~FingerRotationHandler() override;

    void setSelectionHandler(FingerRotationSelectionHandler* handler) { selectionHandler_ = handler; }
    void subscribeEvents();

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    std::vector<viewport::AngleField> angleFields() const override;
    int activeAxis() const override { return dragAxis_; }
    bool anchorDisplayPosition(int& x, int& y) const override;
    void beginAngleEdit(int axis) override;
    void setAngle(int axis, double degrees) override;
    void endAngleEdit(int axis, bool commit) override;

    void selectSegment(std::int32_t id);
    void beginDrag(double x, double y);
    void updateDrag(double x, double y);
    void finishDrag();
    void resetRotation();
    bool applyRotation();
    void onSurfaceReplaced();
    // Puts back a table (undo, redo, reset) with its body-preview rest, and moves the gizmo.
    void restoreSegmentStates(const geometry::fingers::SegmentRotationTable& table);

    const geometry::fingers::SegmentRotationTable& states() const { return states_; }
    std::int32_t selectedSegmentId() const { return selectedSegmentId_; }
    bool dragging() const { return dragging_; }
    const FingerRotationGizmo& gizmo() const { return gizmo_; }
    double gizmoRadius() const { return gizmoRadius_; }

private:
    vtkPolyData* workingPolyData() const;
    vtkRenderer* renderer() const;
    void render();
    void syncSegmentStates(vtkPolyData* mesh);
    void rebaseSegmentStates();
    void refreshGizmo(vtkPolyData* mesh);
    void hideGizmo(vtkRenderer* renderer);
    void poseSelectedSegment();
    bool takeEditSnapshots();
    geometry::fingers::SegmentRotationState* selectedState();
    bool planeVector(const geometry::fingers::SegmentRotationState& state, int axis, double x, double y,
                     core::Vec3& vector) const;
    // Records a step; on refusal the mesh and records go back to `before` and the user is told.
    void recordStep(vtkSmartPointer<vtkPolyData> before, geometry::fingers::SegmentRotationTable beforeStates);
    void publishStatus(const char* key);

    FingerRotationDeps deps_;
    core::BusSubscriptions subscriptions_;
    FingerRotationSelectionHandler* selectionHandler_ = nullptr;
    FingerRotationGizmo gizmo_;
    bool active_ = false;
    bool dragging_ = false;
    int dragAxis_ = -1;
    core::Vec3 dragStartVector_{0.0, 0.0, 0.0};
    double dragStartAngle_ = 0.0;
    std::unique_ptr<viewport::RotationAngleOverlay> angleOverlay_;
    viewport::MagneticSnap snap_{30.0, 1.0, 2.0, 0.5};
    double dragStartDegrees_ = 0.0;
    double dragDegrees_ = 0.0;
    double gizmoRadius_ = 10.0;
    std::int32_t selectedSegmentId_ = -1;
    geometry::fingers::SegmentRotationTable states_;
    vtkSmartPointer<vtkPolyData> editSnapshot_;
    geometry::fingers::SegmentRotationTable editStates_;
    vtkSmartPointer<vtkPolyData> resetSnapshot_;
    geometry::fingers::SegmentRotationTable resetStates_;
    geometry::fingers::BodyPreviewPointMap previewMap_;
    geometry::fingers::CellLinksCache links_;
    vtkIdType recordPointCount_ = -1;
};

} // namespace fendral::tools::fingers
