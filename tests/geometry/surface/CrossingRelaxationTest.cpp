#include "geometry/surface/CrossingRelaxation.h"

#include "ScanCorpus.h"
#include "ScanLikeInfantHead.h"
#include "StlCrossingReading.h"
#include "ThrownPoleDome.h"
#include "WrittenStl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

std::int64_t crossingsAsWritten(vtkPolyData* surface)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("surface.stl")).toStdString();
    test::writeBinaryStl(surface, path);
    return test::countStlCrossings(path);
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* surface)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return copy;
}

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

// The crown of a scan-like head: its flattened back squashes the rings within 8 mm of the crown
// onto the axis, where they lie on one another with the scanner's noise; its neck rim wanders
// 3 mm over rows a millimetre apart.
TEST(CrossingRelaxation, AScanLikeHeadsSquashedCrownAndWanderingRimNoLongerCross)
{
    for (const unsigned seed : {3u, 78u}) {
        SCOPED_TRACE(seed);
        const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(100, 400, seed);
        const std::int64_t before = crossingsAsWritten(head);
        ASSERT_GT(before, 0);

        const vtkSmartPointer<vtkPolyData> relaxed = copyOf(head);
        const CrossingRelaxationResult result = relaxCrossingFolds(relaxed);
        EXPECT_EQ(crossingsAsWritten(relaxed), 0) << before << " before";
        EXPECT_EQ(result.crossingPairsAfter, 0);
        EXPECT_GT(result.crossingPairsBefore, 0);
        EXPECT_FALSE(result.cancelled);
        ASSERT_EQ(relaxed->GetNumberOfPoints(), head->GetNumberOfPoints());
        ASSERT_EQ(relaxed->GetNumberOfCells(), head->GetNumberOfCells());

        // Far from the crown and the rim nothing crossed: every point there stays bit for bit.
        // The crown keeps its height (relaxed across the surface, not flattened to a membrane
        // across its edge, which would sink it by more than a millimetre), and the squashed
        // points spread out: none is left within 0.05 mm of the axis but the crown point.
        double highest = -1e300;
        double highestBefore = -1e300;
        int onTheAxis = 0;
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const double* p = relaxed->GetPoint(i);
            double s[3];
            head->GetPoint(i, s);
            highest = std::max(highest, p[2]);
            highestBefore = std::max(highestBefore, s[2]);
            if (s[2] > 45.0 && s[2] < 70.0) {
                ASSERT_TRUE(p[0] == s[0] && p[1] == s[1] && p[2] == s[2]) << i;
            }
            onTheAxis += i > 0 && std::hypot(p[0], p[1]) < 0.05 ? 1 : 0;
        }
        EXPECT_NEAR(highest, highestBefore, 0.5);
        EXPECT_EQ(onTheAxis, 0);
    }
}

// The skin in a band above a wandering rim's highest point is held: every fold of the rim lies
// below that point, so the rim unfolds without it, and the held points stay bit for bit where
// unheld they moved.
TEST(CrossingRelaxation, HeldPointsStayWhereTheyAreAndTheFoldsBesideThemStillUnfold)
{
    const int rings = 100;
    const int segments = 400;
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(rings, segments, 3u);
    const vtkIdType count = head->GetNumberOfPoints();
    double rimTop = -1e300;
    for (vtkIdType i = count - segments; i < count; ++i) {
        rimTop = std::max(rimTop, head->GetPoint(i)[2]);
    }
    CrossingRelaxationParams params;
    params.held.assign(static_cast<std::size_t>(count), 0);
    int heldPoints = 0;
    for (vtkIdType i = 0; i < count; ++i) {
        const double z = head->GetPoint(i)[2];
        params.held[static_cast<std::size_t>(i)] = z > rimTop && z <= rimTop + 15.0 ? 1 : 0;
        heldPoints += params.held[static_cast<std::size_t>(i)];
    }
    ASSERT_GT(heldPoints, 1000);

    const auto movedInBand = [&](vtkPolyData* relaxed) {
        int moved = 0;
        for (vtkIdType i = 0; i < count; ++i) {
            moved +=
                params.held[static_cast<std::size_t>(i)] && distance(head->GetPoint(i), relaxed->GetPoint(i)) > 0.0;
        }
        return moved;
    };
    const vtkSmartPointer<vtkPolyData> free = copyOf(head);
    relaxCrossingFolds(free);
    ASSERT_GT(movedInBand(free), 0) << "unheld, the band moves with the rim";

    const vtkSmartPointer<vtkPolyData> held = copyOf(head);
    const CrossingRelaxationResult result = relaxCrossingFolds(held, params);
    EXPECT_EQ(movedInBand(held), 0);
    EXPECT_GT(result.crossingPairsBefore, 0);
    EXPECT_EQ(result.crossingPairsAfter, 0);
    EXPECT_EQ(crossingsAsWritten(held), 0);
}

// Bounded, the relaxation moves no point farther than it is allowed, says how far the farthest
// went, and never leaves the surface crossing more than it did: a dome whose points near its
// pole were thrown about by three times their spacing.
TEST(CrossingRelaxation, NoPointMovesFartherThanAllowedAndTheCrossingsNeverGrow)
{
    const vtkSmartPointer<vtkPolyData> dome = test::domeWithThrownPole(true);
    const std::int64_t before = crossingsAsWritten(dome);
    ASSERT_GT(before, 0);
    for (const double reach : {0.05, 0.5, 3.0}) {
        SCOPED_TRACE(reach);
        CrossingRelaxationParams params;
        params.maxMoveMm = reach;
        params.maxRegionRings = 6;
        const vtkSmartPointer<vtkPolyData> relaxed = copyOf(dome);
        const CrossingRelaxationResult result = relaxCrossingFolds(relaxed, params);
        double farthest = 0.0;
        for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
            const double moved = distance(dome->GetPoint(i), relaxed->GetPoint(i));
            farthest = std::max(farthest, moved);
            if (std::hypot(dome->GetPoint(i)[0], dome->GetPoint(i)[1]) > 40.0) {
                ASSERT_EQ(moved, 0.0) << "beyond the region's rings " << i;
            }
        }
        EXPECT_GT(farthest, 0.0);
        EXPECT_LE(farthest, reach + 1e-9);
        EXPECT_NEAR(result.largestMoveMm, farthest, 1e-9);
        const std::int64_t after = crossingsAsWritten(relaxed);
        EXPECT_LE(after, before);
        EXPECT_EQ(result.crossingPairsAfter, after) << "the count it reports is the surface's own";
    }
}

TEST(CrossingRelaxation, ASurfaceThatCrossesNowhereIsLeftAsItIs)
{
    vtkSmartPointer<vtkPolyData> dome = corpus::ellipsoid(60.0, 70.0, 80.0, 40, 80);
    corpus::addScanNoise(dome, 0.2, 0.2, 9);
    ASSERT_EQ(crossingsAsWritten(dome), 0);
    const vtkSmartPointer<vtkPolyData> relaxed = copyOf(dome);
    const CrossingRelaxationResult result = relaxCrossingFolds(relaxed);
    EXPECT_EQ(result.crossingPairsBefore, 0);
    EXPECT_EQ(result.pointsMoved, 0);
    EXPECT_EQ(result.rounds, 1);
    for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
        ASSERT_EQ(distance(dome->GetPoint(i), relaxed->GetPoint(i)), 0.0) << i;
    }
}

TEST(CrossingRelaxation, AStopBeforeTheFirstTestMovesNothingAndSaysSo)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(60, 120, 4);
    const vtkSmartPointer<vtkPolyData> relaxed = copyOf(head);
    const std::atomic<bool> cancel{true};
    const CrossingRelaxationResult result = relaxCrossingFolds(relaxed, {}, &cancel);
    EXPECT_TRUE(result.cancelled);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        ASSERT_EQ(distance(head->GetPoint(i), relaxed->GetPoint(i)), 0.0) << i;
    }
}
