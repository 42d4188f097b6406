/*
 * Runs the head tools as a tool container assembles them from the recipes, with the real
 * measurement kernels, on synthetic scans whose size is known. The fixture builds the container on
 * a bus; a test registers the events, adds its recorders, publishes a request and compares the
 * answer with the figures of the ellipsoid. The slice volume functions are tested apart from the
 * bus, against listed cases and the volume formula of an ellipsoid.
 */
#include "tools/head/HeadAnalysisRecipes.h"

#include "core/events/EventBus.h"
#include "geometry/head/SliceVolumes.h"
#include "mesh/HeadAnalysisEvents.h"
#include "tools/head/CranialCaptureHandler.h"
#include "tools/head/HeadAnalysisBackendTools.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadTestMeshes.h"
#include "tools/head/HeadToolRecipes.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

// Ramanujan's perimeter of an ellipse with semi-axes a and b.
double ellipsePerimeter(double a, double b)
{
    // Zero for a circle, which leaves 2 * pi * a. For 90 and 70 it is 400 / 25600 = 0.0156, giving
    // a perimeter of about 504.6. The two semi-axes must not add up to zero.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return M_PI * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

// A head as a scanner gives it: 140 mm wide, 180 mm long and 150 mm high, with noise and
// small holes, its centre at height centreZ.
vtkSmartPointer<vtkPolyData> scannedHead(double centreZ = 0.0)
{
    test::EllipsoidShape shape;
    // The shape takes semi-axes, so these are half the width, length and height.
    shape.a = 70.0;
    shape.b = 90.0;
    shape.c = 75.0;
    shape.rings = 120;
    shape.segments = 240;
    shape.noiseMm = 0.3;
    shape.holeShare = 0.002;
    shape.centre[2] = centreZ;
    return test::makeEllipsoid(shape);
}

// Keeps every answer in order of arrival. The handler writes through this, so the recorder must
// not be moved, and nothing may publish the event once it is destroyed.
template <typename Event> struct Answers {
    explicit Answers(core::EventBus& bus)
    {
        bus.subscribe<Event>([this](Event& e) { list.push_back(e); });
    }
    std::vector<Event> list;
};

std::vector<workspace::ToolRecipe> headRecipes()
{
    std::vector<workspace::ToolRecipe> recipes = headAnalysisRecipes();
    // The loop variable is a non-const reference so that std::move can really move each recipe
    // out.
    for (workspace::ToolRecipe& recipe : headToolRecipes())
        recipes.push_back(std::move(recipe));
    return recipes;
}

struct HeadProductFixture : ::testing::Test {
    // Declared before the container, which holds on to its address, and therefore destroyed after
    // it.
    core::EventBus bus;
    workspace::ToolContainer container{&bus, nullptr, workspace::makeProductFlags(""), headRecipes()};
};

} // namespace

// registerAllEvents is not called here: the handlers exist as soon as the container is built,
// before they listen to anything.
TEST_F(HeadProductFixture, TheHeadProductHasTheSlicerTheCalculatorsAndTheCaptureHandler)
{
    EXPECT_NE(container.ownedHandler<HeadSlicer>(), nullptr);
    EXPECT_NE(container.ownedHandler<asymmetry::AsymmetryBackendTool>(), nullptr);
    EXPECT_NE(container.ownedHandler<tools::CranialCaptureHandler>(), nullptr);
}

TEST_F(HeadProductFixture, AnthropometryAndAsymmetryOfAScannedHeadMatchItsShape)
{
    // Without this call the tools would not hear the requests below and the lists would stay
    // empty.
    container.registerAllEvents();
    Answers<mesh::BasicAnthropometryCalculatedEvent> anthropometry(bus);
    Answers<mesh::AsymmetryCalculatedEvent> asymmetry(bus);
    Answers<mesh::DynamicSliceCalculatedEvent> slices(bus);
    const vtkSmartPointer<vtkPolyData> head = scannedHead();

    bus.publish(mesh::BasicAnthropometryCalculationRequestedEvent{"p-anthro-1-2", head, head});
    // Has to stop the test when it fails, since the next line takes a reference to the first
    // element.
    ASSERT_EQ(anthropometry.list.size(), 1u);
    const mesh::BasicAnthropometryCalculatedEvent& a = anthropometry.list[0];
    ASSERT_TRUE(a.success) << a.errorMessage;
    EXPECT_NEAR(a.apLengthMm[0], 180.0, 2.0);
    EXPECT_NEAR(a.mlWidthMm[0], 140.0, 2.0);
    // Two percent of about 504.6 mm leaves roughly 10 mm for noise, holes and the slice spacing.
    EXPECT_NEAR(a.headCircumferenceMm[0], ellipsePerimeter(90.0, 70.0), 0.02 * ellipsePerimeter(90.0, 70.0));
    EXPECT_NEAR(a.cephalicIndex[0], 140.0 / 180.0 * 100.0, 1.5);
    EXPECT_EQ(a.apLengthMm[0], a.apLengthMm[1]);
    EXPECT_EQ(a.cephalicIndex[0], a.cephalicIndex[1]);

    bus.publish(mesh::AsymmetryCalculationRequestedEvent{"p-asym-1-2", head, head});
    ASSERT_EQ(asymmetry.list.size(), 1u);
    ASSERT_TRUE(asymmetry.list[0].success) << asymmetry.list[0].errorMessage;
    // A symmetric head: equal diagonals, CVAI near 0.
    EXPECT_NEAR(asymmetry.list[0].firstAsymmetry[0], asymmetry.list[0].firstAsymmetry[1], 1.5);
    EXPECT_LT(asymmetry.list[0].firstAsymmetry[3], 1.0);
    EXPECT_EQ(asymmetry.list[0].firstAsymmetry, asymmetry.list[0].secondAsymmetry);

    // Only the first mesh is given, so its side must hold a real cut 40 mm above the base while
    // the second side stays at zero.
    bus.publish(mesh::DynamicSliceCalculationRequestedEvent{head, nullptr, 40.0, "d"});
    ASSERT_EQ(slices.list.size(), 1u);
    EXPECT_GT(slices.list[0].firstLengths[0], 100.0);
    EXPECT_NEAR(slices.list[0].cutZ[0] - slices.list[0].baseZ[0], 40.0, 1e-6);
    EXPECT_FALSE(slices.list[0].firstContour.empty());
    EXPECT_EQ(slices.list[0].secondLengths[0], 0.0);
}

TEST_F(HeadProductFixture, TheForeheadOfAScannedHeadIsMeasuredOnBothMeshes)
{
    container.registerAllEvents();
    Answers<mesh::TrigonocephalyCalculatedEvent> answers(bus);
    const vtkSmartPointer<vtkPolyData> head = scannedHead();
    bus.publish(mesh::TrigonocephalyCalculationRequestedEvent{"t", head, head});
    ASSERT_EQ(answers.list.size(), 1u);
    const mesh::TrigonocephalyCalculatedEvent& answer = answers.list[0];
    ASSERT_TRUE(answer.success) << answer.errorMessage;
    EXPECT_TRUE(answer.errorMessage.empty());
    // A rounded forehead: a wide angle, well above a keel's.
    EXPECT_GT(answer.frontalAngleDeg[0], 120.0);
    EXPECT_LT(answer.frontalAngleDeg[0], 180.0);
    // The same mesh on both sides must give identical figures, so the comparison is exact.
    EXPECT_EQ(answer.frontalAngleDeg[0], answer.frontalAngleDeg[1]);
    EXPECT_GT(answer.apToMl[0], 1.0);
    ASSERT_EQ(answer.firstRadialProfile.size(), 7u);
    // The profile is relative to its largest radius, so its peak is 1 whatever the size of the
    // head.
    EXPECT_NEAR(*std::max_element(answer.firstRadialProfile.begin(), answer.firstRadialProfile.end()), 1.0, 1e-9);
    EXPECT_EQ(answer.firstRadialProfile, answer.secondRadialProfile);
}

TEST(SliceVolumeBoundaries, TheBaseJoinsTheSlicesAndNearTwinsCountOnce)
{
    struct Case {
        std::vector<double> slices;
        std::pair<double, double> zRange;
        std::vector<double> expected;
    };
    // A base boundary always leads the expected list: 0 when the range starts at or below 0, and
    // the low end itself when it starts above, as with 5. Slices given out of order come back
    // sorted, and 40.00005 merges into 40, just as a slice at 0 merges into the base.
    const std::vector<Case> cases = {
        {{}, {-20.0, 180.0}, {0.0}},
        {{30.0}, {-20.0, 180.0}, {0.0, 30.0}},
        {{20.0, 10.0}, {5.0, 150.0}, {5.0, 10.0, 20.0}},
        {{40.0, 40.00005}, {0.0, 150.0}, {0.0, 40.0}},
        {{0.0}, {0.0, 150.0}, {0.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliceVolumeBoundaries(c.slices, c.zRange), c.expected);
}

TEST(SliceVolumes, IntervalsAreClampedToTheHeadAndQuadrantsAddUp)
{
    const vtkSmartPointer<vtkPolyData> head = scannedHead(75.0); // resting on z = 0
    const std::pair<double, double> zRange{head->GetBounds()[4], head->GetBounds()[5]};
    // Four boundaries make three intervals. The head ends near z = 150, so 75 to 200 holds just
    // its upper half, and 200 to 260 lies wholly above it and must be exactly zero.
    const SliceVolumes table = computeSliceVolumes(head, {0.0, 75.0, 200.0, 260.0}, zRange);
    ASSERT_EQ(table.volumes.size(), 3u);
    // Half of 4/3 * pi * 70 * 90 * 75, about 989,600 cubic millimetres.
    const double half = 2.0 / 3.0 * M_PI * 70.0 * 90.0 * 75.0;
    EXPECT_NEAR(table.volumes[0], half, 0.02 * half);
    EXPECT_NEAR(table.volumes[1], half, 0.02 * half);
    EXPECT_EQ(table.volumes[2], 0.0);
    EXPECT_EQ(table.q4[2], 0.0);
    const double quadrants = table.q1[1] + table.q2[1] + table.q3[1] + table.q4[1];
    EXPECT_NEAR(quadrants, table.volumes[1], 0.01 * table.volumes[1]);
    EXPECT_NEAR(table.q2[0], table.q4[0], 0.02 * table.q2[0]);

    // A single boundary encloses no interval, so the table is empty. A null mesh still gets one
    // zero for its one interval.
    EXPECT_TRUE(computeSliceVolumes(head, {30.0}, zRange).volumes.empty());
    EXPECT_EQ(computeSliceVolumes(nullptr, {0.0, 30.0}, zRange).volumes, std::vector<double>{0.0});
}
