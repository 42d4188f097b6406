#include "ScanCorpus.h"
#include "VolumeTestMeshes.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeBuilder.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "tools/cutting/PatternCuttingService.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

// Vent holes cut into a dome: the cut surrounds each hole with triangles a twelfth of a
// millimetre long, so averaging normals over a few rings of them reaches a fraction of a
// millimetre while the wall is 4 mm thick; scanner noise tilts those normals. A wall offset
// along them folded into itself around the holes (crossing triangles, an outer surface that
// comes back down to the inner one). Each case: no crossing pair, and every point of the outer
// surface at least the wall less twice the noise (and 0.2 mm) away from the inner one.
TEST(VolumeBuilder, VentHolesInAFinelyCutNoisyDomeLeaveTheWallUnfolded)
{
    struct Case {
        const char* name;
        double noiseMm;
        double holeRadiusMm;
    };
    for (const Case& c : {Case{"smooth dome, 1.5 mm holes", 0.0, 1.5}, Case{"noisy dome, 1.5 mm holes", 0.3, 1.5},
                          Case{"noisy dome, 3 mm holes", 0.3, 3.0}}) {
        SCOPED_TRACE(c.name);
        auto dome = test::hemisphere(80.0, 100, 600);
        if (c.noiseMm > 0.0) {
            corpus::addScanNoise(dome, 0.2, c.noiseMm, 5u);
        }
        std::vector<tools::PatternPoint> holes;
        for (int i = 0; i < 24; ++i) {
            const double azimuth = 2.0 * test::kPi * (i + 0.25) / 24.0;
            const double polar = (i % 2 == 0 ? 0.35 : 0.6) * test::kPi / 2.0;
            tools::PatternPoint hole;
            const double direction[3] = {std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                         std::cos(polar)};
            for (int k = 0; k < 3; ++k) {
                hole.position[k] = 80.0 * direction[k];
                hole.normal[k] = direction[k];
            }
            holes.push_back(hole);
        }
        const auto cut =
            tools::PatternCuttingService::cut(dome, holes, c.holeRadiusMm, c.holeRadiusMm, 1.0 / 12.0, 1, {}, nullptr);
        ASSERT_NE(cut, nullptr);
        ASSERT_GT(cut->GetNumberOfCells(), dome->GetNumberOfCells()) << "the holes were cut";

        VolumeBuildInput input;
        input.surface = cut;
        input.thickness = 4.0;
        const VolumeBuildOutput built = VolumeBuilder::build(input);
        ASSERT_NE(built.outer, nullptr);
        auto solid = buildRimSolid(built.inner, built.outer, 0.55, 32, false);
        ASSERT_NE(solid, nullptr);
        const corpus::EdgeCounts edges = corpus::countEdges(solid);
        EXPECT_EQ(edges.boundary + edges.nonManifold, 0) << "a closed manifold solid";
        EXPECT_FALSE(mesh::detectSelfIntersections(solid, {}).hasIntersections);

        vtkNew<vtkStaticCellLocator> inner;
        inner->SetDataSet(built.inner);
        inner->BuildLocator();
        double thinnest = 1e30;
        for (vtkIdType i = 0; i < built.outer->GetNumberOfPoints(); ++i) {
            double p[3];
            double closest[3];
            vtkIdType cell = -1;
            int subId = 0;
            double distance2 = 0.0;
            built.outer->GetPoint(i, p);
            inner->FindClosestPoint(p, closest, cell, subId, distance2);
            thinnest = std::min(thinnest, std::sqrt(distance2));
        }
        EXPECT_GE(thinnest, 4.0 - 2.0 * c.noiseMm - 0.2);
    }
}
