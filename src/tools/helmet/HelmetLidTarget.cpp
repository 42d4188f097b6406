/*
 * Decides what the lid and hinge may cut in a helmet design and, for a built shell, how the lid's
 * split becomes a recorded step. The target leaves here with a refusal key, with mesh names and a
 * finishing callback, or untouched. That callback works in two stages: it measures the split
 * surface first, then returns a closure that locks the session again and executes the command. The
 * measured figures travel between the stages by value, so the session is written only when the
 * command runs its writer.
 */
#include "tools/helmet/HelmetLidTarget.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/helmet/DonningCheck.h"
#include "geometry/helmet/ShellTopology.h"
#include "mesh/DeepCopyPolyData.h"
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

constexpr const char* kNoShellForLidKey = "hsd_lid_status_no_shell";

// A missing handler, an unknown name, a mesh without a surface and a surface without points all
// count as absent.
bool hasPoints(mesh::MeshHandler* meshes, const char* name)
{
    mesh::Mesh* found = meshes ? meshes->getMesh(name) : nullptr;
    return found && found->polyData && found->polyData->GetNumberOfPoints() > 0;
}

// The shell checks the session holds, as the figures they were stored from.
ShellCheckFigures storedShellChecks(const session::DesignSnapshot& s)
{
    // The lid's session writer hands over a complete set of figures, so it starts from these
    // stored ones; otherwise the wall, clearance and volume results, which the split does not
    // measure again, would fall back to defaults.
    ShellCheckFigures figures;
    figures.shellBuilt = s.shellBuilt;
    figures.watertight = s.shellWatertight;
    figures.crossingPairs = s.shellCrossingPairs;
    figures.noCompression = s.shellNoCompression;
    figures.wallOk = s.shellWallOk;
    figures.minWallMm = s.shellMinWallMm;
    figures.minClearanceMm = s.shellMinClearanceMm;
    figures.donningChecked = s.donningChecked;
    figures.donningUndercutMm = s.donningUndercutMm;
    figures.donningOk = s.donningOk;
    figures.closedRingLevels = s.donningClosedLevels;
    figures.volumeChecked = s.cavityVolumeChecked;
    figures.volumeOk = s.cavityVolumeOk;
    return figures;
}

} // namespace

std::string helmetHingeRefusal(const std::shared_ptr<session::DesignSession>& design)
{
    if (!design) {
        return {};
    }
    const session::DesignSnapshot snapshot = design->snapshot();
    // An empty string means no refusal, which is also the answer without a design.
    return snapshot.pipelineStarted() ? "hsd_hinge_status_built_shell" : std::string();
}

shellfeatures::LidCutTarget helmetLidTarget(const std::shared_ptr<session::DesignSession>& design,
                                            mesh::IMeshModule* meshModule, mesh::ISceneView* view,
                                            core::CommandManager* commands, core::EventBus* bus)
{
    shellfeatures::LidCutTarget target;
    if (!design) {
        return target;
    }
    const session::DesignSnapshot snapshot = design->snapshot();
    // Before the pipeline starts, the target goes back with neither mesh names nor a refusal key.
    if (!snapshot.pipelineStarted()) {
        return target;
    }
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    // The session's flag alone is not enough: the solid to split and the inner surface to plan on
    // must both be present in the model with points.
    if (!snapshot.shellBuilt || !hasPoints(meshes, kShellMeshName) || !hasPoints(meshes, kShellInnerMeshName)) {
        target.refusalKey = kNoShellForLidKey;
        return target;
    }
    target.planMeshName = kShellInnerMeshName;
    target.solidMeshName = kShellMeshName;
    // The callback outlives this call, so it holds the session weakly and does not prolong its
    // life.
    std::weak_ptr<session::DesignSession> weak = design;
    target.finishOnWorker = [weak, meshModule, view, commands,
                             bus](vtkSmartPointer<vtkPolyData> split) -> std::function<bool()> {
        // The lock keeps the session alive while the split is measured. If the session has ended
        // or there is no split, the empty function returned leaves nothing to execute.
        const std::shared_ptr<session::DesignSession> owner = weak.lock();
        if (!owner || !split) {
            return nullptr;
        }
        // The split shell's parts, and whether it goes on over the head: its opening, and the
        // levels at which it still encircles the head, measured on the shell as cut.
        const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(split);
        ShellCheckFigures topology;
        if (cleaned) {
            validation::analyzeShellTopology(cleaned, topology);
        }
        ShellCheckFigures donning;
        if (vtkSmartPointer<vtkPolyData> stored = owner->headSurface()) {
            const vtkSmartPointer<vtkPolyData> head = mesh::deepCopyPolyData(stored);
            validation::OrientedShellMesh oriented;
            // Without a head surface, or when the shell's components cannot be oriented, the
            // donning figures keep their default values, and the writer below stores those in
            // place of the figures from before the cut.
            if (head && head->GetNumberOfPoints() > 0 && cleaned &&
                validation::orientShellComponents(cleaned, oriented)) {
                validation::checkOpeningDonning(oriented, head, donning);
            }
        }
        return [weak, meshModule, view, commands, bus, split, donning, topology]() {
            // The session may end between the measuring and this closure, so it is locked again
            // here; false reports that nothing was recorded.
            const std::shared_ptr<session::DesignSession> now = weak.lock();
            if (!now || !commands) {
                return false;
            }
            auto command = std::make_unique<HelmetStageCommand>("HelmetLidSplitCommand", *now, meshModule, view);
            command->setSurfaces({{kShellMeshName, split, true}});
            command->setSessionWriter([donning, topology](session::DesignSession& session) {
                // The snapshot is read when the writer runs, not when the split was measured, so
                // only the four donning fields change and the other checks stay as the session
                // then holds them.
                ShellCheckFigures figures = storedShellChecks(session.snapshot());
                figures.donningChecked = donning.donningChecked;
                figures.donningUndercutMm = donning.donningUndercutMm;
                figures.donningOk = donning.donningOk;
                figures.closedRingLevels = donning.closedRingLevels;
                session.setShellChecks(figures);
                session.setShellTopology(topology);
                session.setShellSplitByLid();
                session.appendLog("Kapak kesimi kabuğu ön ve arka parçaya ayırdı");
            });
            // The direction flag is ignored because the pages must refresh after an undo as well
            // as after the cut.
            command->setAnnouncement([bus](bool) {
                if (bus) {
                    bus->publish(HelmetDesignStatusChangedEvent{});
                }
            });
            return shellfeatures::executeRecorded(*commands, std::move(command));
        };
    };
    return target;
}

} // namespace fendral::tools::helmet
