#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/surface/ISmoothingStrategy.h"
#include "tools/surface/WholeMeshEditToolDeps.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace fendral::mesh {
struct SmoothingRequestedEvent;
struct SmoothingRequestedWithoutCommandEvent;
} // namespace fendral::mesh

namespace fendral::tools::surface {

// Smooths the working mesh ("default") for the smoothing panel as an undoable background
// SmoothingCommand, with the parameters of the workspace's smoothing strategy; runs the light
// after-sculpt smoothing the same way (recorded, in the background); and answers every load or replacement of the
// working mesh with a smoothing recommendation (MeshSmoothingAnalysisCompletedEvent, reset
// first, then the result).
//
// The analysis runs on the global Qt thread pool on a deep copy; only the latest request's
// result is published, on the GUI thread, and none once the tool is gone. Everything else
// runs on the GUI thread. Never an interaction mode.
class SmoothingTool : public core::ITool {
public:
    // Shared by the tool and its analysis jobs.
    struct AliveSentinel {
        std::atomic<bool> alive{true};
        std::atomic<std::uint64_t> requestCounter{0};
    };

    explicit SmoothingTool(const WholeMeshEditToolDeps* deps);
    ~SmoothingTool() override;
    SmoothingTool(const SmoothingTool&) = delete;
    SmoothingTool& operator=(const SmoothingTool&) = delete;

    void registerEvents();
    void onSmoothingRequested(const mesh::SmoothingRequestedEvent& request);
    void onSmoothingWithoutCommand(const mesh::SmoothingRequestedWithoutCommandEvent& request);
    void analyzeWorkingMesh();
    // Workspace-selection hook: takes the strategy of the product with that display name.
    void onWorkspaceSelected(const std::string& productName);

    const geometry::surface::ISmoothingStrategy& strategy() const { return *smoothingStrategy; }

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return active; }

private:
    geometry::surface::SmoothingParams parametersFor(const mesh::SmoothingRequestedEvent& request) const;

    bool active = false;
    const WholeMeshEditToolDeps* deps;
    std::unique_ptr<geometry::surface::ISmoothingStrategy> smoothingStrategy;
    std::shared_ptr<AliveSentinel> sentinel = std::make_shared<AliveSentinel>();
    core::BusSubscriptions subscriptions;
};

} // namespace fendral::tools::surface
