#pragma once

// Where the vents of a helmet design are cut. The working mesh of a helmet design is the head
// scan until a target is committed, so the vents go into the helmet: on the pipeline (zones,
// liner, shell) the built solid "helmetShell", on the rail the committed target (the working
// mesh the wall is added to later). A design with a target but neither refuses, and so does a
// pipeline whose shell is not built: a vent is never cut into the head scan. A design without a
// target yet cuts the working mesh as it stands (a scan that is itself a shell). GUI thread.

#include "tools/shellfeatures/holes/HsdHoleHandler.h"

#include <memory>
#include <string>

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
struct DesignSnapshot;
} // namespace session

// The mesh the vents go into for the design's stages; empty with refusalKey set when none.
std::string helmetVentMeshName(const session::DesignSnapshot& design, bool shellBuiltMeshPresent,
                               std::string& refusalKey);

// The vent target of the design now; a cut of "helmetShell" is recorded as one design step.
shellfeatures::VentCutTarget helmetVentTarget(const std::shared_ptr<session::DesignSession>& design,
                                              mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                              core::CommandManager* commands, core::EventBus* bus);

} // namespace fendral::tools::helmet
