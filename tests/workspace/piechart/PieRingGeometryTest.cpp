/*
 * Pins down the pixel geometry of the ring: its radii for a given size, the conversion between
 * points and clockwise angles in both directions, and the hit tests for the ring and the two
 * handles.
 */
#include "workspace/piechart/PieRingGeometry.h"

#include <gtest/gtest.h>

#include <QLineF>

using namespace fendral;
using namespace fendral::workspace;

using namespace piering;

TEST(PieRingGeometryTest, RingFollowsTheShorterSide)
{
    const RingGeometry square = ringGeometry(QSizeF(400, 400));
    EXPECT_EQ(square.centre, QPointF(200, 200));
    EXPECT_DOUBLE_EQ(square.outerRadius, 180.0);
    EXPECT_DOUBLE_EQ(square.innerRadius, 90.0);
    EXPECT_DOUBLE_EQ(square.handleRadius, 135.0);

    // The outer radius is half the shorter side less 20: 300 / 2 - 20 = 130, just as 400 gives
    // 180.
    const RingGeometry wide = ringGeometry(QSizeF(500, 300));
    EXPECT_EQ(wide.centre, QPointF(250, 150));
    EXPECT_DOUBLE_EQ(wide.outerRadius, 130.0);
}

TEST(PieRingGeometryTest, AnglesRunClockwiseFromTwelveOClock)
{
    const QSizeF size(400, 400);
    struct Case {
        QPointF point;
        double angle;
    };
    const Case cases[] = {
        {{200, 50}, 0}, {{350, 200}, 90}, {{200, 350}, 180}, {{50, 200}, 270}, {{100, 100}, 315}, {{200, 200}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(angleAt(size, c.point), c.angle, 1e-9) << c.point.x() << "," << c.point.y();
        // The centre has no direction, and angleAt gives 0 for it. The other points must come back
        // from their angle and their distance to the centre.
        if (c.point != QPointF(200, 200)) {
            const QPointF back = pointAt(QPointF(200, 200), c.angle, QLineF(QPointF(200, 200), c.point).length());
            EXPECT_NEAR(back.x(), c.point.x(), 1e-9);
            EXPECT_NEAR(back.y(), c.point.y(), 1e-9);
        }
    }
}

TEST(PieRingGeometryTest, RingAndHandleHitsIncludeTheirEdges)
{
    const RingGeometry ring = ringGeometry(QSizeF(400, 400));
    EXPECT_TRUE(isInRing(ring, QPointF(200, 110)));
    EXPECT_TRUE(isInRing(ring, QPointF(200, 20)));
    EXPECT_FALSE(isInRing(ring, QPointF(200, 111)));
    EXPECT_FALSE(isInRing(ring, QPointF(200, 19)));

    const QPointF start = pointAt(ring.centre, 0, ring.handleRadius);
    EXPECT_EQ(handleAt(ring, 0, 90, start + QPointF(12, 0), 12), HandleEnd::Start);
    EXPECT_EQ(handleAt(ring, 0, 90, start + QPointF(12.5, 0), 12), HandleEnd::None);
    EXPECT_EQ(handleAt(ring, 0, 90, pointAt(ring.centre, 90, ring.handleRadius), 12), HandleEnd::End);
    // At radius 135, handles 2 degrees apart are less than 5 pixels from each other, so both are
    // within the reach of 12.
    EXPECT_EQ(handleAt(ring, 0, 2, pointAt(ring.centre, 2, ring.handleRadius), 12), HandleEnd::Start)
        << "the start handle wins when both are in reach";
}
