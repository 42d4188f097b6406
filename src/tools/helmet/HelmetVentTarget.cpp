#include "tools/helmet/HelmetVentTarget.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetStageCommand.h"
#include "tools/shellfeatures/ShellCutJob.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::helmet {

namespace {

constexpr const char* kNoShellKey = "hsd_hole_status_no_shell";

} // namespace

std::string helmetVentMeshName(const session::DesignSnapshot& design, bool shellBuiltMeshPresent,
                               std::string& refusalKey)
{
    refusalKey.clear();
    const bool pipelineStarted = design.pipelineStarted();
    if (pipelineStarted) {
        if (design.shellBuilt && shellBuiltMeshPresent) {
            return kShellMeshName;
        }
        refusalKey = kNoShellKey;
        return {};
    }
    if (design.targetCommitted || !design.hasTarget) {
        return "default";
    }
    refusalKey = kNoShellKey;
    return {};
}

shellfeatures::VentCutTarget helmetVentTarget(const std::shared_ptr<session::DesignSession>& design,
                                              mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                              core::CommandManager* commands, core::EventBus* bus)
{
    shellfeatures::VentCutTarget target;
    if (!design) {
        return target;
    }
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    mesh::Mesh* shell = meshes ? meshes->getMesh(kShellMeshName) : nullptr;
    const bool shellPresent = shell && shell->polyData && shell->polyData->GetNumberOfPoints() > 0;
    target.meshName = helmetVentMeshName(design->snapshot(), shellPresent, target.refusalKey);
    if (target.meshName != kShellMeshName) {
        return target;
    }
    std::weak_ptr<session::DesignSession> weak = design;
    target.commit = [weak, meshModule, view, commands, bus](vtkSmartPointer<vtkPolyData> cut) {
        const std::shared_ptr<session::DesignSession> owner = weak.lock();
        if (!owner || !commands || !cut) {
            return false;
        }
        auto command = std::make_unique<HelmetStageCommand>("HelmetVentCutCommand", *owner, meshModule, view);
        command->setSurfaces({{kShellMeshName, std::move(cut), true}});
        command->setAnnouncement([bus](bool) {
            if (bus) {
                bus->publish(HelmetDesignStatusChangedEvent{});
            }
        });
        return shellfeatures::executeRecorded(*commands, std::move(command));
    };
    return target;
}

} // namespace fendral::tools::helmet
