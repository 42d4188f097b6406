/*
 * Checks the tool dock's card width, available height and card rectangle against worked pixel
 * values.
 */
#include "viewport/ToolDockLayout.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::viewport;

TEST(ToolDockLayout, CardWidthTable)
{
    struct Case {
        int viewWidth;
        int preferred;
        int width;
    };
    // Without a preference (0) the width is a quarter of the view held to 300..360: 1600 / 4 = 400
    // gives 360, 1320 / 4 gives 330. A preference replaces the quarter and may reach 520 here.
    const Case cases[] = {
        {1000, 0, 300}, {1600, 0, 360}, {1320, 0, 330}, {1000, 600, 520}, {1000, 200, 300}, {1000, 420, 420},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolDockCardWidth(c.viewWidth, toolDockWidthLimits(c.preferred)), c.width)
            << c.viewWidth << " / " << c.preferred;
    }
}

TEST(ToolDockLayout, CardHeightAndPlacement)
{
    // Margins of 12 above and below take 24 pixels; a view lower than that gives 0, not a negative
    // height.
    EXPECT_EQ(toolDockAvailableHeight(160), 136);
    EXPECT_LT(toolDockAvailableHeight(160), kToolDockMinimumAvailableHeight) << "too low: the dock is not laid out";
    EXPECT_EQ(toolDockAvailableHeight(10), 0);

    // The card hangs at the right edge: 1000 - 300 - 12 = 688.
    EXPECT_EQ(toolDockCardRect(1000, 576, 300, 400), QRect(688, 12, 300, 400));
    EXPECT_EQ(toolDockCardRect(1000, 576, 300, 418), QRect(688, 12, 300, 418)) << "a taller content keeps the top";
    EXPECT_EQ(toolDockCardRect(1000, 576, 300, 900), QRect(688, 12, 300, 576)) << "at most the available height";
    EXPECT_EQ(toolDockCardRect(1000, 576, 300, 50), QRect(688, 12, 300, 140)) << "at least 140";
}
