/*
 * Builds the preview strip of a cut along an open line and checks its extent, its width and when
 * it can be rebuilt. The first build stores a preparation in the session; a later width change
 * reads it from there instead of taking mesh and line again. That works only after a successful
 * build whose line ends were not extended, so the build must come first.
 */
#include "geometry/crop/BandPreview.h"

#include "CropTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>

using namespace fendral;

using namespace fendral::geometry::crop;
using namespace crop_test;

namespace {

vtkSmartPointer<vtkPolyData> axialLine(double radius, double from, double to)
{
    std::vector<std::array<double, 3>> points;
    // The small slack keeps the last point when z has picked up rounding error; -20 to 20 gives 41
    // points.
    for (double z = from; z <= to + 1e-9; z += 1.0) {
        points.push_back({radius, 0.0, z});
    }
    return polyline(points);
}

// Every band cell has a point within the half-width of the line.
bool everyCellNearTheLine(vtkPolyData* band, double halfWidth)
{
    vtkDataArray* kerf = band->GetPointData()->GetArray("kerf");
    for (vtkIdType c = 0; c < band->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        band->GetPolys()->GetCellAtId(c, size, ids);
        bool near = false;
        for (vtkIdType j = 0; j < size; ++j) {
            // The kerf array holds a signed distance per point, hence the absolute value. One
            // point inside is enough, because cells at the edge of the strip reach beyond it.
            near = near || std::abs(kerf->GetTuple1(ids[j])) < halfWidth;
        }
        if (!near) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(BandPreview, StripFollowsTheLineAndAWiderWidthReusesThePreparation)
{
    auto cylinder = openCylinder(40.0, 100.0, 360, 100);
    OpenBandPreviewSession session;
    const auto narrow = buildBandPreview(session, cylinder, axialLine(40.0, -20.0, 20.0), 2.0);
    ASSERT_TRUE(narrow.ok);
    // The reported width is half the requested one: 2.0 gives 1.0, and 6.0 below gives 3.0.
    EXPECT_DOUBLE_EQ(narrow.width, 1.0);
    ASSERT_NE(narrow.polyData->GetPointData()->GetArray("kerf"), nullptr);
    EXPECT_TRUE(everyCellNearTheLine(narrow.polyData, 1.0));
    // The band shares the mesh's points: measure the points its cells use.
    double lowest = 1e9;
    double highest = -1e9;
    for (vtkIdType c = 0; c < narrow.polyData->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        narrow.polyData->GetPolys()->GetCellAtId(c, size, ids);
        for (vtkIdType j = 0; j < size; ++j) {
            lowest = std::min(lowest, narrow.polyData->GetPoint(ids[j])[2]);
            highest = std::max(highest, narrow.polyData->GetPoint(ids[j])[2]);
        }
    }
    // The line ends at z = -20 and the half-width adds 1. The tolerance of 1.5 leaves room for
    // whole cells, which are 1 high.
    EXPECT_NEAR(lowest, -21.0, 1.5) << "the strip ends round about the line's end";
    EXPECT_NEAR(highest, 21.0, 1.5);
    EXPECT_FALSE(session.prepared().endsExtended);

    const auto wide = rebuildBandPreviewForWidth(session, 6.0);
    ASSERT_TRUE(wide.ok);
    EXPECT_DOUBLE_EQ(wide.width, 3.0);
    // Three times the width should give about three times the cells; twice is the floor.
    EXPECT_GT(wide.polyData->GetNumberOfCells(), 2 * narrow.polyData->GetNumberOfCells());
    EXPECT_TRUE(everyCellNearTheLine(wide.polyData, 3.0));
}

TEST(BandPreview, NoPreviewForClosedLinesZeroWidthOrExtendedEnds)
{
    auto sphere = icosphere(80.0, 4);
    OpenBandPreviewSession session;
    EXPECT_FALSE(buildBandPreview(session, sphere, circleLoop(0, 0, 0, 80.0), 2.0).ok);
    auto line = axialLine(40.0, -20.0, 20.0);
    EXPECT_FALSE(buildBandPreview(session, sphere, line, 0.0).ok);
    // The failed build still records its line in the session, but leaves no usable preparation, so
    // the rebuild fails as well.
    EXPECT_EQ(session.line(), line.Get());
    EXPECT_FALSE(session.prepared().ok);
    EXPECT_FALSE(rebuildBandPreviewForWidth(session, 2.0).ok);

    // A line reaching the tube's rims is extended past them: a new width needs a new build.
    auto cylinder = openCylinder(40.0, 100.0, 360, 100);
    EXPECT_TRUE(buildBandPreview(session, cylinder, axialLine(40.0, -50.0, 50.0), 2.0).ok);
    EXPECT_TRUE(session.prepared().endsExtended);
    EXPECT_FALSE(rebuildBandPreviewForWidth(session, 4.0).ok);
}
