/*
 * Connects the alignment page in two separate steps. One ties the page's signals to the controller
 * and the persistence service; the other subscribes to the bus for a controller and a workspace
 * and needs no page. Results travel back through the second step, which finds the page by its
 * toolbox key and drops an update when there is none.
 */
#include "app/connections/HeadAlignmentConnectionBinder.h"

#include "app/connections/SingleScanReportRequest.h"
#include "app/controllers/HeadClinicalController.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/SceneEvents.h"
#include "tools/head/AlignmentPersistenceService.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "viewport/HeadClinicalEvents.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QPushButton>

namespace fendral::app {

ui::HeadAlignmentTool* HeadAlignmentConnectionBinder::alignmentPageOf(workspace::WorkspaceTemplate* workspace)
{
    // A missing workspace, toolbox or page gives null, so callers need a single test. The key must
    // match the one the page has in the toolbox.
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    return toolbox ? toolbox->panelAs<ui::HeadAlignmentTool>(QStringLiteral("head_align")) : nullptr;
}

void HeadAlignmentConnectionBinder::bind(ui::HeadAlignmentTool* panel, HeadClinicalController* controller,
                                         core::EventBus* bus,
                                         tools::headanalysis::AlignmentPersistenceService* persistence,
                                         workspace::WorkspaceTemplate* workspace)
{
    if (!panel)
        return;
    // The page receives the bus even when it is null, and the remaining parameters are optional
    // too: each part below copes with its own missing one.
    panel->setEventBus(bus);
    using Page = ui::HeadAlignmentTool;
    using Controller = HeadClinicalController;
    if (controller) {
        // The controller is the receiver, so Qt removes these connections when either side is
        // destroyed and no guarded pointer is needed.
        QObject::connect(panel, &Page::HeadAlignmentRequested, controller, &Controller::onHeadAlignmentRequested);
        QObject::connect(panel, &Page::HeadMarkerRequested, controller, &Controller::onHeadMarkerRequested);
        QObject::connect(panel, &Page::ShowCoordinateAxesRequested, controller, &Controller::showCoordinateAxes);
        QObject::connect(panel, &Page::ShowWidgetAxesRequested, controller, &Controller::showWidgetAxes);
        QObject::connect(panel, &Page::markerSizeChanged, controller, &Controller::onMarkerSizeChanged);
        QObject::connect(panel, &Page::translateModeToggled, controller, &Controller::onTranslateModeToggled);
        QObject::connect(panel, &Page::rotationRingsToggled, controller, &Controller::onHeadRotationRingsToggled);
        QObject::connect(panel, &Page::resetMarkersRequested, controller, &Controller::onResetMarkersRequested);
    }
    QPointer<workspace::WorkspaceTemplate> parent(workspace);
    // The service is captured as a plain pointer and tested only for null, so it must live as long
    // as the page. The workspace is guarded and may arrive as null if it has gone by the time the
    // user loads a file.
    QObject::connect(panel, &Page::loadAlignmentRequested, panel, [persistence, parent]() {
        if (persistence)
            persistence->loadFromFile(parent);
    });
    // Only the head-scan product builds the capture handler that answers the report request.
    panel->singlePdfButton()->setVisible(workspace && workspace->productCode() == QLatin1String("HSC"));
    // Connected for every product, although the button that asks for it is shown just for one. The
    // bus may be null here, and then the click does nothing.
    QObject::connect(panel, &Page::exportSinglePdfRequested, panel, [bus, parent]() {
        if (bus)
            requestSingleScanReport(*bus, parent);
    });
}

// Separate from bind because these handlers depend on no particular page: they work before one
// exists and after it has been replaced. Each call adds a further set of handlers, so call it once
// for a bus and workspace.
void HeadAlignmentConnectionBinder::bindBusSubscriptions(core::EventBus* bus, HeadClinicalController* controller,
                                                         workspace::WorkspaceTemplate* workspace)
{
    if (!bus)
        return;
    QPointer<HeadClinicalController> owner(controller);
    QPointer<workspace::WorkspaceTemplate> current(workspace);
    bus->subscribe<mesh::AlignmentOperationCompletedEvent>([owner](mesh::AlignmentOperationCompletedEvent&) {
        if (owner)
            owner->onAlignmentChanged();
    });
    // A replayed history takes the same route as a fresh alignment, so the controller refreshes
    // whatever depends on the alignment in both cases.
    bus->subscribe<viewport::HeadAlignmentHistoryReplayedEvent>([owner](viewport::HeadAlignmentHistoryReplayedEvent&) {
        if (owner)
            owner->onAlignmentChanged();
    });
    // The event carries both the verdict and the measured difference, and both are passed on
    // unchanged; an event without a warning therefore reaches the page too and can clear an
    // earlier one.
    bus->subscribe<mesh::HeadAlignmentMidlineCheckEvent>([current](mesh::HeadAlignmentMidlineCheckEvent& event) {
        if (ui::HeadAlignmentTool* page = alignmentPageOf(current))
            page->setMidlineWarning(event.warning, event.earDistanceDifference);
    });
    bus->subscribe<mesh::HeadLandmarkSidesCheckEvent>([current](mesh::HeadLandmarkSidesCheckEvent& event) {
        if (ui::HeadAlignmentTool* page = alignmentPageOf(current))
            page->setLandmarksUpsideDown(event.upsideDown);
    });
    bus->subscribe<workspace::HeadMarkersResetEvent>([current](workspace::HeadMarkersResetEvent&) {
        if (ui::HeadAlignmentTool* page = alignmentPageOf(current))
            page->resetMarkerButtons();
    });
}

} // namespace fendral::app
