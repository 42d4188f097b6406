#include "mesh/geom/WallRays.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <random>

using namespace fendral;
using fendral::mesh::WallRayFigures;

namespace {

// A thick-walled pipe as a closed solid: an outer skin of radius inner + wall, an inner skin
// of radius inner, and flat rings joining them at both ends; every point moved radially by up
// to noiseMm (a scanner's roughness on a wall built by offsetting it).
vtkSmartPointer<vtkPolyData> roughPipe(double inner, double wall, double height, double spacing, double noiseMm,
                                       unsigned seed)
{
    const double outer = inner + wall;
    const int around = static_cast<int>(std::ceil(2.0 * M_PI * outer / spacing));
    const int rows = static_cast<int>(std::ceil(height / spacing)) + 1;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-noiseMm, noiseMm);
    vtkNew<vtkPoints> points;
    // Skin s (0 outer, 1 inner), row j, column i.
    const auto id = [&](int s, int j, int i) { return static_cast<vtkIdType>((s * rows + j) * around + i % around); };
    for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < around; ++i) {
                const double a = 2.0 * M_PI * i / around;
                const bool edge = j == 0 || j == rows - 1;
                const double r = (s == 0 ? outer : inner) + (edge ? 0.0 : noise(random));
                points->InsertNextPoint(r * std::cos(a), r * std::sin(a), height * j / (rows - 1));
            }
        }
    }
    vtkNew<vtkCellArray> polys;
    const auto tri = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType t[3] = {a, b, c};
        polys->InsertNextCell(3, t);
    };
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i < around; ++i) {
            // Outer skin faces outwards, inner skin towards the axis.
            tri(id(0, j, i), id(0, j, i + 1), id(0, j + 1, i + 1));
            tri(id(0, j, i), id(0, j + 1, i + 1), id(0, j + 1, i));
            tri(id(1, j, i), id(1, j + 1, i + 1), id(1, j, i + 1));
            tri(id(1, j, i), id(1, j + 1, i), id(1, j + 1, i + 1));
        }
    }
    for (int i = 0; i < around; ++i) {
        const int top = rows - 1;
        tri(id(0, 0, i), id(1, 0, i + 1), id(0, 0, i + 1));
        tri(id(0, 0, i), id(1, 0, i), id(1, 0, i + 1));
        tri(id(0, top, i), id(0, top, i + 1), id(1, top, i + 1));
        tri(id(0, top, i), id(1, top, i + 1), id(1, top, i));
    }
    auto pipe = vtkSmartPointer<vtkPolyData>::New();
    pipe->SetPoints(points);
    pipe->SetPolys(polys);
    return pipe;
}

} // namespace

// A wall of one thickness reads that thickness whatever the roughness of its skins: a ray
// along a rough triangle's own normal crosses the wall aslant and reads it thicker.
TEST(WallRays, ARoughWallReadsItsThickness)
{
    struct Case {
        const char* name;
        double wall;
        double spacing;
        double noise;
    };
    for (const Case& c : {Case{"smooth 3 mm", 3.0, 1.0, 0.0}, Case{"rough 3 mm, fine mesh", 3.0, 0.46, 0.15},
                          Case{"rough 2 mm, coarse mesh", 2.0, 1.2, 0.3}, Case{"rough 5 mm", 5.0, 0.6, 0.2}}) {
        SCOPED_TRACE(c.name);
        const WallRayFigures wall =
            mesh::measureWallByRays(roughPipe(40.0, c.wall, 60.0, c.spacing, c.noise, 7u), 3.0 * c.wall + 2.0);
        ASSERT_TRUE(wall.measured()) << wall.samples;
        EXPECT_EQ(wall.layeredRays, 0);
        EXPECT_NEAR(wall.medianMm, c.wall, 0.1 + c.noise);
        EXPECT_GE(wall.percentile5Mm, c.wall - 2.0 * c.noise - 0.05);
        EXPECT_LE(wall.percentile95Mm, c.wall + 2.0 * c.noise + 0.05);
    }
}
