/*
 * Registers the splint events with the watcher that tracks completed steps, each under a text name
 * and, where the outcome matters, with a function that turns the event into a detail string.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "tools/splint/SplintEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "ui/panels/SplintRequestEvents.h"

namespace fendral::tutorial {

namespace {
using W = StepCompletionWatcher;
namespace splint = tools::splint;
} // namespace

// An event registered by name alone counts by its arrival. One with a function also reports its
// state, so a failed grow can be told from a successful one. The names are free text that no
// compiler checks: PalmarCutPreviewControls, for one, leaves out the "Visible" of its event type.
void registerSplintEvents(StepCompletionWatcher& w)
{
    w.registerEvent<ui::PalmarCutActivateRequestedEvent>("PalmarCutActivateRequested");
    w.registerEvent<splint::PalmarCutPreviewControlsVisibleEvent>(
        "PalmarCutPreviewControls",
        [](const splint::PalmarCutPreviewControlsVisibleEvent& e) { return W::shownHidden(e.visible); });
    w.registerEvent<ui::PalmarCutConfirmRequestedEvent>("PalmarCutConfirmRequested");
    w.registerEvent<splint::PalmarCutApplyFinishedEvent>(
        "PalmarCutApplyFinished",
        [](const splint::PalmarCutApplyFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<splint::GrowFinishedEvent>(
        "GrowFinished", [](const splint::GrowFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<splint::FlareSegmentAddedEvent>("FlareSegmentAdded");
    w.registerEvent<splint::SplintFlareCompletedEvent>(
        "SplintFlareCompleted", [](const splint::SplintFlareCompletedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<splint::BridgeSegmentSelectedEvent>(
        "BridgeSegmentSelected", [](const splint::BridgeSegmentSelectedEvent& e) {
            // Once both segments are ready the detail is "both", whichever slot was picked last;
            // until then it is the slot number, so slot 1 is reported as 1.
            return e.bothReady ? std::string("both") : W::decimal(e.slot);
        });
    w.registerEvent<splint::SplintBridgeCompletedEvent>(
        "SplintBridgeCompleted",
        [](const splint::SplintBridgeCompletedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<splint::StrapSlotAddedEvent>("StrapSlotAdded");
    w.registerEvent<splint::StrapSlotApplyFinishedEvent>(
        "StrapSlotApplyFinished",
        [](const splint::StrapSlotApplyFinishedEvent& e) { return W::successFailed(e.success); });
}

} // namespace fendral::tutorial
