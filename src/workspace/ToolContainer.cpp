/*
 * Builds, wires and destroys the tools and handlers of one workspace from a list of recipes. The
 * recipes are flattened into two sorted lists, one for building and one for subscribing, and each
 * list is then walked from front to back. What a recipe creates comes back through addTool,
 * addSupportTool or own, and holds() is the test both walks use to see whether a part exists. The
 * ids of the container's own subscriptions are kept so that they can be removed again before the
 * parts go.
 */
#include "workspace/ToolContainer.h"

#include "core/events/EventBus.h"
#include "workspace/WorkspaceEvents.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace fendral::workspace {

namespace {

// Place 0 stands after every placed one; the stable sort keeps the recipes' order among equals.
int sortKey(int place)
{
    return place == 0 ? INT_MAX : place;
}

} // namespace

// A recipe with several places yields several steps here; build() later uses the first that fits.
// Places 20, 0 and 10 come out as 10, 20, 0.
std::vector<ToolContainer::BuildStep> ToolContainer::buildOrder(const std::vector<ToolRecipe>& recipes)
{
    std::vector<BuildStep> order;
    for (const ToolRecipe& recipe : recipes) {
        for (const BuildPlace& place : recipe.placement.built)
            order.push_back({recipe.part, place.groups, place.place});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const BuildStep& a, const BuildStep& b) { return sortKey(a.place) < sortKey(b.place); });
    return order;
}

std::vector<ToolContainer::RegistrationStep> ToolContainer::registrationOrder(const std::vector<ToolRecipe>& recipes)
{
    std::vector<RegistrationStep> order;
    for (const ToolRecipe& recipe : recipes) {
        if (recipe.subscribe && recipe.placement.subscribes >= 0)
            order.push_back({recipe.part, RegistrationStep::Action::Subscribe, recipe.placement.subscribes});
        if (recipe.reconfigure && recipe.placement.reconfigures >= 0)
            order.push_back(
                {recipe.part, RegistrationStep::Action::ReconfigureOnWorkspaceSelected, recipe.placement.reconfigures});
    }
    std::stable_sort(order.begin(), order.end(), [](const RegistrationStep& a, const RegistrationStep& b) {
        return sortKey(a.place) < sortKey(b.place);
    });
    return order;
}

ToolContainer::ToolContainer(core::EventBus* bus, GlobalContext* context, const ProductFlags& flags,
                             std::vector<ToolRecipe> recipes)
    : bus_(bus)
    , context_(context)
    , recipes_(std::move(recipes))
{
    // The destructor does not run for an object whose constructor throws, so the parts already
    // made are torn down here, in the same order as usual.
    try {
        build(productGroupOf(flags));
    } catch (...) {
        teardown();
        throw;
    }
}

ToolContainer::~ToolContainer()
{
    teardown();
}

// Groups are matched by bit: a step for GroupSplint | GroupAfo (32 + 64 = 96) is taken for a
// splint product (32) because 96 & 32 is not zero. The holds() test keeps a part from being made
// again at its later places. A product without any group bit gets no parts.
void ToolContainer::build(unsigned productGroups)
{
    for (const BuildStep& step : buildOrder(recipes_)) {
        if ((step.groups & productGroups) == 0 || holds(step.part))
            continue;
        const ToolRecipe* recipe = recipeFor(step.part);
        if (recipe && recipe->create)
            recipe->create(*this);
    }
}

void ToolContainer::registerAllEvents()
{
    // Every participant drops its earlier subscriptions before it subscribes, and so does the
    // container: registering again never delivers an event twice.
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    for (const RegistrationStep& step : registrationOrder(recipes_)) {
        const ToolRecipe* recipe = recipeFor(step.part);
        if (!holds(step.part) || !recipe)
            continue;
        if (step.action == RegistrationStep::Action::Subscribe)
            recipe->subscribe(*this);
        else
            subscribeReconfiguration(step.part);
    }
}

// The lambda holds the part by value and looks up the recipe and the part when the event arrives.
// It also holds this, which is why its id must be stored for teardown().
void ToolContainer::subscribeReconfiguration(const ContainerPart& part)
{
    if (!bus_)
        return;
    const std::uint64_t id = bus_->subscribe<WorkspaceSelectedEvent>(
        [this, part](WorkspaceSelectedEvent& event) {
            const ToolRecipe* recipe = recipeFor(part);
            if (recipe && recipe->reconfigure && holds(part))
                recipe->reconfigure(*this, event.name);
        },
        core::SubscriptionLifetime::Workspace);
    subscriptionIds_.push_back(id);
}

const ToolRecipe* ToolContainer::recipeFor(const ContainerPart& part) const
{
    for (const ToolRecipe& recipe : recipes_) {
        if (recipe.part == part)
            return &recipe;
    }
    return nullptr;
}

void* ToolContainer::ownedObject(const ContainerPart& part) const
{
    for (const OwnedEntry& entry : owned_) {
        if (entry.part == part)
            return entry.object.get();
    }
    return nullptr;
}

bool ToolContainer::holds(const ContainerPart& part) const
{
    switch (part.kind) {
    case ContainerPart::Kind::Tool:
        return tools_.count(static_cast<core::ToolId>(part.id)) > 0;
    case ContainerPart::Kind::SupportTool:
        return supportTools_.count(part.id) > 0;
    case ContainerPart::Kind::OwnedHandler:
        return ownedObject(part) != nullptr;
    }
    return false;
}

core::ITool* ToolContainer::findTool(core::ToolId id) const
{
    const auto it = tools_.find(id);
    return it == tools_.end() ? nullptr : it->second.get();
}

std::vector<core::ToolId> ToolContainer::toolIds() const
{
    std::vector<core::ToolId> ids;
    ids.reserve(tools_.size());
    for (const auto& entry : tools_)
        ids.push_back(entry.first);
    return ids;
}

// A null tool is ignored, so the id stays absent instead of mapping to null. A second tool under
// the same id replaces and destroys the first.
void ToolContainer::addTool(core::ToolId id, std::unique_ptr<core::ITool> tool)
{
    if (tool)
        tools_[id] = std::move(tool);
}

void ToolContainer::addSupportTool(int key, std::unique_ptr<ISupportTool> tool)
{
    if (tool)
        supportTools_[key] = std::move(tool);
}

void ToolContainer::teardown()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    supportTools_.clear();
    // Neither clearing a map nor clearing a vector promises the needed order, so the entries are
    // removed one by one from the end.
    while (!tools_.empty())
        tools_.erase(std::prev(tools_.end()));
    while (!owned_.empty())
        owned_.pop_back();
    while (!records_.empty())
        records_.pop_back();
}

} // namespace fendral::workspace
