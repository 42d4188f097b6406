/*
 * Describes the helmet design steps to the application as one registration record and holds the
 * functions that wire their pages. helmetFamily only fills in data; the connectors it lists run
 * later with a WorkspaceWiring. Each connector first checks that the workspace has what it needs,
 * then looks up its pages by step key and passes them to the binder classes with the bus. The
 * design session is shared between the shell, the export and the cranial wiring, so all three work
 * on the same design. The order of the connectors is part of the behaviour, because some must hear
 * a bus event before others.
 */
#include "app/bootstrap/ConnectorPlan.h"
#include "app/connections/CranialConnectionBinder.h"
#include "app/connections/CranialTimelineBinder.h"
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/HelmetShellConnectionBinder.h"
#include "app/connections/HelmetValidateExportConnectionBinder.h"
#include "app/connections/HsdChromeBridgesBinder.h"
#include "app/connections/HsdFlattenConnectionBinder.h"
#include "app/connections/HsdHingeConnectionBinder.h"
#include "app/connections/HsdHoleConnectionBinder.h"
#include "app/connections/HsdLidConnectionBinder.h"
#include "app/connections/WiringSupport.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "reports/clinical/ClinicalReferences.h"
#include "tools/helmet/CranialTimelineHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetPipelineRecipes.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetStepRecipes.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "tools/shellfeatures/cranial/CranialSliceRecipes.h"
#include "tools/shellfeatures/flatten/FlattenStepRecipes.h"
#include "tools/shellfeatures/hinge/HingeStepRecipes.h"
#include "tools/shellfeatures/holes/HoleStepRecipes.h"
#include "tools/shellfeatures/layers/HsdLayerManager.h"
#include "tools/shellfeatures/layers/LayerManagerRecipes.h"
#include "tools/shellfeatures/lid/LidStepRecipes.h"
#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"
#include "tools/shellfeatures/symmetry/CranialSymmetryRecipes.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdCranialTool.h"
#include "ui/panels/HsdFlattenTool.h"
#include "ui/panels/HsdHingeTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"

namespace fendral::app {

namespace {

// Wires the hinge, lid and flatten pages and the bridges to the 3D view. As in the other
// connectors here, w.context must be set, since it is read before any check; the bus inside it may
// be null, and then nothing is bound.
void connectShellFeatures(const WorkspaceWiring& w)
{
    core::EventBus* bus = w.context->eventBus;
    if (!planConnectors(w.flags).hsdTools || !toolboxOf(w) || !bus)
        return;
    // The assembly page contains hinge, lid and hole pages of its own. The binders therefore take
    // a pair, the embedded page and the standalone one, and either can be null when the workspace
    // does not have it.
    auto* assembly = panelOf<ui::HelmetAssemblyTool>(w, "hsd_assembly");
    HsdHingeConnectionBinder::bind(
        {assembly ? assembly->hingePage() : nullptr, panelOf<ui::HsdHingeTool>(w, "hsd_hinge")}, bus, w.workspace);
    HsdLidConnectionBinder::bind({assembly ? assembly->lidPage() : nullptr, panelOf<ui::HsdLidTool>(w, "hsd_lid")}, bus,
                                 w.workspace);
    HsdFlattenConnectionBinder::bind(panelOf<ui::HsdFlattenTool>(w, "hsd_flatten"), bus, w.workspace, w.workspace);
    HsdChromeBridgesBinder::bind(w.context->vtkWidget, bus, w.workspace);
}

// Wires the zones, shell and export pages. It depends on the same hsdTools flag as the shell
// features, but runs after the trim line connector.
void connectShell(const WorkspaceWiring& w)
{
    core::EventBus* bus = w.context->eventBus;
    if (!planConnectors(w.flags).hsdTools || !bus || !toolboxOf(w))
        return;
    // The shared pointer keeps the session alive for as long as the page wiring or the check
    // function below holds a copy. It can be null, which is why it is tested before that function
    // is set.
    const std::shared_ptr<tools::helmet::session::DesignSession> design =
        tools::helmet::helmetDesignOf(w.context->toolContainer);
    HelmetShellConnectionBinder::bindZones(panelOf<ui::HelmetZonesTool>(w, "hsd_zones"), bus, w.workspace);
    HelmetShellConnectionBinder::bindShell(panelOf<ui::HelmetShellTool>(w, "hsd_shell"), bus, w.workspace, design);
    // The wiring is filled in field by field so that each of the many pointers is matched to its
    // role by name. The workspace is used twice, as the parent for dialogs and as the context.
    HelmetValidateExportWiring validate;
    validate.design = design;
    validate.page = panelOf<ui::HelmetValidateExportTool>(w, "hsd_validate_export");
    validate.bus = bus;
    validate.dialogParent = w.workspace;
    validate.meshModule = w.context->meshModule;
    validate.fileStore = w.context->meshFileStore;
    validate.signer = w.signer;
    validate.context = w.workspace;
    HelmetValidateExportConnectionBinder::bind(validate);
    // The cast gives null for any other kind of workspace. Both the check for unexported changes
    // and the severity colour are set only on an HSDWorkspace that has a design.
    if (auto* helmet = qobject_cast<workspace::HSDWorkspace*>(w.workspace); helmet && design) {
        // A new snapshot is taken on every call, so the answer reflects the design at the time of
        // asking and not at the time of binding. The lambda owns a share of the session, so it
        // cannot be left with a dangling pointer.
        helmet->setUnexportedDesignCheck([design]() { return design->snapshot().hasUnexportedChanges(); });
        // The timeline bar takes its colour from the same severity classification that the reports
        // module provides. The language is fixed to English because only the colour of the result
        // is used here.
        helmet->timelineBar()->setSeverityColour([](double cvai) {
            return reports::cranialreport::classifyCvaiSeverity(cvai, reports::cranialreport::Lang::English).colour;
        });
    }
}

// Depends on the hole flag and not on hsdTools, so a product can have the hole step without the
// rest of the helmet tools. That is why the workspace may turn out not to be a helmet design
// further down.
void connectHoles(const WorkspaceWiring& w)
{
    core::EventBus* bus = w.context->eventBus;
    if (!planConnectors(w.flags).hole || !toolboxOf(w) || !bus)
        return;
    auto* assembly = panelOf<ui::HelmetAssemblyTool>(w, "hsd_assembly");
    // The standalone page is kept in a variable because it is set up further after binding: a
    // helmet design resets it to its defaults, any other product gets a different ready text. The
    // assembly's embedded hole page is not touched by this.
    ui::HsdHoleTool* holes = panelOf<ui::HsdHoleTool>(w, "hsd_hole");
    HsdHoleConnectionBinder::bind({assembly ? assembly->holePage() : nullptr, holes}, bus, w.workspace);
    // The helmet's hole step starts from its own parameters (spiral layout).
    if (w.workspace->isHelmetDesign() && holes)
        holes->resetDefaults();
    else if (holes)
        holes->setReadyTextKey("hsd_hole_status_ready_edges");
}

// Uses the type of the workspace as its condition instead of a connector flag: both binders need
// an HSDWorkspace, and for any other kind the cast gives null and nothing is bound.
void connectCranial(const WorkspaceWiring& w)
{
    auto* helmet = qobject_cast<workspace::HSDWorkspace*>(w.workspace);
    core::EventBus* bus = w.context->eventBus;
    if (!helmet || !toolboxOf(w) || !bus)
        return;
    // The design is looked up in the tool container and passed on as it is found, without a test
    // for null here.
    CranialConnectionBinder::bind(helmet, bus, w.context->meshModule, w.workspace,
                                  tools::helmet::helmetDesignOf(w.context->toolContainer));
    CranialTimelineBinder::bind(helmet, bus);
}

// Lists the helmet's pages by step key. The keys must match those used in the panelOf calls above
// and in the connector list, or a page is built but never wired. No object names are given here,
// unlike in the head's table, so these pages cannot be looked up by a name from this table.
workspace::ToolPages helmetPages()
{
    return {
        {"hsd_zones", nullptr, nullptr, &workspace::makeToolPage<ui::HelmetZonesTool>},
        {"hsd_shell", nullptr, nullptr, &workspace::makeToolPage<ui::HelmetShellTool>},
        {"hsd_hinge", nullptr, nullptr, &workspace::makeToolPage<ui::HsdHingeTool>},
        {"hsd_flatten", nullptr, nullptr, &workspace::makeToolPage<ui::HsdFlattenTool>},
        {"hsd_hole", nullptr, nullptr, &workspace::makeToolPage<ui::HsdHoleTool>},
        {"hsd_lid", nullptr, nullptr, &workspace::makeToolPage<ui::HsdLidTool>},
        {"hsd_assembly", nullptr, nullptr, &workspace::makeToolPage<ui::HelmetAssemblyTool>},
        {"hsd_validate_export", nullptr, nullptr, &workspace::makeToolPage<ui::HelmetValidateExportTool>},
        {"hsd_cranial", nullptr, nullptr, &workspace::makeToolPage<ui::HsdCranialTool>},
    };
}

} // namespace

// The helmet's steps: zones, shell, hinge, flatten, hole, lid, assembly, validate and export,
// and cranial. Its pages are bound by its product connectors.
FamilyRegistration helmetFamily()
{
    FamilyRegistration family;
    family.name = "helmet";
    // Pairs each tool id with the text that names it. Hole and hole region are separate tools with
    // separate names, even though they belong to the same step.
    family.toolIds = {
        {core::ToolHsdHinge, "hsd_hinge"},
        {core::ToolHsdHole, "hsd_hole"},
        {core::ToolHsdHoleRegion, "hsd_hole_region"},
        {core::ToolHsdLid, "hsd_lid"},
        {core::ToolHsdSlice, "hsd_slice"},
        {core::ToolCranialSand, "cranial_sand"},
        {core::ToolHelmetSmooth, "helmet_smooth"},
        {core::ToolHsdDeformity, "hsd_deformity"},
        {core::ToolHsdBumpRegion, "hsd_bump_region"},
        {core::ToolHsdFlatten, "hsd_flatten"},
    };
    family.pages = &helmetPages;
    // Each entry is a function that supplies recipes for one area. A new helmet tool that is built
    // from a recipe needs its supplier in this list.
    family.recipes = {&tools::helmetStepRecipes,
                      &tools::helmet::helmetPipelineRecipes,
                      &tools::shellfeatures::hingeStepRecipes,
                      &tools::shellfeatures::holeStepRecipes,
                      &tools::shellfeatures::lidStepRecipes,
                      &tools::shellfeatures::flattenStepRecipes,
                      &tools::shellfeatures::layerManagerRecipes,
                      &tools::shellfeatures::cranialSliceRecipes,
                      &tools::shellfeatures::cranialSymmetryRecipes};
    // The product group decides which workspaces get a tool. The timeline handler is limited to
    // products::helmetDesign and the hole tool belongs to products::holes, in line with the hole
    // connector's own flag; the others go to products::heads.
    family.tools = {
        placed(workspace::ContainerPart::tool(core::ToolHelmetSmooth), products::heads, 300, 40),
        placed(workspace::ContainerPart::tool(core::ToolHsdDeformity), products::heads, 310, 50),
        placed(workspace::ContainerPart::tool(core::ToolHsdHinge), products::heads, 320, 570),
        placed(workspace::ContainerPart::tool(core::ToolHsdLid), products::heads, 330, 590),
        placed(workspace::ContainerPart::tool(core::ToolHsdFlatten), products::heads, 340, 600),
        placed(workspace::ContainerPart::tool(core::ToolHsdSlice), products::heads, 360, 620),
        placed(workspace::ContainerPart::owned<tools::shellfeatures::HsdLayerManager>(), products::heads, 370, 630),
        placed(workspace::ContainerPart::owned<tools::shellfeatures::CranialSymmetryHandler>(), products::heads, 380,
               640),
        placed(workspace::ContainerPart::owned<tools::helmet::HelmetDesignOwner>(), products::heads, 390, 650),
        placed(workspace::ContainerPart::owned<tools::helmet::CranialTimelineHandler>(), products::helmetDesign, 400,
               700),
        placed(workspace::ContainerPart::owned<tools::helmet::CurvatureHeatmapHandler>(), products::heads, 410, 660),
        placed(workspace::ContainerPart::owned<tools::helmet::HelmetTargetHandler>(), products::heads, 420, 670),
        placed(workspace::ContainerPart::owned<tools::helmet::HelmetShellPipelineHandler>(), products::heads, 430, 680),
        placed(workspace::ContainerPart::tool(core::ToolHsdHole), products::holes, 620, 580),
    };
    // A row gives the connector's name, the step keys it serves, the connectors that must run
    // before it, and the function. "hsd_assembly" appears in two rows because that page embeds the
    // hinge and lid pages as well as the hole page, and these are wired by different connectors.
    // "TrimLine" is not a connector of this family, so renaming it where it is defined means
    // changing it here too.
    family.connectors = {
        {"HelmetShellFeatures", {"hsd_hinge", "hsd_lid", "hsd_flatten", "hsd_assembly"}, {}, &connectShellFeatures},
        // After the crop page's trim line, which hears the trim line ready first.
        {"HelmetShell", {"hsd_zones", "hsd_shell", "hsd_validate_export"}, {"TrimLine"}, &connectShell},
        // After the lid, which hears an undo first.
        {"HelmetHoles", {"hsd_hole", "hsd_assembly"}, {"HelmetShellFeatures"}, &connectHoles},
        {"HelmetCranial", {"hsd_cranial"}, {}, &connectCranial},
    };
    family.inputHandlers = {&tools::addHelmetToolModeHandlers};
    // Adds the helmet's tutorial tokens; the head family registers its own set in the same way.
    family.completionTokens = {&tutorial::registerHsdEvents};
    return family;
}

} // namespace fendral::app
