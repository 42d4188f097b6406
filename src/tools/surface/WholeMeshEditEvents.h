#pragma once

#include <cstdint>
#include <string>

// Events of the densify, uniform remesh and smoothing tools.

namespace fendral::tools::surface {

// {true, false} when a densify starts; {false, whether the command succeeded} when it ends.
struct DensifyBusyEvent {
    bool busy = false;
    bool succeeded = false;
    std::string failureKey; // translation key of a refusal; empty otherwise
};

// The same pair for a uniform remesh.
struct UniformRemeshBusyEvent {
    bool busy = false;
    bool succeeded = false;
};

// All false or 0 when an analysis of the working mesh starts (clearing an earlier
// recommendation); the analysis result when it ends.
struct MeshSmoothingAnalysisCompletedEvent {
    bool needsSmoothing = false;
    double roughness = 0.0;
    std::int32_t spikeCount = 0;
    std::int32_t pointCount = 0;
};

// Events these tools receive from subsystems whose own event headers do not exist yet.
// Each is owned by its publisher and moves to that publisher's events header when the
// publisher is built.

// Import panel: densify the working mesh (it sends levels 0, edge length 1.2 mm and the
// vertex count the user chose).
struct DensifyRequestedEvent {
    std::int32_t subdivisionLevels = 0;
    double targetEdgeLength = 0.0;
    std::int64_t targetVertexCount = 0;
};

// Remesh panel: remesh the working mesh uniformly.
struct UniformRemeshRequestedEvent { };

} // namespace fendral::tools::surface
