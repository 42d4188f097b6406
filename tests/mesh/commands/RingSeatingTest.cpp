/*
 * Lays rings around a synthetic scan of two legs and compares their perimeters with the circles
 * the legs were built from. scannedLegs assembles the scan from noisy tubes, using withWindowCut
 * to open a hole at a known place, and addRingOnSurface then seats a ring at a given surface point
 * and height. The tests cover many heights along one leg, a height crossing the hole, the second
 * leg, and a point above the scan where a fallback circle is expected.
 */
#include "mesh/commands/RingSeating.h"

#include "mesh/Mesh.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/geom/ConvexEnvelope.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

constexpr double kLegRadius = 50.0;
constexpr double kLegHeight = 200.0;

// Removes the triangles whose centre lies within the window of heights and angles: a hole
// of the scan exactly where a ring will be laid.
vtkSmartPointer<vtkPolyData> withWindowCut(vtkPolyData* surface, double zLow, double zHigh, double angleLow,
                                           double angleHigh)
{
    // The input is left as it is: the kept triangles go into a new cell array, while the points
    // object is shared with the result. Vertex ids therefore stay valid without renumbering,
    // though points used only by removed triangles remain.
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cell, count, ids);
        double centre[3] = {0, 0, 0};
        for (vtkIdType i = 0; i < count; ++i) {
            const double* p = surface->GetPoint(ids[i]);
            for (int axis = 0; axis < 3; ++axis) {
                centre[axis] += p[axis] / static_cast<double>(count);
            }
        }
        // atan2 gives angles from -pi to pi, so a window must not cross the negative x axis, where
        // the angle jumps.
        const double angle = std::atan2(centre[1], centre[0]);
        if (centre[2] > zLow && centre[2] < zHigh && angle > angleLow && angle < angleHigh) {
            continue;
        }
        kept->InsertNextCell(count, ids);
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    cut->SetPoints(surface->GetPoints());
    cut->SetPolys(kept);
    return cut;
}

// A scan-like leg of radius 50: noisy open tube, forty small holes, one hole right at
// z = 100, and a second, thinner shell (the other leg) 150 mm to the side. Without
// tangential noise its rows of points stay level, 1.25 mm apart, as many scanners' grids.
vtkSmartPointer<vtkPolyData> scannedLegs(double tangentialNoise = 0.2)
{
    auto leg = corpus::openCylinder(kLegRadius, kLegHeight, 160, 128);
    corpus::addScanNoise(leg, tangentialNoise, 0.1, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 2;
    auto holed = corpus::punchHoles(leg, layout, 11).mesh;
    // At radius 50 the 0.4 radian window is an arc of 20 mm, and it is 3 mm high around z = 100.
    auto windowed = withWindowCut(holed, 98.5, 101.5, 0.0, 0.4);
    // The second leg keeps its own fixed noise; the tangentialNoise argument affects the first leg
    // alone.
    auto otherLeg = corpus::openCylinder(35.0, kLegHeight, 80, 96);
    corpus::addScanNoise(otherLeg, 0.2, 0.1, 13);
    auto shifted = vtkSmartPointer<vtkPolyData>::New();
    shifted->DeepCopy(otherLeg);
    for (vtkIdType i = 0; i < shifted->GetNumberOfPoints(); ++i) {
        double p[3];
        shifted->GetPoint(i, p);
        // The shift leaves 150 - 50 - 35 = 65 mm between the two tubes, but both end up in one
        // polydata, so a plane at one height cuts both.
        p[0] += 150.0;
        shifted->GetPoints()->SetPoint(i, p);
    }
    return corpus::twoShells(windowed, shifted);
}

} // namespace

// Heights on a row of points (10, 17.5, ...) and between rows (10.6, 18.1, ...).
TEST(RingSeating, SectionOfAScannedLegHasTheCircumferenceOfTheLeg)
{
    for (const double tangentialNoise : {0.2, 0.0}) {
        SCOPED_TRACE(tangentialNoise);
        const auto legs = scannedLegs(tangentialNoise);
        RingHandler store;
        const double expected = 2.0 * M_PI * kLegRadius;
        for (int step = 0; step <= 48; ++step) {
            // Integer division pairs the steps: 0 gives 10.0, 1 gives 10.6, 2 gives 17.5, and 48
            // gives 190. Step 24 gives z = 100, where the point at angle 0 lies on the edge of the
            // window cut.
            const double z = 10.0 + 7.5 * (step / 2) + (step % 2 == 1 ? 0.6 : 0.0);
            const double onSurface[3] = {kLegRadius, 0.0, z};
            Ring* ring = addRingOnSurface(store, 1, onSurface, 2.0, legs);
            ASSERT_NE(ring, nullptr);
            // The tolerance is 0.2 percent of 314.16, about 0.63 mm.
            EXPECT_NEAR(ring->initialPerimeter, expected, 0.002 * expected) << "height " << z;
            EXPECT_DOUBLE_EQ(ring->initialPerimeter, geom::tapeCircumference(ring->points));
            for (const Ring::Point& p : ring->points) {
                ASSERT_NEAR(p[2], z, 1e-9);
                // The nearest points of the other leg are about 115 mm from this axis, so even one
                // of them breaks the 0.5 mm limit.
                ASSERT_NEAR(std::hypot(p[0], p[1]), kLegRadius, 0.5) << "a point of the other leg joined the ring";
            }
        }
    }
}

TEST(RingSeating, AHoleAtTheRingIsBridgedAndTheOtherLegGetsItsOwnRing)
{
    const auto legs = scannedLegs();
    RingHandler store;
    // The point itself lies on the intact side, at angle pi; it is the ring at this height that
    // has to cross the hole on the opposite side.
    const double throughHole[3] = {-kLegRadius, 0.0, 100.0};
    Ring* ring = addRingOnSurface(store, 1, throughHole, 2.0, legs);
    const double expected = 2.0 * M_PI * kLegRadius;
    EXPECT_NEAR(ring->initialPerimeter, expected, 0.002 * expected);
    // The fallback circle has exactly 100 points, as the last test checks, so a larger count means
    // a real section.
    EXPECT_GT(ring->points.size(), 100u) << "not the fallback circle";

    const double onOtherLeg[3] = {150.0 + 35.0, 0.0, 60.0};
    Ring* other = addRingOnSurface(store, 2, onOtherLeg, 2.0, legs);
    EXPECT_NEAR(other->initialPerimeter, 2.0 * M_PI * 35.0, 0.002 * 2.0 * M_PI * 35.0);
    EXPECT_EQ(store.rings.size(), 2u);
}

TEST(RingSeating, AboveTheScanTheRingIsTheFallbackCircle)
{
    const auto legs = scannedLegs();
    RingHandler store;
    const double above[3] = {kLegRadius, 0.0, kLegHeight + 20.0};
    Ring* ring = addRingOnSurface(store, 3, above, 2.0, legs);
    ASSERT_EQ(ring->points.size(), 100u);
    EXPECT_EQ(ring->initialPerimeter, 0.0) << "a circle drawn in the air measures nothing";
    // The first point lies 2.0 from the requested position, the same value that was passed to
    // addRingOnSurface, so the circle is drawn around that position and not around the leg.
    EXPECT_NEAR(std::hypot(ring->points[0][0] - kLegRadius, ring->points[0][1]), 2.0, 1e-9);
}
