/*
 * Describes the limb steps to the application as one FamilyRegistration: tool ids, pages, recipes,
 * placements, binders, input handlers and completion tokens. No page is created or connected while
 * the record is filled; it holds data and function pointers for its receiver to call. The parts
 * are joined by text keys, so the key of a page, the name given to its tool id and the key in its
 * binder row must stay equal.
 */
#include "app/connections/AnchorExtensionConnectionBinder.h"
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/FlangeConnectionBinder.h"
#include "app/connections/LegEdgeCurlConnectionBinder.h"
#include "app/connections/LimbLengtheningConnectionBinder.h"
#include "app/connections/RingConnectionBinder.h"
#include "app/connections/WiringSupport.h"
#include "app/controllers/ControllerHub.h"
#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/LimbExtensionRecipes.h"
#include "tools/limb/flange/FlangeStepRecipes.h"
#include "tools/limb/legedge/LegEdgeCurlRecipes.h"
#include "tools/limb/ring/RingToolRecipes.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/RingTool.h"
#include "workspace/FlangeTool.h"

namespace fendral::app {

namespace {

// Rings need their own function because their binder also takes the mesh editing controller, which
// is null without a hub. The workspace goes in as the connections' context, so they end with it; a
// null one makes the binder fall back to the panel.
void bindRing(const WorkspaceWiring& w)
{
    RingConnectionBinder::bind(panelOf<ui::RingTool>(w, "ring"), w.hub ? w.hub->meshEditingController() : nullptr,
                               busOf(w), w.workspace);
}

// Named arrays rather than literals, because bindPageOf takes the key as a template argument and a
// string literal cannot be one. The text must match the page key in limbPages.
constexpr char kFlange[] = "flange";
constexpr char kAnchorExtension[] = "anchor_extension";
constexpr char kLegEdgeCurl[] = "leg_edge_curl";
constexpr char kLimbLengthening[] = "limb_lengthening";

// The cast is unchecked, so this may only stand in a row whose page is a RingTool.
void askRingsForTheirState(QWidget* panel)
{
    static_cast<ui::RingTool*>(panel)->requestUiState(true);
}

workspace::ToolPages limbPages()
{
    return {
        {"limb_lengthening", "tutorial.workspace.toolbox.limbLengtheningPage", nullptr,
         &workspace::makeToolPage<ui::LimbLengtheningTool>},
        {"anchor_extension", "tutorial.workspace.toolbox.anchorExtensionPage", nullptr,
         &workspace::makeToolPage<ui::AnchorExtensionTool>},
        {"leg_edge_curl", "tutorial.workspace.toolbox.legEdgeCurlPage", nullptr,
         &workspace::makeToolPage<ui::LegEdgeCurlTool>},
        // The ring page asks for the rings' state each time it is shown.
        {"ring", "tutorial.workspace.toolbox.ringPage", nullptr, &workspace::makeToolPage<ui::RingTool>, nullptr,
         &askRingsForTheirState},
        {"flange", nullptr, nullptr, &workspace::makeToolPage<workspace::FlangeTool>,
         &workspace::passDarkModeToPage<workspace::FlangeTool>},
    };
}

} // namespace

// The limb's steps: rings, flange, anchor extension, edge curl and lengthening.
FamilyRegistration limbFamily()
{
    FamilyRegistration family;
    family.name = "limb";
    // Constriction has a tool id but no page or binder row of its own: the ring page sends its
    // requests, and bindRing wires them.
    family.toolIds = {
        {core::ToolRing, "ring"},
        {core::ToolConstriction, "constriction"},
        {core::ToolFlange, "flange"},
        {core::ToolAnchorExtension, "anchor_extension"},
        {core::ToolLegEdgeCurl, "leg_edge_curl"},
        {core::ToolLimbLengthening, "limb_lengthening"},
    };
    family.pages = &limbPages;
    family.recipes = {&tools::limb::ringToolRecipes, &tools::flange::flangeStepRecipes,
                      &tools::legedge::legEdgeCurlRecipes, &tools::limb::limbExtensionRecipes};
    family.tools = {
        placed(workspace::ContainerPart::tool(core::ToolConstriction), products::limbs, 240, 250),
        placed(workspace::ContainerPart::tool(core::ToolFlange), products::limbs, 250, 290),
        placed(workspace::ContainerPart::tool(core::ToolLegEdgeCurl), products::lowerLimb, 260, 410),
        placed(workspace::ContainerPart::tool(core::ToolAnchorExtension), products::lowerLimb, 270, 400),
        placed(workspace::ContainerPart::tool(core::ToolLimbLengthening), products::lowerLimb, 280, 560),
    };
    // Each row names the page keys it wires and the function to call. bindPageOf makes that
    // function from a binder, a page type and a key, which have to belong together.
    family.binders = {
        {"Ring", {"ring"}, {}, &bindRing},
        {"Flange", {kFlange}, {}, &bindPageOf<FlangeConnectionBinder, workspace::FlangeTool, kFlange>},
        {"AnchorExtension",
         {kAnchorExtension},
         {},
         &bindPageOf<AnchorExtensionConnectionBinder, ui::AnchorExtensionTool, kAnchorExtension>},
        {"LegEdgeCurl",
         {kLegEdgeCurl},
         {},
         &bindPageOf<LegEdgeCurlConnectionBinder, ui::LegEdgeCurlTool, kLegEdgeCurl>},
        {"LimbLengthening",
         {kLimbLengthening},
         {},
         &bindPageOf<LimbLengtheningConnectionBinder, ui::LimbLengtheningTool, kLimbLengthening>},
    };
    family.inputHandlers = {&tools::limb::addLimbToolModeHandlers};
    family.heardSteps = {{kLegEdgeCurl, core::ToolLegEdgeCurl}};
    family.completionTokens = {&tutorial::registerUpperExtremityEvents, &tutorial::registerLowerExtremityEvents};
    return family;
}

} // namespace fendral::app
