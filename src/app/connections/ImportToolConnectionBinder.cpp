/*
 * Joins the import page to the event bus in both directions. Page signals become tools or viewport
 * events through lambdas that hold the raw bus pointer, so the bus has to outlive these
 * connections. Contrast colour, scan loading and upload events come back through bus subscriptions
 * that write to the page. Render settings skip the bus and go straight to the controller.
 */
#include "app/connections/ImportToolConnectionBinder.h"

#include "app/controllers/AppSessionController.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/MeshEvents.h"
#include "tools/import/ImportEvents.h"
#include "ui/panels/ImportTool.h"
#include "viewport/ViewportEvents.h"

#include <QPointer>

namespace fendral::app {

void ImportToolConnectionBinder::bind(ui::ImportTool* panel, core::EventBus* bus, AppSessionController* controller,
                                      QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    // Qt drops a lambda connection when either the sender or this context object is destroyed, so
    // a context that dies before the panel stops the forwarding early.
    QObject* ctx = context ? context : panel;
    QObject::connect(panel, &ui::ImportTool::openFileRequested, ctx,
                     [bus]() { bus->publish(tools::OpenFileRequestedEvent{}); });
    // The lambda takes no argument, so every request sent from here carries true.
    QObject::connect(panel, &ui::ImportTool::repairFillHolesSmoothRequested, ctx,
                     [bus]() { bus->publish(tools::FillHolesRepairRequestedEvent{true}); });
    QObject::connect(panel, &ui::ImportTool::fillHolesApplyRequested, ctx,
                     [bus]() { bus->publish(tools::FillHolesApplyRequestedEvent{}); });
    QObject::connect(panel, &ui::ImportTool::fillHolesSkipRequested, ctx,
                     [bus]() { bus->publish(tools::FillHolesSkipRequestedEvent{}); });
    QObject::connect(panel, &ui::ImportTool::fillHolesAcceptAllRequested, ctx,
                     [bus]() { bus->publish(tools::FillHolesAcceptAllRequestedEvent{}); });
    QObject::connect(panel, &ui::ImportTool::manualCleanupToggled, ctx,
                     [bus](bool enabled) { bus->publish(tools::ImportManualCleanupToggledEvent{enabled}); });
    // The index goes out as the page emits it; no range is checked here.
    QObject::connect(panel, &ui::ImportTool::shellRepairRequested, ctx,
                     [bus](int strategyIndex) { bus->publish(tools::ShellRepairRequestedEvent{strategyIndex}); });
    QObject::connect(panel, &ui::ImportTool::unitScaleRequested, ctx,
                     [bus](double factor) { bus->publish(tools::ImportUnitScaleRequestedEvent{factor}); });
    QObject::connect(panel, &ui::ImportTool::cleanupBrushSizeChanged, ctx,
                     [bus](double size) { bus->publish(viewport::ImportCleanupBrushSizeChangedEvent{size}); });
    QObject::connect(panel, &ui::ImportTool::cleanupApplyRequested, ctx,
                     [bus]() { bus->publish(viewport::ImportCleanupApplyRequestedEvent{}); });
    QObject::connect(panel, &ui::ImportTool::cleanupResetRequested, ctx,
                     [bus]() { bus->publish(viewport::ImportCleanupResetRequestedEvent{}); });
    QObject::connect(panel, &ui::ImportTool::cleanupSmoothModeChanged, ctx,
                     [bus](bool on) { bus->publish(viewport::ImportCleanupSmoothModeChangedEvent{on}); });
    // The request carries no on or off value. The page's check mark follows the
    // ContrastColorChangedEvent handled below, which holds the state in its enabled field.
    QObject::connect(panel, &ui::ImportTool::contrastColorToggleRequested, ctx,
                     [bus]() { bus->publish(viewport::ContrastColorToggleRequestedEvent{}); });
    // The bus handlers are not tied to the context, so each one copies this QPointer. It turns
    // null when the panel is destroyed, and a late event is then ignored instead of reaching a
    // dead widget.
    QPointer<ui::ImportTool> guarded(panel);
    bus->subscribe<mesh::ContrastColorChangedEvent>([guarded](mesh::ContrastColorChangedEvent& event) {
        if (guarded)
            guarded->setContrastColorChecked(event.enabled);
    });
    // A newly loaded scan is shown in its own colours.
    bus->subscribe<mesh::DefaultMeshLoadedEvent>([guarded](mesh::DefaultMeshLoadedEvent&) {
        if (guarded)
            guarded->setContrastColorChecked(false);
    });
    // The storage service reports the loaded scan's upload on the GUI thread.
    bus->subscribe<core::MeshUploadProgressEvent>([guarded](core::MeshUploadProgressEvent& event) {
        if (guarded)
            guarded->showUploadProgress(QString::fromStdString(event.fileName), event.percent);
    });
    // Success and failure arrive in the same event, so the error text is passed along in both
    // cases, next to the success flag.
    bus->subscribe<core::MeshUploadedEvent>([guarded](core::MeshUploadedEvent& event) {
        if (guarded)
            guarded->showUploadFinished(QString::fromStdString(event.fileName), event.success,
                                        QString::fromStdString(event.errorMessage));
    });
    if (controller) {
        // The controller is the receiver here, so this link ends with the controller or the panel;
        // destroying a separate context leaves it in place.
        QObject::connect(panel, &ui::ImportTool::renderSettingsChanged, controller,
                         &AppSessionController::onRenderSettingsChanged);
    }
}

} // namespace fendral::app
