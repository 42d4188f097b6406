/*
 * Describes the splint family as data: the function at the end fills one FamilyRegistration and
 * returns it by value. Pages, recipes, binders and input handlers are stored as function pointers,
 * so no page is built and no signal connected while the record is filled. The step key ties the
 * parts together, since a page is listed under it and the matching binder row names it again. Tool
 * ids form a separate set, joined to the steps by the placement rows and one heard step.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/SplintConnectionBinders.h"
#include "app/connections/WiringSupport.h"
#include "geometry/splint/SplintToolIds.h"
#include "tools/splint/SplintToolRecipes.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/StrapSlotTool.h"

namespace fendral::app {

namespace {

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can, as the binder rows need. splintPages spells the same keys as literals,
// so a renamed key has to change in both places.
constexpr char kGrow[] = "splint_grow";
constexpr char kPattern[] = "splint_pattern";
constexpr char kFlare[] = "splint_flare";
constexpr char kStrapSlot[] = "strap_slot";
constexpr char kBridge[] = "splint_bridge";
constexpr char kPalmarCut[] = "palmar_cut";

workspace::ToolPages splintPages()
{
    return {
        {"splint_grow", "tutorial.workspace.toolbox.splintGrowPage", nullptr,
         &workspace::makeToolPage<ui::SplintGrowTool>},
        {"splint_pattern", "tutorial.workspace.toolbox.splintPatternPage", nullptr,
         &workspace::makeToolPage<ui::SplintPatternTool>},
        {"splint_flare", "tutorial.workspace.toolbox.splintFlarePage", nullptr,
         &workspace::makeToolPage<ui::SplintFlareTool>},
        {"splint_bridge", "tutorial.workspace.toolbox.splintBridgePage", nullptr,
         &workspace::makeToolPage<ui::SplintBridgeTool>},
        {"strap_slot", "tutorial.workspace.toolbox.strapSlotPage", nullptr,
         &workspace::makeToolPage<ui::StrapSlotTool>},
        {"palmar_cut", "tutorial.workspace.toolbox.palmarCutPage", nullptr,
         &workspace::makeToolPage<ui::PalmarCutTool>},
    };
}

} // namespace

// The splint's steps: grow, pattern, flare, bridge, strap slots and palmar cut.
FamilyRegistration splintFamily()
{
    FamilyRegistration family;
    family.name = "splint";
    // These names belong to tool ids and are not always step keys: the palmar cut tool is
    // "splint_palmar_cut" here, but its page and binder use "palmar_cut". The belt and the two
    // pickers get a name only, with no page or placement in this family.
    family.toolIds = {
        {core::ToolSplintBelt, "splint_belt"},     {core::ToolSplintPattern, "splint_pattern"},
        {core::ToolSplintGrow, "splint_grow"},     {core::ToolSplintPalmarCut, "splint_palmar_cut"},
        {core::ToolSplintFlare, "splint_flare"},   {core::ToolSplintFlarePicker, "splint_flare_picker"},
        {core::ToolSplintBridge, "splint_bridge"}, {core::ToolSplintBridgePicker, "splint_bridge_picker"},
        {core::ToolStrapSlot, "strap_slot"},
    };
    family.pages = &splintPages;
    family.recipes = {&tools::splint::splintToolRecipes};
    // The product set differs by row: flare and strap slot are placed for splintAfo, grow for
    // products::grow, the rest for products::splint.
    family.tools = {
        placed(workspace::ContainerPart::tool(core::ToolSplintPattern), products::splint, 570, 450),
        placed(workspace::ContainerPart::tool(core::ToolSplintPalmarCut), products::splint, 580, 470),
        placed(workspace::ContainerPart::tool(core::ToolSplintBridge), products::splint, 590, 490),
        placed(workspace::ContainerPart::tool(core::ToolSplintFlare), products::splintAfo, 600, 480, 170),
        placed(workspace::ContainerPart::tool(core::ToolStrapSlot), products::splintAfo, 610, 500),
        placed(workspace::ContainerPart::tool(core::ToolSplintGrow), products::grow, 630, 460),
    };
    // Each row gives its key twice, in the list and as the last template argument, and the two
    // must agree. The binder class must also fit the page type beside it, as
    // SplintStrapConnectionBinder does with StrapSlotTool.
    family.binders = {
        {"SplintGrow", {kGrow}, {}, &bindPageOf<SplintGrowConnectionBinder, ui::SplintGrowTool, kGrow>},
        {"SplintPattern", {kPattern}, {}, &bindPageOf<SplintPatternConnectionBinder, ui::SplintPatternTool, kPattern>},
        {"SplintFlare", {kFlare}, {}, &bindPageOf<SplintFlareConnectionBinder, ui::SplintFlareTool, kFlare>},
        {"SplintStrap", {kStrapSlot}, {}, &bindPageOf<SplintStrapConnectionBinder, ui::StrapSlotTool, kStrapSlot>},
        {"SplintBridge", {kBridge}, {}, &bindPageOf<SplintBridgeConnectionBinder, ui::SplintBridgeTool, kBridge>},
        {"SplintPalmarCut",
         {kPalmarCut},
         {},
         &bindPageOf<SplintPalmarCutConnectionBinder, ui::PalmarCutTool, kPalmarCut>},
    };
    family.inputHandlers = {&tools::splint::addSplintToolModeHandlers};
    // Flare is entered by its key alone, while bridge also carries its tool id; the other four
    // steps have no entry.
    family.heardSteps = {{kFlare}, {kBridge, core::ToolSplintBridge}};
    family.completionTokens = {&tutorial::registerSplintEvents};
    return family;
}

} // namespace fendral::app
