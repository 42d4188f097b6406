/*
 * Checks the helpers behind the slice overlay, which need no window or renderer: the preview
 * camera distance, the legend rows with their on/off flags, the search for the line under the
 * pointer, and the line colours. Flags and colours are looked up by the same short keys that the
 * legend rows carry, so the keys have to agree across them.
 */
#include "tools/head/HeadSlicerOverlay.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace fendral::tools::headanalysis;

TEST(HeadSlicerOverlay, PreviewDistanceFollowsTheContourAndTheViewAngle)
{
    // 100 mm at 30 degrees: 100 * 0.6 / tan(15 degrees) * 1.2.
    EXPECT_NEAR(slicePreviewDistance(true, 100.0, 80.0, 30.0), 268.7077, 1e-3);
    // The larger of the two lengths decides, in whichever place it stands.
    EXPECT_NEAR(slicePreviewDistance(true, 40.0, 100.0, 30.0), 268.7077, 1e-3);
    // The formula would give about 107 here, so the lower limit of 250 applies.
    EXPECT_DOUBLE_EQ(slicePreviewDistance(true, 40.0, 30.0, 30.0), 250.0);
    EXPECT_DOUBLE_EQ(slicePreviewDistance(false, 100.0, 100.0, 30.0), 300.0);
    // A contour this small counts as none and gets the default of 300, not the limit of 250.
    EXPECT_DOUBLE_EQ(slicePreviewDistance(true, 0.5, 0.5, 30.0), 300.0);
}

TEST(HeadSlicerOverlay, LegendRowsKeepTheirOrderLabelsAndFlags)
{
    SliceOverlayFlags flags;
    *overlayFlag(flags, QStringLiteral("D1")) = false;
    // Lookup is by exact key; "Diag1" is only the label of D1.
    EXPECT_EQ(overlayFlag(flags, QStringLiteral("Diag1")), nullptr);
    EXPECT_EQ(overlayFlag(flags, QStringLiteral("ap")), nullptr);
    const QVariantList rows = sliceLegendRows(flags);
    ASSERT_EQ(rows.size(), 6);
    const char* keys[] = {"AP", "ML", "D1", "D2", "Rmin", "Rmax"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i].toMap().value("key").toString(), QLatin1String(keys[i]));
    EXPECT_EQ(rows[2].toMap().value("label").toString(), QStringLiteral("Diag1"));
    EXPECT_EQ(rows[2].toMap().value("color").toString(), QStringLiteral("#ff8000"));
    EXPECT_FALSE(rows[2].toMap().value("on").toBool());
    EXPECT_TRUE(rows[3].toMap().value("on").toBool());
}

TEST(HeadSlicerOverlay, TheNearestLineWithinTheToleranceIsTheOneUnderThePointer)
{
    const std::vector<ScreenSegment> lines = {
        {100.0, 0.0, 100.0, 200.0}, // vertical at x = 100
        {0.0, 100.0, 200.0, 100.0}, // horizontal at y = 100
        {50.0, 50.0, 50.0, 50.0}, // a line seen end-on: a point
    };
    // The pointer is 3 from the vertical line and 70 from the horizontal one.
    EXPECT_EQ(nearestScreenSegment(lines, 103.0, 30.0, 6.0), 0);
    EXPECT_EQ(nearestScreenSegment(lines, 30.0, 97.5, 6.0), 1);
    // Distance to the point is the root of 4 + 9, about 3.6; a zero-length line must not cause a
    // division by zero.
    EXPECT_EQ(nearestScreenSegment(lines, 52.0, 53.0, 6.0), 2);
    // Beyond an end the distance is to that end.
    EXPECT_EQ(nearestScreenSegment(lines, 100.0, 207.0, 6.0), -1);
    EXPECT_EQ(nearestScreenSegment(lines, 130.0, 30.0, 6.0), -1);
    // Where two lines cross, the earlier one answers.
    EXPECT_EQ(nearestScreenSegment(lines, 100.0, 100.0, 6.0), 0);
    EXPECT_EQ(nearestScreenSegment({}, 0.0, 0.0, 6.0), -1);
}

TEST(HeadSlicerOverlay, EachLineIsDrawnInItsLegendColour)
{
    EXPECT_EQ(sliceLineColour(QStringLiteral("AP")), (std::array<double, 3>{0.0, 1.0, 0.0}));
    EXPECT_EQ(sliceLineColour(QStringLiteral("D1")), (std::array<double, 3>{1.0, 128.0 / 255.0, 0.0}));
    EXPECT_EQ(sliceLineColour(QStringLiteral("Rmax")), (std::array<double, 3>{1.0, 0.0, 1.0}));
    // An unknown key falls back to grey.
    EXPECT_EQ(sliceLineColour(QStringLiteral("Diag1")), (std::array<double, 3>{0.6, 0.6, 0.6}));
}
