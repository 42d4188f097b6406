/*
 * Turns smoothing requests from the event bus into background commands and keeps a smoothing
 * recommendation up to date for the working mesh. Both request handlers build a SmoothingCommand
 * and differ in where its parameters come from: the current strategy or the fixed after-sculpt
 * settings. A load or replacement of the surface starts an analysis on the thread pool, whose
 * result returns to the GUI thread through a queued call. The jobs share only the sentinel with
 * the tool, and its counter and flag decide whether a result may still be published.
 */
#include "tools/surface/SmoothingTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingAnalysis.h"
#include "geometry/surface/SmoothingStrategies.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/MeshEditEvents.h"
#include "tools/surface/SmoothingCommand.h"
#include "tools/surface/WholeMeshEditEvents.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <vtkPolyData.h>

namespace fendral::tools::surface {

namespace {

constexpr int standardStrategy = 0;

void publishAnalysis(core::EventBus* bus, const geometry::surface::SmoothingAnalysis& result)
{
    if (bus) {
        bus->publish(MeshSmoothingAnalysisCompletedEvent{result.needsSmoothing, result.roughness, result.spikeCount,
                                                         result.pointCount});
    }
}

// True while the tool lives and no later analysis has started. If request 5 starts while job 4 is
// running, job 4 finds 5 in the counter and its result is discarded.
bool isCurrent(const SmoothingTool::AliveSentinel& sentinel, std::uint64_t requestId)
{
    return sentinel.alive.load() && sentinel.requestCounter.load() == requestId;
}

} // namespace

SmoothingTool::SmoothingTool(const WholeMeshEditToolDeps* deps)
    : deps(deps)
    , smoothingStrategy(geometry::surface::makeSmoothingStrategy(standardStrategy))
{ }

SmoothingTool::~SmoothingTool()
{
    // The jobs hold the sentinel through their own shared pointers, so they can still read this
    // flag after the tool is destroyed.
    sentinel->alive.store(false);
}

void SmoothingTool::registerEvents()
{
    // Registering again replaces the earlier subscriptions, so one request does not start two
    // commands.
    subscriptions.clear();
    if (!deps || !deps->eventBus) {
        return;
    }
    core::EventBus* bus = deps->eventBus;
    subscriptions.add(bus, bus->subscribe<mesh::SmoothingRequestedEvent>(
                               [this](mesh::SmoothingRequestedEvent& request) { onSmoothingRequested(request); }));
    subscriptions.add(
        bus, bus->subscribe<mesh::SmoothingRequestedWithoutCommandEvent>(
                 [this](mesh::SmoothingRequestedWithoutCommandEvent& request) { onSmoothingWithoutCommand(request); }));
    subscriptions.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                               [this](mesh::DefaultMeshLoadedEvent&) { analyzeWorkingMesh(); }));
    subscriptions.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                               [this](DefaultMeshSurfaceReplacedEvent&) { analyzeWorkingMesh(); }));
}

// Picks a preset by level, then lets the request override single values. A negative level takes
// the strategy's defaults; 0, 2 and 3 take their own preset; 1 and anything above 3 take preset 1.
// For example, level 7 with iterations 0 and factor 0.05 gives preset 1 with its own iteration
// count and a pass band of 0.05.
geometry::surface::SmoothingParams SmoothingTool::parametersFor(const mesh::SmoothingRequestedEvent& request) const
{
    geometry::surface::SmoothingParams parameters;
    if (request.level < 0) {
        parameters = smoothingStrategy->defaultParameters();
    } else if (request.level == 0 || request.level == 2 || request.level == 3) {
        parameters = smoothingStrategy->parameters(request.level);
    } else {
        parameters = smoothingStrategy->parameters(1);
    }
    // Zero or a negative count means no override, and the preset's iterations stay.
    if (request.iterations >= 1) {
        parameters.iterations = request.iterations;
    }
    if (request.factor > 0.0) {
        parameters.passBand = static_cast<float>(request.factor);
    }
    return parameters;
}

void SmoothingTool::onSmoothingRequested(const mesh::SmoothingRequestedEvent& request)
{
    if (!deps || !deps->commandManager) {
        return;
    }
    deps->commandManager->executeCommandAsync(std::make_unique<SmoothingCommand>(
        deps->meshModule, deps->sceneView, std::make_unique<geometry::surface::MeasurementPreservingSmoother>(),
        parametersFor(request), deps->eventBus));
}

void SmoothingTool::onSmoothingWithoutCommand(const mesh::SmoothingRequestedWithoutCommandEvent& request)
{
    // Recorded and run in the background like every other smoothing, so undo and redo stay
    // true and a large scan does not freeze the window without a busy indicator.
    if (!deps || !deps->commandManager || !mesh::workingMesh(deps->meshModule)) {
        return;
    }
    deps->commandManager->executeCommandAsync(std::make_unique<SmoothingCommand>(
        deps->meshModule, deps->sceneView, std::make_unique<geometry::surface::MeasurementPreservingSmoother>(),
        geometry::surface::afterSculptSmoothingParams(request.iterations, request.factor), deps->eventBus));
}

void SmoothingTool::analyzeWorkingMesh()
{
    const mesh::Mesh* mesh = deps ? mesh::workingMesh(deps->meshModule) : nullptr;
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0) {
        return;
    }
    // Raising the counter outdates the jobs still running, so their results cannot overwrite the
    // reset published below.
    const std::uint64_t requestId = ++sentinel->requestCounter;
    core::EventBus* bus = deps->eventBus;
    publishAnalysis(bus, geometry::surface::SmoothingAnalysis{});

    // The snapshot is the task's alone: VTK frees a polydata twice when its last two
    // references are released on two threads at once.
    QThreadPool::globalInstance()->start(
        [sentinel = sentinel, copy = mesh::deepCopyPolyData(mesh->polyData), requestId, bus]() mutable {
            geometry::surface::SmoothingAnalysis result;
            try {
                result = geometry::surface::analyzeSmoothingNeed(copy);
            } catch (...) {
                // A surface the analysis cannot measure gets no recommendation.
                return;
            }
            // Releases the snapshot here on the worker, before the queued call exists, so the GUI
            // thread never holds a reference to it.
            copy = nullptr;
            QCoreApplication* app = QCoreApplication::instance();
            if (!isCurrent(*sentinel, requestId) || !app) {
                return;
            }
            // The inner lambda captures the sentinel and the bus but not the tool, which may be
            // gone by the time the event loop runs it.
            QMetaObject::invokeMethod(
                app,
                [sentinel, requestId, result, bus]() {
                    // Checked again because a newer request or the destructor can run on the GUI
                    // thread between queuing and delivery.
                    if (isCurrent(*sentinel, requestId)) {
                        publishAnalysis(bus, result);
                    }
                },
                Qt::QueuedConnection);
        });
}

void SmoothingTool::onWorkspaceSelected(const std::string& productName)
{
    // Affects later requests only; a command already created keeps its own copy of the parameters.
    smoothingStrategy = geometry::surface::makeSmoothingStrategy(productName);
}

} // namespace fendral::tools::surface
