#include "mesh/geom/WallRays.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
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

namespace {

// A flat plate of `thickness` over [0, size]² as a closed solid on a grid of square cells of
// `cell` mm: the cells `open` holds are holes through it. Top and bottom faces are the plate's
// skins; the sides of the holes and of the plate stand up from them in rows one cell high.
vtkSmartPointer<vtkPolyData> perforatedPlate(double size, double thickness, double cell,
                                             const std::function<bool(int, int)>& open)
{
    const int cells = static_cast<int>(std::lround(size / cell));
    const int rows = std::max(1, static_cast<int>(std::lround(thickness / cell)));
    const auto solid = [&](int i, int j) { return i >= 0 && j >= 0 && i < cells && j < cells && !open(i, j); };
    vtkNew<vtkPoints> points;
    std::map<std::array<int, 3>, vtkIdType> ids;
    const auto at = [&](int i, int j, int k) {
        const auto [slot, added] = ids.try_emplace({i, j, k}, 0);
        if (added)
            slot->second = points->InsertNextPoint(i * cell, j * cell, thickness * k / rows);
        return slot->second;
    };
    vtkNew<vtkCellArray> polys;
    const auto tri = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType t[3] = {a, b, c};
        polys->InsertNextCell(3, t);
    };
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            if (!solid(i, j))
                continue;
            tri(at(i, j, rows), at(i + 1, j, rows), at(i + 1, j + 1, rows));
            tri(at(i, j, rows), at(i + 1, j + 1, rows), at(i, j + 1, rows));
            tri(at(i, j, 0), at(i + 1, j + 1, 0), at(i + 1, j, 0));
            tri(at(i, j, 0), at(i, j + 1, 0), at(i + 1, j + 1, 0));
            // The cell's edges anticlockwise seen from above, each with the cell across it: a
            // side wall where that cell is open, facing away from this one.
            const int edges[4][6] = {{i, j, i + 1, j, i, j - 1},
                                     {i + 1, j, i + 1, j + 1, i + 1, j},
                                     {i + 1, j + 1, i, j + 1, i, j + 1},
                                     {i, j + 1, i, j, i - 1, j}};
            for (const auto& e : edges) {
                if (solid(e[4], e[5]))
                    continue;
                for (int k = 0; k < rows; ++k) {
                    tri(at(e[0], e[1], k), at(e[2], e[3], k), at(e[2], e[3], k + 1));
                    tri(at(e[0], e[1], k), at(e[2], e[3], k + 1), at(e[0], e[1], k + 1));
                }
            }
        }
    }
    auto plate = vtkSmartPointer<vtkPolyData>::New();
    plate->SetPoints(points);
    plate->SetPolys(polys);
    return plate;
}

} // namespace

// Vents through a 3 mm wall with bridges of 2.5 mm between them: a ray from a vent's side runs
// along the wall across the bridge and ends on the next vent's side, facing it as the far skin
// would. It read as a wall of 2.5 mm, a thin patch the wall does not have; the wall is its
// skins' distance alone. A plate without vents reads as before.
TEST(WallRays, TheBridgesBetweenVentsAreNoWall)
{
    const double wall = 3.0;
    const double cell = 0.5;
    // Square vents of 7 cells (3.5 mm) every 12 cells (6 mm) over the middle of a 40 mm plate:
    // 5 cells of bridge between neighbours.
    const auto vent = [](int i, int j) {
        const bool field = i >= 16 && j >= 16 && i < 64 && j < 64;
        return field && (i - 16) % 12 < 7 && (j - 16) % 12 < 7;
    };
    const auto none = [](int, int) { return false; };
    for (const bool vented : {true, false}) {
        SCOPED_TRACE(vented ? "vented" : "whole");
        const vtkSmartPointer<vtkPolyData> plate = perforatedPlate(40.0, wall, cell, vented ? vent : none);
        const WallRayFigures figures = mesh::measureWallByRays(plate, 3.0 * wall + 2.0, {}, nullptr, 0.5 * wall);
        ASSERT_TRUE(figures.measured()) << figures.samples;
        EXPECT_EQ(figures.layeredRays, 0);
        EXPECT_NEAR(figures.thinnestMm, wall, 0.01) << "no sample across a bridge";
        EXPECT_NEAR(figures.thinPatchMm, wall, 0.01);
        EXPECT_NEAR(figures.percentile95Mm, wall, 0.01) << "no sample along a bridge or the plate's side";
    }
}
