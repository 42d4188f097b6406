#pragma once

#include <cstdint>

namespace fendral::viewport {

// The head alignment tool's pending landmark: which head-marker type the next placement
// click places (kNoPendingMarker when none).
class IPendingHeadMarker {
public:
    static constexpr std::int32_t kNoPendingMarker = 6;

    virtual ~IPendingHeadMarker() = default;
    virtual std::int32_t pendingHeadMarkerType() const = 0;
};

} // namespace fendral::viewport
