#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The value records that carry the results of the helmet checks: the fit (seating) check of
// a liner or shell against the head, and the checks and figures of a built or measured
// shell. The analyses fill them, the design session stores them, the export blockers and
// the reports read them. Plain values: copying a report copies its issue list.
namespace fendral::tools::helmet {

// One finding of a fit check.
struct HelmetFitIssue {
    std::int32_t severity = 0; // 1 warning, 2 blocking
    std::string code; // "COLLISION", "OVER_COMPRESSION", "LOOSE_HOLD", ...
    std::string message; // Turkish text, UTF-8
    double value = 0.0; // the figure the issue is about
    std::array<double, 3> position{0.0, 0.0, 0.0}; // (0, 0, 0) when the issue has no location
};

// Clearance is positive for a gap, negative for penetration. A default report (every figure
// 0, no issues, not valid) is also what an analysis that stops early returns.
struct HelmetFitReport {
    double minClearanceMm = 0.0;
    double maxPenetrationMm = 0.0; // largest -clearance over the penetrating points; 0 when none
    std::int64_t penetrationCount = 0;
    double penetrationAreaMm2 = 0.0; // summed vertex area of the penetrating points
    double medianClearanceMm = 0.0;
    std::vector<HelmetFitIssue> issues;
    bool valid = false; // enough points were measured
};

// Flags false and figures 0 unless set.
struct ShellCheckFigures {
    bool shellBuilt = false;
    bool watertight = false;
    // Pairs of the shell's triangles that cross each other; -1 when not counted.
    std::int64_t crossingPairs = -1;
    bool noCompression = false;
    bool wallOk = false;
    double minWallMm = 0.0;
    double minClearanceMm = 0.0;
    bool donningChecked = false;
    double donningUndercutMm = 0.0;
    bool donningOk = false; // meaningful only when donningUndercutMm > 0
    std::int32_t closedRingLevels = 0;
    bool volumeChecked = false; // inner-volume gate: set by the pipeline's shell build only
    bool volumeOk = false;
    std::int32_t openEdgeLoops = 0;
    std::int32_t componentCount = 0;
    std::int32_t mainPartCount = 0;
    std::int32_t lockPartCount = 0;
    std::int32_t excludedLockSeats = 0;
    // The lid's lock seats the shell was measured with: each leaves its key as a body of its own
    // beside the two main parts.
    std::int32_t lockSeats = 0;
    double materialVolumeCc = 0.0;
    std::int64_t triangleCount = 0;
    double outerSizeXMm = 0.0;
    double outerSizeYMm = 0.0;
    double outerSizeZMm = 0.0;
};

} // namespace fendral::tools::helmet
