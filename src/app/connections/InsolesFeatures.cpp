/*
 * Describes the insole tool family as data and supplies callbacks that it points to. insolesFamily
 * fills one FamilyRegistration with tool ids, page factories, recipes, container parts, binders,
 * input handlers and tutorial tokens. The three bind functions take a workspace's wiring, check
 * for a toolbox and the right step, then pass the pages and the bus to the connection binders.
 * Step keys are plain strings repeated across the functions, so a renamed key has to change in
 * each place.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/InsolesAlignConnectionBinder.h"
#include "app/connections/InsolesConnectionBinder.h"
#include "app/connections/WiringSupport.h"
#include "app/controllers/ControllerHub.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesStepRecipes.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "ui/panels/InsolesRegionTools.h"

namespace fendral::app {

namespace {

void bindInsoles(const WorkspaceWiring& w)
{
    // The shell step decides here: it must be in the workspace for either page to be connected.
    // The workspace is passed as the context, so the page connections end with it.
    if (toolboxOf(w) && hasStep(w, "insoles_shell"))
        InsolesConnectionBinder::bind(panelOf<ui::InsolesRegionSelectionTool>(w, "insoles_region"),
                                      panelOf<ui::InsolesShellTool>(w, "insoles_shell"), busOf(w), w.workspace);
}

void bindInsolesAlign(const WorkspaceWiring& w)
{
    // One of the two steps is enough, since the binder accepts a null page for the other.
    if (!toolboxOf(w) || (!hasStep(w, "insoles_align") && !hasStep(w, "insoles_measure")))
        return;
    // The workspace goes in twice, first as the place to look pages up and then as the context
    // that ends the connections. Without a hub the controller is null, and the binder leaves out
    // the gizmo links.
    InsolesAlignConnectionBinder::bind(panelOf<ui::InsolesAlignTool>(w, "insoles_align"),
                                       panelOf<ui::InsolesMeasureTool>(w, "insoles_measure"), busOf(w), w.workspace,
                                       w.hub ? w.hub->meshEditingController() : nullptr, w.workspace);
}

void bindInsolesArchFill(const WorkspaceWiring& w)
{
    // The page found here supplies the signals; the binder asks the workspace again on each step
    // change.
    if (toolboxOf(w) && hasStep(w, "insoles_arch_fill"))
        InsolesArchFillConnectionBinder::bind(panelOf<ui::InsolesArchFillTool>(w, "insoles_arch_fill"), busOf(w),
                                              w.workspace, w.workspace);
}

workspace::ToolPages insolesPages()
{
    // The first string of each row is the step key under which the binders above look for the
    // page, and the last entry is the function that makes it.
    return {
        {"insoles_align", nullptr, "tutorial.workspace.toolbox.insolesAlignPage",
         &workspace::makeToolPage<ui::InsolesAlignTool>},
        {"insoles_measure", nullptr, "tutorial.workspace.toolbox.insolesMeasurePage",
         &workspace::makeToolPage<ui::InsolesMeasureTool>},
        {"insoles_region", nullptr, nullptr, &workspace::makeToolPage<ui::InsolesRegionSelectionTool>},
        {"insoles_shell", nullptr, "tutorial.workspace.toolbox.insolesShellPage",
         &workspace::makeToolPage<ui::InsolesShellTool>},
        {"insoles_arch_fill", nullptr, "tutorial.workspace.toolbox.insolesArchFillPage",
         &workspace::makeToolPage<ui::InsolesArchFillTool>},
    };
}

} // namespace

// The insoles' steps: align, measure, regions, shell and arch fill.
FamilyRegistration insolesFamily()
{
    FamilyRegistration family;
    family.name = "insoles";
    // Each id here has a matching tool part further down; the landmark store there is an owned
    // part without an id in this list.
    family.toolIds = {
        {core::ToolInsolesRegionSelection, "insoles_region_selection"},
        {core::ToolInsolesShell, "insoles_shell"},
        {core::ToolToeCap, "toe_cap"},
        {core::ToolAfoAlign, "afo_align"},
        {core::ToolInsolesLandmarks, "insoles_landmarks"},
        {core::ToolInsolesArchFill, "insoles_arch_fill"},
    };
    // The function's address is stored, not its result, so the page table is built only when
    // someone calls it.
    family.pages = &insolesPages;
    family.recipes = {&tools::insoles::insolesStepRecipes};
    // The ToolToeCap and ToolAfoAlign rows are registered with this family but placed under
    // products::feet; the other five rows use products::insoles.
    family.tools = {
        placed(workspace::ContainerPart::owned<tools::insoles::FootLandmarkStore>(), products::insoles, 10, 370),
        placed(workspace::ContainerPart::tool(core::ToolInsolesRegionSelection), products::insoles, 500, 310),
        placed(workspace::ContainerPart::tool(core::ToolInsolesShell), products::insoles, 510, 360),
        placed(workspace::ContainerPart::tool(core::ToolInsolesLandmarks), products::insoles, 520, 380),
        placed(workspace::ContainerPart::tool(core::ToolInsolesArchFill), products::insoles, 530, 390),
        placed(workspace::ContainerPart::tool(core::ToolToeCap), products::feet, 640, 510),
        placed(workspace::ContainerPart::tool(core::ToolAfoAlign), products::feet, 650, 520, 190),
    };
    // The keys in each row are the steps whose pages its function looks up, so the list and the
    // function must be changed together.
    family.binders = {
        {"Insoles", {"insoles_region", "insoles_shell"}, {}, &bindInsoles},
        {"InsolesAlign", {"insoles_align", "insoles_measure"}, {}, &bindInsolesAlign},
        {"InsolesArchFill", {"insoles_arch_fill"}, {}, &bindInsolesArchFill},
    };
    family.inputHandlers = {&tools::insoles::addInsolesToolModeHandlers};
    family.completionTokens = {&tutorial::registerInsolesEvents};
    return family;
}

} // namespace fendral::app
