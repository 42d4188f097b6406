/*
 * Checks how the sculpting strategies turn a brush into moved points, from the helper functions
 * for ring depth and weight up to whole apply() runs. A typical test builds a small mesh, marks
 * vertex ids through brushMarking, picks a strategy by kind or product name and compares the
 * returned mesh with the input point by point. Hop counts on the triangulated grid serve as an
 * independent measure of ring depth, so expected heights can be worked out by hand. Tests that
 * measure pure displacement set smoothingPasses to 0 first, because the closing smoothing would
 * blur the exact values. Meshes are built inside each test, so no state passes between them.
 */
#include "geometry/sculpt/SculptingStrategies.h"

#include "geometry/sculpt/SculptNeighbourhood.h"
#include "geometry/sculpt/SculptRegionReshaping.h"
#include "SculptTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>

using namespace fendral;
using namespace fendral::geometry::sculpt;

namespace {

using geometry::sculpt::Brush;
using sculpt_test::distanceBetween;
using sculpt_test::flatGrid;
using sculpt_test::gridId;
using sculpt_test::pointOf;

// 20 cells give 21 vertices per side, with indices 0 to 20, so vertex (10, 10) is the exact middle
// and lies at the origin.
constexpr int kCells = 20;

// Puts the ids into a single region and leaves the smoothing passes, transition multiplier and
// band multiplier at the Brush defaults. A test that depends on one of those has to set it on the
// returned brush.
Brush brushMarking(std::vector<vtkIdType> ids, double strength, int type = Brush::Raise)
{
    Brush brush(10.0f, strength);
    brush.type = type;
    brush.regions.push_back({std::move(ids), {0.0, 0.0, 0.0}});
    return brush;
}

// Hops between two grid vertices in the triangulation of flatGrid (its diagonals run from
// (i, j) to (i + 1, j + 1)).
int gridHops(int i0, int j0, int i1, int j1)
{
    // A step along the diagonal changes both indices by the same sign, so it only helps when di
    // and dj agree. From (10, 10) to (13, 12) takes max(3, 2) = 3 hops, while (13, 8) takes 3 + 2
    // = 5. A zero counts as non-negative, and both formulas then give the same result.
    const int di = i1 - i0, dj = j1 - j0;
    return (di >= 0) == (dj >= 0) ? std::max(std::abs(di), std::abs(dj)) : std::abs(di) + std::abs(dj);
}

// Compares coordinates exactly and by id, without a tolerance, so even a rounding-sized move
// counts as a change. Cells are not compared; a test that cares about them checks them separately.
bool samePoints(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints()) {
        return false;
    }
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        if (pointOf(a, i) != pointOf(b, i)) {
            return false;
        }
    }
    return true;
}

// Kinds outside 0 to 2, negative ones included, fall back to the standard strategy. Names ignore
// case but must match in full: "Insole" without the final s is expected to give the standard
// strategy, as is an empty name.
TEST(SculptingStrategyFactoryTest, KindAndProductNameChooseTheStrategy)
{
    const std::pair<int, const char*> kinds[] = {
        {0, "STANDARD"}, {1, "INSOLES"}, {2, "SPLINT"}, {3, "STANDARD"}, {-1, "STANDARD"}};
    for (const auto& [kind, id] : kinds) {
        EXPECT_EQ(geometry::sculpt::makeSculptingStrategy(kind)->id(), id) << "kind " << kind;
    }
    const std::pair<const char*, const char*> names[] = {
        {"Insoles", "INSOLES"}, {"INSOLES", "INSOLES"}, {"insoles", "INSOLES"}, {"Insole", "STANDARD"},
        {"Splint", "SPLINT"},   {"sPLINT", "SPLINT"},   {"", "STANDARD"},       {"Cranial", "STANDARD"},
    };
    for (const auto& [name, id] : names) {
        EXPECT_EQ(geometry::sculpt::makeSculptingStrategy(std::string(name))->id(), id) << "name '" << name << "'";
    }
}

TEST(SculptTransitionTest, PlateauDepthAndWeightsFollowTheRingDepth)
{
    const Brush brush(10.0f, 1.0);
    // The expected values fit u * (1 - multiplier) cut down to a whole number: 5 * 0.999 = 4.995
    // gives 4, and 10 * 0.5 gives 5. A multiplier of 1 leaves depth 0, which means no transition
    // at all.
    EXPECT_EQ(geometry::sculpt::plateauDepth(5, 0.001f), 4);
    EXPECT_EQ(geometry::sculpt::plateauDepth(1, 0.001f), 0);
    EXPECT_EQ(geometry::sculpt::plateauDepth(0, 0.001f), 0);
    EXPECT_EQ(geometry::sculpt::plateauDepth(7, 1.0f), 0);
    EXPECT_EQ(geometry::sculpt::plateauDepth(10, 0.5f), 5);
    // Converting a NaN or an out-of-range floating-point value to int is undefined in C++, so both
    // must be caught before the cast: NaN gives 0 and a huge value is held at the largest int.
    EXPECT_EQ(geometry::sculpt::plateauDepth(5, std::nanf("")), 0);
    EXPECT_EQ(geometry::sculpt::plateauDepth(5, -1e30f), std::numeric_limits<int>::max());

    // u = 5, L = 4: depths 0..3 at d = 1, 0.75, 0.5, 0.25, depth 4 on the plateau.
    const double expected[] = {0.0, geometry::sculpt::parametricFalloff(0.75, 0, 1, 1),
                               0.5, geometry::sculpt::parametricFalloff(0.25, 0, 1, 1),
                               1.0, 1.0};
    // Runs one ring past L, to depth 5, to show that the weight stays at 1 on the plateau instead
    // of growing further.
    for (int depth = 0; depth <= 5; ++depth) {
        EXPECT_NEAR(geometry::sculpt::displacementWeight(depth, 4, brush), expected[depth], 1e-12) << "depth " << depth;
    }
    // With L = 1 the transition span is 1: depth 0 is d = 1 and stays.
    EXPECT_EQ(geometry::sculpt::displacementWeight(0, 1, brush), 0.0);
    EXPECT_EQ(geometry::sculpt::displacementWeight(1, 1, brush), 1.0);

    // The three values fit 0.4 - 0.06 * n with a lower bound of 0.1: n = 4 gives 0.16, while n = 6
    // would give 0.04 and is expected at 0.1.
    EXPECT_EQ(geometry::sculpt::closingSmoothingFactor(0), 0.4);
    EXPECT_NEAR(geometry::sculpt::closingSmoothingFactor(4), 0.16, 1e-12);
    EXPECT_EQ(geometry::sculpt::closingSmoothingFactor(6), 0.1);
}

TEST(SculptingStrategyTest, RaiseLiftsAPaintedDiscStraightUpAndBlendsItsEdge)
{
    auto grid = flatGrid(kCells);
    const auto disc = sculpt_test::pointsWithin(grid, {0.0, 0.0, 0.0}, 5.5);
    Brush brush = brushMarking(disc, 2.0);
    brush.smoothingPasses = 0;

    auto result = geometry::sculpt::makeSculptingStrategy("insoles")->apply(grid, brush);
    // The strategy has to return a new mesh; the loop below also compares the input with its
    // original height, so an in-place edit fails here or there.
    ASSERT_NE(result.Get(), grid.Get());
    const std::set<vtkIdType> marked(disc.begin(), disc.end());
    int transition = 0;
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        const auto before = pointOf(grid, i);
        const auto after = pointOf(result, i);
        EXPECT_EQ(before[2], 0.0) << "the input changed";
        // Exact equality is intended: this strategy lifts along z only, so x and y must come
        // through without any arithmetic on them.
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        if (!marked.count(i)) {
            EXPECT_EQ(after[2], 0.0) << "unmarked point " << i << " moved";
            continue;
        }
        EXPECT_GE(after[2], 0.0);
        EXPECT_LE(after[2], 2.0 + 1e-12);
        const double radius = std::hypot(before[0], before[1]);
        // Grid spacing is 1, so distances inside the disc jump from sqrt(20) = 4.47 to 5. The
        // limit 4.6 therefore selects the marked points at radius 5 and beyond, each of which has
        // an unmarked neighbour and so has depth 0 and weight 0.
        if (radius > 4.6) {
            EXPECT_EQ(after[2], 0.0) << "the edge of the area must not step";
        }
        // Counts heights strictly between the edge and the plateau. Without this count, a hard
        // step from 0 to 2 would pass the range checks above.
        if (after[2] > 0.0 && after[2] < 2.0) {
            ++transition;
        }
    }
    EXPECT_DOUBLE_EQ(pointOf(result, gridId(kCells, 10, 10))[2], 2.0);
    EXPECT_GT(transition, 0) << "no blended transition between the edge and the plateau";
}

TEST(SculptingStrategyTest, FiveRingsDeepAreaBlendsOverFourRingsAndLiftsTheRest)
{
    // Every vertex at most 5 hops from the centre: the 5-hop ring borders the area (depth 0)
    // and the centre lies deepest (u = 5), so L = 4 with the default multiplier.
    auto grid = flatGrid(kCells);
    std::vector<vtkIdType> area;
    std::vector<int> hops;
    for (int j = 0; j <= kCells; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            const int h = gridHops(10, 10, i, j);
            if (h <= 5) {
                area.push_back(gridId(kCells, i, j));
                hops.push_back(h);
            }
        }
    }
    // A mask indexed by vertex id over the whole mesh, whereas area is a list of ids. The two must
    // describe the same selection.
    std::vector<char> selected(static_cast<std::size_t>(grid->GetNumberOfPoints()), 0);
    for (vtkIdType id : area) {
        selected[static_cast<std::size_t>(id)] = 1;
    }
    geometry::sculpt::SculptNeighbourhood neighbourhood(grid);
    const geometry::sculpt::SelectionDepths depths = geometry::sculpt::selectionDepths(neighbourhood, area, selected);
    EXPECT_EQ(depths.deepest, 5);
    // A hexagonal ring h hops from the centre holds 6 * h vertices, so the outermost one has 6 * 5
    // = 30.
    EXPECT_EQ(depths.borderRing.size(), 30u);
    for (std::size_t k = 0; k < area.size(); ++k) {
        // Depths come back in the order of area, not by vertex id, which is why hops was filled in
        // step with it.
        EXPECT_EQ(depths.depth[k], 5 - hops[k]) << "vertex " << area[k];
    }

    Brush brush = brushMarking(area, 2.0);
    brush.smoothingPasses = 0;
    auto result = geometry::sculpt::makeSculptingStrategy(1)->apply(grid, brush);
    // Indexed by depth: strength 2 times the weight of that ring. A vertex 2 hops from the centre
    // has depth 3, so d = 0.25 and it rises by 2 * falloff(0.25).
    const double lift[] = {0.0, 2.0 * geometry::sculpt::parametricFalloff(0.75, 0, 1, 1),
                           1.0, 2.0 * geometry::sculpt::parametricFalloff(0.25, 0, 1, 1),
                           2.0, 2.0};
    for (std::size_t k = 0; k < area.size(); ++k) {
        EXPECT_NEAR(pointOf(result, area[k])[2], lift[5 - hops[k]], 1e-12) << "vertex " << area[k];
    }
}

TEST(SculptingStrategyTest, ClosedSurfaceMarkedWholeHasNoBorderRing)
{
    auto sphere = sculpt_test::icosphere(10.0, 2);
    std::vector<vtkIdType> all(static_cast<std::size_t>(sphere->GetNumberOfPoints()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<vtkIdType>(i);
    }
    std::vector<char> selected(all.size(), 1);
    geometry::sculpt::SculptNeighbourhood neighbourhood(sphere);
    const geometry::sculpt::SelectionDepths depths = geometry::sculpt::selectionDepths(neighbourhood, all, selected);
    // With no unmarked vertex and no open rim there is nothing to count rings from, so every depth
    // stays 0. plateauDepth(0, ...) is then 0 too, and the whole surface moves at full strength.
    EXPECT_TRUE(depths.borderRing.empty());
    EXPECT_EQ(depths.deepest, 0);
    for (int depth : depths.depth) {
        EXPECT_EQ(depth, 0);
    }
    EXPECT_FALSE(neighbourhood.isOpenBorder(0));
    EXPECT_EQ(neighbourhood.cellNeighbours(0).size(), 6u); // an icosahedron corner: itself and 5
}

TEST(SculptingStrategyTest, FullTransitionMultiplierMovesTheWholeAreaAsAStep)
{
    auto grid = flatGrid(kCells);
    const auto disc = sculpt_test::pointsWithin(grid, {0.0, 0.0, 0.0}, 4.0);
    Brush brush = brushMarking(disc, 1.5);
    brush.smoothingPasses = 0;
    // A multiplier of 1 puts the plateau at depth 0, so even the border ring gets the full 1.5
    // instead of weight 0.
    brush.transitionMultiplier = 1.0f;
    auto result = geometry::sculpt::makeSculptingStrategy(1)->apply(grid, brush);
    for (vtkIdType id : disc) {
        EXPECT_DOUBLE_EQ(pointOf(result, id)[2], 1.5);
    }
}

TEST(SculptingStrategyTest, CarveAndUnknownTypesCutAlongTheNormals)
{
    auto grid = flatGrid(kCells);
    const auto disc = sculpt_test::pointsWithin(grid, {0.0, 0.0, 0.0}, 5.5);
    // 1 is the carve type; 7 and -3 stand for values without a meaning of their own, which must
    // cut as well and not raise or do nothing.
    for (int type : {1, 7, -3}) {
        SCOPED_TRACE(type);
        Brush brush = brushMarking(disc, 2.0, type);
        brush.smoothingPasses = 0;
        for (const char* product : {"splint", "standard"}) {
            auto result = geometry::sculpt::makeSculptingStrategy(std::string(product))->apply(grid, brush);
            // The centre lies on the plateau, so it shows the full strength. The flat grid's
            // normals point up, so a cut of 2 ends at z = -2.
            const auto centre = pointOf(result, gridId(kCells, 10, 10));
            EXPECT_NEAR(centre[0], 0.0, 1e-12);
            EXPECT_NEAR(centre[1], 0.0, 1e-12);
            EXPECT_NEAR(centre[2], -2.0, 1e-6) << product;
        }
    }
}

TEST(SculptingStrategyTest, OpenBorderFollowsTheNormalsOfItsInnerNeighbours)
{
    // The first row is folded straight down under the second: a vertical lip whose rim is the
    // open border. The rim's own normal points sideways, its inner neighbours lean upwards.
    const int cells = 10;
    auto grid = flatGrid(cells);
    for (int i = 0; i <= cells; ++i) {
        const auto above = pointOf(grid, gridId(cells, i, 1));
        // Taking y from the second row makes the strip between the two rows exactly vertical, so
        // its own normal has no z part.
        grid->GetPoints()->SetPoint(gridId(cells, i, 0), above[0], above[1], -1.0);
    }
    std::vector<vtkIdType> lip;
    for (int j = 0; j <= 1; ++j) {
        for (int i = 0; i <= cells; ++i) {
            lip.push_back(gridId(cells, i, j));
        }
    }
    Brush brush = brushMarking(lip, 1.0);
    brush.smoothingPasses = 0;
    // The rim is at depth 0, where a transition would give it weight 0 and hide its direction of
    // travel. The full multiplier makes it move by the whole strength of 1.
    brush.transitionMultiplier = 1.0f;
    auto result = geometry::sculpt::makeSculptingStrategy(0)->apply(grid, brush);
    // Stays away from the two ends of the lip, where the side borders of the grid would affect the
    // normals as well.
    for (int i = 3; i <= 7; ++i) {
        const vtkIdType rim = gridId(cells, i, 0);
        const auto before = pointOf(grid, rim);
        const auto after = pointOf(result, rim);
        EXPECT_NEAR(sculpt_test::distanceBetween(before, after), 1.0, 1e-6);
        EXPECT_GT(after[2] - before[2], 0.3) << "the rim moved along its own sideways normal";
    }
}

TEST(SculptingStrategyTest, WholeClosedSurfaceMarkedMovesEveryPointByTheFullStrength)
{
    const double radius = 20.0;
    auto sphere = sculpt_test::icosphere(radius, 3);
    std::vector<vtkIdType> all(static_cast<std::size_t>(sphere->GetNumberOfPoints()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<vtkIdType>(i);
    }
    Brush brush = brushMarking(all, 3.0);
    brush.smoothingPasses = 0;

    auto outward = geometry::sculpt::makeSculptingStrategy(0)->apply(sphere, brush);
    auto upward = geometry::sculpt::makeSculptingStrategy(1)->apply(sphere, brush);
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        const auto before = pointOf(sphere, i);
        // Moving along the normals grows the sphere from 20 to 23. The tolerance leaves room for
        // vertex normals that come from flat facets and are not exactly radial.
        EXPECT_NEAR(distanceBetween(pointOf(outward, i), {0, 0, 0}), radius + 3.0, 0.01);
        const auto up = pointOf(upward, i);
        EXPECT_EQ(up[0], before[0]);
        EXPECT_EQ(up[1], before[1]);
        // The vertical strategy adds the same 3 to z everywhere, so points on the lower half move
        // towards the inside of the sphere.
        EXPECT_DOUBLE_EQ(up[2], before[2] + 3.0);
    }
}

TEST(SculptingStrategyTest, ZeroStrengthStillSmoothsTheAreaAndItsBandOnly)
{
    auto grid = flatGrid(kCells);
    // The fixed seed keeps the surface the same from run to run. The noise is needed because
    // smoothing a flat grid would move nothing and the test could not see the band.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        auto p = pointOf(grid, i);
        grid->GetPoints()->SetPoint(i, p[0], p[1], noise(random));
    }
    Brush brush = brushMarking({gridId(kCells, 10, 10)}, 0.0);
    brush.size = 3.0f;
    brush.bandMultiplier = 1.0f; // three rings of band around the one marked vertex

    auto result = geometry::sculpt::makeSculptingStrategy(0)->apply(grid, brush);
    int movedAtBandEdge = 0;
    for (int j = 0; j <= kCells; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            const vtkIdType id = gridId(kCells, i, j);
            const int hops = gridHops(10, 10, i, j);
            const bool moved = pointOf(result, id) != pointOf(grid, id);
            if (hops > 3) {
                // Points within 3 hops are not each required to move; only the outside is strict.
                // The count at exactly 3 hops proves that the band reaches its full width.
                EXPECT_FALSE(moved) << "point " << i << "," << j << " lies outside the band";
            } else if (hops == 3 && moved) {
                ++movedAtBandEdge;
            }
        }
    }
    EXPECT_GT(movedAtBandEdge, 0);
    EXPECT_NE(pointOf(result, gridId(kCells, 10, 10)), pointOf(grid, gridId(kCells, 10, 10)));

    // At strength 0 the closing smoothing is the only thing that moves points, so with no passes
    // the result must equal the input exactly.
    brush.smoothingPasses = 0;
    EXPECT_TRUE(samePoints(geometry::sculpt::makeSculptingStrategy(0)->apply(grid, brush), grid));
}

TEST(SculptingStrategyTest, SmoothTypeBlendsTowardsTheCellNeighboursOrAlongTheOpenBorder)
{
    const int cells = 10;
    auto grid = flatGrid(cells);
    const vtkIdType centre = gridId(cells, 5, 5);
    const vtkIdType rim = gridId(cells, 5, 0);
    grid->GetPoints()->SetPoint(centre, 0.0, 0.0, 7.0);
    grid->GetPoints()->SetPoint(rim, 0.0, -5.0, 3.0);

    Brush brush = brushMarking({centre, rim}, 5.0, Brush::Smooth); // weight 0.5
    auto result = geometry::sculpt::makeSculptingStrategy(0)->apply(grid, brush);
    // Six neighbours at z = 0 plus the vertex itself.
    EXPECT_NEAR(pointOf(result, centre)[2], 0.5 * 7.0 + 0.5 * 7.0 / 7.0, 1e-12);
    // The rim vertex only sees its two neighbours along the rim: it does not creep inwards.
    const auto rimAfter = pointOf(result, rim);
    // The rim average leaves the vertex out: its neighbours both have z = 0, so 0.5 * 3 + 0.5 * 0
    // = 1.5. Counting itself would give an average of 1 and a result of 2.
    EXPECT_NEAR(rimAfter[1], -5.0, 1e-12);
    EXPECT_NEAR(rimAfter[0], 0.0, 1e-12);
    EXPECT_NEAR(rimAfter[2], 1.5, 1e-12);
    // Nothing else moves.
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        // The brush still has its default smoothing passes, so this also shows that the smooth
        // type adds no closing smoothing to the band around the marked points.
        if (i != centre && i != rim) {
            EXPECT_EQ(pointOf(result, i), pointOf(grid, i));
        }
    }
}

TEST(SculptingStrategyTest, DegenerateInputsGiveAnEmptyOrUnchangedCopy)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        auto strategy = geometry::sculpt::makeSculptingStrategy(kind);
        // A null input must give an empty mesh object rather than a null pointer, so callers can
        // use the result without a check.
        auto empty = strategy->apply(nullptr, brushMarking({0}, 1.0));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->GetNumberOfPoints(), 0);

        auto grid = flatGrid(4);
        const vtkIdType n = grid->GetNumberOfPoints();
        Brush noRegions(10.0f, 1.0);
        // n is the first id past the end, so this covers both sides of the valid range 0 to n - 1.
        Brush outside = brushMarking({-1, n, n + 7}, 1.0);
        for (const Brush* brush : {&noRegions, &outside}) {
            auto copy = strategy->apply(grid, *brush);
            EXPECT_NE(copy.Get(), grid.Get());
            EXPECT_TRUE(samePoints(copy, grid));
            EXPECT_EQ(copy->GetNumberOfCells(), grid->GetNumberOfCells());
        }
        EXPECT_EQ(strategy->apply(vtkSmartPointer<vtkPolyData>::New(), brushMarking({0}, 1.0))->GetNumberOfPoints(), 0);
    }
}

TEST(SculptingStrategyTest, OutOfRangeIdsAreIgnoredBesideValidOnes)
{
    auto grid = flatGrid(kCells);
    const vtkIdType n = grid->GetNumberOfPoints();
    auto disc = sculpt_test::pointsWithin(grid, {0.0, 0.0, 0.0}, 3.5);
    Brush clean = brushMarking(disc, 1.0);
    // clean already holds its own copy of disc, so the bad ids added here reach only the noisy
    // brush.
    disc.push_back(n);
    disc.push_back(-4);
    Brush noisy = brushMarking(disc, 1.0);
    noisy.regions.push_back({{n + 100}, {0, 0, 0}});
    auto a = geometry::sculpt::makeSculptingStrategy(0)->apply(grid, clean);
    auto b = geometry::sculpt::makeSculptingStrategy(0)->apply(grid, noisy);
    EXPECT_TRUE(samePoints(a, b));
    // Guards against an empty success: if both runs had left the grid alone, the comparison above
    // would pass as well.
    EXPECT_FALSE(samePoints(a, grid));
}

TEST(SculptingStrategyTest, SurfaceWithoutNormalsIsReturnedUnchangedAlongNormals)
{
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 4; ++i) {
        points->InsertNextPoint(i, 0, 0);
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType polyline[4] = {0, 1, 2, 3};
    // A polyline has no polygons from which normals could be computed, so the strategy has no
    // direction to move the marked points 1 and 2 and must hand back a plain copy.
    cells->InsertNextCell(4, polyline);
    lines->SetPoints(points);
    lines->SetLines(cells);
    const Brush brush = brushMarking({1, 2}, 2.0);
    auto copy = geometry::sculpt::makeSculptingStrategy(2)->apply(lines, brush);
    EXPECT_NE(copy.Get(), lines.Get());
    EXPECT_TRUE(samePoints(copy, lines));
}

} // namespace
