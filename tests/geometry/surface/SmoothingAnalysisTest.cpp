/*
 * Checks analyzeSmoothingNeed on meshes whose answer is known beforehand. Two separate grounds for
 * smoothing are covered, roughness above 0.045 and a share of spikes above half a percent, and the
 * spike test keeps roughness under its limit to show that spikes alone can decide. The tests build
 * their own meshes because the helpers move points in place. Meshes that offer nothing to measure
 * must come back with zero measurements and no recommendation.
 */
#include "geometry/surface/SmoothingAnalysis.h"

#include "support/SmoothingTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

using namespace smoothing_test;

// Scales the point away from the origin, so the move is radial only on a sphere centred there. At
// radius 50 a factor of 1.02 puts the point at 51.
void pushOut(vtkPolyData* sphere, vtkIdType id, double factor)
{
    double p[3];
    sphere->GetPoint(id, p);
    sphere->GetPoints()->SetPoint(id, p[0] * factor, p[1] * factor, p[2] * factor);
}

TEST(SmoothingAnalysis, TellsARoughScanFromASmoothOne)
{
    auto smooth = icosphere(50.0, 4);
    const geometry::surface::SmoothingAnalysis clean = geometry::surface::analyzeSmoothingNeed(smooth);
    EXPECT_FALSE(clean.needsSmoothing);
    EXPECT_EQ(clean.spikeCount, 0);
    EXPECT_EQ(clean.pointCount, smooth->GetNumberOfPoints());
    EXPECT_GT(clean.roughness, 0.0);
    EXPECT_LT(clean.roughness, 0.045);

    auto rough = icosphere(50.0, 4);
    addRadialNoise(rough, 0.5);
    const geometry::surface::SmoothingAnalysis noisy = geometry::surface::analyzeSmoothingNeed(rough);
    EXPECT_TRUE(noisy.needsSmoothing);
    EXPECT_GT(noisy.roughness, 0.045);
}

TEST(SmoothingAnalysis, RecommendsSmoothingForMoreThanHalfAPercentOfSpikes)
{
    // 2562 points about 2.4 mm apart, spikes 1 mm high: 1 spike is 0.04 %, 20 spikes are 0.8 %,
    // and neither raises the roughness above its limit.
    auto oneSpike = icosphere(50.0, 4);
    pushOut(oneSpike, 10, 1.02);
    const geometry::surface::SmoothingAnalysis one = geometry::surface::analyzeSmoothingNeed(oneSpike);
    EXPECT_EQ(one.spikeCount, 1);
    EXPECT_FALSE(one.needsSmoothing);

    auto manySpikes = icosphere(50.0, 4);
    // The step of 100 takes ids 0 to 1900, which makes exactly 20 spikes and stays within the 2562
    // points.
    for (vtkIdType id = 0; id < 2000; id += 100) {
        pushOut(manySpikes, id, 1.02);
    }
    const geometry::surface::SmoothingAnalysis many = geometry::surface::analyzeSmoothingNeed(manySpikes);
    EXPECT_EQ(many.spikeCount, 20);
    EXPECT_LT(many.roughness, 0.045);
    EXPECT_TRUE(many.needsSmoothing);
}

TEST(SmoothingAnalysis, TetrahedronMeasuresAllFourCorners)
{
    // Regular tetrahedron of edge a: each corner stands sqrt(2/3) a above the mean of the other
    // three, far above the roughness limit, while no corner stands out from the others.
    auto points = vtkSmartPointer<vtkPoints>::New();
    // These corners give an edge of sqrt(8) = 2.828 and a height of 4 / sqrt(3) = 2.309 above the
    // mean of the other three. Their ratio is 0.8165, so roughness is relative to edge length and
    // does not depend on the size of the mesh.
    points->InsertNextPoint(1, 1, 1);
    points->InsertNextPoint(1, -1, -1);
    points->InsertNextPoint(-1, 1, -1);
    points->InsertNextPoint(-1, -1, 1);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto& face : faces) {
        polys->InsertNextCell(3, face);
    }
    auto tetrahedron = vtkSmartPointer<vtkPolyData>::New();
    tetrahedron->SetPoints(points);
    tetrahedron->SetPolys(polys);

    const geometry::surface::SmoothingAnalysis result = geometry::surface::analyzeSmoothingNeed(tetrahedron);
    EXPECT_EQ(result.pointCount, 4);
    EXPECT_NEAR(result.roughness, std::sqrt(2.0 / 3.0), 1e-6);
    EXPECT_EQ(result.spikeCount, 0);
    EXPECT_TRUE(result.needsSmoothing);
}

TEST(SmoothingAnalysis, UnusableMeshesGiveAnEmptyResult)
{
    // The point count is passed separately because it is not zero for every unusable mesh: one
    // with cells still reports its points, even when no offset can be measured on them.
    auto expectEmpty = [](vtkPolyData* mesh, int pointCount) {
        const geometry::surface::SmoothingAnalysis result = geometry::surface::analyzeSmoothingNeed(mesh);
        EXPECT_FALSE(result.needsSmoothing);
        EXPECT_EQ(result.roughness, 0.0);
        EXPECT_EQ(result.spikeCount, 0);
        EXPECT_EQ(result.pointCount, pointCount);
    };
    expectEmpty(nullptr, 0);
    expectEmpty(vtkSmartPointer<vtkPolyData>::New(), 0);

    auto noCells = vtkSmartPointer<vtkPolyData>::New();
    // The points outlive the temporary sphere because vtkPolyData holds a reference to them. The
    // expected count is still 0, since no cell uses them.
    noCells->SetPoints(icosphere(10.0, 1)->GetPoints());
    expectEmpty(noCells, 0);

    // Two triangles: every point is on the rim, so no offset can be measured.
    auto narrow = triangleGrid(1, 1.0);
    expectEmpty(narrow, 4);

    // All points in one place: no edge has a length.
    auto collapsed = icosphere(10.0, 1);
    for (vtkIdType i = 0; i < collapsed->GetNumberOfPoints(); ++i) {
        collapsed->GetPoints()->SetPoint(i, 1.0, 2.0, 3.0);
    }
    expectEmpty(collapsed, static_cast<int>(collapsed->GetNumberOfPoints()));
}

} // namespace
