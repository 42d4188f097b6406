#include "mesh/repair/PointWeld.h"

#include "mesh/geom/OneThreadScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <vector>

using namespace fendral;

namespace {

// The smallest id at each finite position (-0 as +0), every other point its own id: read off an
// ordered map of the positions.
std::vector<vtkIdType> weldedByMap(const std::vector<double>& coordinates)
{
    std::map<std::tuple<double, double, double>, vtkIdType> first;
    std::vector<vtkIdType> welded(coordinates.size() / 3);
    for (std::size_t i = 0; i < welded.size(); ++i) {
        const double* p = &coordinates[3 * i];
        welded[i] = static_cast<vtkIdType>(i);
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) {
            const auto key = std::make_tuple(p[0] + 0.0, p[1] + 0.0, p[2] + 0.0);
            welded[i] = first.emplace(key, static_cast<vtkIdType>(i)).first->second;
        }
    }
    return welded;
}

} // namespace

// A cloud of 60,000 points drawn from 5,000 places of a coarse grid (so most places hold many
// points, with signed zeros among the coordinates), a pile of one place, and points with a
// non-finite coordinate: the same welds as the map's, on one thread and on many.
TEST(PointWeld, PointsAtOnePlaceTakeTheSmallestIdOnOneThreadAndOnMany)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> cell(-10, 9);
    std::vector<std::array<double, 3>> places(5000);
    for (auto& place : places) {
        for (double& value : place) {
            const int at = cell(random);
            // -0.0 and 0.0 both stand for the grid's middle.
            value = at == 0 ? (random() % 2 ? -0.0 : 0.0) : 0.25 * at;
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, places.size() - 1);
    std::vector<double> coordinates;
    for (int i = 0; i < 60000; ++i) {
        const auto& place = places[pick(random)];
        coordinates.insert(coordinates.end(), place.begin(), place.end());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::array<double, 3>& odd : {std::array<double, 3>{nan, 0, 0},
                                             {0, inf, 0},
                                             {nan, 0, 0},
                                             {0, 0, -inf},
                                             {7, 7, 7},
                                             {7, 7, 7},
                                             {-0.0, -0.0, -0.0}}) {
        for (int copy = 0; copy < 3; ++copy) {
            coordinates.insert(coordinates.end(), odd.begin(), odd.end());
        }
    }
    const std::vector<vtkIdType> expected = weldedByMap(coordinates);
    ASSERT_LT(std::count_if(expected.begin(), expected.end(),
                            [&, i = vtkIdType{0}](vtkIdType w) mutable { return w == i++; }),
              6000)
        << "most points are copies";

    std::vector<vtkIdType> onOne;
    mesh::geom::runInOneThreadScope([&] { onOne = mesh::weldPointsByPosition(coordinates); });
    EXPECT_EQ(onOne, expected);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(mesh::weldPointsByPosition(coordinates), expected);
    }
}

TEST(PointWeld, EmptyInputAndASinglePileOfOnePlace)
{
    EXPECT_TRUE(mesh::weldPointsByPosition(std::vector<double>{}).empty());
    std::vector<double> pile;
    for (int i = 0; i < 20000; ++i) {
        pile.insert(pile.end(), {1.5, i % 2 ? -0.0 : 0.0, -2.0});
    }
    EXPECT_EQ(mesh::weldPointsByPosition(pile), std::vector<vtkIdType>(20000, 0));
}
