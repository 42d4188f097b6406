/*
 * Joins the slicing page, the 3D view and the reset event of the head slices to the head clinical
 * controller. Page signals go straight to the controller, which changes the slices; after a
 * removal or a move a second, queued call reads the slicer from the tool container and publishes
 * its rows on the bus. The rule throughout is to change first and publish after, so listeners do
 * not get outdated rows. bind serves one page, while bindView serves objects that last longer and
 * so guards its Qt connections against duplicates.
 */
#include "app/connections/HeadSlicerConnectionBinder.h"

#include "app/controllers/HeadClinicalController.h"
#include "core/events/EventBus.h"
#include "core/units/MeasurementFormat.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadSlicerRows.h"
#include "ui/panels/HeadSlicerTool.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceEvents.h"

#include <QPointer>

namespace fendral::app {

namespace {

// Publishes the slice rows as the HeadSlicer in the container holds them now. Without a container,
// a bus or a slicer of that class it publishes nothing, so callers need no checks of their own.
void republishSlices(workspace::ToolContainer* toolContainer, core::EventBus* bus)
{
    if (!toolContainer || !bus)
        return;
    if (auto* slicer = toolContainer->ownedHandler<tools::headanalysis::HeadSlicer>())
        tools::headanalysis::publishHeadSlicerSlicesReady(slicer, bus);
}

} // namespace

// Call this once for each page. The connections are not marked unique, so a second call with the
// same page and controller would make one click add or remove twice.
void HeadSlicerConnectionBinder::bind(ui::HeadSlicerTool* panel, HeadClinicalController* controller,
                                      core::EventBus* bus, workspace::ToolContainer* toolContainer)
{
    if (!panel || !controller)
        return;
    // The page receives the bus even when it is null; the check for a bus comes only after the
    // direct connections.
    panel->setEventBus(bus);
    using Page = ui::HeadSlicerTool;
    using Controller = HeadClinicalController;
    QObject::connect(panel, &Page::addLayerRequested, controller, &Controller::addSliceAt);
    QObject::connect(panel, &Page::autoSlicesRequested, controller, &Controller::autoPopulateSlicesIfEmpty);
    QObject::connect(panel, &Page::removeLayerRequested, controller, &Controller::removeSliceAt);
    QObject::connect(panel, &Page::layerZChanged, controller, &Controller::moveSlice);
    QObject::connect(panel, &Page::showPlanesToggled, controller, &Controller::showPlanes);
    QObject::connect(panel, &Page::showCoordinateAxesToggled, controller, &Controller::showCoordinateAxes);
    QObject::connect(panel, &Page::legendToggled, controller, &Controller::setLegendEnabled);
    QObject::connect(panel, &Page::focusSliceRequested, controller, &Controller::focusSlice);
    QObject::connect(panel, &Page::unfocusSliceRequested, controller, &Controller::endSlicePreview);
    QObject::connect(panel, &Page::headSlicerEditModeToggled, controller, &Controller::onEditModeToggled);
    QObject::connect(panel, &Page::headSlicerOverlayVisibilityChanged, controller, &Controller::setOverlayVisible);
    // Without a bus the page still controls the slices. Only the republishing and the reset
    // handler are left out.
    if (!bus)
        return;
    // After the controller's own handling, so the published rows are the new ones.
    QObject::connect(
        panel, &Page::removeLayerRequested, controller,
        [toolContainer, bus](double) { republishSlices(toolContainer, bus); }, Qt::QueuedConnection);
    // The signal's values are ignored because the rows are read afresh from the slicer. The
    // controller is the context object, so a queued call that is still waiting is dropped if the
    // controller is destroyed first.
    QObject::connect(
        panel, &Page::layerZChanged, controller,
        [toolContainer, bus](double, double) { republishSlices(toolContainer, bus); }, Qt::QueuedConnection);
    // The bus subscription is not tied to the page or the controller by Qt. These guarded pointers
    // turn null when either is deleted, and the handler tests them on each call.
    QPointer<Page> page(panel);
    QPointer<Controller> owner(controller);
    bus->subscribe<workspace::HeadSlicesResetEvent>(
        [page, owner, toolContainer, bus](workspace::HeadSlicesResetEvent&) {
            // The page and the controller are emptied before publishing, so the published rows
            // show the state after the reset. This publish can be immediate, since both changes
            // are finished by then.
            if (page)
                page->clearSlices();
            if (owner)
                owner->resetSlices();
            republishSlices(toolContainer, bus);
        });
}

void HeadSlicerConnectionBinder::bindView(viewport::VtkWidget* view, HeadClinicalController* controller,
                                          core::EventBus* bus)
{
    if (!view || !controller)
        return;
    // Both outlive a workspace: connect once.
    QObject::connect(view, &viewport::VtkWidget::hudLegendRowToggled, controller,
                     &HeadClinicalController::toggleOverlayRow, Qt::UniqueConnection);
    // Unit changes come from one shared notifier and not from the view, but they are connected
    // here so that they too are bound once and not once per page.
    QObject::connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, controller,
                     &HeadClinicalController::onUnitChanged, Qt::UniqueConnection);
    if (!bus)
        return;
    // The hover handler may be called after the view is gone, so it holds a guarded pointer and
    // does nothing once that is null.
    QPointer<viewport::VtkWidget> shown(view);
    bus->subscribe<viewport::HeadSlicerHoverInfoEvent>([shown](viewport::HeadSlicerHoverInfoEvent& event) {
        if (shown)
            shown->showFloatingLabel(event.visible, QString::fromStdString(event.text), event.x, event.y);
    });
}

} // namespace fendral::app
