/*
 * Tests the field that bends a torso for a brace, from its step functions up to whole meshes.
 * Small helpers supply an upright torso, a straight axis, a curve analysis and a correction, and a
 * CorrectionField is built from these four. Expected values are taken at the field's own heights,
 * such as thoracicApexZ and pelvisZ. Single points go through apply; meshes, axis and landmarks
 * are then compared with what apply or evaluate gives for the same input.
 */
#include "torso/design/CorrectionField.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <random>
#include <vector>

using namespace fendral::scoliosis;

namespace {

// A torso from the ASIS at z = 0 to C7 at z = 450 with level points evenly spaced.
TorsoLandmarks straightTorso(double height = 450.0)
{
    // Level i lies at height * (1 - i / 19): with 450, level 8 is at 260.5 and level 17 at 47.4,
    // above the sacrum at 10. Landmarks not set here, such as the xiphoid, keep their defaults.
    TorsoLandmarks l;
    l.c7 = {0, -60, height};
    l.asisLeft = {-120, 60, 0};
    l.asisRight = {120, 60, 0};
    for (int i = 1; i <= 12; ++i)
        l.thoracic.push_back({0, -70, height * (1.0 - i / 19.0)});
    for (int i = 13; i <= 17; ++i)
        l.lumbar.push_back({0, -70, height * (1.0 - i / 19.0)});
    l.sacrum = {0, -80, 10};
    return l;
}

TorsoAxis straightCorrectionAxis()
{
    // The 15 samples from -100 to 600 reach past both ends of the 450 torso, so points below the
    // ASIS and above C7 still lie between samples.
    TorsoAxis a;
    for (double z = -100; z <= 600; z += 50)
        a.samples.push_back({z, 0, 0, 0});
    return a;
}

CurveAnalysis rightThoracic(bool right = true)
{
    CurveAnalysis a;
    a.mt.convexRight = right;
    a.mt.apex = 8;
    a.tl.apex = 15;
    return a;
}

BraceCorrection zero()
{
    // pelvisShift and lockPelvis keep their defaults. The tests expect an identity field from this
    // correction, so defaults that move the pelvis would break them.
    BraceCorrection c;
    c.thoracicShift = c.thoracicDerotation = c.lumbarShift = c.lumbarDerotation = 0;
    return c;
}

TEST(CorrectionField, SmoothStepAndBump)
{
    // An interval of zero width acts as a hard step that is already 1 at its edge. A plain ratio
    // would be 0 / 0 here.
    EXPECT_EQ(smoothStep(10, 10, 10), 1.0);
    EXPECT_EQ(smoothStep(10, 10, 9.9), 0.0);
    EXPECT_EQ(smoothStep(0, 10, 5), 0.5);
    EXPECT_EQ(smoothStep(0, 10, -3), 0.0);
    EXPECT_EQ(smoothStep(0, 10, 30), 1.0);
    // The arguments are start, peak, end and position: 1 at the peak of 4, 0 at the end of 10.
    EXPECT_EQ(bump(0, 4, 10, 4), 1.0);
    EXPECT_EQ(bump(0, 4, 10, 10), 0.0);
}

TEST(CorrectionField, LevelPointFallsBackWhenListsAreShort)
{
    TorsoLandmarks l = straightTorso();
    // Ten entries cover levels 1 to 10, so level 12 takes the last one, index 9. With no lumbar
    // points, level 13 drops to the sacrum.
    l.thoracic.resize(10);
    l.lumbar.clear();
    EXPECT_EQ(TorsoLandmarks::levelPoint(l, 12), l.thoracic[9]);
    EXPECT_EQ(TorsoLandmarks::levelPoint(l, 13), l.sacrum);
    EXPECT_EQ(TorsoLandmarks::levelPoint(l, -3), l.c7);
    EXPECT_EQ(TorsoLandmarks::levelPoint(l, 18), l.sacrum);
    l.thoracic.clear();
    EXPECT_EQ(TorsoLandmarks::levelPoint(l, 4), l.c7);
}

TEST(CorrectionField, ZeroCorrectionLeavesPointsBitForBit)
{
    const CorrectionField f(straightCorrectionAxis(), straightTorso(), rightThoracic(), zero());
    EXPECT_TRUE(f.identity);
    const Vec3 p{0.1 + 1e-13, -3.3, 201.7};
    const Vec3 q = f.apply(p);
    EXPECT_EQ(std::memcmp(p.data(), q.data(), sizeof p), 0);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round away the 1e-13 in p and fail the byte
    // comparison before the field had any part in it.
    points->SetDataTypeToDouble();
    points->InsertNextPoint(p.data());
    mesh->SetPoints(points);
    const auto copy = f.applyToPolyData(mesh);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), mesh.Get());
    double r[3];
    copy->GetPoint(0, r);
    EXPECT_EQ(std::memcmp(r, p.data(), sizeof r), 0);
    // Null and a mesh without points both give a null result, which a caller has to test for.
    EXPECT_FALSE(f.applyToPolyData(nullptr));
    EXPECT_FALSE(f.applyToPolyData(vtkSmartPointer<vtkPolyData>::New()));
}

TEST(CorrectionField, ThoracicShiftMovesTheApexTowardsTheConcavity)
{
    BraceCorrection c = zero();
    c.thoracicShift = 10;
    for (bool right : {true, false}) {
        const CorrectionField f(straightCorrectionAxis(), straightTorso(), rightThoracic(right), c);
        // The apex moves away from the side the curve bulges to: from x = 5 to -5 for a right
        // curve and to 15 for a left one.
        const double sign = right ? -1.0 : 1.0;
        EXPECT_NEAR(f.apply({5, 7, f.thoracicApexZ})[0], 5 + sign * 10, 1e-12);
        // The shift is exactly 0 at the transition, at the top and above it, so these compare
        // without a tolerance.
        EXPECT_EQ(f.apply({5, 7, f.transitionZ})[0], 5);
        EXPECT_EQ(f.apply({5, 7, f.topZ})[0], 5);
        EXPECT_EQ(f.apply({5, 7, f.topZ + 30})[0], 5);
        EXPECT_EQ(f.apply({5, 7, f.thoracicApexZ})[1], 7);
    }
}

TEST(CorrectionField, DerotationTurnsAboutTheCentreLine)
{
    BraceCorrection c = zero();
    c.thoracicDerotation = 10;
    TorsoAxis axis = straightCorrectionAxis();
    // With the centre at x = 20 the point at x = 120 has a radius of 100, and a turn of 10 degrees
    // takes it to about (118.5, 17.4). Turned about the origin it would end at (118.2, 20.8),
    // 100.4 from the centre, and the radius check would fail.
    for (auto& s : axis.samples)
        s.cx = 20;
    for (bool right : {true, false}) {
        const CorrectionField f(axis, straightTorso(), rightThoracic(right), c);
        const Vec3 q = f.apply({120, 0, f.thoracicApexZ});
        const double turned = std::atan2(q[1], q[0] - 20) * 180 / M_PI;
        EXPECT_NEAR(turned, right ? 10 : -10, 1e-9);
        EXPECT_NEAR(std::hypot(q[0] - 20, q[1]), 100, 1e-9);
    }
}

TEST(CorrectionField, PelvisShiftHoldsOnlyWhenThePelvisIsFree)
{
    BraceCorrection c = zero();
    c.pelvisShift = 5;
    c.lockPelvis = false;
    const CorrectionField freeField(straightCorrectionAxis(), straightTorso(), rightThoracic(), c);
    EXPECT_FALSE(freeField.identity);
    EXPECT_NEAR(freeField.apply({0, 0, freeField.pelvisZ})[0], 5, 1e-12);
    // Below pelvisZ the shift holds its full 5 instead of fading. Upwards it falls to 2.5 halfway
    // and to 0 at the lumbar apex.
    EXPECT_NEAR(freeField.apply({0, 0, freeField.pelvisZ - 50})[0], 5, 1e-12);
    EXPECT_NEAR(freeField.apply({0, 0, freeField.lumbarApexZ})[0], 0, 1e-12);
    const double mid = freeField.apply({0, 0, (freeField.pelvisZ + freeField.lumbarApexZ) / 2})[0];
    EXPECT_NEAR(mid, 2.5, 1e-12);

    // The lock wins over the shift: pelvisShift is still 5, yet the field becomes an identity.
    c.lockPelvis = true;
    const CorrectionField locked(straightCorrectionAxis(), straightTorso(), rightThoracic(), c);
    EXPECT_TRUE(locked.identity);
    EXPECT_EQ(locked.apply({0, 0, locked.pelvisZ - 50})[0], 0);
}

TEST(CorrectionField, HeightsFollowTheMarginsAndClampedLevels)
{
    // C7 only 80 mm above the ASIS: margin as for 100 mm, 4 mm.
    const TorsoLandmarks shortTorso = straightTorso(80);
    const CorrectionField f(straightCorrectionAxis(), shortTorso, rightThoracic(), zero());
    const double m = 4.0;
    // Level 8 lies at 80 * 11 / 19 = 46.3, between the floor 3 * 4 = 12 and the ceiling 80 - 4 =
    // 76, so the apex keeps the height of its level.
    const double v = TorsoLandmarks::levelPoint(shortTorso, 8)[2];
    EXPECT_DOUBLE_EQ(f.thoracicApexZ, v > 80 - m ? 80 - m : std::max(v, 3 * m));

    CurveAnalysis odd = rightThoracic();
    // Level 15 is too low for a thoracic apex and level 5 too high for a lumbar one; both must
    // give the same heights as 12.
    odd.mt.apex = 15;
    odd.tl.apex = 5;
    CurveAnalysis twelve = rightThoracic();
    twelve.mt.apex = 12;
    twelve.tl.apex = 12;
    const CorrectionField a(straightCorrectionAxis(), straightTorso(), odd, zero());
    const CorrectionField b(straightCorrectionAxis(), straightTorso(), twelve, zero());
    EXPECT_EQ(a.thoracicApexZ, b.thoracicApexZ);
    EXPECT_EQ(a.lumbarApexZ, b.lumbarApexZ);
}

// A right thoracic correction with a free pelvis shifted by 3 mm.
CorrectionField pelvisShiftingField()
{
    BraceCorrection c;
    c.pelvisShift = 3;
    c.lockPelvis = false;
    return CorrectionField(straightCorrectionAxis(), straightTorso(), rightThoracic(), c);
}

// A scan of single-precision points with cells and arrays: the copy maps the points in their
// own precision and holds cells and arrays of its own, so what the brace writes into it never
// reaches the scan.
TEST(CorrectionField, PolyDataCopyOwnsItsCellsAndArraysAndKeepsThePointPrecision)
{
    const CorrectionField f = pelvisShiftingField();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    for (const Vec3& p : {Vec3{120, 10, 40}, Vec3{-110, 30, 200}, Vec3{60, -80, 330}, Vec3{0, 90, 5}})
        points->InsertNextPoint(p.data());
    mesh->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangle[3] = {0, 1, 2};
    polys->InsertNextCell(3, triangle);
    mesh->SetPolys(polys);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertex = 3;
    verts->InsertNextCell(1, &vertex);
    mesh->SetVerts(verts);
    auto pointValues = vtkSmartPointer<vtkFloatArray>::New();
    pointValues->SetName("thickness");
    for (float v : {1.f, 2.f, 3.f, 4.f})
        pointValues->InsertNextValue(v);
    mesh->GetPointData()->AddArray(pointValues);
    auto cellValues = vtkSmartPointer<vtkFloatArray>::New();
    cellValues->SetName("zone");
    // vtkPolyData numbers its vertex cells before its polygons, so 7 belongs to the vertex and 8
    // to the triangle, although the triangle was added first.
    cellValues->InsertNextValue(7.f);
    cellValues->InsertNextValue(8.f);
    mesh->GetCellData()->AddArray(cellValues);

    const auto copy = f.applyToPolyData(mesh);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetPoints()->GetDataType(), VTK_FLOAT);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double in[3];
        double out[3];
        mesh->GetPoint(i, in);
        copy->GetPoint(i, out);
        // The field computes in double from the stored float, and only its result is rounded to
        // float. z needs no rounding because the field moves points sideways only.
        const Vec3 expected = f.apply({in[0], in[1], in[2]});
        EXPECT_EQ(out[0], double(float(expected[0])));
        EXPECT_EQ(out[1], double(float(expected[1])));
        EXPECT_EQ(out[2], in[2]);
    }
    ASSERT_EQ(copy->GetNumberOfPolys(), 1);
    ASSERT_EQ(copy->GetNumberOfVerts(), 1);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    copy->GetPolys()->GetCellAtId(0, count, ids);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<vtkIdType>(ids, ids + 3), std::vector<vtkIdType>({0, 1, 2}));

    auto* copiedPoints = vtkFloatArray::SafeDownCast(copy->GetPointData()->GetArray("thickness"));
    auto* copiedCells = vtkFloatArray::SafeDownCast(copy->GetCellData()->GetArray("zone"));
    ASSERT_TRUE(copiedPoints && copiedCells);
    EXPECT_EQ(copiedPoints->GetValue(2), 3.f);
    EXPECT_EQ(copiedCells->GetValue(1), 8.f);
    // From here the copy's values, triangle and list of arrays are altered, then the scan is read
    // back. Anything the two shared would show as a change in the scan.
    copiedPoints->SetValue(2, -1.f);
    copiedCells->SetValue(1, -1.f);
    copy->GetPolys()->ReplaceCellAtId(0, {2, 1, 0});
    copy->GetPointData()->Initialize();
    EXPECT_EQ(pointValues->GetValue(2), 3.f);
    EXPECT_EQ(cellValues->GetValue(1), 8.f);
    mesh->GetPolys()->GetCellAtId(0, count, ids);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(mesh->GetPointData()->GetArray("thickness"), pointValues.Get());
    double first[3];
    mesh->GetPoint(0, first);
    EXPECT_EQ(first[0], 120.0);
}

TEST(CorrectionField, PolyDataCopyIsMappedLikePointsOnANoisyTorso)
{
    const CorrectionField f = pelvisShiftingField();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (int i = 0; i < 20000; ++i) {
        const double z = -60 + 560.0 * (i % 400) / 400.0;
        // The integer division gives the column: 50 columns 7.2 degrees apart, each with 400
        // heights from -60 to 498.6.
        const double a = 2 * M_PI * (i / 400) / 50.0;
        points->InsertNextPoint(130 * std::cos(a) + noise(random), 90 * std::sin(a) + noise(random), z);
    }
    points->InsertNextPoint(0, 0, 200); // a point on the centre line
    points->InsertNextPoint(0, 0, 200); // and a duplicate
    mesh->SetPoints(points);
    const auto copy = f.applyToPolyData(mesh);
    ASSERT_TRUE(copy);
    // 97 shares no factor with 400, so the 207 points visited all lie at different heights.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += 97) {
        double in[3];
        double out[3];
        mesh->GetPoint(i, in);
        copy->GetPoint(i, out);
        const Vec3 expected = f.apply({in[0], in[1], in[2]});
        ASSERT_EQ(out[0], expected[0]);
        ASSERT_EQ(out[1], expected[1]);
        ASSERT_EQ(out[2], in[2]);
    }
    double input[3];
    mesh->GetPoint(0, input);
    EXPECT_EQ(input[2], -60); // the input is untouched

    const TorsoAxis moved = f.correctedAxis();
    for (std::size_t i = 0; i < moved.samples.size(); ++i) {
        // Axis samples are the centre of the turn, so derotation leaves them in place and only the
        // shift dx moves them.
        const auto v = f.evaluate(moved.samples[i].z);
        EXPECT_EQ(moved.samples[i].cx, straightCorrectionAxis().samples[i].cx + v.dx);
    }
    const TorsoLandmarks l = f.correctedLandmarks(straightTorso());
    EXPECT_EQ(l.thoracic[7], f.apply(straightTorso().thoracic[7]));
    EXPECT_EQ(l.sacrum, f.apply(straightTorso().sacrum));
    // The pelvis shift moves everything at z = 0, but a missing landmark must stay missing.
    EXPECT_EQ(f.apply({0, 0, 0})[0], 3);
    // Moved like a real point it would read (3, 0, 0) and pass for a measured landmark.
    EXPECT_EQ(l.xiphoid, (Vec3{0, 0, 0}));
    EXPECT_EQ(l.asisRight, f.apply(straightTorso().asisRight));
}

} // namespace
