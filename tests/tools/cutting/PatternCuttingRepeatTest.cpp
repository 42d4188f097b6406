#include "ScanCorpus.h"
#include "tools/cutting/PatternCuttingService.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

constexpr double kRepeatPi = 3.14159265358979323846;

// Every coordinate and every cell of a mesh, in order: two meshes with equal snapshots are
// the same mesh, point for point.
struct RepeatSnapshot {
    std::vector<double> coordinates;
    std::vector<vtkIdType> cells;
    vtkIdType pointCount = 0;
    vtkIdType cellCount = 0;
};

RepeatSnapshot repeatSnapshot(vtkPolyData* mesh)
{
    RepeatSnapshot snapshot;
    snapshot.pointCount = mesh->GetNumberOfPoints();
    snapshot.cellCount = mesh->GetNumberOfCells();
    snapshot.coordinates.resize(static_cast<std::size_t>(3 * snapshot.pointCount));
    for (vtkIdType i = 0; i < snapshot.pointCount; ++i) {
        mesh->GetPoint(i, snapshot.coordinates.data() + 3 * i);
    }
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        snapshot.cells.push_back(cells ? cells->GetNumberOfCells() : -1);
        if (!cells) {
            continue;
        }
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
            cells->GetCellAtId(c, count, ids);
            snapshot.cells.push_back(count);
            snapshot.cells.insert(snapshot.cells.end(), ids, ids + count);
        }
    }
    return snapshot;
}

void expectSameMesh(const RepeatSnapshot& expected, const RepeatSnapshot& actual, const char* what)
{
    EXPECT_EQ(actual.pointCount, expected.pointCount) << what;
    EXPECT_EQ(actual.cellCount, expected.cellCount) << what;
    EXPECT_TRUE(actual.coordinates == expected.coordinates) << what << ": coordinates differ";
    EXPECT_TRUE(actual.cells == expected.cells) << what << ": cells differ";
}

// Rows of slit openings down a scan-like tube, as a flexible hinge lays them out: small
// overlapping round openings along lines, each on the surface with an outward axis, and a
// relief hole at both ends of each row.
struct RepeatPattern {
    std::vector<PatternPoint> slits;
    std::vector<PatternPoint> holes;
};

RepeatPattern repeatHingeRows(double radius, double height)
{
    RepeatPattern pattern;
    const auto opening = [radius](double theta, double z) {
        PatternPoint point;
        point.position[0] = radius * std::cos(theta);
        point.position[1] = radius * std::sin(theta);
        point.position[2] = z;
        point.normal[0] = std::cos(theta);
        point.normal[1] = std::sin(theta);
        point.normal[2] = 0.0;
        return point;
    };
    for (int row = 0; row < 6; ++row) {
        const double theta = 0.3 + 0.04 * row;
        const double bottom = 0.15 * height + row;
        const double top = 0.85 * height - row;
        for (double z = bottom; z <= top; z += 0.45) {
            // Slightly off the line, as a walk over a noisy surface wanders.
            pattern.slits.push_back(opening(theta + 0.002 * std::sin(z), z));
        }
        pattern.holes.push_back(opening(theta, bottom));
        pattern.holes.push_back(opening(theta, top));
    }
    return pattern;
}

vtkSmartPointer<vtkPolyData> repeatHingeCut(vtkPolyData* tube, const RepeatPattern& pattern)
{
    const auto slit = PatternCuttingService::cut(tube, pattern.slits, 0.75, 0.75, 0.26, 0, {}, nullptr);
    if (!slit) {
        return nullptr;
    }
    return PatternCuttingService::cut(slit, pattern.holes, 1.5, 1.5, 0.75, 0, {}, nullptr);
}

} // namespace

// The same cut of the same shell must give the same shell every time: the same points in the
// same order and the same triangles. Run several times in one process, so that scheduling of
// the worker threads and any state left behind by an earlier cut would show; the input must
// come out of each cut untouched, or a later cut would see another shell.
TEST(PatternCuttingRepeat, SameCutOfANoisyShellGivesTheSameMeshEveryTime)
{
    auto tube = corpus::openCylinder(80.0, 60.0, 120, 720); // about 170k triangles, edges about 0.6 mm
    corpus::addScanNoise(tube, 0.2, 0.15, 11);
    const RepeatPattern pattern = repeatHingeRows(80.0, 60.0);
    const RepeatSnapshot input = repeatSnapshot(tube);

    const auto first = repeatHingeCut(tube, pattern);
    ASSERT_TRUE(first);
    const RepeatSnapshot reference = repeatSnapshot(first);
    std::printf("cut: %lld points, %lld cells\n", static_cast<long long>(reference.pointCount),
                static_cast<long long>(reference.cellCount));
    EXPECT_GT(reference.cellCount, 0);
    expectSameMesh(input, repeatSnapshot(tube), "input after the first cut");

    for (int repeat = 1; repeat < 4; ++repeat) {
        const auto again = repeatHingeCut(tube, pattern);
        ASSERT_TRUE(again);
        const RepeatSnapshot snapshot = repeatSnapshot(again);
        std::printf("repeat %d: %lld points, %lld cells\n", repeat, static_cast<long long>(snapshot.pointCount),
                    static_cast<long long>(snapshot.cellCount));
        expectSameMesh(reference, snapshot, "repeated cut");
        expectSameMesh(input, repeatSnapshot(tube), "input after a repeated cut");
    }
}
