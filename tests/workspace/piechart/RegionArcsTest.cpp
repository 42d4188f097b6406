/*
 * Checks the angle arithmetic behind the pie chart on plain arcs, without a widget: wrapping,
 * coverage, finding or cutting room for a new arc, moving an arc and dragging its ends. An arc
 * runs from startDeg up to endDeg, through zero when the end is the smaller number; 0 to 360 is
 * the full ring and equal ends are an empty arc. The moving and dragging tests act on arc 0 and
 * treat the others as obstacles or linked neighbours.
 */
#include "workspace/piechart/RegionArcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace fendral;
using namespace fendral::workspace;

using namespace regionarcs;

namespace {

constexpr double kMin = kDefaultMinimumSpanDeg;
constexpr double kTol = 1e-6;

void expectArc(const Arc& actual, double start, double end, const char* what = "")
{
    EXPECT_NEAR(actual.startDeg, start, kTol) << what;
    EXPECT_NEAR(actual.endDeg, end, kTol) << what;
}

// Consecutive arcs of the given spans from 0 round to 360.
std::vector<Arc> packedArcs(const std::vector<double>& spans)
{
    std::vector<Arc> arcs;
    double at = 0.0;
    for (const double span : spans) {
        arcs.push_back({at, at + span});
        at += span;
    }
    return arcs;
}

} // namespace

TEST(RegionArcsTest, WrapsAnglesAndDifferences)
{
    struct Case {
        double in;
        double normalized;
        double difference;
    };
    // Normalized angles lie in [0, 360) and differences in (-180, 180], so 190 becomes -170 and
    // -180 becomes 180. For -1e-15, adding 360 rounds to exactly 360.0, which must still come out
    // as 0.
    const Case cases[] = {
        {-30.0, 330.0, -30.0}, {360.0, 0.0, 0.0},      {725.0, 5.0, 5.0},
        {-720.0, 0.0, 0.0},    {190.0, 190.0, -170.0}, {-190.0, 170.0, 170.0},
        {180.0, 180.0, 180.0}, {-180.0, 180.0, 180.0}, {-1e-15, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(normalizeAngle(c.in), c.normalized, 1e-9) << c.in;
        EXPECT_NEAR(wrapDifference(c.in), c.difference, 1e-9) << c.in;
        EXPECT_LT(normalizeAngle(c.in), 360.0) << c.in;
    }
    EXPECT_EQ(normalizeAngle(std::numeric_limits<double>::quiet_NaN()), 0.0) << "must return, not loop forever";
    EXPECT_EQ(normalizeAngle(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_LT(normalizeAngle(1e300), 360.0) << "huge angles finish too";
}

TEST(RegionArcsTest, CoverageTreatsStartAsInsideAndEndAsOutside)
{
    struct Case {
        Arc arc;
        double angle;
        bool covered;
    };
    // The end is outside, so arcs that touch don't overlap. {0, 360} covers the whole ring
    // although both ends name the same direction, {30, 30} covers nothing, and 370 is taken as 10.
    const Case cases[] = {
        {{10, 50}, 10, true},   {{10, 50}, 49.9, true},   {{10, 50}, 50, false},  {{10, 50}, 5, false},
        {{350, 20}, 355, true}, {{350, 20}, 0, true},     {{350, 20}, 20, false}, {{350, 20}, 349, false},
        {{0, 360}, 0, true},    {{0, 360}, 359.99, true}, {{30, 30}, 30, false},  {{315, 360}, 359, true},
        {{315, 360}, 0, false}, {{315, 360}, 315, true},  {{10, 50}, 370, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(covers(c.arc, c.angle), c.covered) << c.arc.startDeg << ".." << c.arc.endDeg << " at " << c.angle;

    const std::vector<Arc> arcs{{0, 90}, {90, 180}};
    // The last argument is the index to leave out: without arc 1, arc 0 still covers 45, but
    // without arc 0 nothing does. With -1 no arc is left out.
    EXPECT_TRUE(isCoveredByOtherRegion(arcs, 45, 1));
    EXPECT_FALSE(isCoveredByOtherRegion(arcs, 45, 0));
    EXPECT_FALSE(isCoveredByOtherRegion(arcs, 200, -1));
}

TEST(RegionArcsTest, SectorsContainTheirArcIncludingThroughZero)
{
    struct Case {
        double start;
        double span;
        double angle;
        bool inside;
    };
    // Here the arc is given as a start and a span: 300 + 90 passes zero and ends at 30, which is
    // itself outside.
    const Case cases[] = {
        {300, 90, 10, true}, {300, 90, 30, false}, {300, 90, 299, false}, {0, 360, 359.99, true},
        {10, 40, 50, false}, {10, 40, 10, true},   {20, 0, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectorContains(c.start, c.span, c.angle), c.inside) << c.start << "+" << c.span << " at " << c.angle;
}

TEST(RegionArcsTest, FreeArcIsCentredInTheLongestGap)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        double start;
        double end;
        double size;
    };
    // A free arc is 60 degrees at most, unless the ring is empty: the gap from 240 to 360 has its
    // middle at 300, which gives 270 to 330. A smaller gap is used whole, but 5 degrees is under
    // the minimum of 10 and counts as no room.
    const Case cases[] = {
        {"empty ring", {}, 0, 360, 360},
        {"120 degree gap", {{0, 120}, {120, 240}}, 270, 330, 60},
        {"gap across zero", {{30, 330}}, 330, 30, 60},
        {"gap narrower than 60", {{0, 100}, {115, 355}}, 100, 115, 15},
        {"only a 5 degree gap", {{0, 355}}, 0, 0, 0},
        {"full ring", {{0, 360}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const FreeArc free = findFreeArc(c.arcs, kMin);
        EXPECT_NEAR(free.sizeDeg, c.size, kTol) << c.name;
        if (c.size > 0.0)
            expectArc({free.startDeg, free.endDeg}, c.start, c.end, c.name);
    }
}

TEST(RegionArcsTest, NewArcsTakeAFreeGapOrRoomCutFromTheWidestArc)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        Arc created;
        int donorIndex;
        Arc donor;
    };
    // Apart from the empty ring, these cases leave no gap. The donor gives up 45 degrees at its
    // end if it can; a 40 degree arc can't, so it keeps 10.001, just over the minimum, and the new
    // arc gets 29.999.
    const Case cases[] = {
        {"empty ring takes the whole ring", {}, {0, 360}, -1, {}},
        {"full ring gives up 45 degrees", {{0, 360}}, {315, 360}, 0, {0, 315}},
        {"widest arc gives up its end", {{0, 315}, {315, 360}}, {270, 315}, 0, {0, 270}},
        {"first of equally wide arcs", {{0, 180}, {180, 360}}, {135, 180}, 0, {0, 135}},
        {"donor keeps the minimum span",
         packedArcs({40, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}),
         {10.001, 40},
         0,
         {0, 10.001}},
    };
    for (const Case& c : cases) {
        const std::optional<Placement> placement = placeNewArc(c.arcs, kMin);
        ASSERT_TRUE(placement) << c.name;
        expectArc(placement->created, c.created.startDeg, c.created.endDeg, c.name);
        EXPECT_EQ(placement->donorIndex, c.donorIndex) << c.name;
        if (c.donorIndex >= 0)
            expectArc(placement->donor, c.donor.startDeg, c.donor.endDeg, c.name);
    }
}

TEST(RegionArcsTest, NoRoomWhenEveryArcIsTooNarrowOrTheWidestWraps)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
    };
    // A 20 degree donor that kept 10.001 would leave 9.999 for the new arc, under the minimum. In
    // the second case the widest arc spans 260 degrees but passes zero, and the gap from 195 to
    // 200 is too narrow to use.
    const Case cases[] = {
        {"eighteen arcs of 20 degrees", packedArcs(std::vector<double>(18, 20.0))},
        {"widest arc wraps through zero", {{200, 100}, {100, 195}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(placeNewArc(c.arcs, kMin)) << c.name;
        EXPECT_FALSE(makeRoom(c.arcs, 45.0, kMin)) << c.name;
    }
    EXPECT_FALSE(makeRoom({}, 45.0, kMin));
}

TEST(RegionArcsTest, MovingStopsAgainstOtherArcsButJumpsToAFreeTarget)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        double target;
        double start;
    };
    // Arc 0 is moved; it keeps its span.
    const Case cases[] = {
        {"free target", {{0, 60}, {120, 180}}, 40, 40},
        {"stops against the next arc", {{0, 60}, {120, 180}}, 90, 60},
        {"free target beyond another arc", {{0, 60}, {90, 120}}, 200, 200},
        {"stops against the previous arc through zero", {{30, 90}, {300, 350}}, 320, 350},
    };
    for (const Case& c : cases) {
        // For the second case the span is 60: moved to 90 the arc would end at 150, inside [120,
        // 180], so it starts at 120 - 60 = 60. In the last case 320 lies inside [300, 350], so the
        // arc starts at 350 and ends at 410 - 360 = 50.
        const double span = spanDeg(c.arcs[0]);
        const std::optional<Arc> moved = moveArc(c.arcs, 0, c.target, span);
        ASSERT_TRUE(moved) << c.name;
        expectArc(*moved, c.start, normalizeAngle(c.start + span), c.name);
        EXPECT_FALSE(isCoveredByOtherRegion(c.arcs, moved->startDeg, 0)) << c.name;
    }
}

TEST(RegionArcsTest, TheFullRingIsNotMovedIntoAnEmptyArc)
{
    // A span of 360 would put the end back on the start, and equal ends mean an empty arc, so no
    // result is given.
    EXPECT_FALSE(moveArc({{0, 360}}, 0, 0.0, 360.0));
    EXPECT_FALSE(moveArc({{0, 360}}, 0, 45.0, 360.0));
}

TEST(RegionArcsTest, DraggedEndsStopAtTheMinimumSpanAndAtOtherArcs)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        bool isStart;
        double target;
        double expected;
    };
    // Arc 0's start (or end) is dragged; its other end stays.
    const Case cases[] = {
        {"end keeps the minimum span", {{0, 60}}, false, 5, 10},
        {"start keeps the minimum span", {{340, 0}}, true, 355, 350},
        {"start past the end runs round the ring", {{0, 60}}, true, 70, 70},
        {"end stops at the next arc", {{0, 60}, {100, 200}}, false, 150, 100},
        {"end reaching just into the next arc", {{0, 60}, {100, 200}}, false, 101, 100},
        {"start stops at the previous arc", {{100, 160}, {0, 50}}, true, 20, 50},
        {"free target", {{0, 60}, {100, 200}}, false, 80, 80},
    };
    for (const Case& c : cases) {
        const Arc& arc = c.arcs[0];
        // The end that isn't dragged. Taking the start of [0, 60] to 70 passes this end and is
        // accepted, because [70, 60] is an arc of 350 degrees through zero.
        const double fixed = c.isStart ? arc.endDeg : arc.startDeg;
        EXPECT_NEAR(resolveHandle(c.arcs, 0, c.target, fixed, c.isStart, kMin), c.expected, kTol) << c.name;
    }
}

TEST(RegionArcsTest, ANeighbourWithinThreeQuartersOfADegreeIsLinked)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        bool isStart;
        double boundary;
        int index;
        bool atStart;
    };
    // Arc 0's end (or start) is the dragged boundary.
    const Case cases[] = {
        {"next arc's start", {{0, 90}, {90, 180}, {180, 360}}, false, 90, 1, true},
        {"previous arc's end through zero", {{0, 90}, {90, 180}, {180, 360}}, true, 0, 2, false},
        {"0.7 degrees apart", {{0, 90}, {90.7, 180}}, false, 90, 1, true},
        {"0.8 degrees apart", {{0, 90}, {90.8, 180}}, false, 90, -1, false},
    };
    // A boundary at 0 matches an end at 360, because the distance is measured round the ring.
    // atStart tells which end of the neighbour touches, and is checked just when there is a
    // neighbour.
    for (const Case& c : cases) {
        const LinkedNeighbour linked = findLinkedNeighbour(c.arcs, 0, c.isStart, c.boundary);
        EXPECT_EQ(linked.index, c.index) << c.name;
        if (c.index >= 0) {
            EXPECT_EQ(linked.atStart, c.atStart) << c.name;
        }
    }
}

TEST(RegionArcsTest, LinkedBoundariesMoveTogetherUntilEitherArcIsTooNarrow)
{
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        HandleDrag drag;
        double target;
        Arc region;
        Arc neighbour;
    };
    // In order: the dragged arc, whether its start is dragged, its fixed end, the linked neighbour
    // with the end that touches, and the neighbour's fixed end. For endIntoNext arc 0 stays fixed
    // at 0 and arc 1 at 180, so the shared boundary can go from 10 to 170.
    const HandleDrag endIntoNext{0, false, 0.0, {1, true}, 180.0};
    const HandleDrag startIntoPrevious{0, true, 180.0, {1, false}, 0.0};
    const Case cases[] = {
        {"end grows into the next arc", {{0, 90}, {90, 180}}, endIntoNext, 150, {0, 150}, {150, 180}},
        {"next arc keeps its minimum", {{0, 90}, {90, 180}}, endIntoNext, 175, {0, 170}, {170, 180}},
        {"region keeps its minimum", {{0, 90}, {90, 180}}, endIntoNext, 5, {0, 10}, {10, 180}},
        {"start shrinks the previous arc", {{90, 180}, {0, 90}}, startIntoPrevious, 45, {45, 180}, {0, 45}},
    };
    for (const Case& c : cases) {
        const std::optional<HandleDragResult> result = dragHandle(c.arcs, c.drag, c.target, kMin);
        ASSERT_TRUE(result) << c.name;
        expectArc(result->region, c.region.startDeg, c.region.endDeg, c.name);
        ASSERT_TRUE(result->neighbour) << c.name;
        expectArc(*result->neighbour, c.neighbour.startDeg, c.neighbour.endDeg, c.name);
    }
}

TEST(RegionArcsTest, DraggingTheFullRingsStartOpensItOrChangesNothing)
{
    const std::vector<Arc> full{{0, 360}};
    // The fixed end is 0, the same direction as 360, and the empty braces mean no linked
    // neighbour. A target of 0 leaves no span, while 30 gives [30, 0], the ring opened by 30
    // degrees.
    const HandleDrag drag{0, true, 0.0, {}, 0.0};
    EXPECT_FALSE(dragHandle(full, drag, 0.0, kMin)) << "a span of 0 is refused";
    const std::optional<HandleDragResult> opened = dragHandle(full, drag, 30.0, kMin);
    ASSERT_TRUE(opened);
    expectArc(opened->region, 30, 0);
    EXPECT_FALSE(opened->neighbour);
}
