/*
 * Chooses the mesh that vents are cut into and, when it is the built shell, supplies the two
 * callbacks that carry the cut through. The measuring callback runs on the worker and leaves its
 * figures in a shared block; the commit then wraps the cut mesh, those figures and the
 * announcement in one stage command. For the working mesh or a refusal the target holds only the
 * name or the reason.
 */
#include "tools/helmet/HelmetVentTarget.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/helmet/ShellTopology.h"
#include "mesh/ExportGate.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetStageCommand.h"
#include "tools/shellfeatures/ShellCutJob.h"

#include <vtkPolyData.h>

#include <memory>
#include <utility>

namespace fendral::tools::helmet {

namespace {

constexpr const char* kNoShellForVentsKey = "hsd_hole_status_no_shell";

struct VentedShellFigures {
    bool counted = false;
    bool closed = false;
    ShellCheckFigures topology;
};

} // namespace

// The pipeline is asked first, so a started one never falls back to the working mesh. Example:
// pipeline started, shellBuilt true but the mesh absent gives an empty name and the key, even if a
// target is committed. Without a pipeline, a target that exists uncommitted is the one refused
// case.
std::string helmetVentMeshName(const session::DesignSnapshot& design, bool shellBuiltMeshPresent,
                               std::string& refusalKey)
{
    // Cleared first so that a key left from an earlier call cannot pass for a refusal.
    refusalKey.clear();
    const bool pipelineStarted = design.pipelineStarted();
    if (pipelineStarted) {
        if (design.shellBuilt && shellBuiltMeshPresent) {
            return kShellMeshName;
        }
        refusalKey = kNoShellForVentsKey;
        return {};
    }
    if (design.targetCommitted || !design.hasTarget) {
        return "default";
    }
    refusalKey = kNoShellForVentsKey;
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
    // An entry without points counts as absent, so an empty shell leads to the refusal.
    const bool shellPresent = shell && shell->polyData && shell->polyData->GetNumberOfPoints() > 0;
    target.meshName = helmetVentMeshName(design->snapshot(), shellPresent, target.refusalKey);
    // Covers both the working mesh and a refusal; neither gets callbacks from here.
    if (target.meshName != kShellMeshName) {
        return target;
    }
    // The vented shell as the validate page and the export gate judge it: closed by its edges,
    // and its parts, open-edge groups, triangles and size. Written by the worker before the
    // commit reads it on the GUI thread.
    auto measured = std::make_shared<VentedShellFigures>();
    target.measureOnWorker = [measured](vtkPolyData* cut) {
        // If cleaning yields no surface, counted stays false and the commit leaves the session's
        // shell figures alone.
        if (const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(cut)) {
            mesh::SolidMeasureOptions edgesOnly;
            // Closedness is read from the edges, so the crossings measurement is switched off.
            edgesOnly.crossings = false;
            measured->closed = mesh::measureSolid(cleaned, edgesOnly).closed();
            validation::analyzeShellTopology(cleaned, measured->topology);
            measured->counted = true;
        }
    };
    // A weak reference, so a waiting cut does not keep a closed design alive; the commit then
    // returns false. The other captured pointers are raw and must still be valid when the commit
    // runs.
    std::weak_ptr<session::DesignSession> weak = design;
    target.commit = [weak, meshModule, view, commands, bus, measured](vtkSmartPointer<vtkPolyData> cut) {
        const std::shared_ptr<session::DesignSession> owner = weak.lock();
        if (!owner || !commands || !cut) {
            return false;
        }
        auto command = std::make_unique<HelmetStageCommand>("HelmetVentCutCommand", *owner, meshModule, view);
        command->setSurfaces({{kShellMeshName, std::move(cut), true}});
        if (measured->counted) {
            // The figures are copied into the writer, so the command keeps its own values whatever
            // happens to the shared block later.
            command->setSessionWriter([figures = *measured](session::DesignSession& session) {
                session.setShellClosed(figures.closed);
                session.setShellTopology(figures.topology);
            });
        }
        command->setAnnouncement([bus](bool) {
            if (bus) {
                bus->publish(HelmetDesignStatusChangedEvent{});
            }
        });
        // The outcome of recording the command is the commit's own result.
        return shellfeatures::executeRecorded(*commands, std::move(command));
    };
    return target;
}

} // namespace fendral::tools::helmet
