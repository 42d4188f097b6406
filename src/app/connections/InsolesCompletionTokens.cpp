/*
 * Registers insole, arch fill, shell, trim line, crop and toe cap events with the tutorial's step
 * watcher. Each event type gets a fixed name, and many also get a function that returns a
 * qualifier, such as a landmark, a region or an on/off state. Small helpers build the qualifiers
 * that several events share or that need a decision. These functions read only the event at hand,
 * so a qualifier does not depend on earlier events.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "tools/crop/CropEvents.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/toecap/ToeCapEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tutorial/StepCompletionWatcher.h"
#include "viewport/InputEvents.h"

#include <cmath>

namespace fendral::tutorial {

namespace {

using W = StepCompletionWatcher;
namespace ins = tools::insoles;

// Landmarks past the table (and negative ones) give no qualifier: only the bare name.
std::string footLandmarkName(int which)
{
    // The position in this table is the landmark index: 0 is Heel, 4 is Navicular, 8 is
    // LateralMalleolus. Reordering it changes the qualifiers, and the bound below must follow its
    // length.
    static const char* const names[] = {"Heel",          "FirstMetatarsal", "FifthMetatarsal",
                                        "HeelPosterior", "Navicular",       "FifthMetStyloid",
                                        "LongestToe",    "MedialMalleolus", "LateralMalleolus"};
    // The cast turns a negative index into a very large one, so -1 becomes 4294967295 and one
    // comparison covers both ends.
    if (static_cast<unsigned>(which) > 8u)
        return {};
    return names[which];
}

std::string archRegionName(int region)
{
    // Whatever is not ArchMedial reads as Lateral; there is no third result for an unknown region.
    return region == ui::ArchMedial ? "Medial" : "Lateral";
}

// An applied pose tilted by at least 0.05 degrees still shows its rearfoot angle.
std::string alignState(const ins::InsolesAlignStateChangedEvent& e)
{
    // Aligned is tested first, so an applied pose does not report ready even with the required
    // landmarks complete. The absolute value treats both tilt directions alike: -2.0 gives
    // rearfoot, 0.04 gives aligned.
    if (e.aligned)
        return std::abs(e.rearfootAngleDeg) >= 0.05 ? "rearfoot" : "aligned";
    return e.requiredComplete ? "ready" : "";
}

} // namespace

void registerInsolesEvents(StepCompletionWatcher& w)
{
    // Pick and place share footLandmarkName, so landmark 1 is FirstMetatarsal under both event
    // names.
    w.registerEvent<ins::InsolesLandmarkPickRequestedEvent>(
        "InsolesLandmarkPickRequested",
        [](const ins::InsolesLandmarkPickRequestedEvent& e) { return footLandmarkName(e.which); });
    w.registerEvent<ins::InsolesLandmarkPlacedEvent>(
        "InsolesLandmarkPlaced", [](const ins::InsolesLandmarkPlacedEvent& e) { return footLandmarkName(e.landmark); });
    w.registerEvent<ins::InsolesFootSideChangedEvent>(
        "InsolesFootSideChanged", [](const ins::InsolesFootSideChangedEvent& e) {
            // A side other than FootLeft counts as Right.
            return std::string(e.side == geometry::insoles::FootLeft ? "Left" : "Right");
        });
    w.registerEvent<ins::InsolesFineTuneToggledEvent>(
        "InsolesFineTuneToggled", [](const ins::InsolesFineTuneToggledEvent& e) { return W::onOff(e.on); });
    w.registerEvent<ins::InsolesOptionalLandmarksToggledEvent>(
        "InsolesOptionalLandmarksToggled",
        [](const ins::InsolesOptionalLandmarksToggledEvent& e) { return std::string(e.open ? "open" : "closed"); });
    w.registerEvent<ins::InsolesAlignStateChangedEvent>("InsolesAlignStateChanged", alignState);
    w.registerEvent<ins::InsolesMeasureOverlayToggledEvent>(
        "InsolesMeasureOverlayToggled",
        [](const ins::InsolesMeasureOverlayToggledEvent& e) { return W::onOff(e.visible); });
    w.registerEvent<ins::InsolesMeasurementsUpdatedEvent>(
        "InsolesMeasurementsUpdated", [](const ins::InsolesMeasurementsUpdatedEvent& e) {
            // Presence decides, not size: an ankle girth that holds 0 still gives ankle.
            return std::string(e.measurements.ankleGirth.has_value() ? "ankle" : "");
        });
    // Registered without a qualifier function, so nothing is read from the event's data here.
    w.registerEvent<ins::InsolesArchFillSuggestRequestedEvent>("InsolesArchFillSuggestRequested");
    w.registerEvent<ins::InsolesArchFillSplineEditEvent>(
        "InsolesArchFillSplineEdit", [](const ins::InsolesArchFillSplineEditEvent& e) { return W::onOff(e.editing); });
    w.registerEvent<viewport::InsolesArchFillClickedEvent>("InsolesArchFillClicked");
    w.registerEvent<viewport::InsolesArchFillHandleDragEndEvent>("InsolesArchFillHandleDragEnd");
    w.registerEvent<ins::InsolesArchFillRegionEnabledEvent>(
        "InsolesArchFillRegionEnabled", [](const ins::InsolesArchFillRegionEnabledEvent& e) {
            // The two parts join into one word, such as MedialOn or LateralOff.
            return archRegionName(e.region) + (e.enabled ? "On" : "Off");
        });
    // Strictly above 1e-6 in size; NaN reads as zero.
    w.registerEvent<ins::InsolesArchFillParamsChangedEvent>(
        "InsolesArchFillParamsChanged", [](const ins::InsolesArchFillParamsChangedEvent& e) {
            // The sign is dropped, so an amount of -2.0 on the medial region gives MedialSet,
            // while 0.0000005 gives MedialZero.
            return archRegionName(e.region) + (std::abs(e.params.amount) > 1e-6 ? "Set" : "Zero");
        });
    w.registerEvent<ins::InsolesArchFillPreviewToggledEvent>(
        "InsolesArchFillPreviewToggled",
        [](const ins::InsolesArchFillPreviewToggledEvent& e) { return W::onOff(e.visible); });
    w.registerEvent<ins::InsolesArchFillAppliedEvent>(
        "InsolesArchFillApplied",
        [](const ins::InsolesArchFillAppliedEvent& e) { return std::string(e.removed ? "removed" : "applied"); });
    w.registerEvent<ins::InsolesShellAppliedEvent>("InsolesShellApplied", [](const ins::InsolesShellAppliedEvent& e) {
        return std::string(e.success ? "ok" : "failed");
    });
    w.registerEvent<tools::trimlines::TrimLineGenerateRequestedEvent>("TrimLineGenerateRequested");
    // The design-tool table holds these two names already; the rows keep the table whole.
    w.registerEvent<tools::crop::CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<tools::toecap::ToeCapMarkerPlacedEvent>("ToeCapMarkerPlaced");
    w.registerEvent<tools::toecap::ToeCapPointsStateEvent>(
        "ToeCapPointsState", [](const tools::toecap::ToeCapPointsStateEvent& e) {
            // Extra points count as ready too: with 2 required, 2 and 3 picked both qualify, and
            // with none required 0 picked is enough.
            return std::string(e.picked >= e.required ? "ready" : "");
        });
}

} // namespace fendral::tutorial
