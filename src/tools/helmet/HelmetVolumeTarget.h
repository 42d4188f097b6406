#pragma once

// What the volume step does on a helmet design. On the pipeline (zones, liner, shell) the shell
// step already built the solid "helmetShell": the volume step adds no wall to it, only the lid's
// lock parts, recorded as one design step; before the shell is built it refuses, so the head
// scan is never thickened. Elsewhere (the rail, a design without a target) the working mesh is
// thickened as usual. GUI thread.

#include "tools/volume/VolumeHandler.h"

#include <memory>

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::helmet {

namespace session {
class DesignSession;
} // namespace session

volume::BuiltSolidTarget helmetVolumeTarget(const std::shared_ptr<session::DesignSession>& design,
                                            mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                            core::CommandManager* commands, core::EventBus* bus);

} // namespace fendral::tools::helmet
