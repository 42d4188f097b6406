#pragma once

#include "core/tools/ToolId.h"
#include "workspace/ProductFlags.h"

#include <string>
#include <typeinfo>

namespace fendral::workspace {

// The key of a type of handler the tool container owns although it has no tool mode: one
// number per type in the program, given when the type is first named, so no list of the
// families' handlers is kept; the type's name is kept with it for the refusals that name the
// part. Thread-safe.
int nextOwnedHandlerKey(const char* mangledTypeName);
template <typename T> int ownedHandlerKey()
{
    static const int key = nextOwnedHandlerKey(typeid(T).name());
    return key;
}
// The name of the type that was given key ("fendral::tools::DesignSession"), or "" for a key
// never given.
std::string ownedHandlerName(int key);

// One object of the tool container: a tool under its ToolId, a support tool under its key,
// or an owned handler under its type's key.
struct ContainerPart {
    enum class Kind { Tool, SupportTool, OwnedHandler };

    Kind kind = Kind::Tool;
    int id = 0;

    static ContainerPart tool(core::ToolId toolId) { return {Kind::Tool, toolId}; }
    static ContainerPart supportTool(int key) { return {Kind::SupportTool, key}; }
    template <typename T> static ContainerPart owned() { return {Kind::OwnedHandler, ownedHandlerKey<T>()}; }

    bool operator==(const ContainerPart& other) const { return kind == other.kind && id == other.id; }
    bool operator!=(const ContainerPart& other) const { return !(*this == other); }
    bool operator<(const ContainerPart& other) const { return kind != other.kind ? kind < other.kind : id < other.id; }
};

// The product groups of ProductFlags as bits; a part placed for a set of groups is made
// when the workspace's product is in the set. Generic is in every set.
enum ProductGroup : unsigned {
    GroupGeneric = 1u << 0,
    GroupLowerExtremity = 1u << 1,
    GroupUpperExtremity = 1u << 2,
    GroupHeadSocketAnalyses = 1u << 3,
    GroupHeadSocketDesign = 1u << 4,
    GroupSplint = 1u << 5,
    GroupAfo = 1u << 6,
    GroupInsoles = 1u << 7,
    GroupScoliosis = 1u << 8,
    GroupEvery = (1u << 9) - 1,
};

unsigned productGroupOf(const ProductFlags& flags);

} // namespace fendral::workspace
