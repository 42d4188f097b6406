#include "geometry/volume/VolumeSolid.h"

#include "ScanCorpus.h"
#include "WallTestSupport.h"
#include "geometry/volume/VolumeRefinement.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

// The volume step's wall (offset, rim, crossing repair) on a noisy limb scan with small holes
// is the same to the bit, points and cells, on one thread, on two and on eight, and on eight
// while twice as many busy threads as the machine has load it; and it is sound: closed, one
// piece, no crossing pair.
TEST(VolumeSolid, TheWallIsTheSameOnAnyThreadCountAndUnderLoad)
{
    vtkSmartPointer<vtkPolyData> scan = corpus::openCylinder(45.0, 160.0, 80, 120);
    corpus::addScanNoise(scan, 0.3, 0.1, 31u);
    scan = corpus::punchHoles(scan, {60, 1, 2}, 32u).mesh;
    VolumeSolidParams params;
    params.thickness = 3.0;
    const auto build = [&](int threads) {
        vtkSmartPointer<vtkPolyData> solid;
        const auto run = [&] { solid = buildVolumeSolid(scan, params, {}, nullptr); };
        if (threads == 1) {
            mesh::geom::runInOneThreadScope(run);
        } else {
            vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, run);
        }
        return solid;
    };
    const vtkSmartPointer<vtkPolyData> alone = build(1);
    ASSERT_NE(alone, nullptr);
    const corpus::EdgeCounts edges = corpus::countEdges(alone);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(alone), 1);
    EXPECT_EQ(mesh::detectSelfIntersections(alone, {}).intersectingPairs, 0);
    const auto points = [](vtkPolyData* solid) {
        std::vector<std::array<double, 3>> all;
        for (vtkIdType i = 0; i < solid->GetNumberOfPoints(); ++i) {
            all.push_back(test::pointAt(solid, i));
        }
        return all;
    };
    const auto expectSame = [&](vtkPolyData* solid) {
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(points(solid), points(alone));
        EXPECT_EQ(test::cellsOf(solid->GetPolys()), test::cellsOf(alone->GetPolys()));
    };
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        expectSame(build(threads));
    }
    SCOPED_TRACE("8 threads under load");
    std::atomic<bool> done{false};
    std::vector<std::thread> load;
    for (unsigned k = 0; k < 2 * std::max(1u, std::thread::hardware_concurrency()); ++k) {
        load.emplace_back([&done] {
            volatile std::uint64_t spin = 0;
            while (!done.load(std::memory_order_relaxed)) {
                spin = spin + 1;
            }
        });
    }
    const vtkSmartPointer<vtkPolyData> loaded = build(8);
    done.store(true);
    for (std::thread& thread : load) {
        thread.join();
    }
    expectSame(loaded);
}

// The scan's edges are measured side by side: the median and the longest edge are those of one
// thread, and a polygon of two corners measures no edge (unit squares split into two
// triangles: edges 1, twice per triangle, and the root of 2).
TEST(VolumeSolid, TheScansEdgesMeasureAlikeOnAnyThreadCount)
{
    auto grid = corpus::flatGrid(20, 1.0);
    const vtkIdType across[2] = {0, grid->GetNumberOfPoints() - 1};
    grid->GetPolys()->InsertNextCell(2, across);
    auto scan = corpus::openCylinder(45.0, 160.0, 80, 120);
    corpus::addScanNoise(scan, 0.3, 0.1, 5u);
    const VolumeSampling alone = [&] {
        VolumeSampling sampling;
        mesh::geom::runInOneThreadScope([&] { sampling = measureVolumeSampling(scan, 3.0); });
        return sampling;
    }();
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        VolumeSampling onGrid;
        VolumeSampling onScan;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            onGrid = measureVolumeSampling(grid, 0.5);
            onScan = measureVolumeSampling(scan, 3.0);
        });
        EXPECT_DOUBLE_EQ(onGrid.medianEdgeLength, 1.0);
        EXPECT_DOUBLE_EQ(onGrid.longestEdgeLength, std::sqrt(2.0));
        EXPECT_EQ(onScan.medianEdgeLength, alone.medianEdgeLength);
        EXPECT_EQ(onScan.longestEdgeLength, alone.longestEdgeLength);
        EXPECT_GT(onScan.longestEdgeLength, onScan.medianEdgeLength);
    }
}
