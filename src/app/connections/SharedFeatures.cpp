/*
 * Supplies the registration record for the steps that several products share, together with the
 * functions that wire those steps to a workspace. sharedFamily() fills the record with tables and
 * function pointers and wires nothing itself; the wiring happens when a bind or connect function
 * is called with a WorkspaceWiring. Such a function finds its page, bus and controllers through
 * that wiring and hands them to a binder class, or connects the signal itself. The step ids,
 * written as plain strings, hold the parts together: the same id stands in the page list, in a
 * binder's entry and in the panel lookup, so a changed id must change in all of them.
 */
#include "app/bootstrap/ConnectorPlan.h"
#include "app/connections/AfoAlignConnectionBinder.h"
#include "app/connections/AlignConnectionBinder.h"
#include "app/connections/CropConnectionBinder.h"
#include "app/connections/DensifyRemeshConnectionBinder.h"
#include "app/connections/ExportConnectionBinder.h"
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/FingerRotationConnectionBinder.h"
#include "app/connections/ImportConnectionBinder.h"
#include "app/connections/ImportPanelLookup.h"
#include "app/connections/ImportToolConnectionBinder.h"
#include "app/connections/MoldConnectionBinder.h"
#include "app/connections/SculptConnectionBinder.h"
#include "app/connections/SculptPanelLookup.h"
#include "app/connections/ToeCapConnectionBinder.h"
#include "app/connections/TrimLineUiConnector.h"
#include "app/connections/VolumeConnectionBinder.h"
#include "app/connections/WiringSupport.h"
#include "app/controllers/ControllerHub.h"
#include "app/events/BootstrapEvents.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "geometry/volume/VolumeToolIds.h"
#include "mesh/MeshFileLoader.h"
#include "services/PatientsManager.h"
#include "tools/SharedToolModeHandlers.h"
#include "tools/crop/CropStepRecipes.h"
#include "tools/fingers/FingerRotationRecipes.h"
#include "tools/import/ImportStepRecipes.h"
#include "tools/measure/MeasureEvents.h"
#include "tools/measure/MeasureToolRecipes.h"
#include "tools/mold/MoldRecipes.h"
#include "tools/region/DefeatureRecipes.h"
#include "tools/region/RegionPushRecipes.h"
#include "tools/sculpt/SculptStepRecipes.h"
#include "tools/volume/VolumeStepRecipes.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/FingerRotationTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/MoldTool.h"
#include "ui/panels/RegionSelectionTool.h"
#include "ui/panels/SculptTool.h"
#include "ui/panels/SelectionTool.h"
#include "ui/panels/ToeCapTool.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"

#include <QPointer>

namespace fendral::app {

namespace {

void bindImportTool(const WorkspaceWiring& w)
{
    // A missing hub gives a null session controller; the bind is still made, and the rest of the
    // wiring does not depend on the hub.
    ImportToolConnectionBinder::bind(importPanelOf(w.workspace), busOf(w), w.hub ? w.hub->sessionController() : nullptr,
                                     w.workspace);
}

void bindDensifyRemesh(const WorkspaceWiring& w)
{
    DensifyRemeshConnectionBinder::bind(importPanelOf(w.workspace), busOf(w), w.workspace, w.workspace);
}

void bindImport(const WorkspaceWiring& w)
{
    // No page is looked up here: this part of the import step runs between the bus and the
    // workspace alone.
    ImportConnectionBinder::bind(busOf(w), w.workspace, w.workspace);
}

void bindCrop(const WorkspaceWiring& w)
{
    CropConnectionBinder::bind(CropConnectionBinder::cropPanelOf(w.workspace), busOf(w), w.workspace, w.workspace);
}

// Serves two pages, which is why its entry in sharedFamily() names both sculpt and
// region_selection. The sculpt page is bound in every case, the region selection page only where
// the workspace has that step.
void bindSculpt(const WorkspaceWiring& w)
{
    // The panel may be null. It is passed to the binder as it is, and only the direct call further
    // down is guarded.
    ui::SculptTool* panel = sculptPanelOf(w.workspace);
    // The controllers come from the hub and the command manager from the context. Each is taken
    // separately, so one of them missing leaves the others in place.
    SculptConnectionBinder::bind(panel, w.hub ? w.hub->meshEditingController() : nullptr,
                                 w.hub ? w.hub->sessionController() : nullptr,
                                 w.context ? w.context->commandManager : nullptr, busOf(w));
    // The region select mode belongs to the limb products; elsewhere the page stays on painting.
    if (panel) {
        // The comparison is exact and case-sensitive: "LE" and "UE" match, while "le" counts as
        // another product.
        const QString product = w.workspace->productCode();
        // Called with false as well as true, so the controls are set for every product and do not
        // depend on the state the page was built in.
        panel->setExtendedControlsVisible(product == QLatin1String("LE") || product == QLatin1String("UE"));
    }
    // The toolbox is tested before the step, so the panel lookup runs only when there is a toolbox
    // to look in.
    if (toolboxOf(w) && hasStep(w, "region_selection"))
        SculptConnectionBinder::bindRegionSelectionPage(panelOf<ui::RegionSelectionTool>(w, "region_selection"),
                                                        busOf(w));
}

void bindExport(const WorkspaceWiring& w)
{
    // Both export pages are looked up in the toolbox, so without one there is nothing to bind.
    if (!toolboxOf(w))
        return;
    // One call binds both pages. Neither lookup result is tested here, so the binder receives
    // whatever was found for export and for export_vtp.
    ExportConnectionBinder::bind(panelOf<ui::ExportTool>(w, "export"), panelOf<ui::ExportVTPTool>(w, "export_vtp"),
                                 busOf(w), w.workspace, w.context, w.workspaceName, w.workspace);
}

// Shares the alignment step with bindAfoAlign(). This one calls its binder even without a toolbox,
// passing a null page, whereas the other skips the call.
void bindAlign(const WorkspaceWiring& w)
{
    workspace::Toolbox* toolbox = toolboxOf(w);
    AlignConnectionBinder::bind(toolbox ? toolbox->alignTool() : nullptr,
                                w.hub ? w.hub->meshEditingController() : nullptr);
}

void bindAfoAlign(const WorkspaceWiring& w)
{
    workspace::Toolbox* toolbox = toolboxOf(w);
    // Both conditions must hold: the toolbox is dereferenced in the call below, and the alignment
    // step must belong to this workspace.
    if (toolbox && hasStep(w, "alignment"))
        AfoAlignConnectionBinder::bind(toolbox->afoAlignTool(), busOf(w), w.workspace,
                                       w.hub ? w.hub->meshEditingController() : nullptr, w.workspace);
}

void bindToeCap(const WorkspaceWiring& w)
{
    // A product without the toe cap step, or a workspace without a toolbox, leaves this binder
    // uncalled.
    if (toolboxOf(w) && hasStep(w, "toe_cap"))
        ToeCapConnectionBinder::bind(panelOf<ui::ToeCapTool>(w, "toe_cap"), busOf(w), w.workspace, w.workspace);
}

void bindMold(const WorkspaceWiring& w)
{
    // The same two conditions as for the toe cap, applied to the mold step.
    if (toolboxOf(w) && hasStep(w, "mold"))
        MoldConnectionBinder::bind(panelOf<ui::MoldTool>(w, "mold"), busOf(w), w.workspace, w.workspace);
}

// Connects the page's signal directly instead of going through a binder class. A chosen socket
// name is turned into a path by the page, the mesh is loaded for the current patient, and the
// event that follows tells the other listeners.
void bindSocketSelection(const WorkspaceWiring& w)
{
    ui::SelectionTool* panel = panelOf<ui::SelectionTool>(w, "selection");
    core::EventBus* bus = busOf(w);
    // The panel is the sender of the signal, and the bus is used in the handler without another
    // test, so both must exist before connecting.
    if (!panel || !bus)
        return;
    // Copied out of the wiring because the handler runs long after this function has returned and
    // must not hold a reference to w. The context is a plain pointer and so must live as long as
    // the connection.
    workspace::GlobalContext* context = w.context;
    // The file the page listed, wherever its folder was found; a name it did not list loads
    // nothing and announces nothing.
    QPointer<ui::SelectionTool> page(panel);
    // The workspace is the receiver, so Qt drops the connection when the workspace is destroyed.
    QObject::connect(
        panel, &ui::SelectionTool::socketSelected, w.workspace, [context, bus, page](const std::string& socketName) {
            // A page that is already gone gives an empty path, which takes the same early return
            // as a name that is not listed.
            const QString path = page ? page->socketPath(socketName) : QString();
            if (path.isEmpty())
                return;
            if (context && context->meshFileLoader) {
                // Without a patients manager the id is empty and the load goes ahead with that.
                // The id is read on each selection, so a change of patient after binding is picked
                // up.
                const std::string patient =
                    context->patientsManager ? context->patientsManager->currentPatientId() : std::string();
                context->meshFileLoader->loadMesh(path.toStdString(), patient, std::string());
            }
            bus->publish(tools::UEFileLoadedEvent{"default"});
        });
}

void bindVolume(const WorkspaceWiring& w)
{
    // The wall's start and minimum thickness depend on the product, whose flags are derived from
    // the workspace name. They are worked out once, at bind time.
    const workspace::VolumeWallDefaults wall =
        workspace::volumeWallDefaultsFor(workspace::makeProductFlags(w.workspaceName));
    VolumeConnectionBinder::bind(VolumeConnectionBinder::volumePanelOf(w.workspace), busOf(w), w.workspace, nullptr,
                                 wall.startMm, wall.minimumMm, w.context ? w.context->commandManager : nullptr);
}

// Reads the bus straight from the context, so a connector needs a wiring with a context, where
// bindVolume() copes with a null one.
void connectFingerRotation(const WorkspaceWiring& w)
{
    // The connector plan decides from the product flags whether this step is wired at all; the
    // toolbox is needed only for the lookup of the page.
    if (planConnectors(w.flags).fingerRotation && toolboxOf(w))
        FingerRotationConnectionBinder::bind(panelOf<ui::FingerRotationTool>(w, "finger_rotation"), w.context->eventBus,
                                             w.workspace);
}

// The trim-line kind is announced first, for the crop and trim-line handlers.
void connectTrimLine(const WorkspaceWiring& w)
{
    core::EventBus* bus = w.context->eventBus;
    // The bus is tested here because wire() takes it by reference, so a null pointer must not get
    // that far.
    if (!planConnectors(w.flags).trimLine || !bus)
        return;
    // The kind follows from three questions put to the workspace: helmet design, lower extremity,
    // insoles.
    const workspace::TrimLineKind kind = workspace::trimLineKindFor(
        w.workspace->isHelmetDesign(), w.workspace->isLowerExtremity(), w.workspace->isInsoles());
    bus->publish(TrimLineKindSelectedEvent{kind});
    // The kind is passed on as a plain int, so the numeric values of TrimLineKind matter on the
    // other side of this call and must not be reordered here alone.
    TrimLineUiConnector::wire(CropConnectionBinder::cropPanelOf(w.workspace), static_cast<int>(kind), *bus,
                              w.workspace);
}

// Each row holds the page id, two optional tutorial names, the function that makes the page and,
// for import alone, a function that passes on the dark mode. The toe cap has its tutorial name in
// the third column, where the other rows hold null, so the columns cannot be merged.
workspace::ToolPages sharedPages()
{
    return {
        // The page's lighting popup follows the theme; the toolbox styles the page itself.
        {"import", "tutorial.workspace.toolbox.importPage", nullptr, &workspace::makeToolPage<ui::ImportTool>,
         &workspace::passDarkModeToPage<ui::ImportTool>},
        {"crop", "tutorial.workspace.toolbox.cropPage", nullptr, &workspace::makeToolPage<ui::CropTool>},
        {"sculpt", "tutorial.workspace.toolbox.sculptPage", nullptr, &workspace::makeToolPage<ui::SculptTool>},
        {"volume", nullptr, nullptr, &workspace::makeToolPage<ui::VolumeTool>},
        {"export", "tutorial.workspace.toolbox.exportPage", nullptr, &workspace::makeToolPage<ui::ExportTool>},
        {"export_vtp", nullptr, nullptr, &workspace::makeToolPage<ui::ExportVTPTool>},
        {"region_selection", nullptr, nullptr, &workspace::makeToolPage<ui::RegionSelectionTool>},
        {"selection", nullptr, nullptr, &workspace::makeToolPage<ui::SelectionTool>},
        {"finger_rotation", nullptr, nullptr, &workspace::makeToolPage<ui::FingerRotationTool>},
        {"toe_cap", nullptr, "tutorial.workspace.toolbox.toeCapPage", &workspace::makeToolPage<ui::ToeCapTool>},
        {"mold", "tutorial.workspace.toolbox.moldPage", nullptr, &workspace::makeToolPage<ui::MoldTool>},
    };
}

} // namespace

// The steps several products share: import, crop, sculpt, alignment, volume, export, the
// selection pages, finger rotation, toe cap and mold, and the measuring and region tools.
FamilyRegistration sharedFamily()
{
    FamilyRegistration family;
    family.name = "shared";
    // Gives each tool constant its text name. This table is separate from the placements below:
    // crop_circle and trim_line_pick are named here and have no placement, so a new tool that
    // needs both must be entered twice.
    family.toolIds = {
        {core::ToolImport, "import"},
        {core::ToolImportCleanup, "import_cleanup"},
        {core::ToolCrop, "crop"},
        {core::ToolCropCircle, "crop_circle"},
        {core::ToolVolume, "volume"},
        {core::ToolSculpt, "sculpt"},
        {core::ToolSmoothing, "smoothing"},
        {core::ToolDensify, "densify"},
        {core::ToolUniformRemesh, "uniform_remesh"},
        {core::ToolVectorMeasurement, "vector_measurement"},
        {core::ToolDistanceMeasure, "distance_measure"},
        {core::ToolPerimeterMeasure, "perimeter_measure"},
        {core::ToolAngleMeasure, "angle_measure"},
        {core::ToolVolumeMeasure, "volume_measure"},
        {core::ToolLocalSmooth, "local_smooth"},
        {core::ToolLocalRemesh, "local_remesh"},
        {core::ToolLocalInflate, "local_inflate"},
        {core::ToolFingerRotationSelection, "finger_rotation_selection"},
        {core::ToolFingerRotation, "finger_rotation"},
        {core::ToolRegionSelect, "region_select"},
        {core::ToolRegionPush, "region_push"},
        {core::ToolDefeature, "defeature"},
        {core::ToolLassoCleanup, "lasso_cleanup"},
        {core::ToolMold, "mold"},
        {core::ToolTrimLine, "trim_line"},
        {core::ToolTrimLinePick, "trim_line_pick"},
    };
    // Stored as a function pointer, so the page table is built when it is asked for and not while
    // this record is filled.
    family.pages = &sharedPages;
    // The alignment page has no row in sharedPages(), yet the Align and AfoAlign binders name it.
    // They reach it through the toolbox's own accessors instead of a lookup by id.
    family.otherPages = {"alignment"};
    family.recipes = {&tools::importStepRecipes,     &tools::measureToolRecipes, &tools::fingers::fingerRotationRecipes,
                      &tools::crop::cropStepRecipes, &tools::sculptStepRecipes,  &tools::volume::volumeStepRecipes,
                      &tools::regionPushRecipes,     &tools::defeatureRecipes,   &tools::mold::moldRecipes};
    // A lower first number means made earlier. The trim line shows it: 350 for the head products,
    // and 440, which its comment calls later, for the others. By the same reading the support tool
    // at 30 comes before crop at 40. The second number runs independently of the first: crop has
    // 550 there and smoothing, at 90, has 10.
    family.tools = {
        placed(workspace::ContainerPart::supportTool(0), products::every, 30, 230),
        placed(workspace::ContainerPart::tool(core::ToolCrop), products::every, 40, 550),
        placed(workspace::ContainerPart::tool(core::ToolSculpt), products::every, 60, 260, 140),
        placed(workspace::ContainerPart::tool(core::ToolRegionSelect), products::every, 70, 270),
        placed(workspace::ContainerPart::tool(core::ToolRegionPush), products::every, 80, 280),
        placed(workspace::ContainerPart::tool(core::ToolSmoothing), products::every, 90, 10, 150),
        placed(workspace::ContainerPart::tool(core::ToolDensify), products::every, 100, 20),
        placed(workspace::ContainerPart::tool(core::ToolUniformRemesh), products::every, 110, 30),
        placed(workspace::ContainerPart::tool(core::ToolImport), products::every, 120, 200, 210),
        placed(workspace::ContainerPart::tool(core::ToolImportCleanup), products::every, 130, 220),
        placed(workspace::ContainerPart::tool(core::ToolAngleMeasure), products::every, 140, 60),
        placed(workspace::ContainerPart::tool(core::ToolDistanceMeasure), products::every, 150, 70),
        placed(workspace::ContainerPart::tool(core::ToolPerimeterMeasure), products::every, 160, 80),
        placed(workspace::ContainerPart::tool(core::ToolVolumeMeasure), products::every, 170, 90),
        placed(workspace::ContainerPart::tool(core::ToolLocalSmooth), products::every, 180, 100),
        placed(workspace::ContainerPart::tool(core::ToolLocalRemesh), products::every, 190, 110),
        placed(workspace::ContainerPart::tool(core::ToolLocalInflate), products::every, 200, 120),
        placed(workspace::ContainerPart::tool(core::ToolLassoCleanup), products::every, 210, 130),
        placed(workspace::ContainerPart::tool(core::ToolDefeature), products::every, 220, 690),
        placed(workspace::ContainerPart::tool(core::ToolVolume), products::every, 230, 300, 180),
        // Made with the helmet's handlers for the head products, later for the others.
        {workspace::ContainerPart::tool(core::ToolTrimLine),
         {{{products::heads, 350}, {products::trimLines, 440}}, 610, -1}},
        placed(workspace::ContainerPart::tool(core::ToolVectorMeasurement), products::upperLimb, 540, 240),
        placed(workspace::ContainerPart::tool(core::ToolFingerRotationSelection), products::splintAfo, 550, 420),
        placed(workspace::ContainerPart::tool(core::ToolFingerRotation), products::splintAfo, 560, 430),
        placed(workspace::ContainerPart::tool(core::ToolMold), products::moulds, 670, 540, 160),
    };
    // Each entry holds a name, the steps it serves, the entries that have to come before it, and
    // the function to call. Two entries may serve one step, as Align and AfoAlign do, and one
    // entry may serve two pages, as Export does. An empty third list asks for no order.
    family.binders = {
        {"ImportTool", {"import"}, {}, &bindImportTool},
        {"DensifyRemesh", {"import"}, {}, &bindDensifyRemesh},
        {"Import", {"import"}, {}, &bindImport},
        {"Crop", {"crop"}, {}, &bindCrop},
        {"Sculpt", {"sculpt", "region_selection"}, {}, &bindSculpt},
        {"Export", {"export", "export_vtp"}, {}, &bindExport},
        {"Align", {"alignment"}, {}, &bindAlign},
        {"AfoAlign", {"alignment"}, {}, &bindAfoAlign},
        {"ToeCap", {"toe_cap"}, {}, &bindToeCap},
        {"Mold", {"mold"}, {}, &bindMold},
        {"SocketSelection", {"selection"}, {}, &bindSocketSelection},
        // The step marks hear the undo and the finished wall before the page does.
        {"Volume", {"volume"}, {"StepWork"}, &bindVolume},
    };
    // The same shape as the binders. An entry here does not settle that the wiring takes place,
    // since both functions first ask the connector plan for the product.
    family.connectors = {
        {"FingerRotation", {"finger_rotation"}, {}, &connectFingerRotation},
        {"TrimLine", {"crop"}, {}, &connectTrimLine},
    };
    family.inputHandlers = {&tools::addSharedToolModeHandlers};
    family.heardSteps = {{"finger_rotation"}};
    family.completionTokens = {&tutorial::registerDesignToolEvents};
    return family;
}

} // namespace fendral::app
