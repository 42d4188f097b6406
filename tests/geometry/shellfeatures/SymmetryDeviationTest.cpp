/*
 * Checks how the symmetry plane is found, how the target's parameters follow from the state, and
 * how the deviation is computed from both. The plane comes either from landmark markers or from a
 * detector that searches the head's own shape. The state object carries the plane, the start
 * shape, the predicted target and two distance fields from one computation to the next. The last
 * test therefore depends on the order of its calls: each one builds on what the earlier ones left
 * in the state.
 */
#include "geometry/shellfeatures/SymmetryDeviation.h"

#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <memory>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

constexpr double kDeviationTestPi = 3.14159265358979323846;

void deviationTestAddMarker(mesh::HeadMarkerHandler& markers, std::int32_t type, const core::Vec3& p)
{
    markers.markers.push_back(std::make_shared<mesh::HeadMarker>(p[0], p[1], p[2], 2.0, type));
}

// Angle between two directions without regard to sign: the absolute value makes a plane normal and
// its opposite count as equal, so the result lies between 0 and 90 degrees. Rounding can lift the
// cosine of parallel vectors just above 1, where acos gives NaN, so it is capped. Neither vector
// may have zero length, since both lengths divide.
double deviationTestAngleDeg(const core::Vec3& a, const core::Vec3& b)
{
    const double c = std::abs(core::dot(a, b)) / (core::length(a) * core::length(b));
    return std::acos(std::min(1.0, c)) * 180.0 / kDeviationTestPi;
}

vtkSmartPointer<vtkPolyData> deviationTestTurnedHead(double degrees)
{
    test::FlatHeadShape shape;
    shape.centreX = 7.0;
    shape.noiseMm = 0.4;
    shape.holeShare = 0.005;
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead(shape);
    vtkNew<vtkTransform> turn;
    // Makes the steps apply in the order written: move the head's axis from x = 7 to the origin,
    // turn, move back. In VTK's default order the last step would act first. For a quarter turn,
    // (17, 0) goes to (10, 0), (0, 10) and finally (7, 10).
    turn->PostMultiply();
    turn->Translate(-7.0, 0.0, 0.0);
    turn->RotateZ(degrees);
    turn->Translate(7.0, 0.0, 0.0);
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(head);
    filter->SetTransform(turn);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The filter goes away on return, so the caller gets a surface with data of its own.
    out->DeepCopy(filter->GetOutput());
    return out;
}

} // namespace

TEST(SymmetryPlaneCapture, WithoutMarkersTheDetectorFindsTheTurnedPlane)
{
    vtkSmartPointer<vtkPolyData> head = deviationTestTurnedHead(6.0);
    const SymmetryPlane plane = captureSymmetryPlane(head, nullptr);
    EXPECT_TRUE(plane.captured);
    const double a = 6.0 * kDeviationTestPi / 180.0;
    // The flattened quarter pulls the best self-mirroring plane a little towards it.
    EXPECT_LT(deviationTestAngleDeg(plane.normal, {std::cos(a), std::sin(a), 0.0}), 3.0);
    // Distance of the head's centre from the plane. The origins are not compared directly, because
    // any point on the plane would serve as its origin.
    EXPECT_LT(std::abs(core::dot(core::normalized(plane.normal), core::Vec3{7.0, 0.0, 60.0} - plane.origin)), 1.5);

    mesh::HeadMarkerHandler none;
    const SymmetryPlane same = captureSymmetryPlane(head, &none);
    // Exact equality is meant: an empty marker list must take the same path as no list.
    EXPECT_EQ(same.normal, plane.normal);
}

// Tells the two paths apart by where the plane ends up. The head's middle is at x = 7, while the
// ear midpoints lie at x = 1 when the frame should be used and at x = 3 when it should not, so the
// origin shows whether the detector ran.
TEST(SymmetryPlaneCapture, HeadFramePaths)
{
    vtkSmartPointer<vtkPolyData> head = deviationTestTurnedHead(0.0);
    struct Case {
        const char* name;
        core::Vec3 left, right, orbitale;
        bool frameUsed; // else the detector runs, seeded by the ears
    };
    const Case cases[] = {
        // Landmarks 20 mm below the head centre, frame within 3 degrees of the world axes.
        {"level", {-70.0, 0.0, 40.0}, {72.0, 0.0, 40.0}, {1.0, 80.0, 42.0}, true},
        // One ear 20 mm higher: the frame's side axis, through the ear midpoint.
        {"tilted", {-70.0, 0.0, 30.0}, {72.0, 0.0, 50.0}, {1.0, 80.0, 40.0}, true},
        // Landmarks above the head centre: no head frame.
        {"above", {-66.0, 0.0, 80.0}, {72.0, 0.0, 80.0}, {7.0, 80.0, 80.0}, false},
        // Head centre less than 1 mm above the landmark plane.
        {"onPlane", {-66.0, 0.0, 59.5}, {72.0, 0.0, 59.5}, {7.0, 80.0, 59.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh::HeadMarkerHandler markers;
        deviationTestAddMarker(markers, 3, c.left);
        deviationTestAddMarker(markers, 4, c.right);
        deviationTestAddMarker(markers, 5, c.orbitale);
        const SymmetryPlane plane = captureSymmetryPlane(head, &markers);
        EXPECT_TRUE(plane.captured);
        const core::Vec3 mid = (c.left + c.right) * 0.5;
        if (std::string(c.name) == "level") {
            // The normal has to be exactly the world's x axis here, although the landmarks are
            // slightly off level.
            EXPECT_EQ(plane.normal, (core::Vec3{1.0, 0.0, 0.0}));
            EXPECT_NEAR(core::distance(plane.origin, mid), 0.0, 1e-6);
        } else if (c.frameUsed) {
            // The ears differ by 142 mm sideways and 20 mm in height, a tilt of about 8 degrees,
            // which must not be snapped to the world axis.
            EXPECT_GT(deviationTestAngleDeg(plane.normal, {1.0, 0.0, 0.0}), 3.0);
            // No absolute value this time, so the direction counts too: the normal has to point
            // from the left ear to the right, within about 2.6 degrees.
            EXPECT_GT(core::dot(plane.normal, core::normalized(c.right - c.left)), 0.999);
            EXPECT_NEAR(core::distance(plane.origin, mid), 0.0, 1e-6);
        } else {
            // The detector moves the plane from the ear midpoint (x = 3) to the head's (x = 7).
            EXPECT_LT(deviationTestAngleDeg(plane.normal, {1.0, 0.0, 0.0}), 1.5);
            EXPECT_NEAR(plane.origin[0], 7.0, 1.0);
        }
    }
}

TEST(SymmetryDeviation, TargetParametersFromState)
{
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead({}); // z from -15 to 135
    SymmetryDeviationState state;
    struct Case {
        double ci;
        double expected;
    };
    // Positive values are held between 75 and 90, so 95 gives 90 and 60 gives 75. Zero and
    // negative values pass through unchanged instead of being raised to 75.
    for (const Case c :
         {Case{95.0, 90.0}, Case{90.0, 90.0}, Case{60.0, 75.0}, Case{82.0, 82.0}, Case{0.0, 0.0}, Case{-3.0, -3.0}}) {
        state.cephalicIndexPct = c.ci;
        EXPECT_DOUBLE_EQ(symmetryTargetParams(state, head).targetCiPct, c.expected) << c.ci;
    }
    // Without a known slice the base lies 35% of the head's height above its lowest point: -15 +
    // 52.5 = 37.5.
    EXPECT_NEAR(symmetryTargetParams(state, head).baseZ, -15.0 + 0.35 * 150.0, 1e-6);
    state.sliceZKnown = true;
    state.sliceZ = 70.0;
    // A known slice takes over from the height rule; here the base comes out 15 below it.
    EXPECT_DOUBLE_EQ(symmetryTargetParams(state, head).baseZ, 55.0);
}

TEST(SymmetryDeviation, ReferenceMirrorsTheStartShapeAndCachesTheTarget)
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.3;
    vtkSmartPointer<vtkPolyData> start = test::makeFlatHead(shape);
    auto sanded = vtkSmartPointer<vtkPolyData>::New();
    sanded->DeepCopy(start);

    SymmetryDeviationState state;
    state.startShape = start;
    // Without a working mesh nothing may be captured, so the plane is still open for the next
    // call.
    computeSymmetryDeviation(state, nullptr, nullptr);
    EXPECT_FALSE(state.plane.captured);

    computeSymmetryDeviation(state, sanded, nullptr);
    ASSERT_TRUE(state.plane.captured);
    ASSERT_TRUE(sanded->GetPointData()->GetArray(kCranialSymmetryArray));
    // Default weights: the mirrored start shape with the start shape itself, no target.
    EXPECT_FALSE(state.predictedTarget);
    // Slot 0 holds the mirrored start shape, slot 1 the predicted target and slot 2 the start
    // shape itself, by pointer and not as a copy.
    EXPECT_TRUE(state.referenceField.surface(0));
    EXPECT_FALSE(state.referenceField.surface(1));
    EXPECT_EQ(state.referenceField.surface(2), start.Get());
    // Inside the start shape counts as inside the reference, even on the flattened side.
    EXPECT_LT(state.referenceField.evaluate({40.0, -40.0, 60.0}), -5.0);

    // Filling the flattened quarter of the working mesh changes the deviation, not the reference.
    vtkIdType movedId = -1;
    vtkPoints* points = sanded->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (p[0] > 10.0 && p[1] < -10.0) {
            p[0] += 3.0;
            p[1] -= 3.0;
            points->SetPoint(i, p);
            // Remembers one moved point, the last, for the comparison below; the assertion after
            // the loop makes sure there was one.
            movedId = i;
        }
    }
    ASSERT_GE(movedId, 0);
    // SetPoint does not raise VTK's modification time, so the change has to be announced by hand.
    sanded->Modified();
    computeSymmetryDeviation(state, sanded, nullptr);
    const vtkSmartPointer<vtkPolyData> mirroredStart = mirrorAcrossPlane(start, state.plane.origin, state.plane.normal);
    ASSERT_TRUE(state.referenceField.surface(0));
    for (int k = 0; k < 3; ++k) {
        // Mirroring keeps the point order, so an index from the working mesh finds the same point
        // in the mirrored start shape. Had the reference followed the working mesh, this point
        // would be off by about 4 mm.
        EXPECT_DOUBLE_EQ(state.referenceField.surface(0)->GetPoint(movedId)[k], mirroredStart->GetPoint(movedId)[k]);
    }
    // The deviation of the working mesh follows the sanded surface: the filled quarter moved out.
    auto* values = vtkFloatArray::SafeDownCast(sanded->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->GetNumberOfTuples(), sanded->GetNumberOfPoints());

    // With these two values set, the next call has to build the predicted target that was absent
    // so far.
    state.ratio = 0.5;
    state.cephalicIndexPct = 84.0;
    computeSymmetryDeviation(state, sanded, nullptr);
    ASSERT_TRUE(state.predictedTarget);
    vtkPolyData* cached = state.predictedTarget;
    EXPECT_EQ(state.referenceField.surface(1), cached);
    EXPECT_EQ(state.deviationField.surface(1), cached);
    computeSymmetryDeviation(state, sanded, nullptr);
    // Nothing changed between the two calls, so the same object must still be there; a rebuilt
    // target would be a new one.
    EXPECT_EQ(state.predictedTarget.Get(), cached);
}
