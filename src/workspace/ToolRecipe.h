#pragma once

#include "workspace/ToolCreationPlan.h"

#include <functional>
#include <string>
#include <vector>

namespace fendral::workspace {

class ToolContainer;

// One place of a part in the build order, for the product groups that get it there.
struct BuildPlace {
    unsigned groups = GroupEvery;
    int place = 0;
};

// Where a part stands in its workspace. The container makes the parts in ascending build
// place, each at the first of its places whose groups hold the product, and makes them
// subscribe and reconfigure in ascending place of one subscription order (a reconfiguration
// subscribes WorkspaceSelectedEvent for the container, so its place against the tools' own
// subscriptions decides who hears the event first). Place 0 is after every placed one, in the
// order of the recipes; a subscription place below 0 means the operation is never run.
struct ToolPlacement {
    std::vector<BuildPlace> built = {BuildPlace{}};
    int subscribes = 0;
    int reconfigures = 0;
};

// How the tool container makes one part and lets it subscribe: create builds the object
// with its dependency record and hands it to the container (addTool, addSupportTool or
// own); subscribe makes its bus subscriptions; reconfigure adapts it to the product name
// of a WorkspaceSelectedEvent. Empty operations are skipped. The placement is given by the
// part's family; a recipe without one is made for every product, after the placed parts.
struct ToolRecipe {
    ContainerPart part;
    ToolPlacement placement;
    std::function<void(ToolContainer&)> create;
    std::function<void(ToolContainer&)> subscribe;
    std::function<void(ToolContainer&, const std::string& productName)> reconfigure;
};

} // namespace fendral::workspace
