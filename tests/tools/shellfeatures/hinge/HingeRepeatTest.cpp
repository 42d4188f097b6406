/*
 * Computes the hinge layout and the cut mesh several times from one noisy band and demands
 * identical results. Layouts and meshes are flattened into plain number vectors, so a single
 * comparison covers every coordinate and triangle index in order. The first run supplies the
 * reference, and the later ones are compared with it without any tolerance.
 */
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "tools/shellfeatures/hinge/HingePattern.h"
#include "tools/shellfeatures/hinge/HingeTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;

namespace {

// Every coordinate of a layout's cuts and holes, in order.
std::vector<double> hingeRepeatLayoutCoordinates(const HingeLayout& layout)
{
    std::vector<double> values;
    for (const auto& cut : layout.cuts) {
        // The size in front of each cut keeps the boundaries between cuts in the data. Without it,
        // cuts of 2 and 3 points would flatten to the same values as cuts of 3 and 2 points.
        values.push_back(static_cast<double>(cut.size()));
        for (const auto& p : cut) {
            values.insert(values.end(), p.begin(), p.end());
        }
    }
    for (const HingeHole& hole : layout.holes) {
        values.insert(values.end(), hole.point.begin(), hole.point.end());
        values.insert(values.end(), hole.normal.begin(), hole.normal.end());
    }
    return values;
}

// A copy of a mesh that no longer depends on the VTK object. Coordinates hold x, y, z for each
// point, and cells hold each polygon's point count followed by its ids, so a triangle 4, 7, 9 is
// stored as 3, 4, 7, 9.
struct HingeRepeatMesh {
    std::vector<double> coordinates;
    std::vector<vtkIdType> cells;
};

HingeRepeatMesh hingeRepeatMesh(vtkPolyData* mesh)
{
    HingeRepeatMesh snapshot;
    // Sized in advance because GetPoint below writes three doubles straight into the vector's
    // storage; point 2 fills the entries 6 to 8.
    snapshot.coordinates.resize(static_cast<std::size_t>(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        mesh->GetPoint(i, snapshot.coordinates.data() + 3 * i);
    }
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = mesh->GetPolys();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        // The ids pointer belongs to the cell array and may be reused by the next call, so the ids
        // are copied before the loop moves on.
        polys->GetCellAtId(c, count, ids);
        snapshot.cells.push_back(count);
        snapshot.cells.insert(snapshot.cells.end(), ids, ids + count);
    }
    return snapshot;
}

} // namespace

// A hinge cut into a patient's shell must come out the same on every run. The walks over a
// noisy scan follow the triangle normals from step to step, so the smallest difference in
// which triangle answers a closest-point query (a point on the edge two triangles share)
// grows into another path, other slits and another shell.
TEST(HingeRepeat, LayoutAndCutOfANoisyBandAreTheSameOnEveryRun)
{
    test::HingeBandShape shape;
    shape.around = 720;
    shape.rows = 175; // 252,000 triangles
    shape.noiseMm = 0.2;
    // One band serves all runs, so a difference can only come from the layout or the cut.
    const auto band = test::hingeBand(shape);
    const AutoHingeLine line = computeAutoHingeLine(band, true, 0.0, true, 32.0, 0.0, 0.0);
    const HingePatternService service;

    const std::vector<double> layout =
        hingeRepeatLayoutCoordinates(service.computeLayout(line.start, line.end, band, HingeParams{}, true));
    // Two empty layouts would compare equal, so the reference must hold something before the
    // comparisons mean anything.
    ASSERT_FALSE(layout.empty());
    const auto first = service.cutMesh(line.start, line.end, band, HingeParams{}, {}, nullptr);
    ASSERT_TRUE(first);
    const HingeRepeatMesh reference = hingeRepeatMesh(first);
    std::printf("cut: %lld points, %lld triangles\n", static_cast<long long>(first->GetNumberOfPoints()),
                static_cast<long long>(first->GetNumberOfPolys()));

    // Three repeats after the reference run, four runs in total.
    for (int repeat = 1; repeat < 4; ++repeat) {
        EXPECT_TRUE(hingeRepeatLayoutCoordinates(
                        service.computeLayout(line.start, line.end, band, HingeParams{}, true)) == layout)
            << "layout of repeat " << repeat;
        const auto again = service.cutMesh(line.start, line.end, band, HingeParams{}, {}, nullptr);
        ASSERT_TRUE(again);
        std::printf("repeat %d: %lld points, %lld triangles\n", repeat,
                    static_cast<long long>(again->GetNumberOfPoints()),
                    static_cast<long long>(again->GetNumberOfPolys()));
        // The counts are checked apart from the contents, so a failure shows by how much the
        // meshes differ in size.
        EXPECT_EQ(again->GetNumberOfPoints(), first->GetNumberOfPoints()) << "repeat " << repeat;
        EXPECT_EQ(again->GetNumberOfPolys(), first->GetNumberOfPolys()) << "repeat " << repeat;
        const HingeRepeatMesh snapshot = hingeRepeatMesh(again);
        // Exact equality of doubles is intended: a difference in the last bit already means that a
        // run took another path. The order of points and triangles counts too.
        EXPECT_TRUE(snapshot.coordinates == reference.coordinates) << "coordinates of repeat " << repeat;
        EXPECT_TRUE(snapshot.cells == reference.cells) << "triangles of repeat " << repeat;
    }
}
