/*
 * Follows a region fill from a closed loop on the sole to the moved mesh. The loop becomes a mask
 * with one entry per mesh point, the mask limits where the apex height and the profile are read,
 * and the field then holds one displacement per point for applyArchFillField. Masks, displacements
 * and meshes are compared by point id, so the point order has to survive each step. Further tests
 * check outlines built from landmarks, a folded sole and results that must not vary with the
 * thread count.
 */
#include "geometry/insoles/ArchBoundary.h"
#include "geometry/insoles/ArchFillField.h"
#include "geometry/insoles/ArchRegion.h"
#include "support/ArchTestMeshes.h"
#include "support/FootTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <array>
#include <cmath>

using namespace fendral::geometry::insoles;
using fendral::core::Vec3;

namespace {

// The two-argument GetPoint fills the local array, so the returned coordinates stay valid when
// this mesh or a second one is read again right after.
Vec3 pointAt(vtkPolyData* mesh, vtkIdType i)
{
    double p[3];
    mesh->GetPoint(i, p);
    return {p[0], p[1], p[2]};
}

double planarDistance(const Vec3& p, double cx, double cy)
{
    return std::hypot(p[0] - cx, p[1] - cy);
}

// Since sample k has the height top - 0.1 k, a returned peak tells how many of the highest samples
// were skipped: with a top of 12.0, a peak of 11.8 means two.
std::vector<ArchColumnSample> columns(int count, double top)
{
    std::vector<ArchColumnSample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back({i, top - 0.1 * i}); // distinct heights, highest first
    }
    return samples;
}

} // namespace

TEST(ArchRegionTest, TheMaskIsTheSmallerSideOfTheLoop)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    const std::vector<Vec3> loop = archtest::circleOn(20.0, 95.0, 25.0, 48, archtest::archHeight);
    const PointMask mask = regionMaskFromLoop(foot, loop);
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(foot->GetNumberOfPoints()));
    int inside = 0;
    for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); ++i) {
        const double d = planarDistance(pointAt(foot, i), 20.0, 95.0);
        // Points between 22 and 28 mm from the centre are left unchecked, because near the radius
        // of 25 mm the side a point falls on depends on how the loop runs between mesh points.
        if (d < 22.0) {
            EXPECT_EQ(mask[static_cast<std::size_t>(i)], 1) << "inside at " << d;
        } else if (d > 28.0) {
            EXPECT_EQ(mask[static_cast<std::size_t>(i)], 0) << "outside at " << d;
        }
        inside += mask[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(inside, 400);

    std::vector<Vec3> repeated = loop;
    repeated.push_back(loop.front());
    EXPECT_EQ(regionMaskFromLoop(foot, repeated), mask) << "a repeated closing point changes nothing";

    // On a small sheet the same kind of circle encloses most of the surface: the rim is chosen.
    vtkSmartPointer<vtkPolyData> small = archtest::sheet(-30, 30, -30, 30, 1.5, [](double, double) { return 0.0; });
    // The sheet measures 60 x 60 = 3600 square millimetres and the circle of radius 28 covers
    // about 2463 of them, which leaves some 1137 outside: the smaller side.
    const PointMask rim =
        regionMaskFromLoop(small, archtest::circleOn(0, 0, 28, 64, [](double, double) { return 0.0; }));
    EXPECT_EQ(rim[0], 1) << "the corner (outside the circle) is the smaller side";
    int centre = -1;
    for (vtkIdType i = 0; i < small->GetNumberOfPoints(); ++i) {
        if (planarDistance(pointAt(small, i), 0, 0) < 1e-9) {
            centre = static_cast<int>(i);
        }
    }
    ASSERT_GE(centre, 0);
    EXPECT_EQ(rim[static_cast<std::size_t>(centre)], 0);
}

TEST(ArchRegionTest, ALoopThatDoesNotSeparateTheSurfaceOrIsDegenerateGivesNoMask)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    // all_of is also true for a mask without entries, so this accepts an empty mask as well as one
    // full of zeros. The null mesh is checked for a size of zero instead.
    const auto empty = [](const PointMask& m) {
        return std::all_of(m.begin(), m.end(), [](auto v) { return v == 0; });
    };
    // Half of the loop runs off the sheet's open border and 20 mm over the air: its two sides
    // meet past the gap.
    std::vector<Vec3> across;
    for (const Vec3& p : archtest::circleOn(40.0, 95.0, 25.0, 48, archtest::archHeight)) {
        across.push_back(p[0] > 40.0 ? Vec3{p[0], p[1], 20.0} : p);
    }
    EXPECT_TRUE(empty(regionMaskFromLoop(foot, across)));
    EXPECT_TRUE(empty(regionMaskFromLoop(foot, {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}})));
    EXPECT_TRUE(regionMaskFromLoop(nullptr, across).empty());
}

TEST(ArchRegionTest, RobustPeakSkipsOutliersByColumnCount)
{
    struct Case {
        int count;
        std::optional<double> expected;
    };
    // The expected heights stand for ranks: 12.0 is the highest sample, 11.9 the second and 11.8
    // the third. Two columns are too few for a peak, 50 allow one to be skipped, 100 allow two,
    // and 400 still no more than two.
    const Case cases[] = {{2, std::nullopt}, {3, 12.0}, {49, 12.0}, {50, 11.9}, {99, 11.9}, {100, 11.8}, {400, 11.8}};
    for (const Case& c : cases) {
        const std::optional<double> peak = robustPeakHeight(columns(c.count, 12.0));
        ASSERT_EQ(peak.has_value(), c.expected.has_value()) << c.count;
        if (peak) {
            EXPECT_NEAR(*peak, *c.expected, 1e-12) << c.count;
        }
    }
    EXPECT_FALSE(robustPeakHeight(columns(10, 0.45)).has_value()) << "a peak under 0.5 mm is none";
}

TEST(ArchRegionTest, ProfileCapsTheAmountAndWidensTheBlend)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    const FootFrame frame = archtest::archFrame();
    const PointMask mask = regionMaskFromLoop(foot, archtest::circleOn(20.0, 95.0, 40.0, 64, archtest::archHeight));
    EXPECT_NEAR(*measureArchHeight(foot, frame, mask), 10.0, 1e-9);

    // The request of 20 mm is cut to 90 % of the measured apex, 0.9 x 10 = 9 mm, and the blend
    // becomes twice that, so the 9 mm are spread over 18 mm.
    const ArchProfile capped = buildArchProfile(foot, frame, mask, 20.0, 15.0);
    EXPECT_TRUE(capped.apexMeasured);
    EXPECT_NEAR(capped.effectiveAmount, 9.0, 1e-9);
    EXPECT_TRUE(capped.clamped);
    EXPECT_NEAR(capped.blendWidth, 18.0, 1e-9);
    EXPECT_NEAR(capped.heightAt(95.0), 10.0, 0.3) << "the profile peaks at the apex over the plateau";
    EXPECT_LT(capped.heightAt(20.0), 3.0) << "and falls toward the heel";
    // Outside its bins the profile holds the first or last value instead of extrapolating, so a
    // point far behind the heel still gets a defined height.
    EXPECT_DOUBLE_EQ(capped.heightAt(-500.0), capped.binHeights.front());
    EXPECT_DOUBLE_EQ(capped.heightAt(500.0), capped.binHeights.back());

    // The cap applies to filling: a press of 20 mm goes through in full, although it is twice the
    // apex height.
    const ArchProfile press = buildArchProfile(foot, frame, mask, -20.0, 15.0);
    EXPECT_DOUBLE_EQ(press.effectiveAmount, -20.0);
    EXPECT_FALSE(press.clamped);
    EXPECT_DOUBLE_EQ(buildArchProfile(foot, frame, mask, 0.5, 0.5).blendWidth, 2.0);

    // An all-zero mask of the right size leaves nothing to measure. The profile is then flat at 15
    // mm, and apexMeasured tells that this height was not read from the mesh.
    const ArchProfile none = buildArchProfile(foot, frame, PointMask(mask.size(), 0), 5.0, 15.0);
    EXPECT_FALSE(none.apexMeasured);
    EXPECT_DOUBLE_EQ(none.apexHeight, 15.0);
    EXPECT_DOUBLE_EQ(none.heightAt(80.0), 15.0);
}

namespace {

struct FillCheck {
    double peak = 0.0;
    double effective = 0.0;
    double worstHeightRatio = 1e9;
    int movedOutsideMask = 0;
    double nearLoopMax = 0.0;
};

// Derives the mask from the loop on its own and holds it against the field point by point, then
// compares the heights before and after under the same point id. The amount is signed, while the
// peak and effective values collected here are sizes.
FillCheck checkFill(vtkPolyData* foot, const std::vector<Vec3>& loop, double amount)
{
    const FootFrame frame = archtest::archFrame();
    const ArchFillField field = computeArchFillField(foot, frame, {{loop, amount, 15.0}});
    const PointMask mask = regionMaskFromLoop(foot, loop);
    const vtkSmartPointer<vtkPolyData> moved = applyArchFillField(foot, field);
    FillCheck check;
    check.peak = field.largestDisplacement;
    check.effective = std::abs(field.regionStats.at(0).effectiveAmount);
    const LoopSegmentGrid grid(dropClosingDuplicates(loop), 2.0);
    for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); ++i) {
        const double d = field.displacement[static_cast<std::size_t>(i)];
        const double before = pointAt(foot, i)[2];
        const double after = pointAt(moved, i)[2];
        if (before > 1e-9) {
            check.worstHeightRatio = std::min(check.worstHeightRatio, after / before);
        }
        if (d != 0.0 && !mask[static_cast<std::size_t>(i)]) {
            ++check.movedOutsideMask;
        }
        if (grid.nearestWithin(pointAt(foot, i), 1.0).found) {
            check.nearLoopMax = std::max(check.nearLoopMax, std::abs(d));
        }
    }
    return check;
}

} // namespace

TEST(ArchFillFieldTest, FillAndPressStayInsideTheRegionAndAboveFivePercentOfTheHeight)
{
    vtkSmartPointer<vtkPolyData> clean = archtest::archFoot();
    vtkSmartPointer<vtkPolyData> scan = insoletest::scanLike(clean, 0.2, 7);
    const std::vector<Vec3> loop = archtest::circleOn(20.0, 95.0, 38.0, 64, archtest::archHeight);
    for (vtkPolyData* foot : {clean.Get(), scan.Get()}) {
        for (const double amount : {5.0, -5.0, 40.0}) {
            SCOPED_TRACE(std::string(foot == clean ? "clean " : "scan-like ") + std::to_string(amount));
            const FillCheck c = checkFill(foot, loop, amount);
            EXPECT_NEAR(c.effective, std::min(std::abs(amount), 9.0), 0.5) << "capped at 90 % of a 10 mm apex";
            EXPECT_GT(c.peak, 0.5 * c.effective);
            EXPECT_LE(c.peak, c.effective + 1e-9);
            // A ratio of 0.05 means that a point 10 mm above the ground may come down to 0.5 mm,
            // but not to the ground or through it.
            EXPECT_GE(c.worstHeightRatio, 0.05 - 1e-9);
            EXPECT_EQ(c.movedOutsideMask, 0);
            EXPECT_LT(c.nearLoopMax, 0.15 * c.peak) << "the fill rises from zero at the loop";
        }
    }
}

TEST(ArchFillFieldTest, InactiveRegionsLeaveNoTrace)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    const std::vector<Vec3> loop = archtest::circleOn(20.0, 95.0, 38.0, 64, archtest::archHeight);
    const FootFrame frame = archtest::archFrame();
    // One region has an amount too small to count, the other has no loop. Both still get an entry
    // in regionStats, so the entries keep the index of the regions passed in.
    const ArchFillField none = computeArchFillField(foot, frame, {{loop, 1e-10, 15.0}, {{}, 5.0, 15.0}});
    EXPECT_EQ(none.largestDisplacement, 0.0);
    ASSERT_EQ(none.regionStats.size(), 2u);
    EXPECT_EQ(none.regionStats[0].apexHeight, 0.0);
    EXPECT_EQ(none.regionStats[1].displacedPoints, 0);
    const vtkSmartPointer<vtkPolyData> copy = applyArchFillField(foot, ArchFillField{});
    EXPECT_EQ(copy->GetPointData()->GetArray("ArchFill"), nullptr) << "a field for another mesh changes nothing";
}

TEST(ArchFillFieldTest, SignatureAndCarriedPoints)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    EXPECT_EQ(meshSignature(nullptr), kMeshSignatureStart);
    EXPECT_EQ(meshSignature(vtkSmartPointer<vtkPolyData>::New()), kMeshSignatureStart);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // DeepCopy gives the copy its own points. With a shallow copy the SetPoint call below would
    // move the point in foot as well, and the two signatures could not differ.
    copy->DeepCopy(foot);
    EXPECT_EQ(meshSignature(copy), meshSignature(foot));
    copy->GetPoints()->SetPoint(5, 1.0, 2.0, 3.0);
    EXPECT_NE(meshSignature(copy), meshSignature(foot));

    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(foot);
    locator->BuildLocator();
    const std::vector<Vec3> points{{10.0, 50.0, 0.0}, {20.0, 95.0, 10.0}};
    EXPECT_EQ(carryPointsToMesh(locator, archtest::sheet(0, 10, 0, 10, 1, [](double, double) { return 0.0; }), points),
              points);
    // Carried onto a copy lifted by 3 mm: the same anatomy, 3 mm higher.
    auto lifted = vtkSmartPointer<vtkPolyData>::New();
    lifted->DeepCopy(foot);
    for (vtkIdType i = 0; i < lifted->GetNumberOfPoints(); ++i) {
        const Vec3 p = pointAt(lifted, i);
        lifted->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 3.0);
    }
    // The lifted copy has the same cells as foot, so a place found on a cell there has its
    // counterpart here: heights of 0 and 10 become 3 and 13.
    const std::vector<Vec3> carried = carryPointsToMesh(locator, lifted, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(carried[i][2], points[i][2] + 3.0, 1e-6);
    }
}

TEST(ArchBoundaryTest, TemplateStationsFollowTheLandmarks)
{
    const FootFrame frame = archtest::archFrame();
    FootLandmarkSet marks{};
    marks[LandmarkFirstMetatarsal] = {{25.0, 170.0, 0.0}, true};
    marks[LandmarkFifthMetatarsal] = {{-25.0, 150.0, 0.0}, true};
    const Outline2 medial = archBoundaryTemplate(0, marks, frame);
    ASSERT_EQ(medial.size(), 8u);
    // An outline point holds the distance forward of the heel first and the sideways offset
    // second, so in this test [0] follows mesh y and [1] follows mesh x. Station 1 lies at 0.49 x
    // 170 = 83.3 mm.
    EXPECT_NEAR(medial[1][0], 0.49 * 170.0, 1e-9);
    EXPECT_NEAR(medial[4][1], 25.0 + 25.0, 1e-9) << "half a forefoot beyond the first head";
    const Outline2 lateral = archBoundaryTemplate(1, marks, frame);
    EXPECT_NEAR(lateral[1][0], 0.55 * 150.0, 1e-9);
    EXPECT_NEAR(lateral[4][1], -25.0 - 25.0, 1e-9);

    marks[LandmarkNavicular] = {{20.0, 20.0, 8.0}, true};
    // The span runs from 34 to 132.6 mm, and the station may not enter its first 15 %, which ends
    // at 34 + 0.15 x 98.6 = 48.79. A navicular at 20 is moved there, while the one at 90 is used
    // as it is.
    const double xr = 0.2 * 170.0;
    const double xf = 0.78 * 170.0;
    EXPECT_NEAR(archBoundaryTemplate(0, marks, frame)[1][0], xr + 0.15 * (xf - xr), 1e-9) << "clamped to the span";
    marks[LandmarkNavicular].position = {20.0, 90.0, 8.0};
    EXPECT_NEAR(archBoundaryTemplate(0, marks, frame)[1][0], 90.0, 1e-9);

    FootLandmarkSet narrow = marks;
    narrow[LandmarkFifthMetatarsal].position = {24.5, 150.0, 0.0};
    EXPECT_TRUE(archBoundaryTemplate(0, narrow, frame).empty());
    EXPECT_TRUE(archBoundaryTemplate(1, narrow, frame).empty());

    const Outline2 samples = sampleClosedCentripetalSpline(medial, 16);
    ASSERT_EQ(samples.size(), 128u);
    for (std::size_t i = 0; i < medial.size(); ++i) {
        EXPECT_NEAR(samples[16 * i][0], medial[i][0], 1e-9);
        EXPECT_NEAR(samples[16 * i][1], medial[i][1], 1e-9);
    }
    // Centripetal knots are spaced by the distance between neighbouring points. Three equal points
    // give knot intervals of zero, which the interpolation would divide by, and the result still
    // has to be finite.
    const Point2 same = centripetalCatmullRomPoint({1, 1}, {1, 1}, {1, 1}, {2, 2}, 0.5);
    EXPECT_TRUE(std::isfinite(same[0]) && std::isfinite(same[1]));
}

TEST(ArchBoundaryTest, SuggestedPointsLieOnTheSurfaceOrSlideToItsEdge)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot();
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(foot);
    locator->BuildLocator();
    const FootFrame frame = archtest::archFrame();
    FootLandmarkSet marks{};
    marks[LandmarkFirstMetatarsal] = {{25.0, 170.0, 0.0}, true};
    marks[LandmarkFifthMetatarsal] = {{-25.0, 150.0, 0.0}, true};
    const Outline2 outline = archBoundaryTemplate(0, marks, frame);
    const std::vector<Vec3> points = suggestArchBoundary(foot, locator, frame, outline, 5.0, 15.0);
    ASSERT_EQ(points.size(), 8u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][2], archtest::archHeight(points[i][0], points[i][1]), 1e-6) << i;
        EXPECT_LE(points[i][0], 40.0 + 1e-6);
        // Outline and result share their index. Station 4 asks for 50 mm sideways while the sheet
        // ends at x = 40, so the point has to stop there.
        if (outline[i][1] > 40.0) {
            EXPECT_NEAR(points[i][0], 40.0, 1e-3) << "slid onto the sheet's edge";
        }
    }
}

namespace {

// A sole folded twice like a Z seen from its side (x-z plane, along y): a lower layer at
// z = 2 running to x = 30, a layer at z = 12 running back to x = -10 whose surface faces up,
// and an upper layer at z = 22 out of the arch's reach; `step` mm apart along the layers and
// along y.
struct FoldedSole {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<int> layer; // 0, 1, 2 on the straight layers, -1 in the turns
    std::vector<Vec3> loop; // around the fold, from the lower layer to the upper one
};

// Draws the profile once in the x-z plane and repeats it along y, so point i of row j has the id j
// * nu + i, and layer is filled in that order too. The loop is cut from the same path.
FoldedSole foldedSole(double step)
{
    std::vector<std::array<double, 3>> path; // x, z, layer
    // Leaves out its end point, because the next piece starts there and a repeated point would
    // make cells of zero width. No piece follows the last layer, so its end point is added
    // separately.
    const auto straight = [&](double x0, double x1, double z, int layer) {
        const int n = static_cast<int>(std::lround(std::abs(x1 - x0) / step));
        for (int i = 0; i < n; ++i) {
            path.push_back({x0 + (x1 - x0) * i / n, z, double(layer)});
        }
    };
    const auto turn = [&](double cx, double cz, double side) {
        for (int i = 0; i < 5; ++i) {
            const double a = -M_PI / 2 + M_PI * i / 5.0;
            path.push_back({cx + side * 5.0 * std::cos(a), cz + 5.0 * std::sin(a), -1.0});
        }
    };
    straight(-40.0, 30.0, 2.0, 0);
    turn(30.0, 7.0, 1.0);
    straight(30.0, -10.0, 12.0, 1);
    turn(-10.0, 17.0, -1.0);
    straight(-10.0, 40.0, 22.0, 2);
    path.push_back({40.0, 22.0, 2.0});
    const int ny = static_cast<int>(std::lround(200.0 / step));
    FoldedSole sole;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default; doubles keep the mesh coordinates equal to those of the
    // loop, which come from the same path.
    points->SetDataTypeToDouble();
    for (int j = 0; j <= ny; ++j) {
        for (const auto& p : path) {
            points->InsertNextPoint(p[0], j * step, p[1]);
            sole.layer.push_back(static_cast<int>(p[2]));
        }
    }
    const vtkIdType nu = static_cast<vtkIdType>(path.size());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType j = 0; j < ny; ++j) {
        for (vtkIdType i = 0; i + 1 < nu; ++i) {
            // This winding makes a strip that runs toward +x face down. The middle layer runs
            // toward -x, so the same winding turns its surface up, which the test of this mesh
            // relies on.
            const vtkIdType a[3] = {j * nu + i, (j + 1) * nu + i + 1, j * nu + i + 1};
            const vtkIdType b[3] = {j * nu + i, (j + 1) * nu + i, (j + 1) * nu + i + 1};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    sole.mesh = vtkSmartPointer<vtkPolyData>::New();
    sole.mesh->SetPoints(points);
    sole.mesh->SetPolys(polys);
    // The loop follows the fold across y = 60 from x = -35 on the lower layer to x = 0 on the
    // upper one, runs along the upper layer to y = 140, comes back over the fold and along the
    // lower layer. Inside it more of the arch's reach faces down than up, as under a foot.
    const auto nearest = [&](int layer, double x) {
        // The search starts from the first point of the lower layer, at x = -40. For x = 0 on the
        // upper layer that is 40 mm off, so closer points there replace it.
        std::size_t best = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i][2] == layer && std::abs(path[i][0] - x) < std::abs(path[best][0] - x)) {
                best = i;
            }
        }
        return best;
    };
    const std::size_t first = nearest(0, -35.0);
    const std::size_t last = nearest(2, 0.0);
    for (std::size_t i = first; i <= last; ++i) {
        sole.loop.push_back({path[i][0], 60.0, path[i][1]});
    }
    for (double y = 60.0 + step; y < 140.0; y += step) {
        sole.loop.push_back({path[last][0], y, path[last][1]});
    }
    // Counts down with an unsigned index: the comparison comes before the decrement, so the body
    // runs from last to first inclusive, even if first is 0.
    for (std::size_t i = last + 1; i-- > first;) {
        sole.loop.push_back({path[i][0], 140.0, path[i][1]});
    }
    for (double y = 140.0 - step; y > 60.0; y -= step) {
        sole.loop.push_back({path[first][0], y, path[first][1]});
    }
    return sole;
}

} // namespace

TEST(ArchFillFieldTest, PointsWhoseSurfaceFacesUpNeverMove)
{
    const FoldedSole sole = foldedSole(3.0);
    const FootFrame frame = archtest::archFrame();
    const PointMask mask = regionMaskFromLoop(sole.mesh, sole.loop);
    for (const double amount : {5.0, -5.0}) {
        SCOPED_TRACE(amount);
        const ArchFillField field = computeArchFillField(sole.mesh, frame, {{sole.loop, amount, 15.0}});
        ASSERT_EQ(field.displacement.size(), static_cast<std::size_t>(sole.mesh->GetNumberOfPoints()));
        int facingUp = 0;
        int lowerMoved = 0;
        for (vtkIdType i = 0; i < sole.mesh->GetNumberOfPoints(); ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const Vec3 p = pointAt(sole.mesh, i);
            const bool inRegion = mask[k] && p[1] > 76.0 && p[1] < 124.0;
            // Away from the turns by more than the smoothing reaches (two passes of 3 mm).
            if (inRegion && sole.layer[k] == 1 && std::abs(p[0] - 10.0) < 10.0) {
                ++facingUp;
                EXPECT_EQ(field.displacement[k], 0.0) << p[0] << ", " << p[1] << ", " << p[2];
            }
            if (inRegion && sole.layer[k] == 0 && p[0] > -25.0 && std::abs(field.displacement[k]) > 0.3) {
                ++lowerMoved;
            }
        }
        // Without the two counts the test would also pass if the mask left out the fold and no
        // point was compared.
        EXPECT_GT(facingUp, 60) << "the layer facing up lies inside the region";
        EXPECT_GT(lowerMoved, 50) << "the layer facing down beside it does move";
    }
}

TEST(ArchFillFieldTest, TheFieldIsTheSameForAnyThreadCountAndWithThePreparedSurface)
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot(0.5);
    const FootFrame frame = archtest::archFrame();
    const std::vector<Vec3> loop = archtest::circleOn(20.0, 95.0, 38.0, 64, archtest::archHeight);
    // The thread count is global to the process, so it is noted here and put back before the first
    // assertion that can leave the test early.
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    vtkSMPTools::Initialize(1);
    const ArchFillField alone = computeArchFillField(foot, frame, {{loop, 5.0, 15.0}});
    vtkSMPTools::Initialize(std::max(4, threadsBefore));
    const ArchFillField shared = computeArchFillField(foot, frame, {{loop, 5.0, 15.0}});
    const ArchFillField prepared = computeArchFillField(foot, frame, {{loop, 5.0, 15.0}}, prepareArchFillSurface(foot));
    // A surface prepared from another mesh is not used.
    const ArchFillField mismatched =
        computeArchFillField(foot, frame, {{loop, 5.0, 15.0}}, prepareArchFillSurface(archtest::archFoot(2.0)));
    vtkSMPTools::Initialize(threadsBefore);
    ASSERT_GT(alone.regionStats.at(0).displacedPoints, 8192) << "enough points for several tasks";
    // Compared without a tolerance: a displacement must not depend on how the points are divided
    // among threads or on who prepared the surface.
    for (const ArchFillField* other : {&shared, &prepared, &mismatched}) {
        EXPECT_EQ(other->displacement, alone.displacement);
        EXPECT_EQ(other->largestDisplacement, alone.largestDisplacement);
        ASSERT_EQ(other->direction.size(), alone.direction.size());
        for (std::size_t i = 0; i < alone.direction.size(); ++i) {
            ASSERT_EQ(other->direction[i], alone.direction[i]) << i;
        }
    }
}
