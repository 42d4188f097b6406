#pragma once

#include <optional>
#include <vector>

namespace fendral::workspace {

// Angle arithmetic of the regions on the flange ring: wrapping, coverage, where a new region
// goes, and how far a region or one of its ends may move before it would overlap another.
// Angles are degrees clockwise from 12 o'clock in [0, 360); an arc runs clockwise from its
// start to its end, wraps through 0 when the end is smaller, and 0 to 360 is the full ring.
// Pure functions without Qt. A blocked move or resize walks up to 720 quarter-degree steps of
// up to 41 samples each, every sample a test against each arc; the rest are cheaper.
// Functions taking an index require it to name one of the arcs.
namespace regionarcs {

constexpr double kFullTurnDeg = 360.0;
constexpr double kDefaultMinimumSpanDeg = 10.0;
// Granularity of the walk that stops a move or a resize short of a blocked position.
constexpr double kWalkStepDeg = 0.25;
// How close another arc's end must lie to a dragged end to be dragged along with it.
constexpr double kLinkToleranceDeg = 0.75;

struct Arc {
    double startDeg = 0.0;
    double endDeg = 0.0;
};

// The angle in [0, 360); a non-finite angle becomes 0.
double normalizeAngle(double deg);

// The difference brought into (-180, 180].
double wrapDifference(double deltaDeg);

// Clockwise extent: end - start, plus 360 when negative (the full ring answers 360).
double spanDeg(const Arc& arc);
double spanBetween(double fromDeg, double toDeg);

bool isFullRing(const Arc& arc);

// Whether the arc covers the angle; the start is inside, the end is not.
bool covers(const Arc& arc, double angleDeg);

// Whether any arc other than the excluded index covers the angle.
bool isCoveredByOtherRegion(const std::vector<Arc>& arcs, double angleDeg, int excludedIndex);

// Whether the sector [start, start + span) contains the angle.
bool sectorContains(double startDeg, double span, double angleDeg);

struct FreeArc {
    double startDeg = 0.0;
    double endDeg = 0.0;
    // 0 when no gap of at least the minimum span exists.
    double sizeDeg = 0.0;
};

// The arc for a new region: the whole ring when there are no arcs, otherwise up to
// max(60, 3 x minimum span) degrees centred in the longest free gap (measured in 0.5 degree
// bins, so it never reaches into an arc).
FreeArc findFreeArc(const std::vector<Arc>& arcs, double minimumSpanDeg);

struct RoomSplit {
    int donorIndex = -1;
    Arc donor;
    Arc created;
};

// Cuts up to `desired` degrees off the end of the widest arc (the first on equal spans)
// so that both parts keep at least the minimum span. Fails when there are no arcs, the
// widest arc is too narrow, or it wraps through 0 without being the full ring.
std::optional<RoomSplit> makeRoom(const std::vector<Arc>& arcs, double desiredDeg, double minimumSpanDeg);

struct Placement {
    Arc created;
    // Index of the arc shortened to make room, or -1.
    int donorIndex = -1;
    Arc donor;
};

// Where a new region goes: the whole ring on an empty ring, else the free arc, else room
// cut from the widest arc; nothing when no room can be made.
std::optional<Placement> placeNewArc(const std::vector<Arc>& arcs, double minimumSpanDeg);

// Whether `span` degrees starting at `startDeg` stay clear of every arc but `index`.
bool isSpanFree(const std::vector<Arc>& arcs, int index, double startDeg, double span);

// Start for arc `index` (keeping `span`) moved towards `target`: the target when it is free,
// else the last free 0.25 degree step from the current start towards it.
double resolveMove(const std::vector<Arc>& arcs, int index, double targetDeg, double span);

// Whether the start (or end) of arc `index` may sit at `candidate` while its other end stays
// at `fixedBound`: the span keeps within [minimum span, 360) and no other arc is overlapped.
bool isHandleBlocked(const std::vector<Arc>& arcs, int index, double candidateDeg, double fixedBoundDeg, bool isStart,
                     double minimumSpanDeg);

// New position of the dragged start (or end) of arc `index`: the target when it is not
// blocked, else the last free 0.25 degree step from the current position towards it.
double resolveHandle(const std::vector<Arc>& arcs, int index, double targetDeg, double fixedBoundDeg, bool isStart,
                     double minimumSpanDeg);

struct LinkedNeighbour {
    int index = -1;
    // True when the neighbour's start coincides with the dragged end, false when its end does.
    bool atStart = false;
};

// The first other arc, in list order, whose end (dragging a start) or start (dragging an end)
// lies within 0.75 degrees of the boundary, else the first whose other bound does.
LinkedNeighbour findLinkedNeighbour(const std::vector<Arc>& arcs, int index, bool isStart, double boundaryDeg);

// The shared boundary of a dragged arc and its linked neighbour walked from `current`
// towards `target` in 0.25 degree steps while both keep a span within [minimum span, 360).
double walkLinkedBoundary(double currentDeg, double targetDeg, double fixedBoundDeg, bool isStart, double farBoundDeg,
                          bool neighbourAtStart, double minimumSpanDeg);

struct HandleDrag {
    int index = -1;
    bool isStart = true;
    double fixedBoundDeg = 0.0;
    LinkedNeighbour neighbour;
    double neighbourFarBoundDeg = 0.0;
};

struct HandleDragResult {
    Arc region;
    std::optional<Arc> neighbour;
};

// One step of dragging an end towards `target`; nothing when the region's span would leave
// [minimum span, 360).
std::optional<HandleDragResult> dragHandle(const std::vector<Arc>& arcs, const HandleDrag& drag, double targetDeg,
                                           double minimumSpanDeg);

// One step of moving the whole arc `index` (of `span` degrees) towards `target`; nothing for
// an arc that covers the full ring, which has no position to change.
std::optional<Arc> moveArc(const std::vector<Arc>& arcs, int index, double targetDeg, double span);

} // namespace regionarcs

} // namespace fendral::workspace
