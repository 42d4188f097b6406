#include "CodeBuiltTorso.h"
#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/TorsoAxis.h"
#include "torso/analysis/TorsoLandmarkEstimate.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace fendral::scoliosis;
using fendral::scoliosis::fixture::TorsoShape;

namespace {

constexpr double kSacrumZ = 110; // mean ASIS height 100 + 10
constexpr double kSpanD = 450; // C7 at 560

TorsoShape sineGroove(double amplitude)
{
    TorsoShape shape;
    shape.grooveX = [amplitude](double z) {
        if (z <= kSacrumZ || z >= kSacrumZ + kSpanD)
            return 0.0;
        return amplitude * std::sin(M_PI * (z - kSacrumZ) / kSpanD);
    };
    return shape;
}

// A noisy torso scan (0.3 mm) with a rib hump of the given height on the right back.
TorsoShape noisyHumpedTorso(double humpMm)
{
    TorsoShape shape;
    shape.around = 360;
    shape.rowStep = 2;
    shape.noise = 0.3;
    shape.humpMm = humpMm;
    return shape;
}

TEST(TorsoEstimate, SpinousLevelsSitAtTheirFractionsOfTheSacrumToC7Span)
{
    const TorsoShape shape;
    const auto torso = fixture::buildTorso(shape);
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, fixture::torsoLandmarks(shape));
    ASSERT_TRUE(t.valid);
    ASSERT_EQ(t.thoracic.size(), 12u);
    ASSERT_EQ(t.lumbar.size(), 5u);
    EXPECT_NEAR(t.sacrum[0], 0, 5) << "within one 5 mm groove bin";
    const double D = t.c7[2] - t.sacrum[2];
    auto above = [&](const Vec3& p) { return (p[2] - t.sacrum[2]) / D; };
    EXPECT_NEAR(above(t.lumbar[0]), 0.342, 1e-9);
    EXPECT_NEAR(above(t.thoracic[11]), 1 - 11.5 * 0.62 / 12, 1e-9); // 0.406
    EXPECT_NEAR(above(t.lumbar[4]), 0.038, 1e-9);
    EXPECT_NEAR(above(t.thoracic[0]), 1 - 0.31 / 12, 1e-9);
    for (const Vec3& p : t.thoracic)
        EXPECT_NEAR(p[0], 0, 2.5) << "on the straight groove at " << p[2];
    // Surface points found on their slices.
    EXPECT_NEAR(t.axillaLeft[0], -150, 1);
    EXPECT_NEAR(t.axillaRight[0], 150, 1);
    EXPECT_NEAR(t.xiphoid[1], 100, 1);
    EXPECT_LT(t.scapulaLeft[1], -90);
}

TEST(TorsoEstimate, PlacedOptionalLandmarksAreCopiedExactly)
{
    const TorsoShape shape;
    const auto torso = fixture::buildTorso(shape);
    UserLandmarks lm = fixture::torsoLandmarks(shape);
    const Vec3 crest{-123.25, 4.5, 171.125};
    const Vec3 troch{131.5, -7.75, 12.5};
    const Vec3 axilla{-140.0625, 3.25, 470.5};
    const Vec3 pubisPoint{0.5, 96.25, 30.75};
    lm.placed[crestL] = lm.placed[trochR] = lm.placed[axillaL] = lm.placed[pubis] = true;
    lm.points[crestL] = crest;
    lm.points[trochR] = troch;
    lm.points[axillaL] = axilla;
    lm.points[pubis] = pubisPoint;
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, lm);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.crestLeft, crest);
    EXPECT_EQ(t.trochanterRight, troch);
    EXPECT_EQ(t.axillaLeft, axilla);
    EXPECT_EQ(t.pubis, pubisPoint);
}

TEST(TorsoEstimate, AShortTrunkIsNotEstimatedButKeepsTheRequiredPoints)
{
    const TorsoShape shape;
    const auto torso = fixture::buildTorso(shape);
    UserLandmarks lm = fixture::torsoLandmarks(shape);
    lm.points[c7][2] = 145; // 45 above the ASIS mean
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, lm);
    EXPECT_FALSE(t.valid);
    EXPECT_EQ(t.c7, lm.points[c7]);
    EXPECT_EQ(t.asisRight, lm.points[asisR]);
    EXPECT_TRUE(t.thoracic.empty());
    UserLandmarks missing = fixture::torsoLandmarks(shape);
    missing.placed[asisL] = false;
    EXPECT_FALSE(estimateTorsoLandmarks(torso, missing).valid);
    EXPECT_FALSE(estimateTorsoLandmarks(nullptr, fixture::torsoLandmarks(shape)).valid);
}

TEST(TorsoEstimate, AScanCutJustBelowThePelvisRaisesTheLowHeightsToItsEdge)
{
    TorsoShape shape;
    shape.bottom = 92; // ASIS at 100: the trochanter and pubis heights fall below the mesh
    const auto torso = fixture::buildTorso(shape);
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, fixture::torsoLandmarks(shape));
    ASSERT_TRUE(t.valid);
    const double zLo = 92 + 8;
    for (const Vec3* p : {&t.trochanterLeft, &t.trochanterRight, &t.pubis})
        EXPECT_NEAR((*p)[2], zLo, 5);
    EXPECT_NEAR(t.trochanterRight[0], 150, 1) << "found on the slice, not the fallback";
    EXPECT_NEAR(t.pubis[1], 100, 1);
}

TEST(TorsoEstimate, SparseSlicesFallBack)
{
    std::vector<Vec3> few(19, Vec3{0, -90, 0});
    Vec3 out;
    EXPECT_FALSE(spineGroovePoint(few, 0, 0, out));
    EXPECT_FALSE(extremeX({}, true, out));
    SliceIndex index;
    const TorsoShape shape;
    index.build(fixture::buildTorso(shape), 4);
    EXPECT_FALSE(traceSpineLine(index, {0, -90, 100}, {0, -90, 119}).valid) << "less than 20 apart";
}

// A slice holds every point within its half width, in bin order and point order within a bin,
// whether the scan keeps its points as floats, doubles or another type, also for slices
// reaching past either end of the scan.
TEST(TorsoEstimate, SliceIndexCollectsEveryPointWithinTheHalfWidthInBinOrder)
{
    for (const int type : {VTK_FLOAT, VTK_DOUBLE, VTK_INT}) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(type);
        for (int i = 0; i < 400; ++i)
            points->InsertNextPoint(i % 7, i % 3, (i * 37) % 101);
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        SliceIndex index;
        index.build(mesh, 4);
        ASSERT_FALSE(index.empty());
        EXPECT_EQ(index.lowest(), 0);
        EXPECT_EQ(index.highest(), 100);
        for (const auto& [z, halfWidth] : std::vector<std::pair<double, double>>{
                 {50, 0.5}, {50, 6}, {0, 3}, {100, 2}, {-20, 25}, {130, 40}, {37, 0}}) {
            std::vector<std::pair<int, int>> expected; // (bin, id)
            for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
                const double h = points->GetPoint(i)[2];
                if (std::abs(h - z) <= halfWidth)
                    expected.push_back({std::min(static_cast<int>(h / 4), 25), static_cast<int>(i)});
            }
            std::sort(expected.begin(), expected.end());
            std::vector<Vec3> slice;
            index.collect(z, halfWidth, slice);
            ASSERT_EQ(slice.size(), expected.size()) << "type " << type << " at " << z << " +- " << halfWidth;
            for (std::size_t k = 0; k < slice.size(); ++k) {
                double p[3];
                points->GetPoint(expected[k].second, p);
                EXPECT_EQ(slice[k], (Vec3{p[0], p[1], p[2]})) << "type " << type << " at " << z;
            }
        }
    }
    SliceIndex none;
    none.build(vtkSmartPointer<vtkPolyData>::New(), 4);
    std::vector<Vec3> slice{{1, 2, 3}};
    none.collect(0, 10, slice);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(slice.empty());
}

// A groove x = A sin(pi (z - zS) / D) has its largest tilts atan(pi A / D) at both ends, of
// opposite sign: one right-convex curve of 2 atan(pi A / D).
double sineCobb(double amplitude)
{
    return 2 * std::atan(M_PI * amplitude / kSpanD) * kDegPerRad;
}

void expectOneRightConvexCurve(vtkPolyData* torso, const UserLandmarks& lm, const char* what)
{
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, lm);
    ASSERT_TRUE(t.valid) << what;
    const CurveAnalysis a = analyseSurface(torso, t);
    ASSERT_TRUE(a.valid) << what;
    ASSERT_EQ(a.curves.size(), 1u) << what;
    const SpinalCurve& c = a.curves.front();
    EXPECT_TRUE(c.convexRight) << what;
    // The end segments (C7 to T1, L5 to the sacrum) are only 12 and 17 mm long and the groove
    // is traced in 2.5 mm bins: with whole bins the Cobb read 11.3 (360 points a ring) and
    // 13.6 (1600) against 15.9; the crest found inside its bin makes it 15.1 and 15.9 (16.2 scan-like). The
    // scan-like case read 24.4 while the sacrum came from one noisy 5 mm bin.
    EXPECT_NEAR(c.cobb, sineCobb(20), 1.5) << what;
    EXPECT_EQ(c.upper, 0) << what;
    EXPECT_EQ(c.lower, 18) << what;
    EXPECT_EQ(c.source, 1) << what;
}

TEST(SurfaceCurves, ASineGrooveGivesOneRightConvexCurveOfItsCobb)
{
    const TorsoShape shape = sineGroove(20);
    expectOneRightConvexCurve(fixture::buildTorso(shape), fixture::torsoLandmarks(shape), "clean");
}

TEST(SurfaceCurves, TheSameOnAScanLikeTorso)
{
    TorsoShape shape = sineGroove(20);
    shape.around = 1600;
    shape.rowStep = 0.625; // about a million points
    shape.noise = 0.5;
    shape.holesUnderArms = true;
    shape.arms = true;
    const auto torso = fixture::buildTorso(shape);
    ASSERT_GT(torso->GetNumberOfPoints(), 950000);
    expectOneRightConvexCurve(torso, fixture::torsoLandmarks(shape), "scan-like");
}

TEST(SurfaceCurves, AStraightSpineHasNoCurveAndLenkeOne)
{
    const TorsoShape shape;
    const auto torso = fixture::buildTorso(shape);
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, fixture::torsoLandmarks(shape));
    const CurveAnalysis a = classify(analyseSurface(torso, t), {});
    ASSERT_TRUE(a.valid);
    EXPECT_TRUE(a.curves.empty());
    EXPECT_EQ(a.mt.cobb, 0);
    EXPECT_EQ(a.mt.source, 0);
    EXPECT_EQ(a.lenkeType, 1);
    std::vector<double> flat(19, 3.0);
    EXPECT_EQ(turningPoints(flat, 5), (std::vector<int>{0, 18}));
}

TEST(SurfaceCurves, TurningPointsMergeASmallSwing)
{
    // 0 -> 20 -> 16 -> 30 -> 0: the 4 degree dip between the larger swings goes.
    const std::vector<double> a{0, 10, 20, 18, 16, 23, 30, 15, 0};
    EXPECT_EQ(turningPoints(a, 5), (std::vector<int>{0, 6, 8}));
}

TEST(SurfaceCurves, SagittalModifierBounds)
{
    EXPECT_EQ(sagittalModifierOf(40), 1);
    EXPECT_EQ(sagittalModifierOf(40.1), 2);
    EXPECT_EQ(sagittalModifierOf(10), 1);
    EXPECT_EQ(sagittalModifierOf(9.9), 0);
    ClinicalFindings rx;
    rx.kyphosis = 40.1;
    EXPECT_EQ(applyRadiograph(CurveAnalysis{}, rx).sagittalModifier, 2);
    EXPECT_EQ(lumbarModifier(7.9, 100), 0);
    EXPECT_EQ(lumbarModifier(-8, 100), 1);
    EXPECT_EQ(lumbarModifier(16, 100), 2);
    EXPECT_EQ(lumbarModifier(50, 0), 0);
}

TEST(SurfaceCurves, SliceAtrReadsTheHump)
{
    std::vector<Vec3> slice;
    for (int k = 0; k < 36; ++k) {
        const double t = 2 * M_PI * k / 36;
        slice.push_back({100 * std::cos(t), 60 * std::sin(t), 0});
    }
    slice.push_back({50, -70, 0}); // right back prominent by 10
    const AtrResult r = sliceAtr(slice, 0);
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(r.rightProminent);
    EXPECT_GT(r.atrDeg, 0);
    EXPECT_FALSE(sliceAtr(std::vector<Vec3>(9, Vec3{}), 0).valid);
}

// A scoliometer across the back of torsos with a known rib hump: the angle of the line
// resting on both sides and the height difference at equal distances from the spine, on a
// noisy scan, where the spine groove and the hump are as the torso was built.
TEST(SurfaceCurves, TrunkRotationAndRibHumpMatchTheBuiltHump)
{
    for (const double hump : {0.0, 5.0, 10.0}) {
        const TorsoShape shape = noisyHumpedTorso(hump);
        const auto mesh = fixture::buildTorso(shape);
        const TorsoLandmarks torso = estimateTorsoLandmarks(mesh, fixture::torsoLandmarks(shape));
        ASSERT_TRUE(torso.valid) << hump;
        const AtrResult m = maxAtr(torsoSlices(mesh, torso, 15));
        ASSERT_TRUE(m.valid) << hump;
        const double expectedAtr = std::atan(hump / (2 * shape.humpReach)) * kDegPerRad;
        EXPECT_NEAR(m.atrDeg, expectedAtr, 0.5) << hump;
        EXPECT_NEAR(m.humpHeightMm, hump, 1.0) << hump;
        if (hump > 0) {
            EXPECT_TRUE(m.rightProminent) << hump;
            EXPECT_GE(m.z, shape.humpLow - 40) << hump;
            EXPECT_LE(m.z, shape.humpHigh + 40) << hump;
            EXPECT_GE(torso.ribHump[0], 15) << "the hump point on the right back: " << hump;
            EXPECT_LT(torso.ribHump[1], -50) << hump;
        }
    }
}

// The hump is read at equal distances from the spine as the slice shows it (its groove), not
// from where the estimated spine line passes: with the line moved up to 3 mm sideways the
// readings stay those of the torso as built.
TEST(SurfaceCurves, TheHumpIsReadAtTheSpineTheSliceShowsWhereverTheEstimatedLinePasses)
{
    for (const double hump : {0.0, 5.0, 10.0}) {
        const TorsoShape shape = noisyHumpedTorso(hump);
        const auto mesh = fixture::buildTorso(shape);
        const TorsoLandmarks estimated = estimateTorsoLandmarks(mesh, fixture::torsoLandmarks(shape));
        ASSERT_TRUE(estimated.valid) << hump;
        for (const double off : {-3.0, -1.5, 0.0, 1.5, 3.0}) {
            TorsoLandmarks torso = estimated;
            for (Vec3& p : torso.thoracic)
                p[0] += off;
            for (Vec3& p : torso.lumbar)
                p[0] += off;
            torso.c7[0] += off;
            torso.sacrum[0] += off;
            const AtrResult m = maxAtr(torsoSlices(mesh, torso, 15));
            ASSERT_TRUE(m.valid) << "hump " << hump << ", line off " << off;
            EXPECT_NEAR(m.humpHeightMm, hump, 0.5) << "hump " << hump << ", line off " << off;
            EXPECT_NEAR(m.atrDeg, std::atan(hump / (2 * shape.humpReach)) * kDegPerRad, 0.5)
                << "hump " << hump << ", line off " << off;
        }
    }
}

TEST(SurfaceCurves, TheScoliometerSpansTheSpineWhereverItIs)
{
    // A back turned by 4 degrees about a centre 30 mm right of the mean x (an arm's crumb far
    // on the left pulls the mean): read across the spine it shows the turn.
    std::vector<Vec3> slice;
    const double turn = 4 / kDegPerRad;
    for (int k = 0; k < 720; ++k) {
        const double t = 2 * M_PI * k / 720;
        Vec3 p{130 * std::cos(t), 90 * std::sin(t), 0};
        if (p[1] < 0) {
            p = {p[0] * std::cos(turn) + p[1] * std::sin(turn), -p[0] * std::sin(turn) + p[1] * std::cos(turn), 0};
        }
        slice.push_back({p[0] + 30, p[1], 0});
    }
    for (int k = 0; k < 400; ++k)
        slice.push_back({-200 + k * 0.1, 0, 0}); // a crumb of an arm far on the left moves the mean x
    // The spine is the back's deepest point before the turn, carried along by it.
    const double spineX = 30 - 90 * std::sin(turn);
    const AtrResult across = sliceAtr(slice, 0, spineX);
    ASSERT_TRUE(across.valid);
    EXPECT_NEAR(across.atrDeg, 4, 0.6);
    EXPECT_TRUE(across.rightProminent) << "the turn brings the right back behind the left";
}

TEST(ClinicalClassification, Table)
{
    CurveAnalysis surface;
    surface.valid = true;
    surface.mt.cobb = 18;
    surface.mt.source = 1;

    ClinicalFindings rx;
    rx.radiographCurves.push_back({1, 32, 5, 11, 8, true});
    const CurveAnalysis merged = applyRadiograph(surface, rx);
    EXPECT_EQ(merged.mt.cobb, 32);
    EXPECT_EQ(merged.mt.surfaceCobb, 18);
    EXPECT_EQ(merged.mt.source, 2);
    EXPECT_TRUE(merged.mt.structural);
    EXPECT_TRUE(merged.radiographApplied);
    EXPECT_FALSE(merged.mt.endsKnown) << "the panel asks for no end vertebrae: none are known";
    EXPECT_TRUE(merged.pt.endsKnown && merged.tl.endsKnown) << "the surface's own ends stay";
    ClinicalFindings withEnds;
    withEnds.radiographCurves.push_back({1, 32, 5, 11, 8, true, true});
    EXPECT_TRUE(applyRadiograph(surface, withEnds).mt.endsKnown);
    EXPECT_EQ(applyRadiograph(CurveAnalysis{}, rx).mt.surfaceCobb, 0) << "no surface MT";
    EXPECT_FALSE(applyRadiograph(surface, {}).radiographApplied);

    CurveAnalysis doubleMajor;
    doubleMajor.valid = true;
    doubleMajor.pt.cobb = 10;
    doubleMajor.mt.cobb = 30;
    doubleMajor.tl.cobb = 30;
    EXPECT_EQ(lenkeType(doubleMajor), 3);
    EXPECT_EQ(braceIndication(doubleMajor, {}).decisiveCobb, 30);

    struct Level {
        double cobb;
        int risser;
        int level;
    };
    for (const Level& c : {Level{22, 1, 2}, Level{22, 3, 1}, Level{45, -1, 4}, Level{55, -1, 5}, Level{30, 2, 3},
                           Level{30, 4, 1}, Level{19, 0, 1}, Level{0, 0, 0}}) {
        CurveAnalysis a;
        a.valid = true;
        a.mt.cobb = c.cobb;
        ClinicalFindings g;
        g.risser = c.risser;
        EXPECT_EQ(braceIndication(a, g).level, c.level) << c.cobb << " at Risser " << c.risser;
    }

    ClinicalFindings boy;
    boy.age = 14.5;
    boy.sex = 2;
    ClinicalFindings girl = boy;
    girl.sex = 1;
    EXPECT_TRUE(braceIndication(doubleMajor, boy).immature);
    EXPECT_FALSE(braceIndication(doubleMajor, girl).immature);

    ClinicalFindings forced;
    forced.rigoOverride = 3;
    EXPECT_EQ(classify(CurveAnalysis{}, forced).rigoClass, 3);
}

TEST(TorsoAxis, CentreRadiusAndOutwardNormals)
{
    TorsoShape shape;
    shape.around = 180;
    shape.rowStep = 5;
    shape.grooveDepth = 0;
    shape.halfDepth = shape.halfWidth; // a round cylinder of radius 150
    const auto torso = fixture::buildTorso(shape);
    UserLandmarks lm = fixture::torsoLandmarks(shape);
    const TorsoLandmarks t = estimateTorsoLandmarks(torso, lm);
    ASSERT_TRUE(t.valid);
    const TorsoAxis axis = buildTorsoAxis(torso, t, 10);
    ASSERT_FALSE(axis.samples.empty());
    EXPECT_NEAR(axis.radiusAt(300), 150, 1.5);
    EXPECT_NEAR(axis.centerAt(300)[1], 0, 1.5);
    const auto normals = outwardNormals(torso, axis);
    ASSERT_EQ(normals.size(), static_cast<size_t>(torso->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < torso->GetNumberOfPoints(); i += 97) {
        double p[3];
        torso->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        EXPECT_GT((p[0] * normals[static_cast<size_t>(i)][0] + p[1] * normals[static_cast<size_t>(i)][1]) / r, 0.9);
    }
    EXPECT_EQ(TorsoAxis{}.radiusAt(0), 120);
    EXPECT_EQ(polylinePolyData({Vec3{}}, false)->GetNumberOfPoints(), 0);
    EXPECT_EQ(polylinePolyData(spineDisplayPoints(t), false)->GetNumberOfPoints(), 19);
    EXPECT_NEAR(meshHeight(torso), 620, 1e-9);
}

} // namespace
