#pragma once

#include "core/tools/ITool.h"
#include "core/tools/ToolId.h"
#include "workspace/ISupportTool.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolCreationPlan.h"
#include "workspace/ToolRecipe.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {

struct GlobalContext;

// The owner of every tool and handler of one workspace. It makes exactly the parts the
// product needs (its recipes' build places filtered by the product's groups, in place
// order), hands every handler a dependency record of plain pointers copied from the
// GlobalContext and kept here for the container's life, makes every part subscribe in one
// fixed order (registerAllEvents, by the recipes' subscription places) and answers lookups by ToolId and type; a part
// the product lacks is looked up as null.
//
// Destruction (also of a partly built container when a constructor throws): the support
// tools, then the tools in descending ToolId order, then the owned handlers in reverse
// order of creation, then the dependency records. The container's own WorkspaceSelectedEvent
// subscriptions are removed first, so a late event never reaches a destroyed tool.
// GUI thread only.
class ToolContainer {
public:
    ToolContainer(core::EventBus* bus, GlobalContext* context, const ProductFlags& flags,
                  std::vector<ToolRecipe> recipes);
    ~ToolContainer();
    ToolContainer(const ToolContainer&) = delete;
    ToolContainer& operator=(const ToolContainer&) = delete;

    // One part made at one place of the build order for a set of product groups.
    struct BuildStep {
        ContainerPart part;
        unsigned groups = GroupEvery;
        int place = 0;
    };
    // One subscription or product reconfiguration at its place of the subscription order.
    struct RegistrationStep {
        enum class Action { Subscribe, ReconfigureOnWorkspaceSelected };
        ContainerPart part;
        Action action = Action::Subscribe;
        int place = 0;
    };
    // The build and subscription orders the container follows for these recipes. Pure.
    static std::vector<BuildStep> buildOrder(const std::vector<ToolRecipe>& recipes);
    static std::vector<RegistrationStep> registrationOrder(const std::vector<ToolRecipe>& recipes);

    // The one place where the parts subscribe to the bus, in the fixed registration order.
    // Called again, it replaces the subscriptions instead of adding a second set.
    void registerAllEvents();

    core::ITool* findTool(core::ToolId id) const;
    // Null when the id is absent or holds a tool of another class.
    template <typename T> T* getTool(core::ToolId id) const { return dynamic_cast<T*>(findTool(id)); }
    template <typename T> T* getSupportTool(int key) const
    {
        const auto it = supportTools_.find(key);
        return it == supportTools_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    // The owned handler of type T, or null when the container owns none.
    template <typename T> T* ownedHandler() const { return static_cast<T*>(ownedObject(ContainerPart::owned<T>())); }

    bool holds(const ContainerPart& part) const;
    // Tool ids in ascending order.
    std::vector<core::ToolId> toolIds() const;

    core::EventBus* bus() const { return bus_; }
    GlobalContext* context() const { return context_; }

    // For recipes: hand a made part over to the container.
    void addTool(core::ToolId id, std::unique_ptr<core::ITool> tool);
    void addSupportTool(int key, std::unique_ptr<ISupportTool> tool);
    template <typename T> T* own(std::unique_ptr<T> object)
    {
        return own(ContainerPart::owned<T>(), std::move(object));
    }
    // Owns the object as the given part, whatever its type (a stand-in for it).
    template <typename T> T* own(const ContainerPart& part, std::unique_ptr<T> object)
    {
        T* raw = object.get();
        owned_.push_back(
            OwnedEntry{part, std::shared_ptr<void>(object.release(), [](void* p) { delete static_cast<T*>(p); })});
        return raw;
    }
    // Keeps a dependency record for the container's life and returns its address.
    template <typename R> R* keepRecord(R record)
    {
        auto kept = std::make_shared<R>(std::move(record));
        records_.push_back(kept);
        return kept.get();
    }

private:
    struct OwnedEntry {
        ContainerPart part;
        // Sole owner; shared_ptr<void> only erases the type.
        std::shared_ptr<void> object;
    };

    void* ownedObject(const ContainerPart& part) const;
    void build(unsigned productGroups);
    const ToolRecipe* recipeFor(const ContainerPart& part) const;
    void subscribeReconfiguration(const ContainerPart& part);
    void teardown();

    core::EventBus* bus_ = nullptr;
    GlobalContext* context_ = nullptr;
    std::vector<ToolRecipe> recipes_;
    std::vector<std::shared_ptr<void>> records_;
    std::vector<OwnedEntry> owned_;
    std::map<core::ToolId, std::unique_ptr<core::ITool>> tools_;
    std::map<int, std::unique_ptr<ISupportTool>> supportTools_;
    std::vector<std::uint64_t> subscriptionIds_;
};

} // namespace fendral::workspace
