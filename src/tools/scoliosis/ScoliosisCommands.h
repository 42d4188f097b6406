#pragma once

#include "core/commands/ICommand.h"
#include "torso/design/BraceDesign.h"
#include "torso/analysis/TorsoFrames.h"
#include "torso/analysis/TorsoLandmarkEstimate.h"
#include "tools/WorkingSurfaceUndo.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <string>

class vtkPolyData;
class vtkTransform;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::scoliosis {

// What a brace case knows about the pose of its scan: the user landmarks (in the frame of
// the surface they were picked on), the torso estimate and the alignment angles. A mesh
// command that moves the scan keeps this state from both sides, so that undo and redo put
// the landmarks back into the frame of the surface they restore.
struct ScoliosisPoseState {
    UserLandmarks landmarks;
    TorsoLandmarks torso;
    bool aligned = false;
    bool torsoEstimated = false;
    double pelvicObliquityDeg = 0;
    double trunkTiltDeg = 0;
    bool trunkTiltCorrected = false;
    // What the person confirmed the alignment could correct; none when it needed no
    // confirmation.
    AlignmentDoubts confirmedDoubts;
};

// Replaces the working mesh "default" by a new surface as one step of the undo history: the
// alignment ("ScoliosisAlignCommand", with its transform) and the solid shell
// ("ScoliosisShellCommand", no transform). The follower mesh (the body preview), while
// shown, is moved by the same transform and put back by undo. Every install publishes
// DefaultMeshSurfaceReplacedEvent on the bus (may be null). Without a working mesh or a new
// surface it changes nothing and is not recorded (succeeded() false). When pose states are
// given, undo hands the earlier one and redo the later one to the restore hook after the
// surface was set back or forth. The replaced surface is kept without a copy (see
// WorkingSurfaceUndo). GUI thread only.
class ScoliosisMeshCommand : public core::ICommand {
public:
    using PoseRestore = std::function<void(const ScoliosisPoseState&)>;

    ScoliosisMeshCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, mesh::BodyPreview* follower,
                         vtkSmartPointer<vtkPolyData> newPolyData, vtkSmartPointer<vtkTransform> transform,
                         std::string name, core::EventBus* bus);
    ~ScoliosisMeshCommand() override;

    void setPoseStates(ScoliosisPoseState before, ScoliosisPoseState after, PoseRestore restore);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return executed_; }
    std::string name() const override { return name_; }
    std::size_t historyBytes() const override { return surfaces_.bytes(); }

private:
    void setFollower(vtkPolyData* source);

    mesh::IMeshModule* meshModule_ = nullptr;
    mesh::ISceneView* scene_ = nullptr;
    mesh::BodyPreview* follower_ = nullptr;
    vtkSmartPointer<vtkPolyData> newPolyData_;
    vtkSmartPointer<vtkTransform> transform_;
    std::string name_;
    core::EventBus* bus_ = nullptr;
    tools::WorkingSurfaceUndo surfaces_;
    vtkSmartPointer<vtkPolyData> followerBefore_;
    vtkSmartPointer<vtkPolyData> followerAfter_;
    bool executed_ = false;
    bool hasPoseStates_ = false;
    ScoliosisPoseState poseBefore_;
    ScoliosisPoseState poseAfter_;
    PoseRestore restore_;
};

// Changes the brace design: execute and redo announce `after`, undo announces `before`, each
// with ScoliosisDesignApplyEvent on the bus (may be null); the handler adopts the design it
// hears. An edit that ends where it started is not recorded (succeeded() false).
class ScoliosisDesignCommand : public core::ICommand {
public:
    ScoliosisDesignCommand(BraceDesign before, BraceDesign after, core::EventBus* bus);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override;
    std::string name() const override { return "ScoliosisDesignCommand"; }

private:
    void announce(const BraceDesign& design);

    BraceDesign before_;
    BraceDesign after_;
    core::EventBus* bus_ = nullptr;
};

} // namespace fendral::scoliosis
