#pragma once

// What the leg edge curl page asks of its tool, published by the page's binder.

#include <cstdint>

namespace fendral::workspace {

struct LegEdgeSegmentAngleChangedEvent {
    std::int32_t edgeIndex = -1;
    std::int32_t segmentIndex = -1;
    double angle = 0.0; // degrees
};

struct LegEdgeSegmentBandChangedEvent {
    std::int32_t edgeIndex = -1;
    std::int32_t segmentIndex = -1;
    double band = 0.0; // mm
};

// A segment row of the page was chosen.
struct LegEdgeSegmentActivatedEvent {
    std::int32_t edgeIndex = -1;
    std::int32_t segmentIndex = -1;
};

// The remove button of a segment row: drops the boundary at the segment's start.
struct LegEdgeSegmentRemovedEvent {
    std::int32_t edgeIndex = -1;
    std::int32_t segmentIndex = -1;
};

struct LegEdgeSplitBeginEvent { };
struct LegEdgeSplitCommitEvent { };
struct LegEdgeSplitCancelEvent { };

struct LegEdgeTaperChangedEvent {
    double taper = 0.0; // mm
};

// Expected 0..1; the tool clamps.
struct LegEdgeArcFocusChangedEvent {
    double value = 0.0;
};

struct LegEdgeArcPeakChangedEvent {
    double value = 0.5;
};

struct LegEdgeApplyEvent { };
struct LegEdgeClearEvent { };

} // namespace fendral::workspace
