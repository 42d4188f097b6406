/*
 * Turns a product name into the list of segments its finger rotation step starts with, held as
 * translation keys in display order with the fixed base first.
 */
#include "tools/fingers/FingerSegmentStrategy.h"

#include <cctype>

namespace fendral::tools::fingers {

std::vector<FingerRotationSegmentDefinition> SplintHandSegmentStrategy::segmentDefinitions() const
{
    return {{"finger_rotation_seg_wrist", true},  {"finger_rotation_seg_thumb", false},
            {"finger_rotation_seg_index", false}, {"finger_rotation_seg_middle", false},
            {"finger_rotation_seg_ring", false},  {"finger_rotation_seg_pinky", false}};
}

std::vector<FingerRotationSegmentDefinition> AFOFootSegmentStrategy::segmentDefinitions() const
{
    return {{"finger_rotation_seg_shank", true},
            {"finger_rotation_seg_ankle", false},
            {"finger_rotation_seg_heel", false},
            {"finger_rotation_seg_toes", false}};
}

std::unique_ptr<IFingerRotationSegmentStrategy> createFingerRotationSegmentStrategy(const std::string& productName)
{
    // Matching is done on a lower-case copy, so "AFO" and "Afo" both give the foot chain, while
    // "afo " with a blank matches nothing.
    std::string name = productName;
    for (char& c : name) {
        // tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "splint") {
        return std::make_unique<SplintHandSegmentStrategy>();
    }
    if (name == "afo") {
        return std::make_unique<AFOFootSegmentStrategy>();
    }
    return nullptr;
}

} // namespace fendral::tools::fingers
