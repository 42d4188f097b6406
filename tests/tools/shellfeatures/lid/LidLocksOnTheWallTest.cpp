#include "geometry/volume/VolumeBuilder.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidSeamCut.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidTestPlans.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

#include <gtest/gtest.h>

#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// Signed distance of p from the head the band was cut from (the ellipsoid of
// test::hingeBand), along the ray from the head's centre: negative inside the head.
double heightOverHead(const double p[3])
{
    const double s =
        std::sqrt(p[0] * p[0] / (75.0 * 75.0) + p[1] * p[1] / (90.0 * 90.0) + p[2] * p[2] / (100.0 * 100.0));
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return s > 0.0 ? r * (1.0 - 1.0 / s) : 0.0;
}

double lowestOverHead(vtkPolyData* mesh)
{
    double lowest = 1e30;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        lowest = std::min(lowest, heightOverHead(p));
    }
    return lowest;
}

vtkSmartPointer<vtkPolyData> region(vtkPolyData* mesh, int index)
{
    vtkNew<vtkPolyDataConnectivityFilter> pick;
    pick->SetInputData(mesh);
    pick->SetExtractionModeToSpecifiedRegions();
    pick->AddSpecifiedRegion(index);
    // The filter keeps every input point; only the part's own are wanted.
    vtkNew<vtkCleanPolyData> used;
    used->SetInputConnection(pick->GetOutputPort());
    used->PointMergingOff();
    used->Update();
    auto part = vtkSmartPointer<vtkPolyData>::New();
    part->DeepCopy(used->GetOutput());
    return part;
}

// The two largest connected parts of a mesh (by cell count).
std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> twoLargestParts(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> all;
    all->SetInputData(mesh);
    all->SetExtractionModeToAllRegions();
    all->Update();
    vtkIdTypeArray* sizes = all->GetRegionSizes();
    std::vector<std::pair<vtkIdType, int>> bySize;
    for (int r = 0; r < all->GetNumberOfExtractedRegions(); ++r) {
        bySize.emplace_back(sizes->GetValue(r), r);
    }
    std::sort(bySize.rbegin(), bySize.rend());
    if (bySize.size() < 2) {
        return {nullptr, nullptr};
    }
    return {region(mesh, bySize[0].second), region(mesh, bySize[1].second)};
}

double nearestApproach(vtkPolyData* from, vtkPolyData* to)
{
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(to);
    locator->BuildLocator();
    double nearest = 1e30;
    for (vtkIdType i = 0; i < from->GetNumberOfPoints(); ++i) {
        double p[3];
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double distance2 = 0.0;
        from->GetPoint(i, p);
        locator->FindClosestPoint(p, closest, cell, subId, distance2);
        nearest = std::min(nearest, std::sqrt(distance2));
    }
    return nearest;
}

// The band as a scan leaves it: noise, small holes and a ring of slivers.
test::LidBandShape noisyBandShape()
{
    test::LidBandShape noisy;
    noisy.noiseMm = 0.25;
    noisy.holeEvery = 97;
    noisy.sliverRow = 20;
    return noisy;
}

} // namespace

// The lid step's seam cut and locks on a helmet band, then the volume step's 4 mm wall,
// which grows outwards from the band (the band is the side on the head): the cut is a row
// of small openings, so its edges notch every few tenths of a millimetre. The two halves
// stay apart across the 0.8 mm cut (each rim takes at most a quarter of it) and the wall
// lies outside the head. On the smooth band no triangles cross (rims bulging along the
// notched edge crossed each other in every notch) and every lock part sits on the outer
// skin, its fills sinking no more than about 0.8 mm into the wall, nowhere near the head.
TEST(LidLocksOnTheWall, SplitBandThickenedOutwardsKeepsItsHalvesApartAndItsLocksOnTheOuterSkin)
{
    struct Case {
        const char* name;
        test::LidBandShape shape;
        bool clean;
    };
    const test::LidBandShape noisy = noisyBandShape();
    for (const Case& c :
         {Case{"smooth band", test::LidBandShape{}, true}, Case{"noisy band with holes and slivers", noisy, false}}) {
        SCOPED_TRACE(c.name);
        const auto band = test::lidBand(c.shape);
        const LidPreviewPlan plan = test::lidPlanOf(band);
        ASSERT_TRUE(plan.ok) << plan.statusKey;
        const double cutWidthMm = 0.8;
        const auto cut = cutSeamPieces(band, plan.seamPieces, cutWidthMm, {}, nullptr);
        ASSERT_NE(cut, nullptr);

        const tools::volume::HsdLidSeatDefinedEvent event = test::lidSeatsOf(plan, cutWidthMm);

        geometry::volume::VolumeSolidParams params;
        params.thickness = 4.0;
        params.helmetMode = 1;
        std::int64_t builtCrossings = -1;
        const auto solid = geometry::volume::buildVolumeSolid(cut, params, {}, nullptr, {}, nullptr, &builtCrossings);
        ASSERT_NE(solid, nullptr);
        const auto [first, second] = twoLargestParts(solid);
        ASSERT_NE(first, nullptr);
        EXPECT_GE(nearestApproach(first, second), 0.25) << "the halves touch across the cut";
        EXPECT_GT(lowestOverHead(solid), -0.3) << "the wall lies outside the head";
        const std::int64_t crossingsOfSolid = mesh::detectSelfIntersections(solid, {}).intersectingPairs;
        if (builtCrossings >= 0) {
            EXPECT_EQ(builtCrossings, crossingsOfSolid) << "a count the build hands on is that of its solid";
        }
        if (!c.clean) {
            continue;
        }
        EXPECT_EQ(crossingsOfSolid, 0);

        std::int64_t composedCrossings = -1;
        const auto composed = tools::volume::composeHsdVolume(event.seats, event.seamPolylines, solid,
                                                              lidLockVolumeServices(), &composedCrossings);
        ASSERT_NE(composed, nullptr);
        EXPECT_EQ(mesh::detectSelfIntersections(composed, {}).intersectingPairs, 0)
            << "the wall united with its lock frames, fills and pin tabs";
        EXPECT_EQ(composedCrossings, 0) << "the rounding counted the crossings of the solid it returned";
        for (vtkIdType i = 0; i < composed->GetNumberOfPoints(); i += 97) {
            double p[3];
            composed->GetPoint(i, p);
            EXPECT_EQ(static_cast<double>(static_cast<float>(p[0])), p[0]) << "corners as the STL file holds them";
        }
        for (bool right : {true, false}) {
            vtkPolyData* parts = lidLockGeometry(right);
            ASSERT_NE(parts, nullptr);
            EXPECT_GT(lowestOverHead(parts), 4.0 - 0.8 - 0.3) << (right ? "right" : "left");
        }
        clearLidLockGeometry();
    }
}

// The noisy band split by the seam cut, offset by 4 mm: where the cut's lower end meets the
// edge over the ear, the noise and the cut's notches leave a few points whose ring normal
// lies across the wall's (about 95 degrees off). Offset along those, their corners left the
// neighbouring wall sideways and the outer skin folded through itself there (18 pairs).
TEST(LidLocksOnTheWall, NoisySplitBandOffsetsWithoutFoldingWhereTheCutMeetsTheEdge)
{
    const auto band = test::lidBand(noisyBandShape());
    const LidPreviewPlan plan = test::lidPlanOf(band);
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    const auto cut = cutSeamPieces(band, plan.seamPieces, 0.8, {}, nullptr);
    ASSERT_NE(cut, nullptr);
    geometry::volume::VolumeBuildInput input;
    input.surface = cut;
    input.thickness = 4.0;
    const geometry::volume::VolumeBuildOutput built = geometry::volume::VolumeBuilder::build(input);
    ASSERT_NE(built.outer, nullptr);
    EXPECT_EQ(mesh::detectSelfIntersections(built.inner, {}).intersectingPairs, 0);
    EXPECT_EQ(mesh::detectSelfIntersections(built.outer, {}).intersectingPairs, 0);
}
