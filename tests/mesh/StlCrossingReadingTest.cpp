// The tests' own readers of written STL files: the crossing count must see a crossing, and
// must not count triangles that only touch at a shared corner or lie apart; the solid's counts
// must name every open, non-manifold and wrongly wound edge and every piece.
#include "support/StlCrossingReading.h"

#include "support/StlSolidReading.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

using Triangle = std::array<std::array<double, 3>, 3>;

std::string writtenAscii(const QTemporaryDir& dir, const char* name, const std::vector<Triangle>& triangles)
{
    const std::string path = dir.filePath(QLatin1String(name)).toStdString();
    std::ofstream out(path);
    out << "solid t\n";
    for (const Triangle& t : triangles) {
        out << "facet normal 0 0 0\nouter loop\n";
        for (const auto& p : t)
            out << "vertex " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        out << "endloop\nendfacet\n";
    }
    out << "endsolid t\n";
    return path;
}

} // namespace

TEST(StlCrossingReading, CountsCrossingPairsOnly)
{
    QTemporaryDir dir;
    const Triangle flat{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
    const Triangle piercing{{{2, 2, -5}, {3, 2, 5}, {2, 3, 5}}};
    const Triangle apart{{{2, 2, 1}, {3, 2, 6}, {2, 3, 6}}};
    const Triangle cornerOnly{{{0, 0, 0}, {-5, 0, 5}, {0, -5, 5}}};
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        std::int64_t crossings;
    } cases[] = {
        {"crossing.stl", {flat, piercing}, 1},
        {"apart.stl", {flat, apart}, 0},
        {"corner.stl", {flat, cornerOnly}, 0},
        {"two_crossing.stl", {flat, piercing, apart, Triangle{{{1, 1, -2}, {1.5, 1, 2}, {1, 1.5, 2}}}}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fendral::test::countStlCrossings(writtenAscii(dir, c.name, c.triangles)), c.crossings) << c.name;
}

// In a file of many triangles the pairs are counted wherever they stand: one between the first
// and the last triangle, one in the middle, none among the small triangles lying apart.
TEST(StlCrossingReading, CountsThePairsOfALargeFileWhereverTheyStand)
{
    QTemporaryDir dir;
    const Triangle flat{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
    const Triangle piercing{{{2, 2, -5}, {3, 2, 5}, {2, 3, 5}}};
    const auto shifted = [](Triangle t, double dx) {
        for (auto& p : t)
            p[0] += dx;
        return t;
    };
    std::vector<Triangle> triangles{flat};
    for (int i = 0; i < 20000; ++i) {
        const double x = 100.0 + 2.0 * (i % 150);
        const double y = 2.0 * (i / 150);
        triangles.push_back(Triangle{{{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0.5}}});
        if (i == 10000) {
            triangles.push_back(shifted(flat, -50.0));
            triangles.push_back(shifted(piercing, -50.0));
        }
    }
    triangles.push_back(piercing);
    EXPECT_EQ(fendral::test::countStlCrossings(writtenAscii(dir, "large.stl", triangles)), 2);
}

// A tetrahedron facing outwards and what goes wrong with it, each read back from a file.
TEST(StlSolidReading, CountsTheEdgesPiecesAndVolumeOfWhatTheFileHolds)
{
    QTemporaryDir dir;
    const std::array<double, 3> a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1};
    const std::vector<Triangle> tetra{{{a, c, b}}, {{a, b, d}}, {{a, d, c}}, {{b, c, d}}};
    const auto shifted = [](std::vector<Triangle> triangles, double dx) {
        for (Triangle& t : triangles)
            for (auto& p : t)
                p[0] += dx;
        return triangles;
    };
    const auto plus = [](std::vector<Triangle> triangles, const std::vector<Triangle>& more) {
        triangles.insert(triangles.end(), more.begin(), more.end());
        return triangles;
    };
    // One corner written as -0 in one triangle is still the same corner.
    std::vector<Triangle> signedZero = tetra;
    signedZero[3][0] = {1, -0.0, -0.0};
    std::vector<Triangle> flipped = tetra;
    std::swap(flipped[3][1], flipped[3][2]);
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        std::int64_t triangleCount, open, nonManifold, wronglyWound;
        int pieces;
        double volume;
    } cases[] = {
        {"tetra.stl", tetra, 4, 0, 0, 0, 1, 1.0 / 6.0},
        {"signed_zero.stl", signedZero, 4, 0, 0, 0, 1, 1.0 / 6.0},
        {"open.stl", {tetra[0], tetra[1], tetra[2]}, 3, 3, 0, 0, 1, 0.0},
        {"flipped.stl", flipped, 4, 0, 0, 3, 1, 0.0},
        {"two.stl", plus(tetra, shifted(tetra, 5.0)), 8, 0, 0, 0, 2, 2.0 / 6.0},
        {"fin.stl", plus(tetra, {Triangle{{a, b, {0.5, -1, 0.5}}}}), 5, 2, 1, 0, 1, 1.0 / 6.0},
        {"no_area.stl", plus(tetra, {Triangle{{a, a, {3, 3, 3}}}}), 4, 0, 0, 0, 1, 1.0 / 6.0},
    };
    for (const Case& k : cases) {
        const fendral::test::StlSolidCounts counts =
            fendral::test::readStlSolid(writtenAscii(dir, k.name, k.triangles));
        ASSERT_TRUE(counts.read) << k.name;
        EXPECT_EQ(counts.triangles, k.triangleCount) << k.name;
        EXPECT_EQ(counts.openEdges, k.open) << k.name;
        EXPECT_EQ(counts.nonManifoldEdges, k.nonManifold) << k.name;
        EXPECT_EQ(counts.wronglyWoundEdges, k.wronglyWound) << k.name;
        EXPECT_EQ(counts.pieces, k.pieces) << k.name;
        if (k.volume != 0.0)
            EXPECT_NEAR(counts.volumeMm3, k.volume, 1e-6) << k.name;
    }
    EXPECT_FALSE(fendral::test::readStlSolid(dir.filePath(QStringLiteral("none.stl")).toStdString()).read);
}
