/*
 * Tests building a symmetric target by keeping the fuller half of a head and reflecting it across
 * a plane. chooseMirrorSide picks the half and its dominance, and buildMirrorTarget clips,
 * mirrors, joins and optionally smooths the seam, then reports confidence and warnings. Most cases
 * use a sphere of radius 60 flattened on +x, so the expected half, bounds and volume are known
 * beforehand. The last tests call the side choice, the reflection and the smoothing step directly.
 */
#include "geometry/helmet/MirrorTarget.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <string>
#include <tuple>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// The plane is x = 0 with its normal along +x. Side 0 is therefore the half with negative x, side
// 1 the half with positive x.
const double kMirrorOrigin[3] = {0.0, 0.0, 0.0};
const double kMirrorNormal[3] = {1.0, 0.0, 0.0};

// A subdivided icosahedron on a sphere of radius 60: evenly sized triangles, unlike the
// clusters of points a latitude-longitude sphere has at its poles.
vtkSmartPointer<vtkPolyData> mirrorIcosphere(int subdivisions)
{
    auto ico = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    ico->SetSolidTypeToIcosahedron();
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(ico->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(subdivisions);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(subdivide->GetOutputPort());
    clean->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(clean->GetOutput());
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Linear subdivision leaves new points on the flat faces, nearer the centre than the
        // corners. Rescaling by 60 / r puts each one on the sphere.
        sphere->GetPoints()->SetPoint(i, 60.0 * p[0] / r, 60.0 * p[1] / r, 60.0 * p[2] / r);
    }
    // Drops the arrays inherited from the filters, so no stale point data reaches the functions
    // under test.
    sphere->GetPointData()->Initialize();
    return sphere;
}

// A round head of radius 60 whose +x side is flattened to 80 % (a one-sided flat spot).
vtkSmartPointer<vtkPolyData> mirrorFlattenedHead(int subdivisions = 4)
{
    auto head = mirrorIcosphere(subdivisions);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[0] > 0.0) {
            // The outermost point goes from x = 60 to x = 48. The -x half stays round, which makes
            // it the one to keep.
            head->GetPoints()->SetPoint(i, 0.8 * p[0], p[1], p[2]);
        }
    }
    return head;
}

bool mirrorHasMessage(const MirrorTargetResult& result, const std::string& text)
{
    for (const auto& message : result.messages) {
        // Compares whole strings, so any change in the wording of a warning makes these checks
        // fail.
        if (message == text) {
            return true;
        }
    }
    return false;
}

const char* const kLowDominanceText =
    "Dusuk unilateral dominance — bilateral asimetri riski, mirror distorsiyon yapabilir.";
const char* const kHybridText = "CVAI > %15 asiri asimetri — hybrid akisa dusulmesi onerilir.";
const char* const kOpenSeamText = "Birlesim su gecirmez degil — kenar loop tespit edildi.";

} // namespace

TEST(MirrorTarget, KeepsTheFullerHalfAndMirrorsIt)
{
    auto head = mirrorFlattenedHead();
    // An asymmetry of 8 % is below the 15 % limit, so a clean run must produce no messages.
    const MirrorTargetResult result = buildMirrorTarget(head, kMirrorOrigin, kMirrorNormal, 8.0, MirrorTargetParams{});
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.target);
    EXPECT_EQ(result.keptSide, 0);
    EXPECT_GT(result.dominance, 0.9);
    EXPECT_TRUE(result.watertight);
    EXPECT_FALSE(result.lowDominance);
    EXPECT_TRUE(result.messages.empty());
    // With a closed seam the confidence is the dominance itself; an open one lowers it, as a later
    // test shows.
    EXPECT_NEAR(result.confidence, result.dominance, 1e-12);
    EXPECT_LT(result.seamErrorMm, 0.05);

    double bounds[6];
    result.target->GetBounds(bounds);
    EXPECT_NEAR(bounds[0], -60.0, 0.1);
    // The +x side must reach 60 again; 48 would mean that the flattened half had been copied.
    EXPECT_NEAR(bounds[1], 60.0, 0.1);
    // The result is symmetric: every point's mirror image lies on it.
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(result.target);
    // Every seventh point is sampled, which keeps the number of distance queries down.
    for (vtkIdType i = 0; i < result.target->GetNumberOfPoints(); i += 7) {
        double p[3];
        result.target->GetPoint(i, p);
        auto q = reflectAcrossPlane(p, kMirrorOrigin, kMirrorNormal);
        ASSERT_LT(std::abs(distance->EvaluateFunction(q.data())), 0.05) << "point " << i;
    }
    // Outward facing: the enclosed volume is positive and near the full sphere's.
    EXPECT_NEAR(corpus::enclosedVolume(result.target), 4.0 / 3.0 * M_PI * 60.0 * 60.0 * 60.0, 0.02 * 904778.7);
}

TEST(MirrorTarget, FlippedNormalOrWindingKeepsTheSameHalf)
{
    auto head = mirrorFlattenedHead();
    // The normal is reversed and three units long. The round half now lies on its positive side,
    // so the side number changes to 1 although the geometry kept is the same.
    const double flipped[3] = {-3.0, 0.0, 0.0};
    auto reversed = test::reversedWinding(head);
    for (const auto& [mesh, normal, side] :
         {std::make_tuple(head.Get(), flipped, 1), std::make_tuple(reversed.Get(), kMirrorNormal, 0)}) {
        const MirrorTargetResult result = buildMirrorTarget(mesh, kMirrorOrigin, normal, 0.0, MirrorTargetParams{});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.keptSide, side);
        EXPECT_TRUE(result.watertight);
        double bounds[6];
        result.target->GetBounds(bounds);
        EXPECT_NEAR(bounds[0], -60.0, 0.1);
        EXPECT_NEAR(bounds[1], 60.0, 0.1);
        EXPECT_GT(corpus::enclosedVolume(result.target), 0.0);
    }
}

TEST(MirrorTarget, WarningsFollowTheirThresholds)
{
    // A sphere sampled symmetrically about x = 0: every mirror image is a vertex.
    auto symmetric = corpus::sphere(50.0, 40, 80);
    struct Case {
        double cvai;
        double minDominance;
        bool hybrid;
        bool low;
    };
    // An asymmetry of exactly 15.0 gives no hybrid warning and 15.01 does, so the limit itself is
    // allowed. The last case raises the dominance threshold to 0.15 against a measured value near
    // 0, which triggers the other warning alone.
    for (const Case& c : {Case{15.0, 0.0, false, false}, Case{15.01, 0.0, true, false}, Case{3.0, 0.15, false, true}}) {
        MirrorTargetParams params;
        params.minDominance = c.minDominance;
        const MirrorTargetResult result = buildMirrorTarget(symmetric, kMirrorOrigin, kMirrorNormal, c.cvai, params);
        ASSERT_TRUE(result.ok);
        EXPECT_NEAR(result.dominance, 0.0, 0.01);
        EXPECT_EQ(result.lowDominance, c.low) << c.cvai;
        EXPECT_EQ(mirrorHasMessage(result, kLowDominanceText), c.low);
        EXPECT_EQ(mirrorHasMessage(result, kHybridText), c.hybrid) << c.cvai;
        EXPECT_NEAR(result.confidence, 0.0, 0.01);
    }
    // Dominance exactly at the threshold gives no warning.
    auto head = mirrorFlattenedHead();
    double dominance = 0.0;
    // The dominance is measured first and then used as the threshold. The equality holds only
    // while buildMirrorTarget arrives at exactly the same number for the same head and plane.
    chooseMirrorSide(head, kMirrorOrigin, kMirrorNormal, &dominance);
    MirrorTargetParams atThreshold;
    atThreshold.minDominance = dominance;
    const MirrorTargetResult result = buildMirrorTarget(head, kMirrorOrigin, kMirrorNormal, 0.0, atThreshold);
    EXPECT_FALSE(result.lowDominance);
    EXPECT_FALSE(mirrorHasMessage(result, kLowDominanceText));
}

TEST(MirrorTarget, RefusesAnEmptyHeadAndAPlaneThatMissesIt)
{
    const MirrorTargetResult none = buildMirrorTarget(nullptr, kMirrorOrigin, kMirrorNormal, 0.0, MirrorTargetParams{});
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.target);
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_EQ(none.messages[0], "Bos mesh — mirror yapilamadi.");

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(buildMirrorTarget(empty, kMirrorOrigin, kMirrorNormal, 0.0, MirrorTargetParams{}).ok);

    // The whole head on the negative side: the positive half is chosen and comes out empty.
    auto head = mirrorFlattenedHead(3);
    // The head reaches no further than x = 48, so a plane at x = 200 leaves its positive side
    // without geometry.
    const double farOrigin[3] = {200.0, 0.0, 0.0};
    const MirrorTargetResult missed = buildMirrorTarget(head, farOrigin, kMirrorNormal, 0.0, MirrorTargetParams{});
    EXPECT_FALSE(missed.ok);
    EXPECT_FALSE(missed.target);
    // The chosen side is reported even though the build failed.
    EXPECT_EQ(missed.keptSide, 1);
    ASSERT_EQ(missed.messages.size(), 1u);
    EXPECT_EQ(missed.messages[0], "Plane clip bos yarim uretti — duzlem hatasi?");
}

TEST(MirrorTarget, ScanWithOpenBottomAndHolesIsMirroredButNotClosed)
{
    auto scan = mirrorFlattenedHead(5);
    corpus::addScanNoise(scan, 0.2, 0.05, 9);
    auto punched = corpus::punchHoles(scan, corpus::HoleLayout{8, 1, 1}, 4).mesh;
    auto slivered = corpus::withSliversAndNeedles(punched, 10, 2);
    const MirrorTargetResult result =
        buildMirrorTarget(slivered, kMirrorOrigin, kMirrorNormal, 0.0, MirrorTargetParams{});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.keptSide, 0);
    EXPECT_FALSE(result.watertight);
    EXPECT_TRUE(mirrorHasMessage(result, kOpenSeamText));
    // A seam that is not closed multiplies the confidence by 0.7: a dominance of 0.9 would give
    // 0.63.
    EXPECT_NEAR(result.confidence, 0.7 * result.dominance, 1e-12);
    EXPECT_LT(result.seamErrorMm, 0.5);
    double bounds[6];
    result.target->GetBounds(bounds);
    // The bounds are compared with each other and not with 60, because the noise moves the
    // surface.
    EXPECT_NEAR(bounds[1], -bounds[0], 0.5);
}

TEST(MirrorTarget, WithoutSmoothingTheJoinedHalvesStayAsMerged)
{
    // Without smoothing every point on the kept side still lies on the head.
    auto head = mirrorFlattenedHead(3);
    MirrorTargetParams params;
    // Zero iterations turn off the only step that moves joined points away from the clipped
    // surface, hence the tight 1e-6 tolerance below.
    params.smoothIterations = 0;
    const MirrorTargetResult result = buildMirrorTarget(head, kMirrorOrigin, kMirrorNormal, 0.0, params);
    ASSERT_TRUE(result.ok);
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(head);
    for (vtkIdType i = 0; i < result.target->GetNumberOfPoints(); ++i) {
        double p[3];
        result.target->GetPoint(i, p);
        // Mirrored points are skipped: on +x they stand up to 12 mm outside the flattened head.
        if (p[0] <= 0.0) {
            ASSERT_LT(std::abs(distance->EvaluateFunction(p)), 1e-6) << "kept point " << i;
        }
    }
}

TEST(MirrorSide, ReadsTheMixedAreaWeightsWhenTheyAreFloats)
{
    auto head = mirrorFlattenedHead(3);
    // Starts at an impossible value, so the check below also shows that the function wrote its
    // result.
    double dominance = -1.0;
    EXPECT_EQ(chooseMirrorSide(head, kMirrorOrigin, kMirrorNormal, &dominance), 0);
    EXPECT_GT(dominance, 0.9);

    // Zero weight on every positive-side point: nothing tips the balance, the tie keeps side 1.
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    weights->SetName("curvatureAmixed");
    weights->SetNumberOfTuples(head->GetNumberOfPoints());
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        // Points lying on the plane count as the positive side and get zero weight as well.
        weights->SetValue(i, head->GetPoint(i)[0] >= 0.0 ? 0.0f : 1.0f);
    }
    head->GetPointData()->AddArray(weights);
    EXPECT_EQ(chooseMirrorSide(head, kMirrorOrigin, kMirrorNormal, &dominance), 1);

    // An array of another type counts as missing.
    head->GetPointData()->RemoveArray("curvatureAmixed");
    auto doubles = vtkSmartPointer<vtkDoubleArray>::New();
    doubles->SetName("curvatureAmixed");
    doubles->SetNumberOfTuples(head->GetNumberOfPoints());
    // If these zeros were read as weights, the result would be the tie on side 1. Getting side 0
    // shows that the double array was ignored.
    doubles->Fill(0.0);
    head->GetPointData()->AddArray(doubles);
    EXPECT_EQ(chooseMirrorSide(head, kMirrorOrigin, kMirrorNormal, &dominance), 0);

    // A null mesh falls back to side 1 and still resets the dominance to 0, so no value from an
    // earlier call remains.
    EXPECT_EQ(chooseMirrorSide(nullptr, kMirrorOrigin, kMirrorNormal, &dominance), 1);
    EXPECT_EQ(dominance, 0.0);
}

TEST(MirrorGeometry, ReflectionAndNeighbourRelaxation)
{
    const double p[3] = {3.0, 4.0, 5.0};
    const double origin[3] = {1.0, 0.0, 0.0};
    const double scaledNormal[3] = {0.0, 0.0, 10.0};
    const double tiny[3] = {1e-13, 0.0, 0.0};
    // The normal is brought to unit length first. The point lies 5 above the plane z = 0, so z
    // becomes 5 - 2 * 5 = -5.
    const auto across = reflectAcrossPlane(p, origin, scaledNormal);
    EXPECT_DOUBLE_EQ(across[0], 3.0);
    EXPECT_DOUBLE_EQ(across[1], 4.0);
    EXPECT_DOUBLE_EQ(across[2], -5.0);
    // A normal of length 1e-13 is too short to give a direction, so the point comes back
    // unchanged.
    const auto same = reflectAcrossPlane(p, origin, tiny);
    EXPECT_DOUBLE_EQ(same[0], 3.0);
    EXPECT_DOUBLE_EQ(same[2], 5.0);

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    points->InsertNextPoint(1.0, 2.0, 0.0);
    points->InsertNextPoint(2.0, 0.0, 0.0);
    // Points 0 and 1 move together from the old positions; point 2 is outside the band.
    const std::vector<vtkIdType> band{1, 0};
    const std::unordered_map<vtkIdType, std::vector<vtkIdType>> adjacency{{1, {0, 2}}, {0, {1}}};
    // With factor 0.5 each band point goes halfway to the mean of its neighbours. For point 1 that
    // mean is (1, 0), so (1, 2) becomes (1, 1). Point 2 is read as a neighbour but not moved.
    relaxPointsTowardNeighbours(band, adjacency, points, 0.5);
    double q[3];
    points->GetPoint(1, q);
    EXPECT_DOUBLE_EQ(q[0], 1.0);
    EXPECT_DOUBLE_EQ(q[1], 1.0);
    points->GetPoint(0, q);
    EXPECT_DOUBLE_EQ(q[0], 0.5);
    EXPECT_DOUBLE_EQ(q[1], 1.0);
    points->GetPoint(2, q);
    EXPECT_DOUBLE_EQ(q[0], 2.0);
    EXPECT_DOUBLE_EQ(q[1], 0.0);
}
