#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/surface/WholeMeshEditToolDeps.h"

#include <atomic>
#include <memory>

namespace fendral::tools::surface {

struct DensifyRequestedEvent;

// Turns the import panel's densify request into a background DensifyCommand. Publishes
// DensifyBusyEvent {true, false} before handing the command to the command manager and
// {false, success} when it completes, also when the command fails or changes nothing; in
// between, the completion measures the working mesh and publishes MeshDensityCheckedEvent.
// Never an interaction mode. GUI thread only.
class DensifyTool : public core::ITool {
public:
    explicit DensifyTool(const WholeMeshEditToolDeps* deps);
    ~DensifyTool() override;
    DensifyTool(const DensifyTool&) = delete;
    DensifyTool& operator=(const DensifyTool&) = delete;

    void registerEvents();
    void onRequest(const DensifyRequestedEvent& request);

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return active; }

private:
    bool active = false;
    const WholeMeshEditToolDeps* deps;
    // Cleared by the destructor; a completion that arrives later leaves the workspace alone.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions;
};

} // namespace fendral::tools::surface
