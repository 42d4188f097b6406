#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// Asks the cranial capture handler for the single-scan PDF report: first stages the manual
// photos of the workspace's capture page as they stand now (when the page exists), then
// publishes the report request. GUI thread only.
void requestSingleScanReport(core::EventBus& bus, workspace::WorkspaceTemplate* workspace);

} // namespace fendral::app
