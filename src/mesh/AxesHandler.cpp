/*
 * Turns the gizmo's drag events into a live preview and one final command. A drag runs through
 * onStarted, onTranslate for each step and onStopped; they share active and offset, and steps
 * outside a started drag are ignored. During the drag only actor transforms change, while offset
 * sums the steps for the command made at the end. Undo, redo and completed alignment operations
 * also lead to a rebuild of the gizmo, so its arrows follow the mesh.
 */
#include "mesh/AxesHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Axes.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/IMeshModule.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

namespace fendral::mesh {

AxesHandler::AxesHandler()
    : axes(std::make_shared<Axes>())
{ }

AxesHandler::~AxesHandler() = default;

void AxesHandler::registerEvents(core::EventBus* bus, core::CommandManager* commandManager, IMeshModule* meshModule,
                                 AxesDragView view)
{
    // Cleared before the new bus is stored, so registering again starts from an empty set. A null
    // bus still replaces the stored pointers but subscribes to nothing.
    subscriptions_.clear();
    bus_ = bus;
    commandManager_ = commandManager;
    meshModule_ = meshModule;
    view_ = std::move(view);
    if (!bus_) {
        return;
    }
    // The callbacks capture this, so the subscriptions must not outlive the handler.
    subscriptions_.add(bus_, bus_->subscribe<AxesTranslateStartedEvent>(
                                 [this](AxesTranslateStartedEvent& event) { onStarted(event.axis); },
                                 core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus_, bus_->subscribe<AxesTranslateEvent>(
                                 [this](AxesTranslateEvent& event) { onTranslate(event.axis, event.step); },
                                 core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus_,
                       bus_->subscribe<AxesTranslateStoppedEvent>([this](AxesTranslateStoppedEvent&) { onStopped(); },
                                                                  core::SubscriptionLifetime::Workspace));
    subscriptions_.add(
        bus_, bus_->subscribe<UndoRedoPerformedEvent>([this](UndoRedoPerformedEvent&) { rebuildGizmoIfPlaced(); },
                                                      core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus_, bus_->subscribe<AlignmentOperationCompletedEvent>(
                                 [this](AlignmentOperationCompletedEvent&) { rebuildGizmoIfPlaced(); },
                                 core::SubscriptionLifetime::Workspace));
}

void AxesHandler::onStarted(std::int32_t startedAxis)
{
    active = true;
    axis = startedAxis;
    offset = {0.0, 0.0, 0.0};
    if (view_.renderer) {
        InteractiveRenderThrottle::instance().beginInteraction(view_.renderer);
    }
}

void AxesHandler::onTranslate(std::int32_t movedAxis, double step)
{
    if (!active || !meshModule_ || !view_.renderWindow || movedAxis < 0 || movedAxis > 2) {
        return;
    }
    // Summed before the mesh is looked up, so the total covers the whole drag; steps of 1.5 and
    // -0.5 on axis 0 leave {1.0, 0, 0}.
    offset[static_cast<std::size_t>(movedAxis)] += step;
    Mesh* working = meshModule_->meshHandler() ? meshModule_->meshHandler()->getMesh("default") : nullptr;
    if (working && working->actor) {
        // A fresh transform takes over the current matrix and adds this step, so earlier steps
        // stay in the preview.
        auto transform = vtkSmartPointer<vtkTransform>::New();
        if (vtkLinearTransform* current = working->actor->GetUserTransform()) {
            transform->SetMatrix(current->GetMatrix());
        }
        // With PostMultiply the step applies after the current matrix, that is along the world
        // axis even if that matrix holds a rotation.
        transform->PostMultiply();
        double delta[3] = {0.0, 0.0, 0.0};
        delta[movedAxis] = step;
        transform->Translate(delta);
        working->actor->SetUserTransform(transform);
        if (HeadMarkerHandler* headMarkers = meshModule_->headMarkerHandler()) {
            for (const auto& marker : headMarkers->markers) {
                if (marker && marker->mesh && marker->mesh->actor) {
                    // Markers take the mesh's whole transform, replacing their own, so both move
                    // as one body.
                    marker->mesh->actor->SetUserTransform(transform);
                }
            }
        }
    }
    InteractiveRenderThrottle::instance().renderIfDue(view_.renderWindow);
}

void AxesHandler::onStopped()
{
    if (!active || !commandManager_ || !meshModule_ || !view_.renderWindow) {
        return;
    }
    // A drag that ends where it began runs no command and so adds no undo step.
    if (offset != std::array<double, 3>{0.0, 0.0, 0.0} && view_.makeTranslateCommand) {
        // The completion is announced only when the translation actually ran.
        if (commandManager_->executeCommand(view_.makeTranslateCommand(offset)) && bus_) {
            bus_->publish(AlignmentOperationCompletedEvent{});
        }
    }
    // Rebuilt after the command and before the final render, so that frame shows the arrows around
    // the target's present bounds.
    if (translationGizmo && translationGizmo->isShown()) {
        translationGizmo->rebuild();
    }
    // endInteraction closes what onStarted began for the same renderer; without a renderer nothing
    // was begun and a plain render is enough.
    if (view_.renderer) {
        InteractiveRenderThrottle::instance().endInteraction(view_.renderer, view_.renderWindow);
    } else {
        InteractiveRenderThrottle::instance().renderNow(view_.renderWindow);
    }
    // Last, because the command above still reads offset.
    reset();
}

void AxesHandler::rebuildGizmoIfPlaced()
{
    // Asks for renderer and target rather than isShown. After detach the target is still held but
    // the renderer is null, so a hidden gizmo does not come back.
    if (translationGizmo && translationGizmo->renderer() && translationGizmo->targetActor()) {
        translationGizmo->rebuild();
    }
}

void AxesHandler::reset()
{
    active = false;
    axis = -1;
    offset = {0.0, 0.0, 0.0};
}

} // namespace fendral::mesh
