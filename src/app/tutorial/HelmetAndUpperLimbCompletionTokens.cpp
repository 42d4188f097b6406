/*
 * Connects events of the helmet and upper-limb tools to the completion tokens of the tutorial
 * tours. Each registration ties an event type to a fixed token name and, where the payload
 * matters, to a small function that reduces the event to a short text, such as a number or an
 * outcome. Both functions only fill the watcher they are handed and keep no state of their own, so
 * a new token needs just one more registration here.
 */
#include "app/events/SculptEvents.h"
#include "app/tutorial/CompletionTokenRegistries.h"
#include "mesh/NeighbourEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/measure/MeasurementEvents.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/RingEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/FlangeEvents.h"

namespace fendral::tutorial {

namespace {
using W = StepCompletionWatcher;
namespace helmet = tools::helmet;
namespace shell = tools::shellfeatures;
} // namespace

// The token names are literals, independent of the C++ type names: renaming an event type leaves
// its token alone, while editing a literal changes the token itself. Outcome flags are called
// valid, success or ok depending on the event, and successFailed gives them one common wording.
void registerHsdEvents(StepCompletionWatcher& w)
{
    w.registerEvent<shell::HsdCranialClassificationReadyEvent>(
        "HsdCranialClassificationReady",
        [](const shell::HsdCranialClassificationReadyEvent& e) { return W::successFailed(e.valid); });
    // Only the handle is reported, so a step can tell which handle was moved but not how far or
    // where to.
    w.registerEvent<viewport::HsdSlicePlaneMovedEvent>(
        "HsdSlicePlaneMoved", [](const viewport::HsdSlicePlaneMovedEvent& e) { return W::decimal(e.handle); });
    w.registerEvent<helmet::TargetShapeGeneratedEvent>(
        "TargetShapeGenerated", [](const helmet::TargetShapeGeneratedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<ui::HelmetClearanceMapToggledEvent>(
        "HelmetClearanceMapToggled", [](const ui::HelmetClearanceMapToggledEvent& e) { return W::onOff(e.on); });
    // Registered without a function because the request itself is the whole message; there is no
    // outcome to tell apart.
    w.registerEvent<ui::HsdBumpRegionActivateRequestedEvent>("HsdBumpRegionActivateRequested");
    // Reports the count carried by the event, not what was added or removed. Going from 1 region
    // to 2 and going from 3 to 2 therefore read the same.
    w.registerEvent<helmet::HsdBumpRegionListChangedEvent>(
        "HsdBumpRegionListChanged", [](const helmet::HsdBumpRegionListChangedEvent& e) { return W::decimal(e.count); });
    // The same event announces a commit and its withdrawal, so a false flag reads "undone" and not
    // as a failure. This is why successFailed is not used here.
    w.registerEvent<helmet::HelmetTargetCommittedEvent>(
        "HelmetTargetCommitted",
        [](const helmet::HelmetTargetCommittedEvent& e) { return std::string(e.committed ? "success" : "undone"); });
    w.registerEvent<tools::trimlines::TrimLineReadyEvent>(
        "TrimLineReady", [](const tools::trimlines::TrimLineReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdLidSeamReadyEvent>(
        "HsdLidSeamReady", [](const shell::HsdLidSeamReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdLidSeamCutFinishedEvent>(
        "HsdLidSeamCutFinished", [](const shell::HsdLidSeamCutFinishedEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdHoleRegionListChangedEvent>(
        "HsdHoleRegionListChanged", [](const shell::HsdHoleRegionListChangedEvent& e) { return W::decimal(e.count); });
    w.registerEvent<shell::HsdHolePreviewReadyEvent>(
        "HsdHolePreviewReady", [](const shell::HsdHolePreviewReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<helmet::RailShellMeasureFinishedEvent>(
        "RailShellMeasureFinished",
        [](const helmet::RailShellMeasureFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<tools::meshexport::HelmetExportFinishedEvent>(
        "HelmetExportFinished", [](const tools::meshexport::HelmetExportFinishedEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdFlattenReadyEvent>(
        "HsdFlattenReady", [](const shell::HsdFlattenReadyEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<shell::HsdFlattenSavedEvent>(
        "HsdFlattenSaved", [](const shell::HsdFlattenSavedEvent& e) { return W::successFailed(e.ok); });
}

void registerUpperExtremityEvents(StepCompletionWatcher& w)
{
    namespace crop = tools::crop;
    w.registerEvent<crop::CropLoopClosedEvent>(
        "CropLoopClosed", [](const crop::CropLoopClosedEvent& e) { return W::closedOpen(e.closed); });
    w.registerEvent<crop::CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<crop::CropBandCutActivateRequestedEvent>("CropBandCutActivateRequested");
    w.registerEvent<crop::CropBandCutConfirmRequestedEvent>("CropBandCutConfirmRequested");
    w.registerEvent<app::AlignApplyFinishedEvent>("AlignApplyFinished");
    w.registerEvent<workspace::SelectFlangeEdgesRequestedEvent>("SelectFlangeEdgesRequested");
    w.registerEvent<workspace::FlangeRegionChangedEvent>(
        "FlangeRegionChanged", [](const workspace::FlangeRegionChangedEvent& e) {
            // Zero regions and one region both read "single"; "multi" starts at two. A step
            // waiting for "single" can thus also be met by a change that leaves no region.
            return std::string(e.regions.size() < 2 ? "single" : "multi");
        });
    w.registerEvent<tools::flange::FlangeApplyFinishedEvent>(
        "FlangeApplyFinished",
        [](const tools::flange::FlangeApplyFinishedEvent& e) { return W::successFailed(e.success); });
    // The token is "RingUiState", shorter than the event's type name, so it cannot be derived from
    // the type.
    w.registerEvent<ui::RingUiStateChangedEvent>("RingUiState", [](const ui::RingUiStateChangedEvent& e) {
        // Any number of rows above zero reads "placed"; adding a second ring to the first does not
        // change the text.
        return std::string(e.rows.empty() ? "empty" : "placed");
    });
    // A strict test: zero, negative values and NaN all read as no constriction.
    w.registerEvent<mesh::RingConstrictionValueChangedEvent>(
        "RingConstrictionValueChanged", [](const mesh::RingConstrictionValueChangedEvent& e) {
            return std::string(e.value > 0.0 ? "positive" : "zero");
        });
    w.registerEvent<app::SculptApplyFinishedEvent>("SculptApplyFinished");
    // This token name also differs from the event type. The text follows the enabled flag of the
    // request, so switching the tool on and switching it off can be told apart.
    w.registerEvent<viewport::DistanceMeasurementToolToggleRequestedEvent>(
        "DistanceMeasurementToggle",
        [](const viewport::DistanceMeasurementToolToggleRequestedEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<ui::DistanceMeasurementUpdatedEvent>(
        "DistanceMeasurementUpdated", [](const ui::DistanceMeasurementUpdatedEvent& e) {
            // What counts is whether a total length is present, not how large it is: a measured
            // length of 0.0 still reads "ready".
            return std::string(e.totalLength.has_value() ? "ready" : "");
        });
}

} // namespace fendral::tutorial
