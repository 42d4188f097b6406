#pragma once

// What the leg edge curl tool publishes. Plain value structs, published on the GUI thread.

#include <cstdint>
#include <vector>

namespace fendral::tools::legedge {

struct LegEdgeStatusSegment {
    std::int32_t edgeIndex = 0;
    std::int32_t segmentIndex = 0;
    double angle = 0.0; // degrees
    double band = 0.0; // mm
    double length = 0.0; // mm along the edge
    bool active = false;
};

// Everything the page shows, after nearly every change of the editor.
struct LegEdgeStatusEvent {
    bool hasRegion = false;
    bool canApply = false;
    std::vector<LegEdgeStatusSegment> segments; // edges in order, segments in order
    std::int32_t activeEdge = -1;
    std::int32_t activeSegment = -1;
    std::int32_t edgeCount = 0;
    bool splitMode = false;
    std::int32_t pendingSplitCount = 0;
    bool canCommitSplits = false;
    double edgeLength = 0.0;
    double segmentLength = 0.0;
    double affectedPercent = 0.0;
    double creaseChangeDeg = 0.0;
    double worstCreaseChangeDeg = 0.0;
    double roughnessDeg = 0.0;
    std::int32_t foldedCount = 0;
    bool torn = false;
    bool worstEdgeNotable = false;
    std::int32_t sliverCount = 0;
    double maxSeparationMm = 0.0;
    double safeAngleDeg = 0.0;
    double curlAngleDeg = 0.0;
    double activeAngle = 0.0;
    double activeBand = 0.0;
    double taper = 0.0;
    double arcFocus = 0.0;
    double arcPeak = 0.0;
};

// Number of open edges found on activation or on a replaced surface.
struct LegEdgeBoundaryCountEvent {
    std::int32_t count = 0;
};

// The working surface has no usable open edge.
struct LegEdgeNoOpenEdgeEvent { };

// A press in split mode on an edge vertex (mm of arc from the edge's first vertex).
struct LegEdgeSplitPointEvent {
    std::int32_t edgeIndex = -1;
    double position = 0.0;
};

// The apply's command was taken into the history.
struct LegEdgeCurlApplyFinishedEvent { };

} // namespace fendral::tools::legedge
