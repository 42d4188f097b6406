/*
 * Keeps the head clinical, mesh editing and session controllers supplied with the current
 * workspace's pointers and carries calls and events between them. A rebind copies the
 * dependencies, passes them to each controller and installs the callbacks through which the
 * session controller ends previews, refreshes the selected slice and clears head overlays.
 * Unbinding is a rebind with nothing but the bus. Bus events are turned into direct calls on the
 * head clinical controller.
 */
#include "app/controllers/ControllerHub.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/HeadClinicalController.h"
#include "app/controllers/MeshEditingController.h"
#include "core/events/EventBus.h"
#include "mesh/Axes.h"
#include "mesh/AxesHandler.h"
#include "mesh/IMeshModule.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QQuickWidget>

#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

namespace fendral::app {

ControllerHub::ControllerHub(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    headClinical_ = new HeadClinicalController(this);
    meshEditing_ = new MeshEditingController(this);
    session_ = new AppSessionController(this);
    connect(session_, &AppSessionController::workspaceDarkModeChanged, this, &ControllerHub::workspaceDarkModeChanged);
    connect(session_, &AppSessionController::navigateToWelcomeRequested, this,
            &ControllerHub::navigateToWelcomeRequested);
    connect(session_, &AppSessionController::loginSucceeded, this, &ControllerHub::loginSucceeded);
    connect(session_, &AppSessionController::loginFailed, this, &ControllerHub::loginFailed);
}

ControllerHub::~ControllerHub()
{
    // The session controller goes first because the callbacks installed by rebind reach into
    // headClinical_. Deleting a child also takes it out of its QObject parent, so the base
    // destructor does not delete it again.
    delete session_;
    delete meshEditing_;
    delete headClinical_;
}

void ControllerHub::rebind(const ControllerDeps& deps)
{
    deps_ = deps;
    // The hub's own bus replaces the one in deps whenever it has one, so all three controllers
    // share it.
    if (bus_)
        deps_.bus = bus_;
    headClinical_->rebind(deps_);
    meshEditing_->rebind(deps_);
    session_->rebind(deps_);

    session_->setStepChangedCallback([this]() { headClinical_->endSlicePreview(); });
    // A selected id of -1 means that no slice is previewed, and then there is nothing to refresh.
    session_->setSliceHistoryCallback([this]() {
        if (headClinical_->selectedSliceId() >= 0)
            headClinical_->refreshSelectedSliceView();
    });
    session_->setStepCleanupCallback([this]() { clearHeadOverlays(); });
}

void ControllerHub::clearHeadOverlays()
{
    if (!deps_.vtkWidget)
        return;
    // The flag drops even if the axes or the overlay renderer are already gone, so a later cleanup
    // does not look for them again.
    if (headClinical_->axesShown) {
        mesh::AxesHandler* axes = deps_.meshModule ? deps_.meshModule->axesHandler() : nullptr;
        vtkRenderer* overlay = deps_.vtkWidget->overlayRenderingHandler()
                                   ? deps_.vtkWidget->overlayRenderingHandler()->renderer()
                                   : nullptr;
        if (axes && axes->axes && overlay && overlay->HasViewProp(axes->axes->axesActor()))
            overlay->RemoveViewProp(axes->axes->axesActor());
        headClinical_->axesShown = false;
    }
    headClinical_->secondOverlayShown = false;
}

void ControllerHub::unbind()
{
    // The apply state is reset while the mesh editing controller still holds the old workspace's
    // pointers; the rebind below replaces them with nulls.
    meshEditing_->resetApplyState();
    ControllerDeps busOnly;
    busOnly.bus = bus_;
    rebind(busOnly);
}

void ControllerHub::setWorkspaceName(const QString& name)
{
    session_->setWorkspaceName(name);
}

void ControllerHub::stopBackgroundWork()
{
    meshEditing_->stopBackgroundWork();
}

void ControllerHub::subscribeToEventBus()
{
    if (!bus_)
        return;
    bus_->subscribe<viewport::HeadAlignmentHistoryReplayedEvent>([this](viewport::HeadAlignmentHistoryReplayedEvent&) {
        if (headClinical_)
            headClinical_->skipNextAlignment = true;
    });
    bus_->subscribe<viewport::HeadSlicerHoverMoveEvent>([this](viewport::HeadSlicerHoverMoveEvent& event) {
        if (headClinical_)
            headClinical_->onHeadSlicerHoverMove(event.x, event.y);
    });
    bus_->subscribe<viewport::HeadMarkerPlacedEvent>([this](viewport::HeadMarkerPlacedEvent& event) {
        if (headClinical_)
            headClinical_->onHeadMarkerPlaced(event.markerType);
    });
    session_->subscribeToEventBus();
}

} // namespace fendral::app
