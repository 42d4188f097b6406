#pragma once

#include "core/commands/ICommand.h"
#include "geometry/sculpt/Brush.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

class ISculptBrushOwner;

// Makes one sculpt stroke undoable. Executing it only takes the snapshots at stroke start (a
// deep copy of the working mesh "default" and the brush's mask); the stroke itself then paints
// or smooths. Undo puts the mesh and the mask back, shortens the brush's regions to their count
// at stroke start and keeps what it replaced for redo. Both announce the changed surface with
// SculptSetTargetMeshEvent and InsolesShellRefreshRequestedEvent on the given bus (if any).
//
// The brush is held by plain pointer; when a brush owner is given, undo and redo ask it first
// and leave a brush that no longer exists alone (the mesh is still restored). Without an owner
// the brush must outlive the command. Costs up to two mesh copies and two masks. GUI thread only.
class SculptPaintCommand : public core::ICommand {
public:
    SculptPaintCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                       geometry::sculpt::Brush* brush, int regionCountAtStart, const ISculptBrushOwner* brushOwner,
                       core::EventBus* bus);

    void execute() override;
    void undo() override;
    void redo() override;

private:
    // The brush when it still exists, else null.
    geometry::sculpt::Brush* livingBrush() const;
    void putIntoWorkingMesh(vtkPolyData* source);
    void announceSurfaceChange();

    mesh::IMeshModule* meshModule_;
    fendral::mesh::ISceneView* sceneView_;
    core::EventBus* bus_;
    geometry::sculpt::Brush* brush_;
    const ISculptBrushOwner* brushOwner_;
    int regionCountAtStart_;
    vtkSmartPointer<vtkPolyData> beforePolyData_;
    vtkSmartPointer<vtkPolyData> afterPolyData_;
    std::vector<geometry::sculpt::Brush::Region> regionsAfter_;
    std::vector<float> maskBefore_;
    std::vector<float> maskAfter_;
};

} // namespace fendral::tools
