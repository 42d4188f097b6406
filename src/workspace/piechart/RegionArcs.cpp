/*
 * Answers coverage, placement and dragging questions by testing sampled angles against the arcs.
 * covers decides a single angle; isSpanFree and isHandleBlocked apply it along a span, and
 * resolveMove and resolveHandle repeat those tests step by step when the wanted position is
 * blocked. Placement first looks for a gap in a half-degree occupancy table, then falls back to
 * splitting an arc. No state is kept and the arcs are read through const references, so the caller
 * has to store what comes back, including a shortened donor or a changed neighbour.
 */
#include "workspace/piechart/RegionArcs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace fendral::workspace {

namespace regionarcs {

namespace {

// Has to equal 360 times kBinsPerDeg, or the occupancy table no longer spans exactly one turn.
constexpr int kBins = 720;
constexpr double kBinsPerDeg = 2.0;
constexpr double kFullTolerance = 1e-6;
// Keeps samples just inside a span's bounds, so an arc that merely touches a bound does not count
// as an overlap.
constexpr double kSampleInset = 1e-4;
constexpr double kFullDonorSpan = 359.999;
// Far more steps than half a turn needs; only guards against a walk that never ends.
constexpr int kMaxWalkSteps = 4 * 1440;

double sampleStep(double span)
{
    // A 120 degree span is sampled every 3 degrees, while spans up to 10 degrees use the 0.25
    // floor. This bounds the cost of a single test however wide the span is.
    return std::max(span / 40.0, kWalkStepDeg);
}

bool spanWithinLimits(double span, double minimumSpan)
{
    // A full turn is refused because its two bounds normalise to the same angle, which covers
    // reads as an empty arc.
    return span >= minimumSpan && span <= kFullTurnDeg - kFullTolerance;
}

// From `current` towards `target` in 0.25 degree steps; the position before the first blocked
// step, or `current` when no step up to the target is blocked.
template <typename Blocked> double walkTowards(double current, double target, Blocked&& blocked)
{
    // The walk takes the shorter way round, and clockwise at exactly 180. From 350 to 10 the
    // difference is 20, so it passes through 0.
    const double d = wrapDifference(target - current);
    const double sign = d >= 0.0 ? 1.0 : -1.0;
    for (int i = 0; i < kMaxWalkSteps; ++i) {
        const double k = i * kWalkStepDeg;
        if (k > std::fabs(d))
            break;
        // Step 0 tests the current position itself; the max keeps a block there from moving the
        // result backwards.
        if (blocked(normalizeAngle(current + sign * k)))
            return normalizeAngle(current + sign * std::max(k - kWalkStepDeg, 0.0));
    }
    return normalizeAngle(current);
}

int longestGap(const std::array<bool, kBins>& marked, int& gapStart)
{
    int best = 0;
    gapStart = 0;
    for (int i = 0; i < kBins;) {
        if (marked[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < kBins && !marked[j])
            ++j;
        // The strict comparison keeps the lowest-numbered run when several are equally long.
        if (j - i > best) {
            best = j - i;
            gapStart = i;
        }
        i = j;
    }
    // The scan cuts a gap that crosses 0 into two runs, joined here. With bins 100 to 599 marked,
    // 100 free bins at the bottom and 120 at the top make a gap of 220 starting at bin 600. On an
    // unmarked table both counts reach 720, and the check against kBins rejects their sum.
    if (!marked[0]) {
        int atZero = 0;
        while (atZero < kBins && !marked[atZero])
            ++atZero;
        int atTop = 0;
        while (atTop < kBins && !marked[kBins - 1 - atTop])
            ++atTop;
        const int joined = atZero + atTop;
        if (joined > best && joined <= kBins) {
            best = joined;
            gapStart = kBins - atTop;
        }
    }
    return best;
}

} // namespace

double normalizeAngle(double deg)
{
    if (!std::isfinite(deg))
        return 0.0;
    // fmod keeps the sign of its input, so -30 stays -30 and needs one turn added to become 330.
    double wrapped = std::fmod(deg, kFullTurnDeg);
    if (wrapped < 0.0)
        wrapped += kFullTurnDeg;
    // A tiny negative remainder plus 360 rounds to 360 itself.
    return wrapped >= kFullTurnDeg ? 0.0 : wrapped;
}

double wrapDifference(double deltaDeg)
{
    const double wrapped = normalizeAngle(deltaDeg);
    return wrapped > 180.0 ? wrapped - kFullTurnDeg : wrapped;
}

double spanBetween(double fromDeg, double toDeg)
{
    // Works on the bounds as given: normalising them first would turn 0 to 360 into a span of 0.
    // Adding a single turn is enough while both bounds lie in [0, 360].
    const double span = toDeg - fromDeg;
    return span < 0.0 ? span + kFullTurnDeg : span;
}

double spanDeg(const Arc& arc)
{
    return spanBetween(arc.startDeg, arc.endDeg);
}

bool isFullRing(const Arc& arc)
{
    return std::fabs(arc.endDeg - arc.startDeg - kFullTurnDeg) < kFullTolerance;
}

bool covers(const Arc& arc, double angleDeg)
{
    const double x = normalizeAngle(angleDeg);
    const double s = normalizeAngle(arc.startDeg);
    const double e = normalizeAngle(arc.endDeg);
    // The full ring must be caught before the equality test below, since 0 to 360 normalises to
    // equal bounds. For an arc from 350 to 20, angle 5 is covered by the second half of the
    // condition.
    if (s > e || isFullRing(arc))
        return x >= s || x < e;
    if (s == e)
        return false;
    return s <= x && x < e;
}

bool isCoveredByOtherRegion(const std::vector<Arc>& arcs, double angleDeg, int excludedIndex)
{
    for (int i = 0; i < static_cast<int>(arcs.size()); ++i) {
        if (i != excludedIndex && covers(arcs[i], angleDeg))
            return true;
    }
    return false;
}

bool sectorContains(double startDeg, double span, double angleDeg)
{
    // Neither argument is normalised, so start and angle must already be in [0, 360). Start 350
    // with span 30 ends at 380 and contains angles from 350 up, or below 20.
    const double end = startDeg + span;
    if (end <= kFullTurnDeg)
        return startDeg <= angleDeg && angleDeg < end;
    return angleDeg >= startDeg || angleDeg < end - kFullTurnDeg;
}

FreeArc findFreeArc(const std::vector<Arc>& arcs, double minimumSpanDeg)
{
    if (arcs.empty())
        return {0.0, kFullTurnDeg, kFullTurnDeg};

    std::array<bool, kBins> marked{};
    const auto mark = [&marked](int from, int to) {
        for (int i = from; i < to; ++i)
            marked[i] = true;
    };
    for (const Arc& arc : arcs) {
        const double s = normalizeAngle(arc.startDeg);
        const double e = normalizeAngle(arc.endDeg);
        // Rounding the start down and the end up counts partly covered bins as occupied: an arc
        // from 10.3 to 20.1 marks bins 20 to 40, which is 10.0 to 20.5 degrees.
        const int s0 = std::clamp(static_cast<int>(std::floor(kBinsPerDeg * s)), 0, kBins - 1);
        const int e0 = std::clamp(static_cast<int>(std::ceil(kBinsPerDeg * e)), 0, kBins);
        if (s > e || isFullRing(arc)) {
            mark(s0, kBins);
            mark(0, e0);
        } else {
            mark(s0, e0);
        }
    }

    int gapStartBin = 0;
    const int gapBins = longestGap(marked, gapStartBin);
    const double gap = gapBins / kBinsPerDeg;
    if (gap < minimumSpanDeg)
        return {};
    // With a minimum of 10, a gap from 100 to 200 yields 60 degrees from 120 to 180; a 30 degree
    // gap is used whole.
    const double size = std::min(gap, std::max(60.0, 3.0 * minimumSpanDeg));
    const double start = normalizeAngle(gapStartBin / kBinsPerDeg + gap / 2.0 - size / 2.0);
    return {start, normalizeAngle(start + size), size};
}

std::optional<RoomSplit> makeRoom(const std::vector<Arc>& arcs, double desiredDeg, double minimumSpanDeg)
{
    if (arcs.empty())
        return std::nullopt;
    int widest = 0;
    for (int i = 1; i < static_cast<int>(arcs.size()); ++i) {
        if (spanDeg(arcs[i]) > spanDeg(arcs[widest]))
            widest = i;
    }
    const Arc& donor = arcs[widest];
    const double span = spanDeg(donor);
    if (2.0 * minimumSpanDeg + 1e-6 >= span)
        return std::nullopt;
    // The extra 0.001 keeps the donor above the minimum despite rounding. A 50 degree donor with a
    // minimum of 10 gives up at most 39.999.
    const double size = std::min(desiredDeg, span - minimumSpanDeg - 0.001);
    if (size < minimumSpanDeg)
        return std::nullopt;

    const double s = normalizeAngle(donor.startDeg);
    if (span >= kFullDonorSpan) {
        // A ring starting at 0 keeps 360 as the new arc's end instead of 0. Cutting 45 degrees
        // leaves the donor 0 to 315 and creates 315 to 360; a ring starting at 90 splits at 45.
        const bool startsAtTop = s < 1e-9;
        const double cut = normalizeAngle(s + kFullTurnDeg - size);
        return RoomSplit{widest, {startsAtTop ? 0.0 : s, cut}, {cut, startsAtTop ? kFullTurnDeg : s}};
    }
    const double e = normalizeAngle(donor.endDeg);
    // Holds when the normalised bounds still run upwards and agree with the span, so plain
    // subtraction is valid. Taking 45 from 20 to 140 leaves 20 to 95 and creates 95 to 140.
    if (e > s + 1e-9 && std::fabs(e - s - span) < 2.0) {
        const double newEnd = e - size;
        if (!(s + minimumSpanDeg - 1e-9 < newEnd))
            return std::nullopt;
        return RoomSplit{widest, {s, newEnd}, {newEnd, e}};
    }
    return std::nullopt;
}

std::optional<Placement> placeNewArc(const std::vector<Arc>& arcs, double minimumSpanDeg)
{
    if (arcs.empty())
        return Placement{{0.0, kFullTurnDeg}, -1, {}};
    const FreeArc free = findFreeArc(arcs, minimumSpanDeg);
    if (free.sizeDeg >= minimumSpanDeg)
        return Placement{{free.startDeg, free.endDeg}, -1, {}};
    // Stays between 45 and 60 degrees: a minimum of 10 asks for 45, 18 for 54, and 25 for 60.
    const double desired = std::min(60.0, std::max(45.0, 3.0 * minimumSpanDeg));
    const std::optional<RoomSplit> room = makeRoom(arcs, desired, minimumSpanDeg);
    if (!room)
        return std::nullopt;
    // The new arc overlaps the old donor until the caller replaces the arc at donorIndex with the
    // shortened one.
    return Placement{room->created, room->donorIndex, room->donor};
}

bool isSpanFree(const std::vector<Arc>& arcs, int index, double startDeg, double span)
{
    const double step = sampleStep(span);
    for (int i = 0;; ++i) {
        const double t = i * step;
        if (!(t < span - kFullTolerance))
            break;
        if (isCoveredByOtherRegion(arcs, normalizeAngle(startDeg + t), index))
            return false;
    }
    // For a 60 degree span the loop ends at 58.5; this sample at 59.9999 catches an arc that
    // begins in between, yet allows one beginning exactly at 60.
    return !isCoveredByOtherRegion(arcs, normalizeAngle(startDeg + span - kSampleInset), index);
}

double resolveMove(const std::vector<Arc>& arcs, int index, double targetDeg, double span)
{
    // Only the target itself is tested here, so an arc may land beyond a neighbour. A 20 degree
    // arc at 0 with another at 50 to 80 reaches 100 directly, but a target of 60 is blocked and
    // the walk stops at 30.
    if (isSpanFree(arcs, index, targetDeg, span))
        return normalizeAngle(targetDeg);
    return walkTowards(normalizeAngle(arcs.at(index).startDeg), targetDeg,
                       [&](double position) { return !isSpanFree(arcs, index, position, span); });
}

bool isHandleBlocked(const std::vector<Arc>& arcs, int index, double candidateDeg, double fixedBoundDeg, bool isStart,
                     double minimumSpanDeg)
{
    // The span runs clockwise from start to end whichever end is dragged, so the moving bound
    // changes sides in the call.
    const double span = isStart ? spanBetween(candidateDeg, fixedBoundDeg) : spanBetween(fixedBoundDeg, candidateDeg);
    if (!spanWithinLimits(span, minimumSpanDeg))
        return true;
    const double from = isStart ? candidateDeg : fixedBoundDeg;
    const double step = sampleStep(span);
    for (int i = 0;; ++i) {
        const double t = kSampleInset + i * step;
        if (!(t < span - kSampleInset))
            break;
        if (isCoveredByOtherRegion(arcs, normalizeAngle(from + t), index))
            return true;
    }
    // The samples stop up to one step short of the far end; without this last one an arc
    // starting in that tail would be overlapped.
    return isCoveredByOtherRegion(arcs, normalizeAngle(from + span - kSampleInset), index);
}

double resolveHandle(const std::vector<Arc>& arcs, int index, double targetDeg, double fixedBoundDeg, bool isStart,
                     double minimumSpanDeg)
{
    const auto blocked = [&](double candidate) {
        return isHandleBlocked(arcs, index, candidate, fixedBoundDeg, isStart, minimumSpanDeg);
    };
    // With the start fixed at 100 and a minimum of 10, an end dragged from 130 to 105 is blocked
    // and walks back only as far as 110.
    if (!blocked(targetDeg))
        return normalizeAngle(targetDeg);
    const Arc& arc = arcs.at(index);
    return walkTowards(normalizeAngle(isStart ? arc.startDeg : arc.endDeg), targetDeg, blocked);
}

LinkedNeighbour findLinkedNeighbour(const std::vector<Arc>& arcs, int index, bool isStart, double boundaryDeg)
{
    const auto isClose = [boundaryDeg](double angle) {
        // Comparing through the wrap makes 359.8 and 0.2 lie 0.4 apart, and treats 360 and 0 as
        // the same bound.
        return std::fabs(wrapDifference(normalizeAngle(angle) - normalizeAngle(boundaryDeg))) <= kLinkToleranceDeg;
    };
    for (int i = 0; i < static_cast<int>(arcs.size()); ++i) {
        if (i == index)
            continue;
        const double firstTested = isStart ? arcs[i].endDeg : arcs[i].startDeg;
        const double secondTested = isStart ? arcs[i].startDeg : arcs[i].endDeg;
        // Both bounds of one arc are tested before the next arc is looked at, starting with the
        // bound that would face the dragged end.
        if (isClose(firstTested))
            return {i, !isStart};
        if (isClose(secondTested))
            return {i, isStart};
    }
    return {};
}

double walkLinkedBoundary(double currentDeg, double targetDeg, double fixedBoundDeg, bool isStart, double farBoundDeg,
                          bool neighbourAtStart, double minimumSpanDeg)
{
    // Only these two spans limit the walk; other arcs are not consulted. With 0 to 90 beside 90 to
    // 180 and a minimum of 10, dragging the shared bound towards 175 stops at 170.
    const auto acceptable = [&](double candidate) {
        const double regionSpan =
            isStart ? spanBetween(candidate, fixedBoundDeg) : spanBetween(fixedBoundDeg, candidate);
        const double neighbourSpan =
            neighbourAtStart ? spanBetween(candidate, farBoundDeg) : spanBetween(farBoundDeg, candidate);
        return spanWithinLimits(regionSpan, minimumSpanDeg) && spanWithinLimits(neighbourSpan, minimumSpanDeg);
    };
    double current = normalizeAngle(currentDeg);
    for (int i = 0; i < kMaxWalkSteps; ++i) {
        const double d = wrapDifference(targetDeg - current);
        // Stops less than one step short of the target, so 100.1 reached from 90 gives 100. The
        // small addend lets a remaining step that rounding made slightly too short still be taken.
        if (std::fabs(d) + 1e-9 < kWalkStepDeg)
            break;
        const double candidate = normalizeAngle(current + (d >= 0.0 ? kWalkStepDeg : -kWalkStepDeg));
        if (!acceptable(candidate))
            break;
        current = candidate;
    }
    return current;
}

std::optional<HandleDragResult> dragHandle(const std::vector<Arc>& arcs, const HandleDrag& drag, double targetDeg,
                                           double minimumSpanDeg)
{
    const Arc& arc = arcs.at(drag.index);
    const bool linked = drag.neighbour.index >= 0 && drag.neighbour.index < static_cast<int>(arcs.size());
    double boundary = 0.0;
    if (linked) {
        boundary =
            walkLinkedBoundary(normalizeAngle(drag.isStart ? arc.startDeg : arc.endDeg), targetDeg, drag.fixedBoundDeg,
                               drag.isStart, drag.neighbourFarBoundDeg, drag.neighbour.atStart, minimumSpanDeg);
    } else {
        boundary = resolveHandle(arcs, drag.index, targetDeg, drag.fixedBoundDeg, drag.isStart, minimumSpanDeg);
    }
    const double span =
        drag.isStart ? spanBetween(boundary, drag.fixedBoundDeg) : spanBetween(drag.fixedBoundDeg, boundary);
    // Both walks can hand back their starting position without it having passed the span test, so
    // the result is checked again.
    if (!spanWithinLimits(span, minimumSpanDeg))
        return std::nullopt;

    HandleDragResult result;
    result.region = drag.isStart ? Arc{boundary, drag.fixedBoundDeg} : Arc{drag.fixedBoundDeg, boundary};
    if (linked) {
        // Both arcs receive the identical boundary value, which closes any gap within the link
        // tolerance.
        result.neighbour = drag.neighbour.atStart ? Arc{boundary, drag.neighbourFarBoundDeg}
                                                  : Arc{drag.neighbourFarBoundDeg, boundary};
    }
    return result;
}

std::optional<Arc> moveArc(const std::vector<Arc>& arcs, int index, double targetDeg, double span)
{
    // Moving the full ring would turn it into an arc from p to p, which covers nothing.
    if (span > kFullTurnDeg - kFullTolerance)
        return std::nullopt;
    const double start = resolveMove(arcs, index, targetDeg, span);
    // The end is rebuilt from the given span, so repeated moves do not change the width. Start 350
    // with span 30 ends at 20.
    return Arc{start, normalizeAngle(start + span)};
}

} // namespace regionarcs

} // namespace fendral::workspace
