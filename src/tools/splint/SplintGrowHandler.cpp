/*
 * Grows a copy of the working mesh on a worker and swaps the grown surface in as one undoable
 * command. A request claims busy_, puts the copy and its geometry stamp into a shared Result and
 * hands that to runSplintJob. The same Result comes back to complete(), which compares the stamp
 * with the mesh of that moment before it commits. The worker touches only the Result, so mesh
 * lookup, events and commands stay on the GUI thread.
 */
#include "tools/splint/SplintGrowHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/splint/GeometryStamp.h"
#include "geometry/splint/SplintGrow.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintJob.h"
#include "ui/panels/SplintRequestEvents.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

std::string toolText(const char* key)
{
    return toolMessage(key, "tool_splint_grow");
}

std::string growStatus(int percent)
{
    return percentMessage("splint_grow_status_fmt", percent);
}

} // namespace

// Shared by the compute and completion lambdas; the worker sets the grown surface before
// complete() is posted, so the two threads never use it at once. A null grown surface tells
// complete() that the grow failed.
struct SplintGrowHandler::Result {
    vtkSmartPointer<vtkPolyData> before;
    vtkSmartPointer<vtkPolyData> after;
    splint::GeometryStamp stamp;
};

SplintGrowHandler::SplintGrowHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
{ }

SplintGrowHandler::~SplintGrowHandler()
{
    // Clearing alive_ first turns steps still queued into no-ops; the wait then covers a worker
    // that is still computing or posting through the dispatcher.
    alive_->store(false);
    cancelled_.store(true);
    if (task_.valid()) {
        task_.wait();
    }
}

void SplintGrowHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(
        bus, bus->subscribe<ui::GrowActivateRequestedEvent>([this](ui::GrowActivateRequestedEvent&) { activate(); }));
    subscriptions_.add(bus, bus->subscribe<ui::ApplyGrowRequestedEvent>(
                                [this](ui::ApplyGrowRequestedEvent& e) { applyGrow(e.value, e.unitMode); }));
}

void SplintGrowHandler::publishFinished(bool success, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(GrowFinishedEvent{success, message});
    }
}

void SplintGrowHandler::publishProgress(int percent)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(GrowProgressEvent{percent, growStatus(percent)});
    }
}

void SplintGrowHandler::applyGrow(double value, int unitMode)
{
    bool idle = false;
    // Tests and claims in one atomic step. Every later way out has to release busy_, or all
    // further requests would be dropped.
    if (!busy_.compare_exchange_strong(idle, true)) {
        return;
    }
    cancelled_.store(false);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        // Released before the event goes out, so a request made in response to it is not dropped.
        busy_.store(false);
        publishFinished(false, toolText("status_failed_no_mesh_fmt"));
        return;
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(GrowStartedEvent{});
    }
    auto result = std::make_shared<Result>();
    result->before = mesh::deepCopyPolyData(working->polyData);
    result->stamp = splint::geometryStamp(working->polyData);
    // Captures by value because the worker may run it after applyGrow has returned.
    const auto grow = [value, unitMode](vtkPolyData* copy) {
        return unitMode != 0 ? splint::growByPercent(copy, value) : splint::growByMillimetres(copy, value);
    };
    runSplintJob(
        task_, deps_.dispatcher, alive_, [result, grow]() { result->after = grow(result->before); },
        [this](int percent) { publishProgress(percent); }, [this, result]() { complete(result); });
}

void SplintGrowHandler::complete(const std::shared_ptr<Result>& result)
{
    busy_.store(false);
    if (cancelled_.load()) {
        publishFinished(false, toolText("status_cancelled_fmt"));
        return;
    }
    if (!result->after) {
        publishFinished(false, toolText("status_failed_fmt"));
        return;
    }
    // Looked up afresh, since the mesh may have been replaced or removed while the worker ran.
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData || splint::geometryStamp(working->polyData) != result->stamp) {
        publishFinished(false, toolText("status_stale_fmt"));
        return;
    }
    // A missing command manager counts as a refusal too.
    const bool recorded =
        deps_.commandManager &&
        deps_.commandManager->executeCommand(std::make_unique<ReplaceWorkingSurfaceCommand>(
            deps_.meshModule, regionToolScene(deps_), deps_.eventBus, result->after, "SplintGrowCommand"));
    if (!recorded) {
        publishFinished(false, core::Lang::s("history_locked_hint").toStdString());
        return;
    }
    publishFinished(true, growStatus(100));
}

} // namespace fendral::tools::splint
