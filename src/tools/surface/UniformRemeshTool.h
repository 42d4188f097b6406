#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/surface/WholeMeshEditToolDeps.h"

namespace fendral::tools::surface {

// Turns the remesh panel's request into a background UniformRemeshCommand (2 iterations,
// edge length taken from the surface). Publishes UniformRemeshBusyEvent {true, false}
// before handing the command over and {false, success} when it completes, also when it
// fails or changes nothing. Never an interaction mode. GUI thread only.
class UniformRemeshTool : public core::ITool {
public:
    explicit UniformRemeshTool(const WholeMeshEditToolDeps* deps);
    UniformRemeshTool(const UniformRemeshTool&) = delete;
    UniformRemeshTool& operator=(const UniformRemeshTool&) = delete;

    void registerEvents();
    void onRequest();

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return active; }

private:
    bool active = false;
    const WholeMeshEditToolDeps* deps;
    core::BusSubscriptions subscriptions;
};

} // namespace fendral::tools::surface
