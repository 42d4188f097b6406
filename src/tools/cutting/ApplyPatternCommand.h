#pragma once

#include "tools/import/ReplaceWorkingSurfaceCommand.h"

#include <utility>

namespace fendral::tools {

// Makes a cut pattern's result (the hinge, hole and lid cuts) the surface of the working mesh
// ("default"), undoably; without a working mesh or with an empty result it stays out of the
// history. Every install announces DefaultMeshSurfaceReplacedEvent on the bus (may be null).
class ApplyPatternCommand : public ReplaceWorkingSurfaceCommand {
public:
    ApplyPatternCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* view, vtkSmartPointer<vtkPolyData> result,
                        core::EventBus* bus)
        : ReplaceWorkingSurfaceCommand(meshModule, view, bus, std::move(result), "ApplyPatternCommand")
    { }
};

} // namespace fendral::tools
