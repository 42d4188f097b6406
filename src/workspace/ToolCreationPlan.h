#pragma once

#include "core/tools/ToolId.h"
#include "workspace/ProductFlags.h"

namespace fendral::workspace {

// The handlers a workspace's tool container owns although they have no tool mode.
enum class OwnedHandler {
    HeadSlicer,
    TrigonocephalyBackendTool,
    DynamicSliceBackendTool,
    AsymmetryBackendTool,
    BasicAnthropometryBackendTool,
    CranialCaptureHandler,
    HsdLayerManager,
    CranialSymmetryHandler,
    CurvatureHeatmapHandler,
    HelmetTargetHandler,
    HelmetShellPipelineHandler,
    ApplyJobGate,
    FootLandmarkStore,
    // The helmet design of the workspace, made before the helmet handlers that write it.
    HelmetDesign,
    // The helmet workspace's timeline of the patient's head scans; reads the helmet design.
    CranialTimelineHandler,
};

// One object of the tool container: a tool under its ToolId, a support tool under its key,
// or an owned handler.
struct ContainerPart {
    enum class Kind { Tool, SupportTool, OwnedHandler };

    Kind kind = Kind::Tool;
    int id = 0;

    static ContainerPart tool(core::ToolId toolId) { return {Kind::Tool, toolId}; }
    static ContainerPart supportTool(int key) { return {Kind::SupportTool, key}; }
    static ContainerPart owned(OwnedHandler handler) { return {Kind::OwnedHandler, static_cast<int>(handler)}; }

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
