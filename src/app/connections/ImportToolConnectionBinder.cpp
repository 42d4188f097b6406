#include "app/connections/ImportToolConnectionBinder.h"

#include "core/events/EventBus.h"
#include "tools/import/ImportEvents.h"
#include "ui/panels/ImportTool.h"
#include "viewport/ViewportEvents.h"

namespace fendral {

namespace infrastructure::connections {

void ImportToolConnectionBinder::bind(ImportTool* panel, EventBus* bus, QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    QObject::connect(panel, &ImportTool::openFileRequested, ctx, [bus]() { bus->publish(OpenFileRequestedEvent{}); });
    QObject::connect(panel, &ImportTool::repairFillHolesSmoothRequested, ctx,
                     [bus]() { bus->publish(FillHolesRepairRequestedEvent{true}); });
    QObject::connect(panel, &ImportTool::fillHolesApplyRequested, ctx,
                     [bus]() { bus->publish(FillHolesApplyRequestedEvent{}); });
    QObject::connect(panel, &ImportTool::fillHolesSkipRequested, ctx,
                     [bus]() { bus->publish(FillHolesSkipRequestedEvent{}); });
    QObject::connect(panel, &ImportTool::fillHolesAcceptAllRequested, ctx,
                     [bus]() { bus->publish(FillHolesAcceptAllRequestedEvent{}); });
    QObject::connect(panel, &ImportTool::manualCleanupToggled, ctx,
                     [bus](bool enabled) { bus->publish(ImportManualCleanupToggledEvent{enabled}); });
    QObject::connect(panel, &ImportTool::shellRepairRequested, ctx,
                     [bus](int strategyIndex) { bus->publish(ShellRepairRequestedEvent{strategyIndex}); });
    QObject::connect(panel, &ImportTool::unitScaleRequested, ctx,
                     [bus](double factor) { bus->publish(ImportUnitScaleRequestedEvent{factor}); });
    QObject::connect(panel, &ImportTool::cleanupBrushSizeChanged, ctx,
                     [bus](double size) { bus->publish(ImportCleanupBrushSizeChangedEvent{size}); });
    QObject::connect(panel, &ImportTool::cleanupApplyRequested, ctx,
                     [bus]() { bus->publish(ImportCleanupApplyRequestedEvent{}); });
    QObject::connect(panel, &ImportTool::cleanupResetRequested, ctx,
                     [bus]() { bus->publish(ImportCleanupResetRequestedEvent{}); });
}

} // namespace infrastructure::connections

} // namespace fendral
