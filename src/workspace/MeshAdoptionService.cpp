/*
 * Turns an incoming polydata into the working mesh, or into a detached copy prepared the same way.
 * Adoption runs in a fixed order: clear the head data, drop the old mesh, centre, install, align,
 * then refresh the preview and the camera. Alignment works on the mesh already in the model, so
 * installing has to come first. The detached path rotates its copy directly and involves neither
 * tool nor command.
 */
#include "workspace/MeshAdoptionService.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/AlignmentCommand.h"
#include "workspace/BodyPreviewBuilder.h"
#include "workspace/HeadSceneReset.h"
#include "workspace/IPrincipalAxesAligner.h"
#include "workspace/ImportAlignmentStrategy.h"
#include "workspace/MeshCentring.h"
#include "workspace/PrincipalAxesAlignment.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace fendral::workspace {

namespace {

// Removal, installation and lookup all go through this one key, so at most one working mesh is
// handled at a time.
const char* const kWorkingMesh = "default";
const QLatin1String kHeadScanAnalysis("Zazo Duroda Zezezozi");
constexpr double kSceneSizeFactor = 0.15;

bool isAdoptable(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfPoints() > 0;
}

// Null when there is no view or no main rendering handler; adoptMesh then skips the drawing steps
// but still updates the model.
vtkRenderer* mainRendererOf(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* handler = view ? view->mainRenderingHandler() : nullptr;
    return handler ? handler->renderer() : nullptr;
}

// The pointer refers to the model's own entry. adoptMesh looks it up again after each step that
// may replace the entry instead of keeping it.
mesh::Mesh* workingMesh(mesh::IMeshModule* meshModule)
{
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    return meshes ? meshes->getMesh(kWorkingMesh) : nullptr;
}

} // namespace

MeshAdoptionService::MeshAdoptionService(Services services, ProductNameProvider productNameProvider)
    : services_(services)
    , productNameProvider_(std::move(productNameProvider))
{ }

// Asks the provider on each call, so a changed product counts from the next adoption. Without a
// provider the name is empty, which selects plain principal-axes alignment.
QString MeshAdoptionService::productName() const
{
    return productNameProvider_ ? productNameProvider_() : QString();
}

vtkSmartPointer<vtkPolyData> MeshAdoptionService::adoptMesh(const std::string& /*sourceName*/,
                                                            vtkSmartPointer<vtkPolyData> polyData)
{
    // Refused before anything is cleared: the working mesh and the scene stay as they were.
    if (!isAdoptable(polyData))
        return nullptr;
    const QString product = productName();
    mesh::IMeshModule* meshModule = services_.meshModule;
    viewport::VtkWidget* view = services_.view;
    vtkRenderer* renderer = mainRendererOf(view);

    clearHeadMarkers(meshModule, view, services_.bus);
    clearHeadSlices(meshModule, view, services_.toolContainer, services_.bus);

    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    if (mesh::Mesh* previous = workingMesh(meshModule)) {
        // The actor has to leave the renderer while the entry still exists, because it is reached
        // through that entry, which the next step removes.
        if (renderer && previous->actor)
            renderer->RemoveActor(previous->actor);
        meshes->removeMesh(kWorkingMesh);
    }

    const CentredMesh centred = centreOnBoundingBox(polyData);
    lastCentringOffset_ = centred.offset;
    // Published after the old mesh is removed and before the new one is installed, so a listener
    // should use the offset in the event and not look up the working mesh.
    if (core::EventBus* bus = services_.bus)
        bus->publish(MeshImportCenteredEvent{centred.offset[0], centred.offset[1], centred.offset[2]});

    if (meshes)
        meshes->setMesh(kWorkingMesh, mesh::Mesh(centred.polyData));
    mesh::Mesh* adopted = workingMesh(meshModule);

    if (renderer && adopted) {
        renderer->AddActor(adopted->actor);
        viewport::RenderingHandler* rendering = view->mainRenderingHandler();
        rendering->applyRenderStyle(adopted->actor, 0);
        double bounds[6];
        adopted->polyData->GetBounds(bounds);
        // The scene size follows the longest side of the bounding box: sides of 100, 80 and 300
        // give 0.15 * 300 = 45.
        const double largestExtent = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
        rendering->setSceneSize(kSceneSizeFactor * largestExtent);
        rendering->updateSsaoRadius();
    }

    // Runs after installation because the command works on the model's polydata, and before the
    // preview and camera steps so that both see the final orientation.
    alignWithTheTool(product.toStdString());

    if (renderer) {
        mesh::Mesh* aligned = workingMesh(meshModule);
        refreshBodyPreview(product, aligned ? aligned->polyData.Get() : nullptr);
    }
    if (view)
        view->resetCameraToScene();

    mesh::Mesh* result = workingMesh(meshModule);
    return result ? result->polyData : nullptr;
}

// Orients the working mesh through the alignment tool, without a step by the user. Returns with
// the mesh merely centred when the strategy keeps the scanned orientation or a needed service is
// missing.
void MeshAdoptionService::alignWithTheTool(const std::string& productName)
{
    const std::unique_ptr<IImportAlignmentStrategy> strategy = createImportAlignmentStrategy(productName);
    if (!strategy || !strategy->alignsOnImport())
        return;
    core::CommandManager* commands = services_.commandManager;
    ToolManager* toolManager = services_.toolManager;
    auto* aligner = services_.toolContainer
                        ? services_.toolContainer->getTool<IPrincipalAxesAligner>(core::ToolAlignment)
                        : nullptr;
    if (!commands || !aligner || !toolManager)
        return;

    // The aligner turns surfaces only while its tool is active, so activation comes before
    // execution, and the wider-end choice is set before the command runs.
    toolManager->setActiveTool(core::ToolAlignment);
    aligner->setWiderEndUp(strategy->widerEndUp());
    if (mesh::Mesh* mesh = workingMesh(services_.meshModule)) {
        AlignmentCommand command(aligner, mesh->polyData);
        // A busy command manager rejects the command; the mesh then stays centred but unaligned,
        // and adoption carries on.
        if (!commands->rejectIfBusy("executeCommandSilently", &command))
            command.execute();
    }
    toolManager->deactivateActiveTool();
}

// Uses the view without a null check: the caller must have found a renderer first, which implies a
// view.
void MeshAdoptionService::refreshBodyPreview(const QString& productName, vtkPolyData* surface)
{
    viewport::VtkWidget* view = services_.view;
    vtkRenderer* renderer = mainRendererOf(view);
    viewport::VtkWidget::BodyPreview& preview = view->bodyPreview();
    // This product gets no preview, so one left from an earlier mesh is cleared and marked
    // unavailable. The comparison is case-sensitive, unlike the one that picks the import
    // strategy.
    if (productName == kHeadScanAnalysis) {
        clearBodyPreview(preview, renderer);
        view->setBodyPreviewVisible(false);
        view->setBodyPreviewAvailable(false);
        return;
    }
    buildBodyPreview(preview, surface, renderer);
    // A rebuilt preview starts hidden; only its availability follows from the build.
    view->setBodyPreviewVisible(false);
    view->setBodyPreviewAvailable(preview.available);
}

vtkSmartPointer<vtkPolyData> MeshAdoptionService::adoptMeshAsIs(vtkSmartPointer<vtkPolyData> polyData) const
{
    if (!polyData)
        return nullptr;
    // Works on a copy because alignToPrincipalAxes rewrites points in place and would otherwise
    // change the caller's mesh.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    const CentredMesh centred = centreOnBoundingBox(copy);
    copy->DeepCopy(centred.polyData);
    const std::unique_ptr<IImportAlignmentStrategy> strategy =
        createImportAlignmentStrategy(productName().toStdString());
    if (strategy && strategy->alignsOnImport())
        alignToPrincipalAxes(strategy->widerEndUp(), copy);
    return copy;
}

} // namespace fendral::workspace
