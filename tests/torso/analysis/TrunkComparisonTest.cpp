#include "torso/analysis/TrunkComparison.h"

#include "torso/analysis/CodeBuiltTorso.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

using namespace fendral::scoliosis;

namespace {

// A noisy torso scan with holes under the arms and the arms as separate shells.
vtkSmartPointer<vtkPolyData> torso(double height, double halfWidth)
{
    fixture::TorsoShape shape;
    shape.around = 120;
    shape.rowStep = 6;
    shape.noise = 0.5;
    shape.height = height;
    shape.halfWidth = halfWidth;
    return fixture::buildTorso(shape);
}

} // namespace

// The same patient a year on (taller, broader) is the same body; a child's trunk, a whole
// body, a scan in centimetres or a much broader build against a 620 mm torso are not.
TEST(TrunkComparison, OnlyADifferenceGrowthDoesNotExplainCallsForAWarning)
{
    const vtkSmartPointer<vtkPolyData> current = torso(620, 150);
    const double currentHeight = compareTrunkSizes(current, current).currentHeight;
    const double currentWidth = compareTrunkSizes(current, current).currentWidth;
    ASSERT_GT(currentHeight, 600);
    ASSERT_GT(currentWidth, 290);
    const struct {
        const char* what;
        double height, halfWidth;
        bool differ;
    } cases[] = {
        {"the same body", 620, 150, false},
        {"a year younger", 580, 140, false},
        {"within the height tolerance", 540, 150, false},
        {"a child's trunk", 400, 100, true},
        {"a whole body", 1000, 150, true},
        {"a scan in centimetres", 62, 15, true},
        {"a much broader build", 620, 220, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrunkSizes sizes = compareTrunkSizes(torso(c.height, c.halfWidth), current);
        EXPECT_EQ(sizes.differ, c.differ) << sizes.earlierHeight << " x " << sizes.earlierWidth << " against "
                                          << sizes.currentHeight << " x " << sizes.currentWidth;
        EXPECT_DOUBLE_EQ(sizes.currentHeight, currentHeight);
    }
    EXPECT_FALSE(compareTrunkSizes(nullptr, current).differ);
    EXPECT_FALSE(compareTrunkSizes(vtkSmartPointer<vtkPolyData>::New(), current).differ);
}
