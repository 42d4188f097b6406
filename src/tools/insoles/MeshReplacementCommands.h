#pragma once

#include "tools/import/ReplaceWorkingSurfaceCommand.h"

#include <utility>

namespace fendral::tools::insoles {

// The mould's raised surface and the toe cap's joined foot installed as the working mesh,
// undoably; a deep copy of the replaced surface is kept so undo and redo never share a
// polydata with the view. Without a working mesh or with an empty result they stay out of
// the history. Every install announces DefaultMeshSurfaceReplacedEvent on the bus (may be null).
class ApplyMoldCommand : public ReplaceWorkingSurfaceCommand {
public:
    ApplyMoldCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view, vtkSmartPointer<vtkPolyData> result,
                     core::EventBus* bus)
        : ReplaceWorkingSurfaceCommand(meshModule, view, bus, std::move(result), "ApplyMoldCommand")
    { }
};

class ToeCapApplyCommand : public ReplaceWorkingSurfaceCommand {
public:
    ToeCapApplyCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view, vtkSmartPointer<vtkPolyData> result,
                       core::EventBus* bus)
        : ReplaceWorkingSurfaceCommand(meshModule, view, bus, std::move(result), "ToeCapApplyCommand")
    { }
};

// The arch fill (or its removal) installed as the working mesh.
class InsolesArchFillCommand : public ReplaceWorkingSurfaceCommand {
public:
    InsolesArchFillCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view, vtkSmartPointer<vtkPolyData> result,
                           core::EventBus* bus)
        : ReplaceWorkingSurfaceCommand(meshModule, view, bus, std::move(result), "InsolesArchFillCommand")
    { }
};

} // namespace fendral::tools::insoles
