/*
 * Checks the pair of skins that VolumeBuilder makes with fold-relaxed normals: an inner base and
 * an outer skin offset from it by the wall thickness. Most tests generate a mesh, pass it through
 * skinTestBuild and measure the walls as differences between points with the same id on both
 * skins. For round shapes skinTestRadial condenses those differences into a radius range and an
 * outward share. One test calls compactUnusedPoints directly, and the cancellation test fills in
 * the build input itself. The tests share no state, so they can run in any order.
 */
#include "ScanCorpus.h"
#include "tools/helmet/HelmetSurfaceTestMeshes.h"
#include "tools/helmet/WallTestSupport.h"
#include "tools/volume/SurfacePreparation.h"
#include "tools/volume/VolumeBuilder.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using namespace fendral;
using namespace fendral::tools::volume;

namespace {

using SkinTestVec = std::array<double, 3>;

// Pairs the skins by point id, so it is a wall vector only while both skins hold the same points
// in the same order. Both skins must exist.
SkinTestVec skinTestDisplacement(const VolumeBuildOutput& out, vtkIdType id)
{
    const SkinTestVec b = test::pointAt(out.inner, id);
    const SkinTestVec o = test::pointAt(out.outer, id);
    return {o[0] - b[0], o[1] - b[1], o[2] - b[2]};
}

double skinTestLength(const SkinTestVec& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// With the default empty field the constant thickness sets the wall; a field that is passed in
// decides it point by point instead.
VolumeBuildOutput skinTestBuild(vtkPolyData* surface, double thickness, ThicknessField field = {},
                                bool parallelField = false, bool away = false)
{
    VolumeBuildInput input;
    input.surface = surface;
    input.normals = WallNormals::foldRelaxed;
    input.thickness = thickness;
    input.thicknessField = std::move(field);
    input.parallelField = parallelField;
    input.orientAwayFromCenter = away;
    return VolumeBuilder::build(input);
}

// Every point's distance from the centre, and the share of displacements pointing away from it.
struct SkinTestRadial {
    // Starts at the largest double so that the first measured radius replaces it.
    double minRadius = std::numeric_limits<double>::max();
    double maxRadius = 0.0;
    double outwardShare = 0.0;
};

// The radii are those of the outer skin, but outward is judged against the direction from the
// centre to the inner point, so a wall that grows inward is noticed even if its radius looks
// plausible. Callers assert that the outer skin exists first, because it is dereferenced at once.
SkinTestRadial skinTestRadial(const VolumeBuildOutput& out, const SkinTestVec& centre)
{
    SkinTestRadial r;
    const vtkIdType n = out.outer->GetNumberOfPoints();
    vtkIdType outward = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        const SkinTestVec o = test::pointAt(out.outer, i);
        const SkinTestVec b = test::pointAt(out.inner, i);
        const SkinTestVec radial{b[0] - centre[0], b[1] - centre[1], b[2] - centre[2]};
        const double radius = skinTestLength({o[0] - centre[0], o[1] - centre[1], o[2] - centre[2]});
        r.minRadius = std::min(r.minRadius, radius);
        r.maxRadius = std::max(r.maxRadius, radius);
        const SkinTestVec d = skinTestDisplacement(out, i);
        // The comparison applies to the whole dot product. A displacement of zero length, or one
        // exactly at right angles to the radius, does not count as outward.
        outward += d[0] * radial[0] + d[1] * radial[1] + d[2] * radial[2] > 0.0 ? 1 : 0;
    }
    r.outwardShare = static_cast<double>(outward) / static_cast<double>(n);
    return r;
}

} // namespace

// Covers a null surface, a mesh with no points at all, and one with points and vertex cells but no
// polygons. Each must return null for both skins, not empty meshes.
TEST(FoldRelaxedSkins, InputsWithoutPolygonsGiveNoSkins)
{
    auto noPoints = vtkSmartPointer<vtkPolyData>::New();
    auto onlyVertices = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> verts;
    for (int i = 0; i < 3; ++i) {
        const vtkIdType id = points->InsertNextPoint(i, 0.0, 0.0);
        verts->InsertNextCell(1, &id);
    }
    onlyVertices->SetPoints(points);
    onlyVertices->SetVerts(verts);
    // The cast gives the null entry the same type as the other two; a braced list of mixed types
    // could not be looped over.
    for (vtkPolyData* surface : {static_cast<vtkPolyData*>(nullptr), noPoints.Get(), onlyVertices.Get()}) {
        const VolumeBuildOutput out = skinTestBuild(surface, 3.0);
        EXPECT_EQ(out.inner, nullptr);
        EXPECT_EQ(out.outer, nullptr);
    }
}

TEST(FoldRelaxedSkins, NoThicknessLeavesTheOffsetSkinOnTheBase)
{
    auto grid = corpus::flatGrid(6);
    // NaN needs its own case because every ordered comparison with it is false, so a test for
    // values at or below zero alone would let it through.
    for (const double thickness : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        const VolumeBuildOutput out = skinTestBuild(grid, thickness);
        ASSERT_NE(out.outer, nullptr);
        ASSERT_EQ(out.outer->GetNumberOfPoints(), out.inner->GetNumberOfPoints());
        for (vtkIdType i = 0; i < out.inner->GetNumberOfPoints(); ++i) {
            // The comparison is exact: the outer points must coincide with the base, not merely
            // lie close to it.
            EXPECT_EQ(skinTestLength(skinTestDisplacement(out, i)), 0.0) << "thickness " << thickness;
        }
    }
}

TEST(FoldRelaxedSkins, FlatDiscIsTranslatedAlongItsNormal)
{
    auto grid = corpus::flatGrid(12, 2.0);
    const VolumeBuildOutput out = skinTestBuild(grid, 2.5);
    ASSERT_NE(out.inner, nullptr);
    EXPECT_EQ(out.inner->GetNumberOfPoints(), grid->GetNumberOfPoints());
    EXPECT_EQ(out.outer->GetNumberOfPolys(), grid->GetNumberOfPolys());
    // An open sheet has no outside, so the test accepts either direction. The first point picks
    // the sign, and every other point must then move the same way, for example all by +2.5 or all
    // by -2.5 in z.
    const double side = skinTestDisplacement(out, 0)[2] > 0 ? 1.0 : -1.0;
    for (vtkIdType i = 0; i < out.inner->GetNumberOfPoints(); ++i) {
        const SkinTestVec d = skinTestDisplacement(out, i);
        EXPECT_NEAR(d[0], 0.0, 1e-6);
        EXPECT_NEAR(d[1], 0.0, 1e-6);
        EXPECT_NEAR(d[2], side * 2.5, 1e-6);
    }
    // Same cells in the same order on both skins.
    vtkNew<vtkIdList> a;
    vtkNew<vtkIdList> b;
    for (vtkIdType c = 0; c < out.inner->GetNumberOfCells(); ++c) {
        out.inner->GetCellPoints(c, a);
        out.outer->GetCellPoints(c, b);
        ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds());
        for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k) {
            EXPECT_EQ(a->GetId(k), b->GetId(k));
        }
    }
}

TEST(FoldRelaxedSkins, ClosedSphereOffsetsOutwardWhateverItsWinding)
{
    auto sphere = corpus::sphere(50.0, 60, 120);
    // The second copy has the opposite winding, so normals taken straight from its polygons would
    // point the other way. Both copies must still end at radius 50 + 4 = 54.
    const std::vector<vtkSmartPointer<vtkPolyData>> windings = {sphere, test::reversedWinding(sphere)};
    for (vtkPolyData* surface : windings) {
        const VolumeBuildOutput out = skinTestBuild(surface, 4.0);
        ASSERT_NE(out.outer, nullptr);
        const SkinTestRadial r = skinTestRadial(out, {0.0, 0.0, 0.0});
        // Bounding both the smallest and the largest radius holds every outer point to the
        // tolerance, without a check per point.
        EXPECT_NEAR(r.minRadius, 54.0, 0.05);
        EXPECT_NEAR(r.maxRadius, 54.0, 0.05);
        EXPECT_EQ(r.outwardShare, 1.0);
    }
}

TEST(FoldRelaxedSkins, ThickWallOnASmallSphereStaysRadialAfterFoldRelaxation)
{
    // A wall of 1.5 radii folds wherever neighbouring normals differ; the relaxation averages
    // normals, which on a sphere keeps them radial.
    auto sphere = corpus::sphere(10.0, 16, 32);
    const VolumeBuildOutput out = skinTestBuild(sphere, 15.0);
    ASSERT_NE(out.outer, nullptr);
    const SkinTestRadial r = skinTestRadial(out, {0.0, 0.0, 0.0});
    EXPECT_EQ(r.outwardShare, 1.0);
    // The ideal radius is 10 + 15 = 25. The band reaches further below it than above, from 24 to
    // 25.5.
    EXPECT_GT(r.minRadius, 24.0);
    EXPECT_LT(r.maxRadius, 25.5);
}

TEST(FoldRelaxedSkins, ScanLikeSurfacesOffsetOutwardByTheirThickness)
{
    auto noisy = corpus::sphere(60.0, 80, 160);
    corpus::addScanNoise(noisy, 0.3, 0.15, 11);
    auto slivered = corpus::withSliversAndNeedles(noisy, 200, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 25;
    layout.ringSteps = 2;
    layout.pinchCount = 3;
    auto holed = corpus::punchHoles(slivered, layout, 9).mesh;
    const VolumeBuildOutput out = skinTestBuild(holed, 3.0);
    ASSERT_NE(out.outer, nullptr);
    // The inner skin may have fewer points than the input, since duplicated and unused points are
    // dropped, but it must never gain any.
    EXPECT_LE(out.inner->GetNumberOfPoints(), holed->GetNumberOfPoints());
    const SkinTestRadial r = skinTestRadial(out, {0.0, 0.0, 0.0});
    // Noise and slivers may turn a few walls, so up to one point in a thousand may fail to point
    // outward.
    EXPECT_GT(r.outwardShare, 0.999);
    // The outer skin has to stay within 1 of the ideal radius 63, that is between 62 and 64, with
    // noise, slivers and hole rims included.
    EXPECT_GT(r.minRadius, 60.0 + 3.0 - 1.0);
    EXPECT_LT(r.maxRadius, 60.0 + 3.0 + 1.0);
    std::vector<double> walls;
    for (vtkIdType i = 0; i < out.inner->GetNumberOfPoints(); ++i) {
        walls.push_back(skinTestLength(skinTestDisplacement(out, i)));
    }
    // Only the middle element needs its sorted place, so a partial ordering is enough. The median
    // can be held to 0.01 because a few odd walls at rims or slivers hardly move it.
    std::nth_element(walls.begin(), walls.begin() + static_cast<std::ptrdiff_t>(walls.size() / 2), walls.end());
    EXPECT_NEAR(walls[walls.size() / 2], 3.0, 0.01);
}

TEST(FoldRelaxedSkins, SeveralShellsEachOffsetAwayFromTheirOwnCentre)
{
    auto first = corpus::sphere(20.0, 30, 60);
    auto second = corpus::sphere(30.0, 30, 60);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        // Moves the second sphere in place so that it spans x from 170 to 230, while the first
        // spans -20 to 20. Even with walls of 2 added, x = 100 separates them.
        second->GetPoints()->SetPoint(i, p[0] + 200.0, p[1], p[2]);
    }
    // Only the second shell is reversed, so a single flip for the whole mesh would leave one of
    // the two growing inward. The direction has to be settled for each shell.
    const VolumeBuildOutput out = skinTestBuild(corpus::twoShells(first, test::reversedWinding(second)), 2.0);
    ASSERT_NE(out.outer, nullptr);
    for (vtkIdType i = 0; i < out.outer->GetNumberOfPoints(); ++i) {
        const SkinTestVec o = test::pointAt(out.outer, i);
        const bool inSecond = o[0] > 100.0;
        // Each point is measured from the centre of its own sphere, which gives 20 + 2 = 22 for
        // the first and 30 + 2 = 32 for the second.
        const double radius = skinTestLength({o[0] - (inSecond ? 200.0 : 0.0), o[1], o[2]});
        EXPECT_NEAR(radius, inSecond ? 32.0 : 22.0, 0.05) << i;
    }
}

TEST(FoldRelaxedSkins, OrientAwayFromCentreTurnsInwardNormalsOfAnOpenCap)
{
    // A bowl whose polygons face inward: with the flag every wall grows away from the centre of
    // its bounding box.
    auto cylinder = corpus::openCylinder(30.0, 40.0, 10, 48);
    auto inward = test::reversedWinding(cylinder);
    const VolumeBuildOutput out = skinTestBuild(inward, 2.0, {}, false, true);
    ASSERT_NE(out.outer, nullptr);
    // The reference centre lies on the axis at half of the cylinder's height of 40.
    const SkinTestRadial r = skinTestRadial(out, {0.0, 0.0, 20.0});
    EXPECT_EQ(r.outwardShare, 1.0);
    for (vtkIdType i = 0; i < out.outer->GetNumberOfPoints(); ++i) {
        const SkinTestVec o = test::pointAt(out.outer, i);
        // Leaves z out, so this is the distance from the axis: radius 30 plus a wall of 2.
        EXPECT_NEAR(std::hypot(o[0], o[1]), 32.0, 0.05);
    }
}

TEST(FoldRelaxedSkins, ThicknessFieldValuesThatAreNotPositiveCountAsZero)
{
    auto grid = corpus::flatGrid(20);
    // Three regions: 2 where x is positive, NaN where x is not positive but y is, and -1
    // elsewhere. It keeps no state, so the order of the calls cannot matter.
    const ThicknessField field = [](const double* p) {
        if (p[0] > 0.0) {
            return 2.0;
        }
        return p[1] > 0.0 ? std::numeric_limits<double>::quiet_NaN() : -1.0;
    };
    for (const bool parallel : {false, true}) {
        // The constant 5 differs from every value the field returns, so a build that fell back to
        // it for a rejected value would show walls of 5 instead of 0.
        const VolumeBuildOutput out = skinTestBuild(grid, 5.0, field, parallel);
        ASSERT_NE(out.outer, nullptr);
        for (vtkIdType i = 0; i < out.inner->GetNumberOfPoints(); ++i) {
            const SkinTestVec b = test::pointAt(out.inner, i);
            const double wall = skinTestLength(skinTestDisplacement(out, i));
            // Points within 3 of the step at x = 0 are not checked, because their neighbours can
            // lie on the other side and outlying walls are replaced by a mean of neighbours.
            if (b[0] > 3.0) {
                EXPECT_NEAR(wall, 2.0, 1e-6);
            } else if (b[0] < -3.0) {
                EXPECT_EQ(wall, 0.0);
            }
        }
    }
}

TEST(FoldRelaxedSkins, OutlyingDisplacementIsReplacedByItsNeighboursMean)
{
    auto grid = corpus::flatGrid(10);
    struct Case {
        // A spike of 2.25 is 0.25 past the mean and stays. One of 2.31 is 0.31 past it and drops
        // to 2; its neighbours see a mean of only (2.31 + 5 x 2) / 6, about 2.05, so they keep
        // their 2 and the second pass changes nothing.
        double spike;
        double expected;
    };
    // The limit is max(0.12 x 2, 0.3) = 0.3 past the neighbours' mean of 2. A large spike also
    // lifts its six neighbours to (9 + 5 x 2) / 6 in the first pass, and the second pass then
    // gives the spike their mean.
    for (const Case c : {Case{2.25, 2.25}, Case{2.31, 2.0}, Case{9.0, 19.0 / 6.0}}) {
        const ThicknessField field = [&c](const double* p) {
            // The tolerance picks out the single grid point at the origin; every other point gets
            // 2.
            return std::abs(p[0]) < 1e-9 && std::abs(p[1]) < 1e-9 ? c.spike : 2.0;
        };
        const VolumeBuildOutput out = skinTestBuild(grid, 0.0, field);
        ASSERT_NE(out.outer, nullptr);
        bool found = false;
        for (vtkIdType i = 0; i < out.inner->GetNumberOfPoints(); ++i) {
            const SkinTestVec b = test::pointAt(out.inner, i);
            if (std::abs(b[0]) < 1e-9 && std::abs(b[1]) < 1e-9) {
                found = true;
                EXPECT_NEAR(skinTestLength(skinTestDisplacement(out, i)), c.expected, 1e-5) << "spike " << c.spike;
            }
        }
        // Without this the test would pass unnoticed if no point of the inner skin lay at the
        // origin.
        EXPECT_TRUE(found);
    }
}

TEST(FoldRelaxedSkins, DuplicatedAndUnusedPointsDoNotReachTheSkins)
{
    // Two triangles of a unit square with their shared corners duplicated (1e-9 apart) and
    // one point no cell uses.
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(5, 5, 5); // unused
    points->InsertNextPoint(1e-9, 0, 0);
    points->InsertNextPoint(1, 1, 1e-9);
    points->InsertNextPoint(0, 1, 0);
    vtkNew<vtkCellArray> polys;
    const vtkIdType first[3] = {0, 1, 2};
    const vtkIdType second[3] = {4, 5, 6};
    polys->InsertNextCell(3, first);
    polys->InsertNextCell(3, second);
    auto square = vtkSmartPointer<vtkPolyData>::New();
    square->SetPoints(points);
    square->SetPolys(polys);
    const VolumeBuildOutput out = skinTestBuild(square, 1.0);
    ASSERT_NE(out.inner, nullptr);
    // Of the seven points one is unused and two pairs merge, 0 with 4 and 2 with 5, which leaves
    // the four corners.
    EXPECT_EQ(out.inner->GetNumberOfPoints(), 4);
    EXPECT_EQ(out.outer->GetNumberOfPoints(), 4);
    for (vtkIdType i = 0; i < 4; ++i) {
        // The sign is dropped because the square is open and either side is acceptable.
        EXPECT_NEAR(std::abs(skinTestDisplacement(out, i)[2]), 1.0, 1e-6);
    }
}

TEST(FoldRelaxedSkins, CompactUnusedPointsRenumbersByFirstUse)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkDoubleArray> tag;
    tag->SetName("tag");
    for (int i = 0; i < 10; ++i) {
        // Both x and the tag encode the original id, so a renumbered point can be traced by its
        // position and by its attribute: old point 5 has x = 5 and tag 105.
        points->InsertNextPoint(i, 2.0 * i, 0.0);
        tag->InsertNextValue(100.0 + i);
    }
    vtkNew<vtkDoubleArray> cellTag;
    cellTag->SetName("cellTag");
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {5, 3, 9};
    const vtkIdType b[3] = {9, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    cellTag->InsertNextValue(7.0);
    cellTag->InsertNextValue(8.0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->GetPointData()->AddArray(tag);
    mesh->GetCellData()->AddArray(cellTag);

    const auto compact = compactUnusedPoints(mesh);
    ASSERT_EQ(compact->GetNumberOfPoints(), 4);
    // The old id behind each new one. The first triangle introduces 5, 3 and 9, and the second
    // adds only 1, so the six unreferenced points vanish.
    const std::array<int, 4> old{5, 3, 9, 1};
    auto* compactTag = vtkDoubleArray::SafeDownCast(compact->GetPointData()->GetArray("tag"));
    ASSERT_NE(compactTag, nullptr);
    for (vtkIdType i = 0; i < 4; ++i) {
        EXPECT_EQ(test::pointAt(compact, i)[0], old[static_cast<std::size_t>(i)]);
        EXPECT_EQ(compactTag->GetValue(i), 100.0 + old[static_cast<std::size_t>(i)]);
    }
    vtkNew<vtkIdList> ids;
    compact->GetCellPoints(1, ids);
    // The second triangle was 9, 3, 1. In the new numbering these are 2, 1, 3, with the corner
    // order and so the winding kept.
    EXPECT_EQ(ids->GetId(0), 2);
    EXPECT_EQ(ids->GetId(1), 1);
    EXPECT_EQ(ids->GetId(2), 3);
    // Cells are neither dropped nor reordered, so the second cell still carries its own value.
    EXPECT_EQ(compact->GetCellData()->GetArray("cellTag")->GetTuple1(1), 8.0);

    // Every point used and first met in id order: an equal copy, not the input itself.
    vtkNew<vtkCellArray> inOrderPolys;
    const vtkIdType c[3] = {0, 1, 2};
    const vtkIdType d[3] = {2, 1, 3};
    inOrderPolys->InsertNextCell(3, c);
    inOrderPolys->InsertNextCell(3, d);
    vtkNew<vtkPoints> fourPoints;
    fourPoints->SetDataTypeToDouble();
    for (int i = 0; i < 4; ++i) {
        // The integer division gives the corners (0,0), (1,0), (0,1) and (1,1), each at its own
        // height, so a swapped pair would show.
        fourPoints->InsertNextPoint(i % 2, i / 2, 0.5 * i);
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(fourPoints);
    grid->SetPolys(inOrderPolys);
    const auto copy = compactUnusedPoints(grid);
    ASSERT_NE(copy.Get(), grid.Get());
    ASSERT_EQ(copy->GetNumberOfPoints(), grid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        EXPECT_EQ(test::pointAt(copy, i), test::pointAt(grid, i));
    }
}

TEST(FoldRelaxedSkins, ThickWallOnANoisyScanDoesNotFoldItsOffsetSkin)
{
    // An 8 mm wall over 0.4 mm of scanner noise with 2 mm edges: moving every point along its
    // own area-weighted normal turns some offset triangles over; the relaxed normals do not
    // (counted away from the poles).
    auto scan = corpus::sphere(60.0, 90, 180);
    corpus::addScanNoise(scan, 0.3, 0.4, 77);
    const VolumeBuildOutput out = skinTestBuild(scan, 8.0);
    ASSERT_NE(out.outer, nullptr);
    vtkNew<vtkIdList> ids;
    // Counts the triangles whose offset normal points against the base normal. The offset mesh
    // must number its points like the inner skin, because the corner ids are read from there and
    // used for both.
    const auto flipped = [&](vtkPolyData* offset) {
        int count = 0;
        for (vtkIdType c = 0; c < out.inner->GetNumberOfCells(); ++c) {
            out.inner->GetCellPoints(c, ids);
            std::array<SkinTestVec, 3> b;
            std::array<SkinTestVec, 3> o;
            for (int k = 0; k < 3; ++k) {
                b[k] = test::pointAt(out.inner, ids->GetId(k));
                o[k] = test::pointAt(offset, ids->GetId(k));
            }
            const auto normal = [](const std::array<SkinTestVec, 3>& t) {
                const SkinTestVec u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
                const SkinTestVec v{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
                // The cross product is left unnormalised, since only the sign of the later dot
                // product matters. A triangle that collapses to zero area gives 0 and is not
                // counted as flipped.
                return SkinTestVec{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            };
            const SkinTestVec nb = normal(b);
            const SkinTestVec no = normal(o);
            // The generator's polar fans are needles 0.07 mm wide that no scan has.
            if (std::abs(b[0][2]) < 50.0 && nb[0] * no[0] + nb[1] * no[1] + nb[2] * no[2] < 0.0) {
                ++count;
            }
        }
        return count;
    };
    // The same skin moved along the unrelaxed normals of the same cells.
    vtkNew<vtkPolyDataNormals> plainNormals;
    plainNormals->SetInputData(out.inner);
    // Splitting would duplicate points along sharp edges, and normal i would no longer belong to
    // point i. The other two switches keep the winding as it is, so the normals follow the inner
    // skin's own cells.
    plainNormals->SplittingOff();
    plainNormals->ConsistencyOff();
    plainNormals->AutoOrientNormalsOff();
    plainNormals->Update();
    vtkDataArray* n = plainNormals->GetOutput()->GetPointData()->GetNormals();
    ASSERT_NE(n, nullptr);
    auto plain = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, because its points are moved below while the inner skin must stay put as the
    // base for both counts.
    plain->DeepCopy(out.inner);
    // Compares the built wall with the plain normal at point 0, so that the comparison skin grows
    // to the same side as the real one, by 8 along or against the normals.
    const double side = [&] {
        const SkinTestVec d = skinTestDisplacement(out, 0);
        const double* n0 = n->GetTuple3(0);
        return d[0] * n0[0] + d[1] * n0[1] + d[2] * n0[2] > 0.0 ? 8.0 : -8.0;
    }();
    for (vtkIdType i = 0; i < plain->GetNumberOfPoints(); ++i) {
        const SkinTestVec p = test::pointAt(plain, i);
        const double* ni = n->GetTuple3(i);
        plain->GetPoints()->SetPoint(i, p[0] + side * ni[0], p[1] + side * ni[1], p[2] + side * ni[2]);
    }
    // Shows that this scan is rough enough to fold a simple offset; otherwise the zero expected of
    // the relaxed skin would prove nothing.
    EXPECT_GT(flipped(plain), 0);
    EXPECT_EQ(flipped(out.outer), 0);
}

// A stop asked for while the wall is built (here by the thickness field, which the build asks
// after the normals) gives no skins, as the neighbourhood build does; a flag left clear changes
// nothing.
TEST(FoldRelaxedSkins, AStopDuringTheBuildGivesNoSkins)
{
    auto sphere = corpus::sphere(10.0, 16, 32);
    for (const bool stop : {false, true}) {
        // A new flag for each round, so a stop from one build cannot leak into another. It is
        // declared before the input and outlives the build that reads it through the pointer.
        std::atomic<bool> cancel{false};
        VolumeBuildInput input;
        input.surface = sphere;
        input.normals = WallNormals::foldRelaxed;
        input.cancel = &cancel;
        input.thicknessField = [&cancel, stop](const double*) {
            if (stop) {
                cancel.store(true);
            }
            return 3.0;
        };
        const VolumeBuildOutput out = VolumeBuilder::build(input);
        // One comparison serves both rounds: the skins must be null when a stop was asked for and
        // present when it was not.
        EXPECT_EQ(out.outer == nullptr, stop);
        EXPECT_EQ(out.inner == nullptr, stop);
    }
}
