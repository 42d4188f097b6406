/*
 * Decides whether the volume step works on the built shell of a helmet design, and supplies the
 * callbacks for adding the lock parts to it. There are three outcomes: an empty target before the
 * pipeline starts, a refusal key while the shell is missing, or the shell's name with both
 * callbacks. The worker counts the composed solid's topology into a shared block, and the commit
 * puts solid, figures and log entry into one stage command.
 */
#include "tools/helmet/HelmetVolumeTarget.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetStageCommand.h"
#include "geometry/helmet/ShellTopology.h"
#include "tools/shellfeatures/ShellCutJob.h"

#include <vtkPolyData.h>

#include <memory>
#include <utility>

namespace fendral::tools::helmet {

volume::BuiltSolidTarget helmetVolumeTarget(const std::shared_ptr<session::DesignSession>& design,
                                            mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                            core::CommandManager* commands, core::EventBus* bus)
{
    volume::BuiltSolidTarget target;
    if (!design) {
        return target;
    }
    const session::DesignSnapshot snapshot = design->snapshot();
    // Neither a name nor a key is set here, which keeps this case distinct from the refusal below.
    if (!snapshot.pipelineStarted()) {
        return target;
    }
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    mesh::Mesh* shell = meshes ? meshes->getMesh(kShellMeshName) : nullptr;
    // The session's flag alone is not enough: the mesh must also be present and hold points, since
    // the lock parts are joined to it.
    if (!snapshot.shellBuilt || !shell || !shell->polyData || shell->polyData->GetNumberOfPoints() == 0) {
        target.refusalKey = "volume_status_no_built_shell";
        return target;
    }
    target.meshName = kShellMeshName;
    // The shell with its locks, counted as the validate page and the fit count it; written by
    // the worker before the commit reads it on the GUI thread.
    auto topology = std::make_shared<ShellCheckFigures>();
    target.measureOnWorker = [topology](vtkPolyData* composed) {
        if (const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(composed)) {
            validation::analyzeShellTopology(cleaned, *topology);
        }
    };
    // Held weakly so that the callback does not prolong the design's life; if the design is gone
    // the commit returns false and records nothing.
    std::weak_ptr<session::DesignSession> weak = design;
    target.commit = [weak, meshModule, view, commands, bus, topology](vtkSmartPointer<vtkPolyData> composed,
                                                                      const mesh::MeasuredCrossings& crossings) {
        const std::shared_ptr<session::DesignSession> owner = weak.lock();
        if (!owner || !commands || !composed) {
            return false;
        }
        auto command = std::make_unique<HelmetStageCommand>("HelmetLockPartsCommand", *owner, meshModule, view);
        // The crossings come from the caller, already measured, and travel with the surface
        // instead of being computed on the GUI thread here.
        command->setSurfaces({{kShellMeshName, std::move(composed), true, crossings}});
        // These session changes are handed to the command rather than made here, so they belong to
        // the same step as the new surface. The figures are captured by value, apart from the
        // worker's block.
        command->setSessionWriter([figures = *topology](session::DesignSession& session) {
            session.setShellLockKeys();
            session.setShellTopology(figures);
            // Turkish for "Lock parts were added to the shell".
            session.appendLog("Kilit parçaları kabuğa eklendi");
        });
        // The flag is ignored: the same status event goes out for either value.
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
