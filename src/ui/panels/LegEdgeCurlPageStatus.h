#pragma once

#include <vector>

// What the leg edge curl page shows of its tool's state: one record per status the tool
// reports, handed to LegEdgeCurlTool::updateFromStatus by the page's binder. Lengths are
// millimetres, angles degrees, arcFocus and arcPeak fractions 0..1.

namespace fendral::ui {

struct LegEdgeSegmentState {
    int loop = 0; // the open edge the segment belongs to
    int index = 0; // its place within that edge
    double angleDeg = 0.0;
    double bandMm = 0.0;
    double lengthMm = 0.0;
    bool active = false;
};

struct LegEdgeCurlPageStatus {
    bool hasSelection = false;
    bool canApply = false;
    std::vector<LegEdgeSegmentState> segments;
    int activeLoop = -1;
    int activeIndex = -1;
    int loopCount = 0;
    bool splitMode = false;
    int splitPointCount = 0;
    bool splitReady = false;
    double edgeLengthMm = 0.0;
    double segmentLengthMm = 0.0;
    double affectedPercent = 0.0;
    double creaseDeg = 0.0;
    double worstEdgeDeg = 0.0;
    double roughnessDeg = 0.0;
    int foldedCount = 0;
    bool torn = false;
    bool worstEdgeFlagged = false;
    int degenerateCount = 0;
    double separationMm = 0.0;
    double safeAngleDeg = 0.0;
    double curlAngleDeg = 0.0;
    double taperMm = 0.0;
    double arcFocus = 0.0;
    double arcPeak = 0.5;
};

} // namespace fendral::ui
