// Moving a pad by a click on the torso: the pads page arms one pad, the next point picked on
// the torso becomes its centre, and the move is one design command.
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "torso/design/PadDeformation.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

namespace fendral::scoliosis {

namespace {

std::string padText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

} // namespace

void ScoliosisHandler::beginPadPlacement(int padIndex)
{
    if (padIndex < 0 || padIndex >= int(design_.pads.size())) {
        return;
    }
    if (placingPad_ == padIndex) {
        cancelPadPlacement();
        return;
    }
    if (!designResults_.computed()) {
        postStatus(4, false, padText("scs_design_first"));
        return;
    }
    pickingLandmark_ = -1;
    placingPad_ = padIndex;
    postStatus(4, true, padText("scs_pad_place_prompt"));
}

void ScoliosisHandler::cancelPadPlacement()
{
    if (placingPad_ < 0) {
        return;
    }
    placingPad_ = -1;
    postStatus(4, true, padText("scs_pad_place_cancelled"));
}

void ScoliosisHandler::placePad(const Vec3& point)
{
    const int index = placingPad_;
    placingPad_ = -1;
    // Results cleared since the pad was armed leave no centre height to move from.
    if (index < 0 || index >= int(design_.pads.size()) || index >= int(designResults_.padHeights.size())) {
        return;
    }
    onDesignEdited(designWithPadAt(design_, index, point, designResults_.mould.axis, designResults_.padHeights), true);
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisPadSelectedEvent{index});
    }
    postStatus(4, true, padText("scs_pad_placed"));
}

} // namespace fendral::scoliosis
