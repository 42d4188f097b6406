/*
 * Names the bus events that a tutorial step can wait for and turns an event's outcome into a short
 * state word, such as "shown" or "failed". Both functions only fill the StepCompletionWatcher they
 * are given: a row pairs an event type with its name, and some rows add a function that reads the
 * state from the event. The names are plain strings, not derived from the types, so a type can be
 * renamed without changing its name here. limbFamily hands over both functions, the upper
 * extremity's first, and rings and cropping appear in both tables.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/events/SculptEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/lengthening/LimbLengtheningEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/mold/MoldEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "ui/measure/MeasurementEvents.h"
#include "ui/panels/LimbPageEvents.h"
#include "ui/panels/RingEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/FlangeEvents.h"

namespace fendral::tutorial {

namespace {

using W = StepCompletionWatcher;
namespace trim = tools::trimlines;
namespace mold = tools::mold;

// A failure first, whatever the line's presence says.
std::string legTrimLineState(const trim::TrimLineReadyEvent& e)
{
    if (!e.ok)
        return "failed";
    // Reached only when ok is set. A created line reads "shown" and a removed one "cleared"; every
    // other presence value falls to "info", including one added later.
    switch (e.presence) {
    case trim::TrimLinePresenceCreated:
        return "shown";
    case trim::TrimLinePresenceRemoved:
        return "cleared";
    default:
        return "info";
    }
}

} // namespace

// The lower limb's rows. Several of these events are published by the page binders: cut height and
// amount by LimbLengtheningConnectionBinder, ring adding by RingConnectionBinder, the mould page's
// requests by MoldConnectionBinder. A change to what those publish changes what is heard here.
void registerLowerExtremityEvents(StepCompletionWatcher& w)
{
    w.registerEvent<ui::LimbLengtheningCutHeightChangedEvent>("LimbLengtheningCutHeightChanged");
    w.registerEvent<ui::LimbLengtheningAmountChangedEvent>("LimbLengtheningAmountChanged");
    w.registerEvent<viewport::LimbLengtheningArrowDragStoppedEvent>("LimbLengtheningArrowDragStopped");
    w.registerEvent<tools::limb::LimbLengtheningApplyFinishedEvent>(
        "LimbLengtheningApplyFinished",
        [](const tools::limb::LimbLengtheningApplyFinishedEvent& e) { return W::successFailed(e.applied); });
    w.registerEvent<ui::RingSingleAddRequestedEvent>("RingSingleAddRequested");
    // The same event is registered again as RingUiState in the other table, where a filled list
    // reads "placed" instead of "withRings". Each word belongs to its own name.
    w.registerEvent<ui::RingUiStateChangedEvent>("RingUiStateChanged", [](const ui::RingUiStateChangedEvent& e) {
        return std::string(e.rows.empty() ? "empty" : "withRings");
    });
    // The braces hold a further name for the same row; ModelExportFinished below does likewise
    // with MeshExportFinished.
    w.registerEvent<ui::ConstrictionCompletedEvent>(
        "ConstrictionCompleted", [](const ui::ConstrictionCompletedEvent& e) { return W::successFailed(e.success); },
        {"ConstrictionApplied"});
    w.registerEvent<trim::TrimLinePickRefRequestedEvent>("TrimLinePickRefRequested");
    w.registerEvent<trim::TrimLineRefStateEvent>("TrimLineRefState", [](const trim::TrimLineRefStateEvent& e) {
        return std::string(e.ready ? "ready" : "pending");
    });
    w.registerEvent<trim::TrimLineReadyEvent>("LegTrimLineReady", legTrimLineState);
    w.registerEvent<tools::crop::CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<tools::legedge::LegEdgeStatusEvent>(
        "LegEdgeStatus",
        [](const tools::legedge::LegEdgeStatusEvent& e) { return std::string(e.canApply ? "canApply" : "idle"); });
    w.registerEvent<tools::legedge::LegEdgeCurlApplyFinishedEvent>("LegEdgeCurlApplyFinished");
    w.registerEvent<ui::TranslateAnchorExtensionRequestedEvent>(
        "TranslateAnchorExtensionRequested",
        [](const ui::TranslateAnchorExtensionRequestedEvent& e) { return W::onOff(e.enabled); });
    // The state text is forwarded as it arrives, so its wording is set by the publisher and not by
    // this table.
    w.registerEvent<tools::limb::AnchorExtensionStatusEvent>(
        "AnchorExtensionStatus", [](const tools::limb::AnchorExtensionStatusEvent& e) { return e.state; });
    w.registerEvent<mold::MoldTrimLinePickRefRequestedEvent>("MoldTrimLinePickRefRequested");
    // The design-tool table holds these names already; the rows keep the table whole.
    w.registerEvent<mold::MoldTrimLineReadyEvent>("MoldTrimLineReady");
    w.registerEvent<mold::MoldLoopStateChangedEvent>("MoldLoopStateChanged");
    w.registerEvent<mold::MoldRegionSideToggledEvent>(
        "MoldRegionSideToggled", [](const mold::MoldRegionSideToggledEvent& e) { return W::onOff(e.otherSide); });
    w.registerEvent<mold::MoldApplyFinishedEvent>("MoldApplyFinished");
    w.registerEvent<mold::MoldConfirmRequestedEvent>("MoldConfirmRequested");
    w.registerEvent<tools::meshexport::ModelExportFinishedEvent>(
        "ModelExportFinished",
        [](const tools::meshexport::ModelExportFinishedEvent& e) { return W::successFailed(e.success); },
        {"MeshExportFinished"});
}

void registerUpperExtremityEvents(StepCompletionWatcher& w)
{
    namespace crop = tools::crop;
    w.registerEvent<crop::CropLoopClosedEvent>(
        "CropLoopClosed", [](const crop::CropLoopClosedEvent& e) { return W::closedOpen(e.closed); });
    // Also registered in the lower extremity table under the same name, and one family hands over
    // both tables, so a repeated name has to stay acceptable to the watcher.
    w.registerEvent<crop::CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<crop::CropBandCutActivateRequestedEvent>("CropBandCutActivateRequested");
    w.registerEvent<crop::CropBandCutConfirmRequestedEvent>("CropBandCutConfirmRequested");
    w.registerEvent<app::AlignApplyFinishedEvent>("AlignApplyFinished");
    w.registerEvent<workspace::SelectFlangeEdgesRequestedEvent>("SelectFlangeEdgesRequested");
    w.registerEvent<workspace::FlangeRegionChangedEvent>(
        "FlangeRegionChanged", [](const workspace::FlangeRegionChangedEvent& e) {
            // Fewer than two regions read as "single", an empty list included: 0 and 1 give
            // "single", 2 and more give "multi".
            return std::string(e.regions.size() < 2 ? "single" : "multi");
        });
    w.registerEvent<tools::flange::FlangeApplyFinishedEvent>(
        "FlangeApplyFinished",
        [](const tools::flange::FlangeApplyFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<ui::RingUiStateChangedEvent>("RingUiState", [](const ui::RingUiStateChangedEvent& e) {
        return std::string(e.rows.empty() ? "empty" : "placed");
    });
    // A strict test: zero, negative values and NaN all read as no constriction.
    w.registerEvent<mesh::RingConstrictionValueChangedEvent>(
        "RingConstrictionValueChanged", [](const mesh::RingConstrictionValueChangedEvent& e) {
            return std::string(e.value > 0.0 ? "positive" : "zero");
        });
    w.registerEvent<app::SculptApplyFinishedEvent>("SculptApplyFinished");
    // The registered name is shorter than the type's. MeasurementToolConnectionBinder publishes
    // the event for switching on as well as off, and the state tells the two apart.
    w.registerEvent<viewport::DistanceMeasurementToolToggleRequestedEvent>(
        "DistanceMeasurementToggle",
        [](const viewport::DistanceMeasurementToolToggleRequestedEvent& e) { return W::onOff(e.enabled); });
    w.registerEvent<ui::DistanceMeasurementUpdatedEvent>(
        "DistanceMeasurementUpdated", [](const ui::DistanceMeasurementUpdatedEvent& e) {
            // Only the presence of a total is tested, not its size, so a measured length of 0.0
            // also reads "ready".
            return std::string(e.totalLength.has_value() ? "ready" : "");
        });
}

} // namespace fendral::tutorial
