#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "mesh/commands/IHeadAlignmentHandler.h"
#include "tools/head/RotationRingSet.h"
#include "viewport/IHeadAlignmentRingTool.h"
#include "viewport/IPendingHeadMarker.h"
#include "viewport/MagneticSnap.h"

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <optional>

class vtkActor;
class vtkMatrix4x4;
class vtkPolyData;
class vtkRenderWindowInteractor;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class HeadMarkerHandler;
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::tools::headanalysis {

// The head alignment tool ("head_alignment"): aligns the working head into the landmark
// frame of the ear and nasion markers (types 3, 4, 5) and turns it by hand with three
// rotation rings. A ring drag turns the target actor through its user transform; when the
// drag ends the rotation is recorded as one undoable ROTATE_MESH command. GUI thread only.
class HeadAlignmentHandler : public core::ITool,
                             public mesh::IHeadAlignmentHandler,
                             public viewport::IHeadAlignmentRingTool,
                             public viewport::IPendingHeadMarker {
public:
    explicit HeadAlignmentHandler(std::shared_ptr<mesh::HeadMarkerHandler> markers);
    ~HeadAlignmentHandler() override;
    HeadAlignmentHandler(const HeadAlignmentHandler&) = delete;
    HeadAlignmentHandler& operator=(const HeadAlignmentHandler&) = delete;

    void setEventBus(core::EventBus* bus);
    void setCommandManager(core::CommandManager* commands) { commands_ = commands; }
    void setMeshModule(mesh::IMeshModule* module) { module_ = module; }
    void setSceneView(mesh::ISceneView* scene) { scene_ = scene; }
    void setBodyPreview(mesh::BodyPreview* preview) { bodyPreview_ = preview; }

    void activate() override { active_ = true; }
    void deactivate() override;
    bool isActive() const override { return active_; }

    // The marker type the next click on the head places; 6 = none.
    void setPendingHeadMarkerType(std::int32_t type) { pendingMarker_ = type; }
    std::int32_t pendingHeadMarkerType() const override { return pendingMarker_; }

    // Refused, with nothing changed, when the landmarks would turn the head upside down
    // (checkLandmarkSides).
    bool applyHeadAlignment(vtkPolyData* mesh, std::shared_ptr<mesh::HeadMarkerHandler> markers) override;
    // With both ears and the nasion placed: checks them against the surface and publishes
    // HeadLandmarkSidesCheckEvent; false when they would turn the head upside down. Without
    // the three landmarks or a surface nothing is published and the answer is true.
    bool checkLandmarkSides(vtkPolyData* mesh, const mesh::HeadMarkerHandler& markers);
    vtkSmartPointer<vtkMatrix4x4> lastAlignmentMatrix() const override;
    // Applies the matrix to the mesh and to the head markers; false for a null mesh or
    // matrix, or a matrix that is not a rigid motion.
    bool applyMatrix(vtkPolyData* mesh, vtkMatrix4x4* matrix, std::shared_ptr<mesh::HeadMarkerHandler> markers);

    void createRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);
    void removeRotationRings();
    bool rotationRingsShown() const override { return rings_.shown(); }
    bool ringDragging() const override { return dragging_; }
    int pickRotationRing(int x, int y, vtkRenderer* renderer) override;
    void setTargetActor(vtkActor* actor) override;
    void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) override { ringMarkers_ = handler; }
    void setRingOverlayRenderer(vtkRenderer* renderer) override;
    void beginRingDrag(int ring, int x, int y) override;
    void dragRing(int x, int y) override;
    void endRingDrag() override;

    // The rotation of the drag in progress (degrees, snapped) and its axis (-1 when idle).
    double dragAngle() const { return shownAngle_; }
    int dragAxis() const { return dragAxis_; }

private:
    void transformMarkers(const geometry::head::Matrix4& motion, mesh::HeadMarkerHandler* markers);
    void updateTargetTransform();

    std::shared_ptr<mesh::HeadMarkerHandler> markers_;
    core::EventBus* bus_ = nullptr;
    core::BusSubscriptions subscriptions_;
    core::CommandManager* commands_ = nullptr;
    mesh::IMeshModule* module_ = nullptr;
    mesh::ISceneView* scene_ = nullptr;
    mesh::BodyPreview* bodyPreview_ = nullptr;
    bool active_ = false;
    std::int32_t pendingMarker_ = 6;
    std::optional<geometry::head::Matrix4> lastMatrix_;

    vtkSmartPointer<vtkActor> target_;
    mesh::HeadMarkerHandler* ringMarkers_ = nullptr;
    vtkSmartPointer<vtkRenderer> ringRenderer_;
    RotationRingSet rings_;
    ScreenRotationDrag screenDrag_;
    bool dragging_ = false;
    int dragAxis_ = -1;
    double dragCentre_[3] = {0.0, 0.0, 0.0};
    double rawAngle_ = 0.0;
    double shownAngle_ = 0.0;
    viewport::MagneticSnap snap_{30.0, 1.0, 2.0, 0.5};
};

} // namespace fendral::tools::headanalysis
