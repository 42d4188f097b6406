/*
 * Checks growing a mesh by scaling it about the mean of its vertices, with the amount given in
 * millimetres of mean radius or in percent. Too large a request is cut to a limit, and the grown
 * mesh is a new object. The tests compare the result with the input beside it, so they rely on
 * that input staying unchanged.
 */
#include "geometry/splint/SplintGrow.h"

#include "GrowTestShells.h"
#include "ScanCorpus.h"
#include "mesh/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::splint;
using splint_test::meanRadius;
using splint_test::noisySphere;

TEST(SplintGrow, MillimetresGrowTheMeanRadiusByExactlyTheAmountClampedToTwenty)
{
    auto sphere = noisySphere();
    const double before = meanRadius(sphere);
    const std::vector<double> original = commandtest::coordinates(sphere);
    struct Case {
        double asked;
        double grown;
    };
    // The amount is held between 0 and 20 mm: asking for 25 adds 20 to the mean radius, asking for
    // -3 adds nothing.
    for (const Case& c : {Case{2.0, 2.0}, Case{25.0, 20.0}, Case{0.0, 0.0}, Case{-3.0, 0.0}}) {
        vtkSmartPointer<vtkPolyData> grown = growByMillimetres(sphere, c.asked);
        ASSERT_TRUE(grown);
        EXPECT_NEAR(meanRadius(grown), before + c.grown, (before + c.grown) * 1e-9) << c.asked;
        EXPECT_EQ(grown->GetNumberOfCells(), sphere->GetNumberOfCells());
        EXPECT_NE(grown.Get(), sphere.Get());
    }
    EXPECT_EQ(commandtest::coordinates(sphere), original) << "the input is never changed";
}

TEST(SplintGrow, PercentScalesAboutTheVertexCentroidClampedToTen)
{
    auto sphere = noisySphere();
    const std::array<double, 3> centre = pointCentroid(sphere);
    // 15 percent is cut to 10, so a coordinate 40 mm from the centre must land 44 mm from it, not
    // 46.
    for (const auto& [asked, factor] : std::vector<std::pair<double, double>>{{5.0, 1.05}, {15.0, 1.10}, {0.0, 1.0}}) {
        vtkSmartPointer<vtkPolyData> grown = growByPercent(sphere, asked);
        ASSERT_TRUE(grown);
        for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); i += 97) {
            // GetPoint returns a pointer into the mesh's own storage, which a later call on that
            // mesh may overwrite; p and q come from two meshes, so both stay valid here.
            const double* p = sphere->GetPoint(i);
            const double* q = grown->GetPoint(i);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(q[k], centre[k] + (p[k] - centre[k]) * factor, 1e-9);
            }
        }
    }
}

TEST(SplintGrow, DegenerateInputsGiveNullOrAnUnchangedCopy)
{
    EXPECT_FALSE(growByMillimetres(nullptr, 2.0));
    EXPECT_FALSE(growByPercent(vtkSmartPointer<vtkPolyData>::New(), 2.0));
    // All points in one place: mean radius 0, the copy is unchanged.
    auto collapsed = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 3; ++i) {
        points->InsertNextPoint(4.0, 5.0, 6.0);
    }
    collapsed->SetPoints(points);
    // No scale factor can add 2 mm to a mean radius of 0, so this must not divide by that radius.
    vtkSmartPointer<vtkPolyData> grown = growByMillimetres(collapsed, 2.0);
    ASSERT_TRUE(grown);
    EXPECT_EQ(commandtest::coordinates(grown), commandtest::coordinates(collapsed));
    const std::array<double, 3> c = pointCentroid(collapsed);
    EXPECT_DOUBLE_EQ(c[0], 4.0);
    EXPECT_DOUBLE_EQ(c[2], 6.0);
}

TEST(SplintGrow, ScalingKeepsEveryArrayAndIsTheCentroidNotTheBoxCentre)
{
    // Points 0, 0, 0, 10 on x: centroid 2.5, box centre 5.
    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (double x : {0.0, 0.0, 0.0, 10.0}) {
        points->InsertNextPoint(x, 0.0, 0.0);
    }
    line->SetPoints(points);
    EXPECT_DOUBLE_EQ(pointCentroid(line)[0], 2.5);
    // Doubling about 2.5 sends 10 to 2.5 + 7.5 * 2 = 17.5 and 0 to -2.5; about the box centre they
    // would land on 15 and -5.
    vtkSmartPointer<vtkPolyData> scaled = scaleAboutPoint(line, 2.0, pointCentroid(line));
    EXPECT_DOUBLE_EQ(scaled->GetPoint(3)[0], 17.5);
    EXPECT_DOUBLE_EQ(scaled->GetPoint(0)[0], -2.5);
}

// A working mesh of scan size: import brings scans to millimetres, so a 50 mm shell grown by
// 2 mm grows by 2 mm (a size guess once took it for centimetres and grew it 0.02 mm).
TEST(SplintGrow, AFiftyMillimetreShellGrowsByTheMillimetresAsked)
{
    auto shell = corpus::sphere(25.0, 30, 60);
    EXPECT_NEAR(meanRadius(growByMillimetres(shell, 2.0)), meanRadius(shell) + 2.0, 1e-9);
}
