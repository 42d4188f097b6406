/*
 * Feeds product names to the strategy factory and checks which ones yield a strategy, with how
 * many segments and whether it cascades. Letter case is ignored but the whole name must match, so
 * " AFO" with its leading space gives null.
 */
#include "tools/fingers/FingerSegmentStrategy.h"

#include <gtest/gtest.h>

using namespace fendral::tools::fingers;

TEST(FingerSegmentStrategyTest, ProductNamesChooseTheHandOrTheFootExactly)
{
    struct Case {
        const char* name;
        int segments; // 0: no strategy
        bool cascades;
    };
    const Case cases[] = {{"Splint", 6, false}, {"sPLINT", 6, false},  {"AFO", 4, true}, {"afo", 4, true},
                          {" AFO", 0, false},   {"Splint ", 0, false}, {"LE", 0, false}, {"Insoles", 0, false},
                          {"UE", 0, false},     {"", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto strategy = createFingerRotationSegmentStrategy(c.name);
        if (c.segments == 0) {
            EXPECT_EQ(strategy, nullptr);
            continue;
        }
        ASSERT_NE(strategy, nullptr);
        const auto first = strategy->segmentDefinitions();
        auto second = strategy->segmentDefinitions();
        ASSERT_EQ(static_cast<int>(first.size()), c.segments);
        EXPECT_EQ(strategy->cascadesToDistalSegments(), c.cascades);
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].isBase, i == 0);
        }
        // Edits one fetched list and fetches again: the change must stay in the caller's copy and
        // not reach the definitions that later callers get.
        second[0].labelKey = "changed";
        EXPECT_NE(strategy->segmentDefinitions()[0].labelKey, "changed");
    }
}
