#include "app/connections/AppSessionConnectionBinder.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/HistoryStepWorkBinder.h"
#include "app/connections/HsdStepWorkBinder.h"
#include "app/connections/MeshAdoptionConnectionBinder.h"
#include "app/connections/ScanSizeBinder.h"
#include "app/connections/SideToolConnectionBinder.h"
#include "app/connections/SideToolEscapeBinder.h"
#include "app/connections/WiringSupport.h"
#include "app/connections/WorkspaceStepConnectionBinder.h"
#include "app/controllers/ControllerHub.h"
#include "mesh/MeshFileStore.h"
#include "tools/import/ScanSizeQuestion.h"
#include "viewport/SessionToolIds.h"
#include "viewport/SessionToolModeHandlers.h"
#include "workspace/GlobalContext.h"
#include "workspace/ScoliosisWorkspace.h"
#include "workspace/ToolRecipe.h"

#include <QPointer>

#include <functional>

namespace fendral::app {

namespace {

// A scan the product questions is uploaded once it is accepted, never while it stands refused.
std::function<void(bool)> uploadOnceAccepted(const WorkspaceWiring& wiring)
{
    mesh::MeshFileStore* store = wiring.context ? wiring.context->meshFileStore : nullptr;
    if (!store)
        return {};
    store->setUploadsWaitForAcceptance(true);
    const QPointer<mesh::MeshFileStore> guarded(store);
    return [guarded](bool accepted) {
        if (guarded)
            guarded->setLoadAccepted(accepted);
    };
}

void bindMeshAdoption(const WorkspaceWiring& w)
{
    QString* slot = w.loadedPathSlot;
    MeshAdoptionConnectionBinder::bind(
        w.context ? w.context->meshFileLoader : nullptr, w.meshAdoption,
        [slot](const QString& path) {
            if (slot)
                *slot = path;
        },
        w.workspace);
}

void bindAppSession(const WorkspaceWiring& w)
{
    AppSessionConnectionBinder::bind(w.workspace, w.hub ? w.hub->sessionController() : nullptr, w.hub,
                                     w.context ? w.context->meshFileStore : nullptr);
}

void bindSideToolEscape(const WorkspaceWiring& w)
{
    SideToolEscapeBinder::bind(w.context ? w.context->vtkWidget : nullptr, w.workspace->model());
}

void bindSideTool(const WorkspaceWiring& w)
{
    SideToolConnectionBinder::bind(w.context ? w.context->vtkWidget : nullptr, busOf(w), w.workspace);
}

void bindWorkspaceStep(const WorkspaceWiring& w)
{
    WorkspaceStepConnectionBinder::bind(w.workspace, w.hub, busOf(w), heardSteps(featureFamilies()));
}

void bindStepWork(const WorkspaceWiring& w)
{
    if (w.workspace->isHelmetDesign()) {
        HsdStepWorkBinder::bind(w.workspace->model(), busOf(w), w.context ? w.context->commandManager : nullptr);
        ScanSizeBinder::bind(w.workspace->model(), busOf(w), w.workspace, tools::kInfantHeadScan,
                             uploadOnceAccepted(w));
    } else if (qobject_cast<workspace::ScoliosisWorkspace*>(w.workspace)) {
        // Its step marks follow the clinical panel's answers (ScoliosisStepWorkBinder).
        ScanSizeBinder::bind(w.workspace->model(), busOf(w), w.workspace, tools::kTorsoScan, uploadOnceAccepted(w));
    } else {
        HistoryStepWorkBinder::bind(w.workspace->model(), busOf(w), w.context ? w.context->commandManager : nullptr);
    }
}

} // namespace

// The binders of the whole workspace: the loaded file, the session, the side tools, the step
// rail and the steps' work marks.
FamilyRegistration sessionFamily()
{
    FamilyRegistration family;
    family.name = "session";
    family.toolIds = {
        {core::ToolNone, "none"},
        {core::ToolMarker, "marker"},
        {core::ToolSnapDrag, "snapdrag"},
        {core::ToolDrawingPlane, "drawing_plane"},
    };
    family.binders = {
        {"MeshAdoption", {}, {}, &bindMeshAdoption},
        {"AppSession", {}, {}, &bindAppSession},
        {"SideToolEscape", {}, {}, &bindSideToolEscape},
        {"SideTool", {}, {}, &bindSideTool},
        // The crop page hears a tool change and the pages' own step handlers run before the
        // rail announces the step entered.
        {"WorkspaceStep", {}, {"Crop", "Insoles", "InsolesAlign", "ToeCap"}, &bindWorkspaceStep},
        // A step is marked done after its page heard the load, the unit question, the stroke,
        // the measurements and the alignment it shows.
        {"StepWork", {}, {"ImportTool", "Import", "Sculpt", "InsolesAlign", "HeadAlignmentBus"}, &bindStepWork},
    };
    family.inputHandlers = {&viewport::addSessionToolModeHandlers};
    return family;
}

} // namespace fendral::app
