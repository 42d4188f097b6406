/*
 * Registers bus event types with a StepCompletionWatcher, each under a fixed text name. Where the
 * bare event does not say enough, a small function is registered too and turns the event's fields
 * into a state text, such as its outcome or a number. Events without one are registered by name
 * alone.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "mesh/MeshEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/insoles/AfoAlignEvents.h"
#include "tools/mold/MoldEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/toecap/ToeCapEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "viewport/InputEvents.h"

namespace fendral::tutorial {

namespace {

using W = StepCompletionWatcher;
namespace crop = tools::crop;
namespace mold = tools::mold;

// "ready" once the line has every reference point its strategy needs.
std::string moldTrimLineState(const mold::MoldTrimLineReadyEvent& e)
{
    // Failure is tested first, so an event with ok false gives "failed" whatever its ready flag
    // says; ok without ready gives "partial".
    if (!e.ok)
        return "failed";
    return e.ready ? "ready" : "partial";
}

} // namespace

// The names are plain strings that the compiler does not check against the event types, so
// renaming a type leaves its name here unchanged, and whatever refers to the name depends on that
// text.
void registerDesignToolEvents(StepCompletionWatcher& w)
{
    w.registerEvent<crop::CropApplyFinishedEvent>(
        "CropApplyFinished", [](const crop::CropApplyFinishedEvent& e) { return W::successFailed(e.success); });
    // No state function: the event carries no outcome here, and a second pick is reported just
    // like the first.
    w.registerEvent<viewport::CropCirclePointPickedEvent>("CropCirclePointPicked");
    w.registerEvent<crop::CropToggleSelectionRequestedEvent>("CropToggleSelectionRequested");
    // The request and the finished apply are separate names, so asking for a crop can be told
    // apart from a crop that succeeded.
    w.registerEvent<crop::CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<tools::fingers::FingerRotationSelectionAddedEvent>("FingerRotationSelectionAdded");
    w.registerEvent<tools::fingers::FingerRotationApplyFinishedEvent>(
        "FingerRotationApplyFinished",
        [](const tools::fingers::FingerRotationApplyFinishedEvent& e) { return W::successFailed(e.success); });
    w.registerEvent<viewport::FingerRotationDragFinishedEvent>("FingerRotationDragFinished");
    w.registerEvent<mesh::SculptStrokeAppliedEvent>("SculptStrokeApplied");
    // The outcome field is called ok in this event and success in others; both go through the same
    // helper and so give the same pair of texts.
    w.registerEvent<tools::shellfeatures::HsdHoleApplyFinishedEvent>(
        "HsdHoleApplyFinished",
        [](const tools::shellfeatures::HsdHoleApplyFinishedEvent& e) { return W::successFailed(e.ok); });
    // The state is the marker's number, which lets one placed point be told from another under a
    // single event name.
    w.registerEvent<tools::insoles::AfoAlignMarkerPlacedEvent>(
        "AfoAlignMarkerPlaced", [](const tools::insoles::AfoAlignMarkerPlacedEvent& e) { return W::decimal(e.point); });
    w.registerEvent<tools::insoles::AfoAlignAppliedEvent>("AfoAlignApplied");
    w.registerEvent<tools::toecap::ToeCapMarkerPlacedEvent>(
        "ToeCapMarkerPlaced", [](const tools::toecap::ToeCapMarkerPlacedEvent& e) { return W::decimal(e.index); });
    w.registerEvent<tools::toecap::ToeCapApplyFinishedEvent>(
        "ToeCapApplyFinished",
        [](const tools::toecap::ToeCapApplyFinishedEvent& e) { return W::successFailed(e.success); });
    // Reports three states instead of two, because a line can be valid and still lack points.
    w.registerEvent<mold::MoldTrimLineReadyEvent>("MoldTrimLineReady", moldTrimLineState);
    // Follows the loop both ways: the state tells closing from opening, so a loop that is opened
    // again is reported as well.
    w.registerEvent<mold::MoldLoopStateChangedEvent>(
        "MoldLoopStateChanged", [](const mold::MoldLoopStateChangedEvent& e) { return W::closedOpen(e.closed); });
    w.registerEvent<mold::MoldApplyFinishedEvent>(
        "MoldApplyFinished", [](const mold::MoldApplyFinishedEvent& e) { return W::successFailed(e.ok); });
    // Confirming has its own request and finish, apart from the apply above; the finish carries
    // the outcome while the request has none.
    w.registerEvent<mold::MoldConfirmRequestedEvent>("MoldConfirmRequested");
    w.registerEvent<mold::MoldConfirmFinishedEvent>(
        "MoldConfirmFinished", [](const mold::MoldConfirmFinishedEvent& e) { return W::successFailed(e.ok); });
    w.registerEvent<tools::volume::VolumeApplyFinishedEvent>(
        "VolumeApplyFinished",
        [](const tools::volume::VolumeApplyFinishedEvent& e) { return W::successFailed(e.success); });
}

} // namespace fendral::tutorial
