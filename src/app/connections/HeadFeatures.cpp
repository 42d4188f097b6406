/*
 * Describes the head's alignment, slicing, photo capture and comparison steps to the application
 * as one registration record. headFamily only fills in data: page factories, recipes, tools,
 * binders and token registrars are stored as function pointers or descriptions and run later. Each
 * binder then receives a WorkspaceWiring, picks its page, controller and bus out of it, and passes
 * them to a connection binder class. The step keys tie the parts together, so a key must read the
 * same in the page table, the page lookups and the binder list. The comparison page is the
 * exception to the table: it is created when its binder runs.
 */
#include "app/connections/CranialCaptureConnectionBinder.h"
#include "app/connections/CranialPhotoCaptureConnector.h"
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/HeadAlignmentConnectionBinder.h"
#include "app/connections/HeadCompareConnectionBinder.h"
#include "app/connections/HeadSlicerConnectionBinder.h"
#include "app/connections/WiringSupport.h"
#include "app/controllers/ControllerHub.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/MeshFileLoader.h"
#include "reports/HeadCompareStepTool.h"
#include "services/PatientsManager.h"
#include "tools/head/CranialCaptureHandler.h"
#include "tools/head/HeadAnalysisBackendTools.h"
#include "tools/head/HeadAnalysisRecipes.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadToolRecipes.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "workspace/GlobalContext.h"

#include <functional>

namespace fendral::app {

namespace {

// The head comparison page belongs to a layer above the toolbox: it joins the toolbox here,
// once, for the products whose steps name it.
reports::HeadCompareStepTool* attachComparePage(workspace::WorkspaceTemplate* workspace)
{
    // Looking for an existing page first makes a repeated bind reuse it instead of adding a second
    // one to the toolbox.
    if (reports::HeadCompareStepTool* existing = HeadCompareConnectionBinder::comparePageOf(workspace))
        return existing;
    workspace::Toolbox* toolbox = workspace->toolbox();
    if (!toolbox)
        return nullptr;
    // The toolbox is the Qt parent, so an attached page is deleted together with it.
    auto* page = new reports::HeadCompareStepTool(toolbox);
    page->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headComparePage"));
    page->setProperty("toolPageCompact", true);
    // If the toolbox refuses the page, it is deleted here; otherwise it would remain as an
    // unattached child widget of the toolbox. The caller gets null and passes it on to the binder.
    if (!toolbox->attachPanel(QLatin1String(HeadCompareConnectionBinder::kStepKey), page)) {
        delete page;
        return nullptr;
    }
    return page;
}

// Handles the bus side of alignment, which needs no page. The page's own connections are made
// separately in bindHeadAlignment, and both binders are registered for the "head_align" step.
void bindHeadAlignmentBus(const WorkspaceWiring& w)
{
    HeadAlignmentConnectionBinder::bindBusSubscriptions(busOf(w), w.hub ? w.hub->headClinicalController() : nullptr,
                                                        w.workspace);
}

void bindHeadAlignment(const WorkspaceWiring& w)
{
    HeadAlignmentConnectionBinder::bind(HeadAlignmentConnectionBinder::alignmentPageOf(w.workspace),
                                        w.hub ? w.hub->headClinicalController() : nullptr, busOf(w),
                                        w.alignmentPersistence, w.workspace);
}

// Binds in two halves: the page to the controller, then the 3D view to the controller. Without a
// hub the controller is null and both halves return without connecting anything.
void bindHeadSlicer(const WorkspaceWiring& w)
{
    HeadClinicalController* controller = w.hub ? w.hub->headClinicalController() : nullptr;
    // With no context the tool container is null. The page still drives the controller then, but
    // the slice rows are not published again, because republishing needs the container.
    HeadSlicerConnectionBinder::bind(panelOf<ui::HeadSlicerTool>(w, "head_slicer"), controller, w.bus,
                                     w.context ? w.context->toolContainer : nullptr);
    HeadSlicerConnectionBinder::bindView(w.context ? w.context->vtkWidget : nullptr, controller, busOf(w));
}

// Needs both the capture page and the "cranial_capture" step in the workspace; if either is
// missing nothing is connected.
void bindCranialCapture(const WorkspaceWiring& w)
{
    auto* page = panelOf<ui::CranialPhotoCaptureTool>(w, "cranial_capture");
    if (!page || !hasStep(w, "cranial_capture"))
        return;
    // The slicer page is found by its object name, which must match the name given to it in
    // headPages. If no such page exists the search gives null, and that null is passed on.
    QObject* slicerPage =
        toolboxOf(w)->findChild<QObject*>(QStringLiteral("tutorial.workspace.toolbox.headSlicerPage"));
    CranialCaptureConnectionBinder::bind(page, slicerPage, busOf(w), w.workspace);
    CranialPhotoCaptureConnector::wirePhotoCaptureFlow(page, w.workspace, busOf(w), w.workspace, w.context);
}

// The step is checked before anything else because attachComparePage creates the page. A product
// without the comparison step therefore never gets one.
void bindHeadCompare(const WorkspaceWiring& w)
{
    if (!hasStep(w, HeadCompareConnectionBinder::kStepKey))
        return;
    workspace::GlobalContext* context = w.context;
    // The address of the path is kept, not its text, so the function passed to the binder reads
    // the path that is loaded when it is called. The slot must live as long as that function; a
    // null slot reads as an empty path.
    QString* loadedPath = w.loadedPathSlot;
    std::function<void(const QString&)> fileOpener;
    // Without a mesh loader fileOpener stays an empty std::function and is handed over like that.
    if (context && context->meshFileLoader) {
        fileOpener = [context](const QString& path) {
            // The loader is tested again because this runs later, when a file is opened, and the
            // context may have changed since binding.
            if (!context->meshFileLoader)
                return;
            // The patient is read at the moment of opening, so the scan is loaded for whoever is
            // current then and not for the patient at bind time. Without a patients manager the id
            // is empty.
            const std::string patient =
                context->patientsManager ? context->patientsManager->currentPatientId() : std::string();
            context->meshFileLoader->loadMeshInBackground(path.toStdString(), patient, "head_scan");
        };
    }
    HeadCompareConnectionBinder::bind(
        attachComparePage(w.workspace), busOf(w), w.workspace, context, w.meshAdoption,
        [loadedPath]() { return loadedPath ? *loadedPath : QString(); }, w.workspace, std::move(fileOpener));
}

// Each row starts with the step key and the page's object name, followed by the factory that
// builds the page. Only the slicer row adds a function that passes the dark mode on. The
// comparison page has no row here, as attachComparePage makes it.
workspace::ToolPages headPages()
{
    return {
        {"cranial_capture", "tutorial.workspace.toolbox.cranialCapturePage", "tutorial.cranialCapture.tool",
         &workspace::makeToolPage<ui::CranialPhotoCaptureTool>},
        {"head_align", "tutorial.workspace.toolbox.headAlignPage", nullptr,
         &workspace::makeToolPage<ui::HeadAlignmentTool>},
        {"head_slicer", "tutorial.workspace.toolbox.headSlicerPage", nullptr,
         &workspace::makeToolPage<ui::HeadSlicerTool>, &workspace::passDarkModeToPage<ui::HeadSlicerTool>},
    };
}

} // namespace

// The head's steps: alignment, slicer, photo capture and the comparison of two scans.
FamilyRegistration headFamily()
{
    FamilyRegistration family;
    family.name = "head";
    family.toolIds = {
        {core::ToolAlignment, "alignment"},
        {core::ToolHeadAlignment, "head_alignment"},
        {core::ToolHeadSlices, "head_slices"},
    };
    family.pages = &headPages;
    // Names the comparison step as a page that exists but does not come from the page table.
    family.otherPages = {HeadCompareConnectionBinder::kStepKey};
    family.recipes = {&tools::headanalysis::headToolRecipes, &tools::headanalysis::headAnalysisRecipes};
    // Entries made with tool() refer to a tool by its id, those made with owned<>() by its class.
    // HeadSlicer has to stay in this list: the slicer binder looks it up in the container by that
    // class to publish the slice rows.
    family.tools = {
        placed(workspace::ContainerPart::tool(core::ToolAlignment), products::every, 20),
        placed(workspace::ContainerPart::tool(core::ToolHeadAlignment), products::every, 50),
        placed(workspace::ContainerPart::owned<tools::headanalysis::HeadSlicer>(), products::heads, 290),
        placed(workspace::ContainerPart::owned<tools::headanalysis::trigonocephaly::TrigonocephalyBackendTool>(),
               products::headAnalyses, 450, 320),
        placed(workspace::ContainerPart::owned<tools::DynamicSliceBackendTool>(), products::headAnalyses, 460, 330),
        placed(workspace::ContainerPart::owned<tools::headanalysis::asymmetry::AsymmetryBackendTool>(),
               products::headAnalyses, 470, 350),
        placed(
            workspace::ContainerPart::owned<tools::headanalysis::basicanthropometry::BasicAnthropometryBackendTool>(),
            products::headAnalyses, 480, 340),
        placed(workspace::ContainerPart::owned<tools::CranialCaptureHandler>(), products::headAnalyses, 490, 440),
    };
    // A row holds the binder's name, the step keys it serves, the names of binders that must come
    // before it, and the function to call. The order counts because handlers of the same bus event
    // depend on who subscribed first.
    family.binders = {
        {"HeadAlignmentBus", {"head_align"}, {}, &bindHeadAlignmentBus},
        {"HeadAlignment", {"head_align"}, {}, &bindHeadAlignment},
        // The step marks hear the slices reset before the page does.
        {"HeadSlicer", {"head_slicer"}, {"StepWork"}, &bindHeadSlicer},
        // The step marks hear the load and the slices before the photo capture flow.
        {"CranialCapture", {"cranial_capture"}, {"StepWork"}, &bindCranialCapture},
        // The rail announces a step before the comparison page follows it.
        {"HeadCompare", {HeadCompareConnectionBinder::kStepKey}, {"WorkspaceStep"}, &bindHeadCompare},
    };
    family.inputHandlers = {&tools::headanalysis::addHeadToolModeHandlers};
    family.completionTokens = {&tutorial::registerHscDefaults};
    return family;
}

} // namespace fendral::app
