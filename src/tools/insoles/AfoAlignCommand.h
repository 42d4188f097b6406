#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

#include <cstdint>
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

namespace fendral::tools::insoles {

// Replaces the working mesh ("default") by its image under a rigid transform (the foot
// alignment, flip and rearfoot turn of the AFO and insole steps), and turns the body preview
// with it. Execute installs `result` itself; redo installs a copy of the surface undo
// replaced. Undo puts the pre-alignment surface back while the working mesh is still the
// surface this command installed (the same points and cells, also as a copy a later undo put
// back); when a later step has replaced or edited it since (a crop, a sculpt), undo instead turns that later surface
// back by the inverse transform, so the later work is kept. The undo notice hears every undo and redo before the
// surface changes (true when an undo keeps later work this way). Every install publishes
// DefaultMeshSurfaceReplacedEvent on the bus (may be null). Not recorded (succeeded() false)
// when there was no working mesh or no result. GUI thread only.
class AfoAlignCommand : public core::ICommand {
public:
    AfoAlignCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView, mesh::BodyPreview* bodyPreview,
                    vtkSmartPointer<vtkPolyData> result, vtkSmartPointer<vtkTransform> transform, core::EventBus* bus);
    ~AfoAlignCommand() override;

    void setUndoNotice(std::function<void(bool keptLaterWork)> notice) { undoNotice_ = std::move(notice); }

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return executed_; }
    std::size_t historyBytes() const override;
    std::string name() const override { return "AfoAlignCommand"; }

    // The shared install steps: the surface itself, or a new deep copy of it.
    void applyPolyData(vtkSmartPointer<vtkPolyData> poly);
    void applyPolyDataCopy(vtkPolyData* poly);

private:
    void setPreview(vtkPolyData* source);

    mesh::IMeshModule* meshModule_ = nullptr;
    mesh::ISceneView* sceneView_ = nullptr;
    mesh::BodyPreview* bodyPreview_ = nullptr;
    vtkSmartPointer<vtkPolyData> result_;
    vtkSmartPointer<vtkTransform> transform_;
    core::EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> meshBefore_;
    vtkSmartPointer<vtkPolyData> meshAfter_;
    vtkSmartPointer<vtkPolyData> previewBefore_;
    vtkSmartPointer<vtkPolyData> previewAfter_;
    std::uint64_t installedFingerprint_ = 0;
    bool executed_ = false;
    std::function<void(bool)> undoNotice_;
};

} // namespace fendral::tools::insoles
