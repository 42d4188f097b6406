/*
 * Declares which bus events of the head workflow count as completion tokens for tutorial steps,
 * and under which names. Most registrations hand the watcher an event type, a token name,
 * sometimes a function that turns the event into a short detail text, and sometimes a further
 * name. Three events are subscribed by hand instead, because one event there yields several tokens
 * or picks between two names; those handlers build the "name:detail" text themselves. All of them
 * hold a pointer to the same watcher and report into it, so it has to stay alive as long as its
 * subscriptions.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/HeadReportEvents.h"
#include "core/events/StorageEvents.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/SceneEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/surface/WholeMeshEditEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "ui/measure/MeasurementEvents.h"
#include "ui/panels/HeadPageEvents.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/WorkspaceEvents.h"

namespace fendral::tutorial {

namespace {

using W = StepCompletionWatcher;

// Turns a marker number into the word used as token detail: 0 gives "FrontUp", 3 gives "LeftEar",
// 6 gives "Empty". Numbers outside 0 to 6, such as -1 or 7, give "unknown_marker" instead of
// reading past the table. Tutorial steps can depend on these words, so changing one changes the
// token.
std::string headMarkerName(std::int32_t markerType)
{
    // The position in the table is the marker number, so entries must not be reordered. A new name
    // goes at the end, and the upper bound in the check below has to grow with it or the name is
    // never returned.
    static const char* const names[] = {"FrontUp", "FrontDown", "Back", "LeftEar", "RightEar", "Orbitale", "Empty"};
    if (markerType < 0 || markerType > 6)
        return "unknown_marker";
    return names[markerType];
}

} // namespace

// The hand-made subscriptions below test the bus before calling markRegistered. With no bus the
// test stops there, so the name is not marked for a subscription that was never made.
void registerHscDefaults(StepCompletionWatcher& w)
{
    // The detail is the tool's name rather than its number, so a step can be written against a
    // readable word.
    w.registerEvent<core::ActiveToolChangedEvent>("ActiveToolChanged", [](const core::ActiveToolChangedEvent& e) {
        return app::toolTypeName(e.toolId).toStdString();
    });
    // The request and the placement of a marker both go through headMarkerName, so the same marker
    // has the same detail in both tokens: type 3 is "LeftEar" in each.
    w.registerEvent<viewport::HeadMarkerRequestedEvent>(
        "HeadMarkerRequested",
        [](const viewport::HeadMarkerRequestedEvent& e) { return headMarkerName(e.markerType); });
    w.registerEvent<viewport::HeadMarkerPlacedEvent>(
        "HeadMarkerPlaced", [](const viewport::HeadMarkerPlacedEvent& e) { return headMarkerName(e.markerType); },
        {"HeadMarkerSuccessfullyPlaced"});
    // Empty braces mean that no detail function is given. This event and the next one share the
    // further name "HeadAlignmentApplied", so that name stands for a replayed alignment as well as
    // for a newly completed operation.
    w.registerEvent<viewport::HeadAlignmentHistoryReplayedEvent>("HeadAlignmentHistoryReplayed", {},
                                                                 {"HeadAlignmentApplied"});
    w.registerEvent<mesh::AlignmentOperationCompletedEvent>("AlignmentOperationCompleted", {},
                                                            {"HeadAlignmentApplied"});
    // The main name says "Applied" while the event type says "Stopped"; the further name keeps the
    // second wording available. The ring rotation below follows the same pattern.
    w.registerEvent<mesh::AxesTranslateStoppedEvent>("AxesTranslateApplied", {}, {"AxesTranslateStopped"});
    w.registerEvent<viewport::AlignRingRotationStoppedEvent>("AlignRingRotated", {}, {"AlignRingRotationStopped"});
    w.registerEvent<mesh::AxesTranslateStartedEvent>(
        "AxesTranslateStarted", [](const mesh::AxesTranslateStartedEvent& e) { return W::decimal(e.axis); });
    w.registerEvent<ui::HeadCoordinateAxesShownEvent>(
        "HeadCoordinateAxesShown", [](const ui::HeadCoordinateAxesShownEvent& e) { return W::onOff(e.shown); });
    w.registerEvent<ui::HeadAlignTranslateModeToggledEvent>(
        "HeadAlignTranslateMode", [](const ui::HeadAlignTranslateModeToggledEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<ui::HeadAlignRotationRingsToggledEvent>(
        "HeadAlignRotationRings", [](const ui::HeadAlignRotationRingsToggledEvent& e) { return W::onOff(e.enabled); });
    // This registration says only that slices are ready. How many there are is reported by the
    // separate subscription to the same event below.
    w.registerEvent<mesh::HeadSlicerSlicesReadyEvent>("HeadSlicerSlicesReady", {}, {"HeadSlicerSliceAdded"});

    // At least n slices, for n from 2 to 6, after the bare tokens above.
    if (w.bus() && w.markRegistered("HeadSlicerSliceCountAtLeast")) {
        // The handler runs long after this function has returned, so it keeps the address of the
        // watcher itself.
        W* watcher = &w;
        w.addSubscription(
            w.bus()->subscribe<mesh::HeadSlicerSlicesReadyEvent>([watcher](mesh::HeadSlicerSlicesReadyEvent& e) {
                const auto count = e.slices.size();
                // One token is reported for each threshold reached: 4 slices report 2, 3 and 4, 9
                // slices stop at 6, and 0 or 1 slice reports none. A step that waits for "at least
                // 3" is therefore also met when the count jumps from 1 to 5 in one event.
                for (std::size_t n = 2; n <= 6 && n <= count; ++n)
                    watcher->reportToken("HeadSlicerSliceCountAtLeast:" + std::to_string(n));
            }));
    }

    w.registerEvent<ui::HeadSlicerSlicePreviewToggledEvent>(
        "HeadSlicerSlicePreviewToggled",
        [](const ui::HeadSlicerSlicePreviewToggledEvent& e) { return W::onOff(e.shown); });
    w.registerEvent<ui::HeadSlicerEditModeChangedEvent>(
        "HeadSlicerEditModeChanged", [](const ui::HeadSlicerEditModeChangedEvent& e) { return W::onOff(e.enabled); });
    // These registrations give a name only, with no detail, so the event's content makes no
    // difference to the token. For the save status event this means that the token does not tell
    // which status was sent.
    w.registerEvent<core::CranialPhotoCapturedEvent>("CranialPhotoCaptured");
    w.registerEvent<core::CranialSaveDialogRequestedEvent>("CranialSaveDialogRequested");
    w.registerEvent<core::CranialSaveToServerDialogShowEvent>("CranialSaveToServerDialogShow");
    w.registerEvent<core::CranialUploadStartRequestedEvent>("CranialUploadStartRequested");
    w.registerEvent<core::CranialImageSaveStatusEvent>("CranialImageSaveStatus");
    w.registerEvent<core::CranialAllImagesSavedEvent>("CranialAllImagesSaved");
    w.registerEvent<core::CranialCaptureTabChangedEvent>(
        "CranialCaptureTabChanged",
        [](const core::CranialCaptureTabChangedEvent& e) { return W::decimal(e.tabIndex); });
    w.registerEvent<core::CranialCustomSliceAddedEvent>("CranialCustomSliceAdded");
    w.registerEvent<core::CranialCustomSliceDialogShownEvent>("CranialCustomSliceDialogShown");
    w.registerEvent<core::CranialCustomSliceDialogHiddenEvent>("CranialCustomSliceDialogHidden");
    w.registerEvent<workspace::HeadMarkersResetEvent>("HeadMarkersReset");
    w.registerEvent<mesh::HeadSlicerSliceRemovedEvent>("HeadSlicerSliceRemoved");
    w.registerEvent<mesh::AsymmetryCalculatedEvent>("AsymmetryCalculated");
    w.registerEvent<mesh::TrigonocephalyCalculatedEvent>("TrigonocephalyCalculated");

    // The import page shows and hides its hole-filling preview controls with one event:
    // showing reports the "shown" name only, hiding the "hidden" name only.
    if (w.bus() && w.markRegistered("FillHolesPreviewControlsShown") &&
        w.markRegistered("FillHolesPreviewControlsHidden")) {
        W* watcher = &w;
        // This subscription names its lifetime explicitly, while the two other hand-made ones
        // leave it at the default.
        w.addSubscription(w.bus()->subscribe<tools::FillHolesPreviewControlsShownEvent>(
            [watcher](tools::FillHolesPreviewControlsShownEvent& e) {
                watcher->reportToken(e.shown ? "FillHolesPreviewControlsShown" : "FillHolesPreviewControlsHidden");
            },
            core::SubscriptionLifetime::Workspace));
    }

    w.registerEvent<tools::ShellRepairRequestedEvent>(
        "ShellRepairRequested", [](const tools::ShellRepairRequestedEvent& e) { return W::decimal(e.strategyIndex); });
    // The further name lets a step that waits for "FileLoaded" be met by the default mesh too.
    w.registerEvent<mesh::DefaultMeshLoadedEvent>("DefaultMeshLoaded", {}, {"FileLoaded"});
    w.registerEvent<tools::surface::DensifyRequestedEvent>("DensifyRequested");
    // Kind 0 is "single" and 1 is "compare"; every other value, 2 as much as -1, falls through to
    // "followup". A new kind needs its own case here to get its own word.
    w.registerEvent<core::HeadReportRequestedEvent>("HeadReportRequested", [](const core::HeadReportRequestedEvent& e) {
        return std::string(e.kind == 0 ? "single" : e.kind == 1 ? "compare" : "followup");
    });
    w.registerEvent<tools::ImportManualCleanupToggledEvent>(
        "ImportManualCleanupToggled",
        [](const tools::ImportManualCleanupToggledEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<viewport::AngleMeasurementToolToggleRequestedEvent>(
        "AngleMeasurementToggle",
        [](const viewport::AngleMeasurementToolToggleRequestedEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<viewport::PerimeterMeasurementToolToggleRequestedEvent>(
        "PerimeterMeasurementToggle",
        [](const viewport::PerimeterMeasurementToolToggleRequestedEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<viewport::VolumeMeasurementToolToggleRequestedEvent>(
        "VolumeMeasurementToggle",
        [](const viewport::VolumeMeasurementToolToggleRequestedEvent& e) { return W::onOff(e.enabled); });
    // Only a valid volume yields the detail "ready", so a step that needs a usable result should
    // wait for that word and not for the bare name.
    w.registerEvent<ui::VolumeMeasurementCalculatedEvent>(
        "VolumeMeasurementCalculated",
        [](const ui::VolumeMeasurementCalculatedEvent& e) { return std::string(e.valid ? "ready" : ""); });
    w.registerEvent<viewport::LocalSmoothPaintEndEvent>("LocalSmoothStrokeFinished");
    w.registerEvent<mesh::BasicAnthropometryCalculatedEvent>("BasicAnthropometryCalculated");
    w.registerEvent<core::MeshDownloadedEvent>(
        "MeshDownloaded", [](const core::MeshDownloadedEvent& e) { return W::decimal(e.slotIndex); });

    // "WorkflowStepEntered:<step>", "WorkflowStepEntered:<product>.<step>", then the bare name.
    if (w.bus() && w.markRegistered("WorkflowStepEntered")) {
        W* watcher = &w;
        w.addSubscription(
            w.bus()->subscribe<workspace::WorkflowStepEnteredEvent>([watcher](workspace::WorkflowStepEnteredEvent& e) {
                // For step "head_slicer" and product "P1" the handler reports
                // "WorkflowStepEntered:head_slicer", then "WorkflowStepEntered:P1.head_slicer",
                // then "WorkflowStepEntered". A tutorial can thus wait for a step in general, for
                // one product's step, or for any step at all.
                watcher->reportToken("WorkflowStepEntered:" + e.stepKey);
                // Without a product code the middle token is left out, as it would otherwise start
                // with a lone dot before the step key.
                if (!e.productCode.empty())
                    watcher->reportToken("WorkflowStepEntered:" + e.productCode + "." + e.stepKey);
                watcher->reportToken("WorkflowStepEntered");
            }));
    }
}

} // namespace fendral::tutorial
