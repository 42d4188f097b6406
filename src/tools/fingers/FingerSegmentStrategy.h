#pragma once

#include <memory>
#include <string>
#include <vector>

namespace fendral::tools::fingers {

// One named segment a product starts its finger rotation step with.
struct FingerRotationSegmentDefinition {
    std::string labelKey; // translation key of the display name
    bool isBase = false; // the fixed base of the body part (wrist, shank)
};

// The segments of a product's body part and whether rotating one carries the ones listed
// after it (a chain from the base to the tip). Stateless.
class IFingerRotationSegmentStrategy {
public:
    virtual ~IFingerRotationSegmentStrategy() = default;
    // A new list on every call, in display order.
    virtual std::vector<FingerRotationSegmentDefinition> segmentDefinitions() const = 0;
    virtual bool cascadesToDistalSegments() const = 0;
};

// Wrist and five fingers; fingers move independently.
class SplintHandSegmentStrategy : public IFingerRotationSegmentStrategy {
public:
    std::vector<FingerRotationSegmentDefinition> segmentDefinitions() const override;
    bool cascadesToDistalSegments() const override { return false; }
};

// Shank, ankle, heel and toes as one chain.
class AFOFootSegmentStrategy : public IFingerRotationSegmentStrategy {
public:
    std::vector<FingerRotationSegmentDefinition> segmentDefinitions() const override;
    bool cascadesToDistalSegments() const override { return true; }
};

// "splint" or "afo" in any case (the whole name, no blanks); empty for every other product.
std::unique_ptr<IFingerRotationSegmentStrategy> createFingerRotationSegmentStrategy(const std::string& productName);

} // namespace fendral::tools::fingers
