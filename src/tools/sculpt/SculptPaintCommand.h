#pragma once

#include "core/commands/ICommand.h"
#include "geometry/sculpt/Brush.h"
#include "mesh/PointChanges.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <optional>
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
// or smooths. Once the stroke is over (endStroke, or the first undo) the copy gives way to the
// points the stroke changed, before and after, when it changed nothing else; otherwise the
// copies stay. Undo puts the mesh and the mask back, shortens the brush's regions to their
// count at stroke start and keeps what it replaced for redo. Both announce the changed surface with
// SculptSetTargetMeshEvent and InsolesShellRefreshRequestedEvent on the given bus (if any).
//
// The brush is held by plain pointer; when a brush owner is given, undo and redo ask it first
// and leave a brush that no longer exists alone (the mesh is still restored). Without an owner
// the brush must outlive the command. Costs one mesh copy while the stroke runs; then the
// changed points (or, after a change of cells, up to two mesh copies) and two masks. GUI
// thread only.
class SculptPaintCommand : public core::ICommand {
public:
    SculptPaintCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                       geometry::sculpt::Brush* brush, int regionCountAtStart, const ISculptBrushOwner* brushOwner,
                       core::EventBus* bus);

    void execute() override;
    // Throws, leaving the mesh alone, when the surface shown no longer has the layout of the
    // stroke's result (it was replaced outside the history after the stroke was over).
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override;

    // The stroke is over: keep only the points it changed. Once; later calls do nothing.
    void endStroke();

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
    std::optional<mesh::PointChanges> pointChanges_;
    bool strokeOver_ = false;
    bool undone_ = false;
    std::vector<geometry::sculpt::Brush::Region> regionsAfter_;
    std::vector<float> maskBefore_;
    std::vector<float> maskAfter_;
};

} // namespace fendral::tools
