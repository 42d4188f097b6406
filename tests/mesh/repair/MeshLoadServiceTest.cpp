/*
 * Checks the mesh repair service: two shell strategies, a rebuild through a voxel grid, and the
 * error text it keeps between calls. A repair returns a new mesh, or null with the reason in
 * lastError, and a later success clears that text. Sphere and triangle counts show which shells
 * survive. The grid plan is tested apart from the rebuild, with sizes that can be worked out by
 * hand.
 */
#include "mesh/repair/MeshLoadService.h"

#include "core/i18n/Lang.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/VoxelRebuild.h"

#include <gtest/gtest.h>

#include <vtkCubeSource.h>
#include <vtkFeatureEdges.h>
#include <vtkTriangleFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::mesh;

namespace {

using repairtest::Triangle;

// A single triangle about 30 mm off the surface of the 10 mm spheres used here, so it is a
// separate shell that nothing encloses.
const Triangle kLooseFragment{{{40, 0, 0}, {41, 0, 0}, {40, 1, 0}}};

// The service reports translated text and not the key, so expected errors go through the same
// language table.
std::string textOf(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Counts the edges that belong to one triangle or to more than two; 0 means a closed surface.
// Feature edges are on by default in VTK and must be switched off, or sharp corners would be
// counted too.
vtkIdType openEdgeCount(vtkPolyData* surface)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
}

} // namespace

TEST(MeshLoadService, RepairOfOneClosedShellKeepsItWhole)
{
    auto sphere = repairtest::sphere(10.0);
    for (std::int32_t strategy :
         {mesh::MeshLoadService::kKeepLargestComponent, mesh::MeshLoadService::kDropEnclosedShells}) {
        // A fresh service for each strategy, so that the empty error text cannot come from the
        // earlier run.
        mesh::MeshLoadService service;
        const vtkSmartPointer<vtkPolyData> repaired = service.repairMesh(sphere, strategy);
        ASSERT_TRUE(repaired) << strategy;
        EXPECT_NE(repaired.GetPointer(), sphere.GetPointer());
        EXPECT_EQ(repaired->GetNumberOfCells(), sphere->GetNumberOfCells());
        EXPECT_TRUE(service.lastError().empty());
    }
}

TEST(MeshLoadService, StrayFragmentIsKeptByShellRepairAndDroppedByLargestComponent)
{
    auto sphere = repairtest::sphere(10.0);
    auto scan = repairtest::combined({sphere, repairtest::soup({kLooseFragment})});

    mesh::MeshLoadService service;
    EXPECT_EQ(service.repairMesh(scan, mesh::MeshLoadService::kDropEnclosedShells)->GetNumberOfCells(),
              sphere->GetNumberOfCells() + 1);
    EXPECT_EQ(service.repairMesh(scan, mesh::MeshLoadService::kKeepLargestComponent)->GetNumberOfCells(),
              sphere->GetNumberOfCells());
}

TEST(MeshLoadService, ShellRepairOfADoubleWallReturnsTheOuterWallAlone)
{
    auto outer = repairtest::sphere(10.0, 0, 0, 0, 40);
    // The inner wall is put first, so the result cannot depend on the outer one leading the input.
    // A width of 20 identifies the outer wall; the inner one would give about 12.
    auto scan = repairtest::combined({repairtest::sphere(6.0, 0, 0, 0, 20), outer});
    mesh::MeshLoadService service;
    const vtkSmartPointer<vtkPolyData> repaired = service.repairMesh(scan, mesh::MeshLoadService::kDropEnclosedShells);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->GetNumberOfCells(), outer->GetNumberOfCells());
    double bounds[6];
    repaired->GetBounds(bounds);
    EXPECT_NEAR(bounds[1] - bounds[0], 20.0, 0.2);
}

TEST(MeshLoadService, FailuresReturnNullWithTheReason)
{
    mesh::MeshLoadService service;
    EXPECT_EQ(service.repairMesh(repairtest::sphere(10.0), 2), nullptr);
    EXPECT_EQ(service.lastError(), "Bilinmeyen strateji.");

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_EQ(service.repairMesh(empty, mesh::MeshLoadService::kKeepLargestComponent), nullptr);
    EXPECT_EQ(service.lastError(), textOf("sys_mesh_repair_empty"));
    // Should the lookup hand back an unknown key as it is, the comparison above would pass with
    // the bare key on both sides.
    EXPECT_NE(service.lastError(), "sys_mesh_repair_empty") << "the table has a text for the key";

    EXPECT_EQ(service.rebuildByVoxelization(nullptr), nullptr);
    EXPECT_EQ(service.lastError(), textOf("sys_mesh_repair_empty"));

    // The triangle counts as a cell, so the mesh is not empty; it fails later because its bounds
    // have no extent.
    const Triangle collapsed{{{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}};
    EXPECT_EQ(service.rebuildByVoxelization(repairtest::soup({collapsed})), nullptr);
    EXPECT_EQ(service.lastError(), textOf("sys_mesh_voxel_invalid_bounds"));

    EXPECT_TRUE(service.repairMesh(repairtest::sphere(10.0), 0));
    EXPECT_TRUE(service.lastError().empty()) << "a success clears the last error";
}

TEST(MeshLoadService, VoxelGridHas282SamplesAlongTheLongestSideAnd26AcrossAFlatOne)
{
    // The sides are 100, 40 and 0, so a voxel is 100 / 256 = 0.390625. With 5 added at each end
    // this gives 110 / 0.390625 = 281.6 -> 282, 50 / 0.390625 = 128 and 10 / 0.390625 = 25.6 ->
    // 26. The padding is what gives the flat axis any depth.
    const double flat[6] = {0.0, 100.0, -10.0, 30.0, 5.0, 5.0};
    mesh::VoxelGridPlan plan;
    ASSERT_TRUE(mesh::planVoxelGrid(flat, plan));
    EXPECT_EQ(plan.dimensions[0], 282);
    EXPECT_EQ(plan.dimensions[1], static_cast<int>(std::ceil((40.0 + 10.0) / (100.0 / 256.0))));
    EXPECT_EQ(plan.dimensions[2], 26);
    EXPECT_DOUBLE_EQ(plan.voxelSize, 100.0 / 256.0);
    EXPECT_DOUBLE_EQ(plan.modelBounds[0], -5.0);
    EXPECT_DOUBLE_EQ(plan.modelBounds[5], 10.0);
    const double diagonal = std::sqrt(110.0 * 110.0 + 50.0 * 50.0 + 10.0 * 10.0);
    EXPECT_NEAR(plan.maximumDistanceFraction, 4.0 * plan.voxelSize / diagonal, 1e-12);

    const double point[6] = {1, 1, 2, 2, 3, 3};
    EXPECT_FALSE(mesh::planVoxelGrid(point, plan));
}

TEST(MeshLoadService, VoxelRebuildIsAClosedSurfaceHalfAVoxelOutside)
{
    // The cube source gives each face its own corner points, so the slab's faces are not joined to
    // each other. The rebuild must still return one without open edges.
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetXLength(50.0);
    cube->SetYLength(40.0);
    cube->SetZLength(5.0);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(cube->GetOutputPort());
    triangles->Update();
    auto slab = vtkSmartPointer<vtkPolyData>::New();
    slab->DeepCopy(triangles->GetOutput());

    mesh::MeshLoadService service;
    const vtkSmartPointer<vtkPolyData> rebuilt = service.rebuildByVoxelization(slab);
    ASSERT_TRUE(rebuilt) << service.lastError();
    EXPECT_TRUE(service.lastError().empty());
    EXPECT_EQ(openEdgeCount(rebuilt), 0);
    double bounds[6];
    rebuilt->GetBounds(bounds);
    // Half a voxel outside on both sides adds one voxel (about 0.195) to each length, so x should
    // come to about 50.2.
    const double voxel = 50.0 / 256.0;
    EXPECT_NEAR(bounds[1] - bounds[0], 50.0 + voxel, voxel);
    EXPECT_NEAR(bounds[5] - bounds[4], 5.0 + voxel, voxel);
    EXPECT_EQ(slab->GetNumberOfCells(), 12) << "input untouched";
}
