#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/insoles/InsoleShell.h"

#include <functional>
#include <memory>

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::insoles {

struct InsolesShellHandlerDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
};

// The shell step (tool 30): closes the cropped sole ("default") into a solid by building its
// walls and flat base as "insoles_shell" through one undoable command, rebuilds an existing
// shell after each sculpt change (not undoable: it follows the sole), and reports every
// request with InsolesShellAppliedEvent. A failed build leaves the meshes and the history as
// they were. GUI thread only; the module, view and history must outlive it.
class InsolesShellHandler : public core::ITool {
public:
    static constexpr const char* kShellMeshName = "insoles_shell";

    explicit InsolesShellHandler(InsolesShellHandlerDeps deps);
    ~InsolesShellHandler() override = default;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void buildShell();
    void refreshShell();

private:
    void publishResult(bool success, const char* key);

    InsolesShellHandlerDeps deps_;
    geometry::insoles::InsoleShellService service_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace fendral::tools::insoles
