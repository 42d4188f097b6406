#include "torso/design/DesignPreviewGeometry.h"

#include "BracePhantoms.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

double length(const std::vector<std::array<double, 2>>& line)
{
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        sum += std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
    return sum;
}

TEST(SliceContour, TheLongestLoopOfSeveralShells)
{
    // The cylinder beside a thin tube: the section is the cylinder's loop.
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(cylinder());
    append->AddInputData(tube(40, 0, 300, 10, [](double a, double z) {
        return Vec3{300 + 20 * std::cos(a), 20 * std::sin(a), z};
    }));
    append->Update();
    const auto contour = sliceContour(append->GetOutput(), 102.5);
    const double polygon = 360 * 2 * kRadius * std::sin(kPi / 360); // perimeter of the 360-gon
    EXPECT_NEAR(length(contour), polygon, 1e-6 * polygon);
    for (const auto& p : contour)
        ASSERT_LT(std::hypot(p[0], p[1]), kRadius + 1e-9);
    EXPECT_TRUE(sliceContour(nullptr, 0).empty());
    EXPECT_TRUE(sliceContour(pointCloud({{0, 0, 0}}), 0).empty());
    EXPECT_TRUE(sliceContour(cylinder(), 900).empty());
}

// A brace cut where its back opening (from -5 to 5 degrees) and a strap slot (from 150 to 170
// degrees, 90 to 115 mm high) divide it: both pieces, the longer first; only the opening
// above the slot.
TEST(SliceContour, EveryPieceOfADividedCutLongestFirst)
{
    const auto shell = cylinder();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        double centre[3] = {0, 0, 0};
        vtkCell* cell = shell->GetCell(c);
        for (vtkIdType k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                centre[a] += shell->GetPoint(cell->GetPointId(k))[a] / 3;
        const double degrees = std::atan2(centre[1], centre[0]) * 180 / kPi;
        const bool opening = std::abs(degrees) < 5;
        const bool slot = degrees > 150 && degrees < 170 && centre[2] > 90 && centre[2] < 115;
        if (!opening && !slot)
            kept->InsertNextCell(cell->GetPointIds());
    }
    auto brace = vtkSmartPointer<vtkPolyData>::New();
    brace->SetPoints(shell->GetPoints());
    brace->SetPolys(kept);

    const auto pieces = sliceContours(brace, 102.5);
    ASSERT_EQ(pieces.size(), 2u);
    const double perDegree = 2 * kRadius * std::sin(kPi / 360);
    // Triangles are dropped by their centres, so each cut edge lies within a few degrees.
    EXPECT_NEAR(length(pieces[0]), 190 * perDegree, 8 * perDegree) << "from 170 round to -5 degrees";
    EXPECT_NEAR(length(pieces[1]), 145 * perDegree, 8 * perDegree) << "from 5 to 150 degrees";
    EXPECT_EQ(sliceContour(brace, 102.5), pieces[0]);
    ASSERT_EQ(sliceContours(brace, 200).size(), 1u);
    EXPECT_NEAR(length(sliceContours(brace, 200)[0]), 350 * perDegree, 8 * perDegree);
    EXPECT_TRUE(sliceContours(nullptr, 0).empty());
}

TEST(FeatureOutline, ShapesInTheFeatureFrame)
{
    BraceFeatureLayout layout;
    layout.features.push_back(makeBraceFeature(1, {120, 0, 50}, {1, 0, 0}, 4, 4, false));
    layout.features.push_back(makeBraceFeature(2, {0, 120, 80}, {0, 1, 0}, 12, 3, false));
    layout.features.push_back(makeBraceFeature(0, {-120, 0, 20}, {-1, 0, 0}, 5, 5, false));
    layout.features.push_back(makeBraceFeature(7, {-120, 0, 20}, {-1, 0, 0}, 5, 5, false));
    const auto outlines = featureOutlinePolyData(layout, 0.8);
    ASSERT_EQ(outlines->GetNumberOfCells(), 3); // an unknown kind draws nothing
    EXPECT_EQ(outlines->GetCell(0)->GetNumberOfPoints(), 6);
    EXPECT_EQ(outlines->GetCell(1)->GetNumberOfPoints(), 18);
    EXPECT_EQ(outlines->GetCell(2)->GetNumberOfPoints(), 20);
    // The hexagon lies 0.8 out on the normal, its corners 4 from the lifted centre.
    double p[3];
    for (vtkIdType k = 0; k < 6; ++k) {
        outlines->GetPoint(outlines->GetCell(0)->GetPointId(k), p);
        EXPECT_NEAR(p[0], 120.8, 1e-12);
        EXPECT_NEAR(std::hypot(p[1], p[2] - 50), 4, 1e-12);
    }
    // The slot reaches its half length along up (+z) and its half width across.
    double top = -1e9, side = 0;
    for (vtkIdType k = 0; k < 18; ++k) {
        outlines->GetPoint(outlines->GetCell(1)->GetPointId(k), p);
        top = std::max(top, p[2]);
        side = std::max(side, std::fabs(p[0]));
    }
    EXPECT_NEAR(top, 80 + 12, 1e-12);
    EXPECT_NEAR(side, 3, 1e-12);
}

TEST(DeviationColours, RedForPressureBlueForReliefGreyBetween)
{
    const auto table = deviationLookupTable();
    ASSERT_EQ(table->GetNumberOfTableValues(), 256);
    double rgba[4];
    table->GetTableValue(0, rgba);
    EXPECT_NEAR(rgba[0], 0.82, 1.0 / 255); // stored in 8 bits
    EXPECT_NEAR(rgba[1], 0.21, 1.0 / 255); // stored in 8 bits
    table->GetTableValue(255, rgba);
    EXPECT_NEAR(rgba[2], 0.88, 1.0 / 255); // stored in 8 bits
    table->GetTableValue(128, rgba); // t = 1/255: almost grey
    EXPECT_NEAR(rgba[0], 0.86 + (0.18 - 0.86) / 255, 1.0 / 255); // stored in 8 bits
    // Pressure beyond 15 mm stays full red (colours come out in 8 bits).
    double rgb[3];
    table->GetColor(-40, rgb);
    EXPECT_NEAR(rgb[0], 0.82, 1.0 / 255);
    table->GetColor(std::nan(""), rgb);
    EXPECT_NEAR(rgb[0], 0.72, 1.0 / 255);
}

TEST(DeviationColours, NearestAtrTakesTheFirstOnTies)
{
    const std::vector<AtrSample> profile{{100, 5, 3.0}, {120, 6, 5.0}, {140, 7, -2.0}};
    EXPECT_EQ(atrNearest(profile, 110), 3.0);
    EXPECT_EQ(atrNearest(profile, 131), -2.0);
    EXPECT_EQ(atrNearest({}, 131), 0.0);
}

} // namespace
