/*
 * Connects the comparison page to the workspace's mesh, photos and tools. Entering the step pushes
 * the working mesh into the page, while the page pulls what it needs through callbacks installed
 * by bind. A scan sent to the tools makes a round trip: the session handler opens its file as the
 * working mesh, and the next entry into the step gives the edited mesh back to the waiting scan.
 */
#include "app/connections/HeadCompareConnectionBinder.h"

#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "services/PatientsManager.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QFileInfo>
#include <QPointer>

namespace fendral::app {

namespace {

// Walks from the context to the mesh named "default" and gives null at the first missing link. The
// returned smart pointer shares ownership, so the polydata stays alive while the caller uses it.
vtkSmartPointer<vtkPolyData> workingMeshOf(workspace::GlobalContext* context)
{
    mesh::MeshHandler* meshes = context && context->meshModule ? context->meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    return mesh ? mesh->polyData : nullptr;
}

void onStepEntered(workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                   const std::function<QString()>& loadedPathGetter, int step)
{
    // The signal fires for every step of the workspace; the step is recognised by key because its
    // index depends on the workspace's list of steps.
    if (workspace->stepKey(step) != QLatin1String(HeadCompareConnectionBinder::kStepKey))
        return;
    reports::HeadCompareStepTool* page = HeadCompareConnectionBinder::comparePageOf(workspace);
    if (!page || !context)
        return;
    const vtkSmartPointer<vtkPolyData> mesh = workingMeshOf(context);
    reports::ModelCompareWorkspace* compare = page->compareWorkspace();
    // Must come before the null test and the duplicate test: a waiting scan takes the mesh, even a
    // null one, and the return keeps the same mesh from being loaded as another scan.
    if (compare && !compare->pendingToolSessionScanId().isEmpty()) {
        compare->adoptToolSessionMesh(mesh);
        return;
    }
    if (!mesh)
        return;
    // Leaving the step and coming back with the same polydata loads nothing, while a newly opened
    // model is a different object and is loaded.
    if (page->hasComparableScans() && compare && compare->containsPolyData(mesh))
        return;
    const QString path = loadedPathGetter ? loadedPathGetter() : QString();
    // A path ending in "scans/a.stl" gives the label "a.stl"; without a path the translated
    // default is used.
    const QString label = path.isEmpty() ? core::Lang::s("cmp_default_head_model") : QFileInfo(path).fileName();
    page->loadScanIntoCompare(mesh, label, path);
    if (tutorial::isTrainingMode()) {
        const std::string sample = tutorial::trainingSamplePath();
        if (!sample.empty())
            page->forwardPanelText(1, QString::fromStdString(sample));
    }
}

ui::CranialPhotoCaptureTool* capturePageOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    return toolbox ? toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture")) : nullptr;
}

// The head slicer page, found by the name the tutorial uses for it.
QObject* slicerPageOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    return toolbox ? toolbox->findChild<QObject*>(QStringLiteral("tutorial.workspace.toolbox.headSlicerPage"))
                   : nullptr;
}

} // namespace

reports::ModelCompareWorkspace::ScanAligner
HeadCompareConnectionBinder::scanAligner(std::function<workspace::MeshAdoptionService*()> adoptionProvider,
                                         core::EventBus* bus)
{
    // The provider is asked at each alignment rather than once, so the adoption service may be
    // created or replaced after the page is bound.
    return [adoptionProvider = std::move(adoptionProvider), bus](vtkSmartPointer<vtkPolyData> mesh, const QString& path,
                                                                 const QString& meshId,
                                                                 bool keepAsIs) -> vtkSmartPointer<vtkPolyData> {
        workspace::MeshAdoptionService* adoption = adoptionProvider ? adoptionProvider() : nullptr;
        if (!adoption)
            return nullptr;
        // Returns before the null test and the history request, so a null mesh is passed on to the
        // service and no history is fetched for such a copy.
        if (keepAsIs)
            return adoption->adoptMeshAsIs(std::move(mesh));
        if (!mesh)
            return nullptr;
        // Takes the part before the first question mark: "a.stl?x=1" becomes "a.stl", and a path
        // without one stays whole.
        const QString withoutQuery = path.section(QLatin1Char('?'), 0, 0);
        vtkSmartPointer<vtkPolyData> adopted = adoption->adoptMesh(withoutQuery.toStdString(), std::move(mesh));
        // Asked for after the adoption, so the mesh the history belongs to is already the working
        // one. An empty id means there is no history to fetch.
        if (bus && !meshId.isEmpty())
            bus->publish(core::HeadAlignmentHistoryFetchRequestedEvent{meshId.toStdString(), {}, {}, {}});
        return adopted;
    };
}

reports::ModelCompareWorkspace::ToolSessionHandler
HeadCompareConnectionBinder::toolSessionHandler(std::function<void(const QString&)> fileOpener, core::EventBus* bus,
                                                workspace::WorkspaceTemplate* workspace)
{
    QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    return [fileOpener = std::move(fileOpener), bus,
            guarded](const reports::ModelCompareWorkspace::ToolSessionRequest& request) {
        // Tested before anything is cleared, so a refused request leaves the photos and slices as
        // they were. A directory is refused as well.
        if (!guarded || request.localPath.isEmpty() || !QFileInfo(request.localPath).isFile())
            return false;
        // Everything derived from the previous scan is cleared before the new file is opened; the
        // other way round, the clearing could remove what opening the file has just produced.
        if (ui::CranialPhotoCaptureTool* capture = capturePageOf(guarded))
            capture->refreshPhotoCards();
        // The method is looked up by name at run time, so renaming it on the slicer page would
        // still compile and just leave the slices in place.
        if (QObject* slicer = slicerPageOf(guarded))
            QMetaObject::invokeMethod(slicer, "clearSlices");
        if (bus)
            bus->publish(workspace::HeadSlicesResetEvent{});
        // Called without a test: bind installs this handler only with a callable opener, and a
        // direct caller must do the same, as an empty std::function throws.
        fileOpener(request.localPath);
        if (bus && !request.cloudScanId.isEmpty()) {
            bus->publish(core::MeshDownloadedEvent{request.downloadUrl.toStdString(), request.cloudScanId.toStdString(),
                                                   request.localPath.toStdString(), 0, true, std::string()});
        }
        // The workspace is tested again because opening the file runs outside code that may have
        // closed it. If no step has the key, the current step stays and the request still counts
        // as accepted.
        if (workspace::WorkspaceModel* model = guarded ? guarded->model() : nullptr) {
            for (int step = 0; step < model->stepCount(); ++step) {
                if (guarded->stepKey(step) == QLatin1String("head_align"))
                    model->gotoStep(step);
            }
        }
        return true;
    };
}

reports::HeadCompareStepTool* HeadCompareConnectionBinder::comparePageOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    // The toolbox may hold the tool itself or a widget that contains it, so the cast is tried
    // first and the children are searched after it.
    QWidget* page = toolbox ? toolbox->page(QLatin1String(kStepKey)) : nullptr;
    if (!page)
        return nullptr;
    if (auto* panel = qobject_cast<reports::HeadCompareStepTool*>(page))
        return panel;
    return page->findChild<reports::HeadCompareStepTool*>();
}

void HeadCompareConnectionBinder::bind(reports::HeadCompareStepTool* panel, core::EventBus* bus,
                                       workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                                       std::function<workspace::MeshAdoptionService*()> adoptionProvider,
                                       std::function<QString()> loadedPathGetter, QObject* connectionContext,
                                       std::function<void(const QString&)> fileOpener)
{
    if (!panel)
        return;
    QObject* receiver = connectionContext ? connectionContext : panel;
    // Read once while binding; a later change of patient does not reach the page through this
    // function. Without a patients manager the id is empty.
    const std::string patientId =
        context && context->patientsManager ? context->patientsManager->currentPatientId() : std::string();
    panel->setup(bus, patientId);
    if (workspace) {
        if (workspace::WorkspaceModel* model = workspace->model())
            panel->setDarkMode(model->darkMode());
        QPointer<workspace::WorkspaceTemplate> guarded(workspace);
        // The workspace is guarded but the context is a plain pointer, so it must outlive this
        // connection.
        QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, receiver,
                         [guarded, context, getter = std::move(loadedPathGetter)](int step) {
                             if (guarded)
                                 onStepEntered(guarded, context, getter, step);
                         });
    }
    // The step connection above is already in place and also works without a comparison screen;
    // the callbacks below need one.
    reports::ModelCompareWorkspace* compare = panel->compareWorkspace();
    if (!compare)
        return;
    // Looked up while binding, so the capture page must already be in the toolbox or no image
    // provider is set. The provider itself reads the photos on each call and gives an empty map
    // once that page is gone.
    if (ui::CranialPhotoCaptureTool* capture = capturePageOf(workspace)) {
        QPointer<ui::CranialPhotoCaptureTool> guardedCapture(capture);
        // The photographs picked on the photo page; its captured views reach the screen as views.
        compare->setImageProvider(
            [guardedCapture]() { return guardedCapture ? guardedCapture->manualPhotos() : QMap<QString, QImage>(); });
    }
    compare->setScanAligner(scanAligner(std::move(adoptionProvider), bus));
    compare->setHeadMeasures(bootstrap::reportHeadMeasures());
    if (fileOpener)
        compare->setToolSessionHandler(toolSessionHandler(std::move(fileOpener), bus, workspace));
}

} // namespace fendral::app
