#include "tools/shellfeatures/cranial/CranialSections.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

using namespace fendral::tools::shellfeatures;

namespace {

// Line cells of the given point counts, one after another; point k of every line is (k, line, 7).
vtkSmartPointer<vtkPolyData> linesOfLengths(const std::vector<int>& lengths)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t line = 0; line < lengths.size(); ++line) {
        lines->InsertNextCell(lengths[line]);
        for (int k = 0; k < lengths[line]; ++k) {
            lines->InsertCellPoint(points->InsertNextPoint(k, double(line), 7.0));
        }
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    cut->SetPoints(points);
    cut->SetLines(lines);
    return cut;
}

} // namespace

TEST(CranialSections, MeshNamesGiveTheirSectionLayerKeys)
{
    const struct {
        const char* name;
        std::int32_t key;
    } cases[] = {
        {"default", 1},
        {"helmetTarget", 90},
        {"hsd_layer_2", 2},
        {"hsd_layer_85", 85},
        {"hsd_layer_ 7", 7},
        {"hsd_layer_+3", 3},
        {"hsd_layer_-4", -4},
        {"hsd_layer_12abc", 12},
        {"hsd_layer_", -1},
        {"hsd_layer_x1", -1},
        {"hsd_layer_2147483647", 2147483647},
        {"hsd_layer_2147483648", -1},
        {"hsd_layer_99999999999999999999", -1},
        {"helmetShell", -1},
        {"Default", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slicerSectionLayerKey(c.name), c.key) << c.name;
    }
}

TEST(CranialSections, OnlyTheLineWithTheMostPointsIsKept)
{
    const auto longest = slicerLongestPolyline2D(linesOfLengths({40, 120, 7}), 0, 1);
    ASSERT_EQ(longest.size(), 120u);
    EXPECT_EQ(longest.front()[0], 0.0);
    EXPECT_EQ(longest.back()[0], 119.0);
    EXPECT_EQ(longest.front()[1], 1.0) << "the second line";

    // Of two equal lines the first wins.
    const auto first = slicerLongestPolyline2D(linesOfLengths({50, 50}), 0, 1);
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(first.front()[1], 0.0);

    // Coordinates are picked by axis: (z, x).
    const auto zx = slicerLongestPolyline2D(linesOfLengths({3}), 2, 0);
    ASSERT_EQ(zx.size(), 3u);
    EXPECT_EQ(zx[2][0], 7.0);
    EXPECT_EQ(zx[2][1], 2.0);

    const auto points = slicerLongestPolylinePoints(linesOfLengths({2, 4}));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3][0], 3.0);
    EXPECT_EQ(points[3][2], 7.0);
}

TEST(CranialSections, NoLineOfTwoPointsGivesNothing)
{
    EXPECT_TRUE(slicerLongestPolyline2D(nullptr, 0, 1).empty());
    EXPECT_TRUE(slicerLongestPolyline2D(vtkSmartPointer<vtkPolyData>::New(), 0, 1).empty());
    EXPECT_TRUE(slicerLongestPolyline2D(linesOfLengths({1, 1}), 0, 1).empty());
    EXPECT_TRUE(slicerLongestPolylinePoints(linesOfLengths({1})).empty());
}

TEST(CranialSections, CuttingPlaneNormalsFollowTiltAndAzimuth)
{
    const double s30 = 0.5;
    const double c30 = std::sqrt(3.0) / 2.0;
    const double degree = std::acos(-1.0) / 180.0;
    const struct {
        double tilt;
        double azimuth;
        std::array<double, 3> normal;
    } cases[] = {
        {90.0, 0.0, {1.0, 0.0, 0.0}},
        {0.0, 0.0, {0.0, 0.0, 1.0}},
        {90.0, 90.0, {0.0, 1.0, 0.0}},
        {30.0, 145.0, {s30 * std::cos(145.0 * degree), s30 * std::sin(145.0 * degree), c30}},
    };
    for (const auto& c : cases) {
        const auto n = cuttingPlaneNormal(c.tilt, c.azimuth);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(n[k], c.normal[k], 1e-12) << c.tilt << " " << c.azimuth << " " << k;
        }
    }
}

TEST(CranialSections, PlaneCutsAreDrawnInThePlanesOwnFrame)
{
    // Points of the cut: (k, line, 7) for k = 0..3 on one line.
    const auto cut = linesOfLengths({4});
    // A horizontal plane through (1, 0, 7): u = (0, 1, 0), v = (1, 0, 0).
    const auto flat = slicerProjectOntoPlaneAxes({1.0, 0.0, 7.0}, {0.0, 0.0, 1.0}, cut);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_NEAR(flat[3][0], 0.0, 1e-12);
    EXPECT_NEAR(flat[3][1], 2.0, 1e-12);

    // An upright plane facing y through the origin: u = n x z = (1, 0, 0) and v = u x n =
    // (0, 0, 1), which already points up.
    const auto upright = slicerProjectOntoPlaneAxes({0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, cut);
    ASSERT_EQ(upright.size(), 4u);
    EXPECT_NEAR(upright[2][0], 2.0, 1e-12);
    EXPECT_NEAR(upright[2][1], 7.0, 1e-12);

    // Facing -y the horizontal axis flips, the vertical one still points up.
    const auto facingBack = slicerProjectOntoPlaneAxes({0.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, cut);
    ASSERT_EQ(facingBack.size(), 4u);
    EXPECT_NEAR(facingBack[2][0], -2.0, 1e-12);
    EXPECT_NEAR(facingBack[2][1], 7.0, 1e-12);

    EXPECT_TRUE(slicerProjectOntoPlaneAxes({0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, linesOfLengths({1})).empty());
}
