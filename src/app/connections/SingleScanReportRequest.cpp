/*
 * Publishes the staged photos and then the report request on the same bus, in that order, so the
 * photos are announced before the report is asked for.
 */
#include "app/connections/SingleScanReportRequest.h"

#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral::app {

void requestSingleScanReport(core::EventBus& bus, workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    // A missing workspace, toolbox or capture page each ends in null here and skips only the
    // staging; the request below is published regardless.
    if (ui::CranialPhotoCaptureTool* capture =
            toolbox ? toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture")) : nullptr)
        bus.publish(core::CranialManualPhotosStagedEvent{capture->manualPhotos()});
    bus.publish(core::CranialSinglePdfExportRequestedEvent{});
}

} // namespace fendral::app
