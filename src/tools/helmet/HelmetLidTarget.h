#pragma once

// Where the lid of a helmet design is planned and cut. On the pipeline (zones, liner, shell)
// the shell is already a closed solid: the lid is planned on the cropped inner surface it was
// built from ("helmetShellInner") and splits the built solid ("helmetShell") at the seam's
// plane, recorded as one design step whose donning check is measured on the split shell. A
// pipeline whose shell is not built refuses: the lid never cuts the head scan. Elsewhere (the
// rail, a design without a target) the working mesh is planned and cut as it stands. The hinge,
// which cuts open surfaces only, is refused on the pipeline. GUI thread.

#include "tools/shellfeatures/lid/HsdLidHandler.h"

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
} // namespace session

// Why the hinge may not be cut now: on the pipeline the shell is a closed solid (the lid parts it
// instead); empty elsewhere, where the hinge cuts the working mesh.
std::string helmetHingeRefusal(const std::shared_ptr<session::DesignSession>& design);

shellfeatures::LidCutTarget helmetLidTarget(const std::shared_ptr<session::DesignSession>& design,
                                            mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                            core::CommandManager* commands, core::EventBus* bus);

} // namespace fendral::tools::helmet
