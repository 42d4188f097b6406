/*
 * Turns a request into one undoable change of the working surface, in three stages: a copy on the
 * GUI thread, the smoothing on an async worker, and a finish posted back through the dispatcher.
 * The busy flag spans all three, so the remembered surface and its modification time belong to a
 * single request. Every accepted request that is finished ends in one closing busy event, whether
 * or not its result was applied.
 */
#include "tools/helmet/HelmetSmoothTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/surface/HelmetSurfaceSmoothing.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/helmet/HelmetSmoothCommand.h"
#include "tools/helmet/HelmetSmoothingEvents.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools {

HelmetSmoothTool::HelmetSmoothTool(const HelmetSmoothToolDeps* deps, HelmetSurfaceSmoother smoother)
    : deps_(deps)
    , smoother_(smoother ? std::move(smoother) : HelmetSurfaceSmoother([](vtkPolyData* mesh) {
        return geometry::surface::smoothHelmetSurface(mesh).value;
    }))
{ }

HelmetSmoothTool::~HelmetSmoothTool()
{
    // The flag goes down before the wait, because the worker may still post its finish while the
    // destructor waits. The posted closure shares ownership of the flag, so it can read it after
    // the tool is gone and then leaves the dangling this untouched.
    alive_->store(false);
    if (task_.valid()) {
        task_.wait();
    }
}

void HelmetSmoothTool::registerEvents()
{
    // Dropping the earlier subscription first lets this be called again without one request
    // arriving twice.
    subscriptions_.clear();
    if (!deps_ || !deps_->eventBus) {
        return;
    }
    subscriptions_.add(deps_->eventBus, deps_->eventBus->subscribe<HelmetSmoothRequestedEvent>(
                                            [this](HelmetSmoothRequestedEvent&) { onRequest(); }));
}

void HelmetSmoothTool::onRequest()
{
    bool idle = false;
    // Tests and takes the flag in one step. From here on every way out has to clear it again, or
    // all later requests would be ignored.
    if (!busy_.compare_exchange_strong(idle, true)) {
        return;
    }
    const mesh::Mesh* mesh = deps_ ? mesh::workingMesh(deps_->meshModule) : nullptr;
    // Without a dispatcher the result could never come back, so the request is treated
    // like one without a surface.
    if (!mesh || !mesh->polyData || !deps_->dispatcher) {
        busy_.store(false);
        return;
    }
    // Held weakly: if the surface is deleted during the smoothing this turns null, so a new
    // surface at the same address cannot pass for the old one.
    requestedSurface_ = mesh->polyData;
    requestedSurfaceTime_ = mesh->polyData->GetMTime();
    vtkSmartPointer<vtkPolyData> before = mesh::deepCopyPolyData(mesh->polyData);
    publishBusy(true, false);
    startSmoothing(std::move(before));
}

void HelmetSmoothTool::startSmoothing(vtkSmartPointer<vtkPolyData> before)
{
    // busy is cleared only once the previous completion ran, so this never blocks for long.
    if (task_.valid()) {
        task_.wait();
    }
    core::IMainThreadDispatcher* dispatcher = deps_->dispatcher;
    // The worker gets its own copies of the smoother, the flag and the dispatcher pointer and
    // reads no member of the tool; this is only carried along for the posted finish.
    task_ = std::async(std::launch::async,
                       [this, dispatcher, alive = alive_, smoother = smoother_, before = std::move(before)]() {
                           vtkSmartPointer<vtkPolyData> result;
                           try {
                               result = smoother(before);
                           } catch (...) {
                               // A throwing smoother counts as one without a result. The post
                               // below must still happen, since only the finish clears the busy
                               // flag.
                               result = nullptr;
                           }
                           dispatcher->post([this, alive, before, result]() {
                               if (alive->load()) {
                                   finishSmoothing(before, result);
                               }
                           });
                       });
}

void HelmetSmoothTool::finishSmoothing(const vtkSmartPointer<vtkPolyData>& before,
                                       const vtkSmartPointer<vtkPolyData>& result)
{
    bool applied = false;
    try {
        // The order matters: commitResult is the one test that changes anything, so it runs only
        // after the result proved non-empty and the surface unchanged.
        applied =
            result && result->GetNumberOfPoints() > 0 && workingSurfaceUnchanged() && commitResult(before, result);
    } catch (...) {
        applied = false;
    }
    requestedSurface_ = nullptr;
    publishBusy(false, applied);
    busy_.store(false);
}

bool HelmetSmoothTool::workingSurfaceUnchanged() const
{
    const mesh::Mesh* mesh = mesh::workingMesh(deps_->meshModule);
    // The pointer catches a replaced surface, the time an edit in place. A surface copied at time
    // 500 and edited since to 512 is still the same object, but 512 differs from 500 and the
    // result is dropped.
    return mesh && mesh->polyData && mesh->polyData == requestedSurface_.GetPointer() &&
           mesh->polyData->GetMTime() == requestedSurfaceTime_;
}

bool HelmetSmoothTool::commitResult(const vtkSmartPointer<vtkPolyData>& before,
                                    const vtkSmartPointer<vtkPolyData>& result)
{
    core::CommandManager* commands = deps_->commandManager;
    if (!commands || !deps_->sceneView) {
        return false;
    }
    auto command =
        std::make_unique<HelmetSmoothCommand>(deps_->meshModule, deps_->sceneView, before, result, deps_->eventBus);
    // The history refuses while a background command runs or a hold is active; the result
    // is then not shown at all, because a change outside the history could not be undone.
    if (commands->rejectIfBusy("pushCommand", command.get())) {
        return false;
    }
    command->execute();
    if (!commands->pushCommand(std::move(command))) {
        // The first command was moved into the refused push and can't be used here, so a temporary
        // one built from the same two snapshots puts the old surface back.
        HelmetSmoothCommand(deps_->meshModule, deps_->sceneView, before, result, deps_->eventBus).undo();
        return false;
    }
    return true;
}

void HelmetSmoothTool::publishBusy(bool busy, bool succeeded)
{
    if (deps_ && deps_->eventBus) {
        deps_->eventBus->publish(HelmetSmoothBusyEvent{busy, succeeded});
    }
}

} // namespace fendral::tools
