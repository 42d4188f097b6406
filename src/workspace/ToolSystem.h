#pragma once

#include "core/tools/ToolId.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkActor;
class vtkProp;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class MeshModule;
} // namespace fendral::mesh

namespace fendral::viewport {
class CustomInteractorStyle;
class IAlignmentRingTool;
class IHeadAlignmentRingTool;
class IHeadSliceEditing;
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {

class ToolContainer;
class ToolManager;

// The layer between the input router and the tools: keeps the router's mode in step with
// the active tool, writes back what tools answer to the router's probes, and switches the
// measurement and finger-rotation tools on request. One object lives for the whole run; at
// every workspace build its workspace references are replaced and init() subscribes again
// (the build has dropped the previous workspace subscriptions). GUI thread only.
class ToolSystem {
public:
    // Non-owning references to the current workspace's objects; all null between workspaces.
    struct WorkspaceRefs {
        ToolContainer* tools = nullptr;
        ToolManager* toolManager = nullptr;
        viewport::VtkWidget* view = nullptr;
        mesh::MeshModule* meshModule = nullptr;
        void* markerObject = nullptr;
        core::CommandManager* commandManager = nullptr;
        void* headClinical = nullptr;
        void* workspaceWidget = nullptr;
        // The head clinical controller's slice line editing, when it offers it.
        viewport::IHeadSliceEditing* sliceEditing = nullptr;
    };

    explicit ToolSystem(core::EventBus* bus);
    ToolSystem(const ToolSystem&) = delete;
    ToolSystem& operator=(const ToolSystem&) = delete;

    // Subscribes the handlers with workspace lifetime; unsubscribes nothing.
    void init(core::EventBus* bus);
    void setWorkspace(const WorkspaceRefs& refs) { refs_ = refs; }
    void detachWorkspace() { refs_ = WorkspaceRefs{}; }
    const WorkspaceRefs& workspace() const { return refs_; }

    void onActiveToolChanged(core::ToolId toolId);
    void onSelectedMarkerForInteractor(std::int32_t markerId);
    void onCropSegmentDragStateChanged(bool dragging);
    void toggleTool(bool enabled, core::ToolId toolId);
    void onActorAddRequested(vtkProp* prop);
    void onMarkerAddRequested(double x, double y, double z);
    // Drags a spline marker over the working mesh and refits the crop spline to the markers.
    void onMarkerMouseMove(std::int32_t markerId, double x, double y);
    // Places the head alignment tool's pending landmark on the working mesh; refused while
    // the history is busy, and announced only when the placement was recorded.
    void onHeadMarkerPlaceRequested(double x, double y);

    // Alt-drag in "drawing_plane": a line follows the cursor and becomes a plane running
    // into the screen on release.
    // Alignment rings: a grab starts a ring drag of the alignment tool (refused while the
    // history is busy, since the rotation could not be recorded), moves turn the mesh, and
    // the stop bakes the rotation and records it; a refused record rolls the mesh back.
    // While the head alignment tool is active its rings are driven the same way, and the
    // tool itself records the rotation when its drag ends.
    void onClickedOnObject(double x, double y);
    void onRingMouseMove(int ring, double x, double y);
    void onAlignRingRotationStopped();

    // Head slicer line editing: a grab takes the nearest measurement line end of the
    // selected slice (refused while the history is busy), moves slide it along the line's
    // axis, and the release records the edit (a refused record puts the line back).
    void onHeadSlicerMouseMove(double x, double y);
    void onHeadSlicerLeftButtonUp();

    void onPlaneDrawStarted(double x, double y);
    void onPlaneDrawUpdated(double x, double y);
    void onPlaneDrawFinished();

private:
    viewport::CustomInteractorStyle* router() const;
    vtkRenderer* mainRenderer() const;
    void removeDrawingLine();
    viewport::IAlignmentRingTool* alignmentTool() const;
    viewport::IHeadAlignmentRingTool* headAlignmentTool() const;
    bool headAlignmentActive() const;
    // Points a ring tool at the working mesh's actor and the head markers that move with it.
    template <typename RingTool> void targetWorkingMesh(RingTool& tool) const;
    void grabHeadAlignmentRing(double x, double y);
    // Tells the router which ring the press took: a head alignment ring while that tool is
    // active, else an alignment ring. Needs the active tool, so nothing without toolManager.
    void handRingBack(viewport::CustomInteractorStyle& style, int ring) const;
    // Checked on every ring move, so it must not announce a refusal.
    bool historyBusy() const;
    void renderView() const;
    void grabSlicerLine(double x, double y);

    core::EventBus* bus_;
    WorkspaceRefs refs_;

    // Head slicer drag state; survives workspace changes.
    bool sliceDragActive_ = false;
    int sliceDragLine_ = 0;
    int sliceDragEnd_ = 0;
    vtkSmartPointer<vtkActor> sliceDragActor_;
    double sliceFixedEnd_[2] = {0.0, 0.0};
    double sliceHeight_ = 0.0;
    double sliceDragDirection_[3] = {1.0, 0.0, 0.0};
    int sliceDragSide_ = 1;
    std::int32_t sliceDragIndex_ = -1;
    double sliceStartPoint1_[3] = {0.0, 0.0, 0.0};
    double sliceStartPoint2_[3] = {0.0, 0.0, 0.0};
};

} // namespace fendral::workspace
