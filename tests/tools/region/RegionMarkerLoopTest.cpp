#include "tools/region/RegionMarkerLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

// A square loop of side 10 in the plane z = 0, corners counter-clockwise from the origin;
// the first marker's spacing d is 10.
const std::vector<core::Vec3> kSquare{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

} // namespace

TEST(RegionMarkerLoop, PressesOnAnOpenLoopAppendUntilNearTheFirstMarkerWithThreeOrMore)
{
    struct Case {
        const char* what;
        std::vector<core::Vec3> centres;
        core::Vec3 press;
        LoopPressAction::Kind kind;
        int index;
    };
    const std::vector<core::Vec3> one{kSquare[0]};
    const std::vector<core::Vec3> two{kSquare[0], kSquare[1]};
    const std::vector<core::Vec3> three{kSquare[0], kSquare[1], kSquare[2]};
    const std::vector<Case> cases{
        {"empty loop", {}, {1, 1, 0}, LoopPressAction::Insert, 0},
        {"one marker, right beside it", one, {0.1, 0, 0}, LoopPressAction::Insert, 1},
        {"two markers, right beside the first", two, {0.1, 0, 0}, LoopPressAction::Insert, 2},
        {"three markers, within 0.6 d", three, {0, 5.9, 0}, LoopPressAction::Close, 0},
        {"three markers, exactly 0.6 d", three, {0, 6, 0}, LoopPressAction::Close, 0},
        {"three markers, beyond 0.6 d", three, {0, 6.1, 0}, LoopPressAction::Insert, 3},
        {"four markers, far away", kSquare, {5, 20, 0}, LoopPressAction::Insert, 4},
    };
    for (const Case& c : cases) {
        const LoopPressAction action = loopPressAction(c.centres, false, c.press);
        EXPECT_EQ(action.kind, c.kind) << c.what;
        if (c.kind == LoopPressAction::Insert) {
            EXPECT_EQ(action.index, c.index) << c.what;
        }
    }
}

TEST(RegionMarkerLoop, PressesOnAClosedLoopInsertIntoTheNearestSegmentIncludingTheClosingOne)
{
    // Near the first marker a closed loop never closes again: it inserts.
    EXPECT_EQ(loopPressAction(kSquare, true, {0.5, 0.2, 0}).kind, LoopPressAction::Insert);
    // Nearest segment 1 -> 2 (markers at positions 0 and 1): the new one goes to position 1.
    EXPECT_EQ(loopPressAction(kSquare, true, {5, -1, 0}).index, 1);
    EXPECT_EQ(loopPressAction(kSquare, true, {11, 5, 0}).index, 2);
    // Nearest the closing segment (last to first): it goes to the end and takes the highest id.
    EXPECT_EQ(loopPressAction(kSquare, true, {-1, 5, 0}).index, 4);
}

TEST(RegionMarkerLoop, TheClosingHintReachesFurtherThanAPressThatCloses)
{
    const core::Vec3 hintOnly{0, 8, 0};
    EXPECT_TRUE(withinClosingReach(kSquare, hintOnly, kLoopHintReach));
    EXPECT_FALSE(withinClosingReach(kSquare, hintOnly, kLoopCloseReach));
    EXPECT_TRUE(withinClosingReach(kSquare, {0, 9, 0}, kLoopHintReach)) << "0.9 d is inclusive";
    EXPECT_FALSE(withinClosingReach(kSquare, {0, 9.01, 0}, kLoopHintReach));
    const std::vector<core::Vec3> two{kSquare[0], kSquare[1]};
    EXPECT_FALSE(withinClosingReach(two, {0, 0.1, 0}, kLoopHintReach)) << "never with fewer than 3 markers";
    EXPECT_DOUBLE_EQ(firstMarkerSpacing({{0, 0, 0}, {10, 0, 0}, {3, 4, 0}}), 5.0) << "the nearest other marker";
}
