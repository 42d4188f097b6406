/*
 * Decides what an export writes and how strictly it is judged, and starts the watertight repair.
 * The plan is filled in stages that can each end it early: a refusal, a missing mesh, the merged
 * insole solid, and last the optional repair. Callers test the refusal key before the surface,
 * since a refused plan has no surface.
 */
#include "tools/meshexport/ModelExportPlan.h"

#include "core/commands/CommandManager.h"
#include "geometry/insoles/InsoleShell.h"
#include "geometry/surface/ExportStrategy.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/surface/MakeWatertightCommand.h"
#include "workspace/ProductFlags.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::tools::meshexport {

using tools::surface::MakeWatertightCommand;

namespace {

vtkPolyData* namedMesh(mesh::MeshHandler* meshes, const std::string& name)
{
    mesh::Mesh* found = meshes ? meshes->getMesh(name) : nullptr;
    return found ? found->polyData.GetPointer() : nullptr;
}

bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfPoints() > 0;
}

} // namespace

mesh::ExportExpectations asTakenExpectations()
{
    mesh::ExportExpectations asTaken;
    asTaken.solidRequired = false;
    return asTaken;
}

ModelExportPlan planModelExport(const QString& productName, bool cncMode, mesh::MeshHandler* meshes, bool offerRepair)
{
    const workspace::ProductFlags product = workspace::makeProductFlags(productName);
    ModelExportPlan plan;
    // Head socket products are refused whatever meshes exist; the helmet shell just decides which
    // of the two reasons is given.
    if (product.headSocketDesign) {
        plan.refusalKey = hasPoints(namedMesh(meshes, "helmetShell")) ? "hsd_validate_status_export_not_validated"
                                                                      : "hsd_validate_status_export_no_shell";
        return plan;
    }
    plan.expected.solidRequired =
        product.lowerExtremity || product.upperExtremity || product.splint || product.afo || product.insoles;
    // A shell that exists but has no points does not count, and the plan stays on "default".
    if (product.insoles && hasPoints(namedMesh(meshes, "insoles_shell")))
        plan.meshName = "insoles_shell";
    plan.surface = namedMesh(meshes, plan.meshName);
    if (!plan.surface)
        return plan;
    // A shell built by the wall step carries the wall it was built with, which the gate measures.
    const mesh::Mesh* working = meshes->getMesh(plan.meshName);
    if (plan.expected.solidRequired && working && working->volumeApplied) {
        plan.expected.builtWall = working->builtWall;
    }
    if (working) {
        plan.crossings = working->crossings;
    }
    if (plan.meshName == "insoles_shell") {
        // The shell holds the walls and the base only: the insole is the top and the shell
        // together, which close into one solid (so no repair is asked for).
        if (vtkSmartPointer<vtkPolyData> solid =
                geometry::insoles::mergeInsoleSolid(namedMesh(meshes, "default"), plan.surface,
                                                    geometry::insoles::insoleShellParameters().subdivisionPasses)) {
            // The early return skips the repair. When the merge yields nothing, the shell alone
            // remains the surface and may still be given a repair below.
            plan.surface = solid;
            return plan;
        }
    }
    if (!offerRepair)
        return plan;
    std::shared_ptr<geometry::surface::IExportStrategy> strategy =
        geometry::surface::makeExportStrategy(productName.toStdString(), cncMode);
    if (strategy->requiresWatertight()) {
        plan.repair = std::move(strategy);
        // One region is kept, so 3 connected regions give 2 dropped pieces. An empty surface with
        // 0 regions would give -1, which max lifts to 0.
        plan.droppedPieces = std::max(0, mesh::countConnectedRegions(plan.surface) - 1);
    }
    return plan;
}

void repairBeforeExport(core::CommandManager& commands, mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView,
                        core::EventBus* bus, std::shared_ptr<geometry::surface::IExportStrategy> repair,
                        std::function<void(bool succeeded, int droppedPieces)> done)
{
    // The count is shared because this function returns before the background repair writes it;
    // the run and done callbacks keep it alive between them.
    auto dropped = std::make_shared<int>(0);
    auto run = [repair, dropped](vtkPolyData* input, const std::function<void(int)>& progress) {
        return repair->makeWatertight(input, progress, dropped.get());
    };
    auto command = std::make_unique<MakeWatertightCommand>(meshModule, sceneView, run, bus);
    // A failed repair reports 0 pieces even if it had already counted some, since the mesh then
    // keeps them.
    commands.executeCommandAsync(std::move(command),
                                 [done, dropped](bool succeeded) { done(succeeded, succeeded ? *dropped : 0); });
}

} // namespace fendral::tools::meshexport
