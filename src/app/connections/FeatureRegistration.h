#pragma once

#include "app/connections/WorkspaceStepConnectionBinder.h"
#include "core/tools/ToolId.h"
#include "tutorial/StepCompletionWatcher.h"
#include "viewport/input/ToolModeHandlers.h"
#include "workspace/ToolPageRegistration.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::app {

struct WorkspaceWiring;

// A tool mode of a family and its text name, as logs and the tutorials' step tokens store it.
struct ToolIdRegistration {
    core::ToolId id = core::ToolNone;
    const char* name = nullptr;
};

// One tool or handler of a family and where it stands in the workspace: the product groups
// that get it with its place in the build order, and its places in the subscription order.
struct ToolRegistration {
    workspace::ContainerPart part;
    workspace::ToolPlacement placement;
};

// A part built at one place for one set of product groups, that subscribes at a place and is
// reconfigured for the product at another (below 0: never).
ToolRegistration placed(workspace::ContainerPart part, unsigned groups, int built, int subscribes = -1,
                        int reconfigures = -1);

// The product groups families place their parts for.
namespace products {
constexpr unsigned every = workspace::GroupEvery;
constexpr unsigned limbs = workspace::GroupGeneric | workspace::GroupLowerExtremity | workspace::GroupUpperExtremity;
constexpr unsigned lowerLimb = workspace::GroupGeneric | workspace::GroupLowerExtremity;
constexpr unsigned upperLimb = workspace::GroupGeneric | workspace::GroupUpperExtremity;
constexpr unsigned heads =
    workspace::GroupGeneric | workspace::GroupHeadSocketAnalyses | workspace::GroupHeadSocketDesign;
constexpr unsigned headAnalyses = workspace::GroupGeneric | workspace::GroupHeadSocketAnalyses;
constexpr unsigned helmetDesign = workspace::GroupGeneric | workspace::GroupHeadSocketDesign;
constexpr unsigned trimLines = workspace::GroupGeneric | workspace::GroupLowerExtremity |
                               workspace::GroupHeadSocketDesign | workspace::GroupAfo | workspace::GroupInsoles;
constexpr unsigned insoles = workspace::GroupGeneric | workspace::GroupInsoles;
constexpr unsigned feet = workspace::GroupGeneric | workspace::GroupAfo | workspace::GroupInsoles;
constexpr unsigned splint = workspace::GroupGeneric | workspace::GroupSplint;
constexpr unsigned splintAfo = workspace::GroupGeneric | workspace::GroupSplint | workspace::GroupAfo;
constexpr unsigned holes = heads | workspace::GroupSplint | workspace::GroupAfo;
constexpr unsigned grow = workspace::GroupGeneric | workspace::GroupSplint | workspace::GroupAfo |
                          workspace::GroupLowerExtremity | workspace::GroupHeadSocketDesign;
constexpr unsigned moulds = workspace::GroupGeneric | workspace::GroupAfo | workspace::GroupLowerExtremity;
constexpr unsigned scoliosis = workspace::GroupGeneric | workspace::GroupScoliosis;
} // namespace products

// One binder of the workspace wiring: the step keys of its family's pages it binds (none for
// a binder of the whole workspace), the binders it must follow and how it binds. A bus and a
// Qt signal call their subscribers in the order they subscribed, so a binder whose handlers
// of an event or signal must run after another binder's names that binder in after.
struct BinderRegistration {
    const char* name = nullptr;
    std::vector<const char*> pages;
    std::vector<const char*> after;
    void (*bind)(const WorkspaceWiring& wiring) = nullptr;
};

// A family of features, declared once: its tool modes with their names, its pages as the toolbox builds them, the pages
// the toolbox makes itself or that join it later, the recipes of its tools and handlers with the place of each in the
// workspace, the binders of the wiring table and its product connectors, wired after the table for the products that
// have them, the steps among its pages whose handlers hear when the page is shown or left, and the tables of its tours'
// completion tokens (app/connections/FamilyCompletionTokens.h). Every page of a family
// is bound by one of its binders or connectors. The places are one numbering shared by every family (in steps of ten,
// so a part can stand between two without renumbering): what is built or subscribes first, in which family, is decided
// there.
struct FamilyRegistration {
    const char* name = nullptr;
    std::vector<ToolIdRegistration> toolIds;
    std::vector<workspace::ToolPageRegistration> (*pages)() = nullptr;
    std::vector<const char*> otherPages;
    std::vector<std::vector<workspace::ToolRecipe> (*)()> recipes;
    std::vector<ToolRegistration> tools;
    std::vector<BinderRegistration> binders;
    std::vector<BinderRegistration> connectors;
    // The input router's entries for the family's tool modes.
    std::vector<viewport::ToolModeHandlerRecipe> inputHandlers;
    std::vector<HeardStep> heardSteps;
    std::vector<tutorial::StepCompletionWatcher::Registry> completionTokens;
};

FamilyRegistration sessionFamily();
FamilyRegistration sharedFamily();
FamilyRegistration headFamily();
FamilyRegistration helmetFamily();
FamilyRegistration insolesFamily();
FamilyRegistration limbFamily();
FamilyRegistration splintFamily();
FamilyRegistration scoliosisFamily();

// The one list of families, from which the binder table and the program's tool recipes and
// their places are built.
const std::vector<FamilyRegistration>& featureFamilies();

// The program's recipes, family after family, each with the placement its family gives it.
// Throws std::invalid_argument when a family makes a part it does not place, places a part
// it makes no recipe for, places a tool whose mode it does not declare, or a part is placed
// twice (in one family or two), or when two parts share a build place or a subscription
// place (the order would be the listing's), or when checkToolIds refuses the families.
std::vector<workspace::ToolRecipe> placedRecipes(const std::vector<FamilyRegistration>& families);

// Throws std::invalid_argument when a tool mode or a name is declared twice (in one family or
// two), or a mode without a name.
void checkToolIds(const std::vector<FamilyRegistration>& families);

// The families' entries of the input router's table, family after family.
std::vector<viewport::ToolModeHandlerRecipe> toolModeHandlerRecipes(const std::vector<FamilyRegistration>& families);

// The text name the program's families give a tool mode ("crop", "head_alignment", ...);
// "unknown" for a value no family declares.
QString toolTypeName(std::int32_t id);

// The binders of the families in wiring order: family after family and binder after binder as
// listed, except that a binder waits for every binder its after names. Throws
// std::invalid_argument on a binder named twice, an after that names no binder, or binders
// that wait for each other. Pure.
std::vector<BinderRegistration> wiringOrder(const std::vector<FamilyRegistration>& families);

// The pages of the families, family after family and page after page as listed: what every
// workspace's toolbox is built with.
workspace::ToolPages familyToolPages(const std::vector<FamilyRegistration>& families);

// The heard steps of the families, family after family. Throws std::invalid_argument on a step
// heard twice (in one family or two) or a heard step that is none of its family's pages.
std::vector<HeardStep> heardSteps(const std::vector<FamilyRegistration>& families);

// The product connectors of the families in the same order, by the same rules.
std::vector<BinderRegistration> connectorOrder(const std::vector<FamilyRegistration>& families);

} // namespace fendral::app
