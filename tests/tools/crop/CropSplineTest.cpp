/*
 * Checks the crop line from its helper functions up to its undoable edits. The first tests call
 * the shape functions with small inputs that can be worked out by hand. The fixture tests then run
 * a spline on a ball of radius 40: marker positions go in, sampled points come out, and a world
 * point turned into display coordinates stands in for a mouse press. A drag's result becomes a
 * command, and copies of the samples taken before and after show what each step changed. The last
 * test calls a loop command directly and counts the scene's renders and props.
 */
#include "tools/crop/CropSpline.h"

#include "core/commands/CommandManager.h"
#include "geometry/crop/CropSplineShape.h"
#include "geometry/crop/CropTestMeshes.h"
#include "mesh/MarkerHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/crop/CropMarkerCommands.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::crop;
using namespace fendral::geometry::crop;
using namespace commandtest;

// The weights do not drop to zero at the ends: with five samples grabbed at 2, samples 0 and 4
// still get 0.25. A stretch without samples gives an empty list.
TEST(CropSplineShape, SegmentWeightsPeakAtTheGrabbedSampleAndFallTowardsTheAnchors)
{
    const std::vector<double> w = segmentWeights(5, 2);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_DOUBLE_EQ(w[2], 1.0);
    EXPECT_NEAR(w[0], 0.25, 1e-12);
    EXPECT_NEAR(w[4], 0.25, 1e-12);
    EXPECT_LT(w[0], w[1]);
    EXPECT_LT(w[4], w[3]);
    EXPECT_DOUBLE_EQ(segmentWeights(3, 9)[2], 1.0); // clamped to the last sample
    EXPECT_TRUE(segmentWeights(0, 0).empty());
}

TEST(CropSplineShape, SegmentIndicesWrapThroughZeroOnAClosedCurve)
{
    // Both end indices are left out. From 8 to 1 on ten samples the walk passes the end of the
    // list and gives 9, 0; neighbours such as 4 and 5 have nothing between them.
    EXPECT_EQ(segmentIndicesBetween(3, 6, 10), (std::vector<int>{4, 5}));
    EXPECT_EQ(segmentIndicesBetween(8, 1, 10), (std::vector<int>{9, 0}));
    EXPECT_TRUE(segmentIndicesBetween(4, 5, 10).empty());
}

TEST(CropSplineShape, LoopInsertIndexIsTheNearestSegmentIncludingTheClosingOne)
{
    const std::vector<core::Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // The result is the place a new point takes in the list, so the segment from point k to k + 1
    // gives k + 1: {5, -1, 0} is nearest the edge from point 0 to point 1 and gives 1.
    EXPECT_EQ(findLoopInsertIndex(square, {5, -1, 0}), 1);
    EXPECT_EQ(findLoopInsertIndex(square, {11, 5, 0}), 2);
    EXPECT_EQ(findLoopInsertIndex(square, {-1, 5, 0}), 4); // closing segment: appended
    EXPECT_EQ(findLoopInsertIndex({}, {0, 0, 0}), 0);
}

TEST(CropSplineShape, RelaxedSamplesLieOnTheSurfaceAndPinnedOnesStay)
{
    // The surface is the plane z = 0; samples start 5 above it.
    std::vector<core::Vec3> samples;
    for (int i = 0; i < 20; ++i) {
        samples.push_back({double(i), 0.0, 5.0});
    }
    std::vector<bool> pinned(samples.size(), false);
    pinned[0] = pinned[19] = true;
    relaxSamplesOntoSurface(samples, pinned, false, [](const core::Vec3& p, core::Vec3& c) {
        c = {p[0], p[1], 0.0};
        return true;
    });
    EXPECT_DOUBLE_EQ(samples[0][2], 5.0);
    EXPECT_DOUBLE_EQ(samples[19][2], 5.0);
    // Samples 1, 2, 17 and 18 are not checked: they sit beside the pinned ends, which are still 5
    // above the plane.
    for (int i = 3; i < 17; ++i) {
        EXPECT_LT(std::abs(samples[i][2]), 0.05) << i;
    }
}

namespace {

class CropSplineTest : public ::testing::Test {
protected:
    CropSplineTest()
        : workspace(crop_test::icosphere(40.0, 4))
        , spline(CropSplineDeps{nullptr, &workspace.scene, &workspace.module})
    {
        // Presses are given in pixels, so the window size and camera must be fixed before any
        // point is projected. The clipping bounds of 50 each way enclose the ball of radius 40.
        window->SetOffScreenRendering(1);
        window->SetSize(600, 600);
        window->AddRenderer(renderer);
        renderer->GetActiveCamera()->SetPosition(0.0, 0.0, 300.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 0.0);
        renderer->ResetCameraClippingRange(-50, 50, -50, 50, -50, 50);
    }

    void setMarkers(const std::vector<core::Vec3>& centres)
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const auto& c : centres) {
            points->InsertNextPoint(c.data());
        }
        spline.setControlPoints(points);
    }

    // Returns copies, so a result kept from before an edit stays comparable after the line
    // changes. Without a line the result is empty.
    std::vector<core::Vec3> samples() const
    {
        std::vector<core::Vec3> result;
        vtkPolyData* line = spline.sampledPolyline();
        for (vtkIdType i = 0; line && i < line->GetNumberOfPoints(); ++i) {
            const double* p = line->GetPoint(i);
            result.push_back({p[0], p[1], p[2]});
        }
        return result;
    }

    core::Vec3 display(const core::Vec3& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {d[0], d[1], d[2]};
    }

    // The spline holds pointers into the workspace, so the workspace must be declared first: it is
    // then built before the spline and destroyed after it.
    Workspace workspace;
    CropSpline spline;
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
};

// Four markers on the upper half of the sphere, seen from above.
const std::vector<core::Vec3> kMarkers = {{20, 0, 34.64}, {0, 20, 34.64}, {-20, 0, 34.64}, {0, -20, 34.64}};

} // namespace

TEST_F(CropSplineTest, SamplesLieOnTheSurfaceWithOneAnchorPerMarker)
{
    spline.setClosed(true);
    setMarkers(kMarkers);
    const std::vector<core::Vec3> points = samples();
    // 400 steps give 401 points, because a closed curve repeats its first point as its last.
    ASSERT_EQ(points.size(), 401u);
    EXPECT_EQ(spline.anchorIndices().size(), 4u);
    for (const core::Vec3& p : points) {
        // The ball is made of flat triangles whose insides lie slightly below radius 40, hence the
        // tolerance.
        EXPECT_NEAR(core::length(p), 40.0, 0.6);
    }
    const int revision = spline.revision();
    // A single point makes no curve: the call is ignored, and both the revision and the earlier
    // samples stay.
    auto one = vtkSmartPointer<vtkPoints>::New();
    one->InsertNextPoint(0, 0, 40);
    spline.setControlPoints(one);
    EXPECT_EQ(spline.revision(), revision);
    EXPECT_EQ(samples().size(), 401u);
}

TEST_F(CropSplineTest, DraggingAStretchMovesOnlyItAndTheCommandUndoesIt)
{
    spline.setClosed(true);
    setMarkers(kMarkers);
    const std::vector<core::Vec3> before = samples();
    // The sample half-way between the first two anchors.
    const std::vector<int>& anchors = spline.anchorIndices();
    const int middle = (anchors[0] + anchors[1]) / 2;
    const core::Vec3 press = display(before[static_cast<std::size_t>(middle)]);
    core::Vec3 grabbed{};
    ASSERT_TRUE(spline.beginCurveDrag(press[0], press[1], renderer, 10.0, grabbed));
    // A press on a marker's sample starts nothing.
    const core::Vec3 onAnchor = display(before[static_cast<std::size_t>(anchors[1])]);
    spline.dragCurve({5.0, 5.0, 0.0});
    SegmentAdjustment adjustment = spline.takeCurveDragResult();
    ASSERT_TRUE(adjustment.valid);
    const std::vector<core::Vec3> after = samples();
    // Anchors are compared exactly, not within a tolerance: a drag must leave the curve running
    // through its markers.
    for (int anchor : anchors) {
        EXPECT_EQ(after[static_cast<std::size_t>(anchor)], before[static_cast<std::size_t>(anchor)]);
    }
    EXPECT_GT(core::distance(after[static_cast<std::size_t>(middle)], before[static_cast<std::size_t>(middle)]), 3.0);
    EXPECT_NEAR(core::length(after[static_cast<std::size_t>(middle)]), 40.0, 0.6);
    EXPECT_EQ(after.front(), after.back());

    core::CommandManager history;
    // The drag has already changed the curve when the command is executed, so undo has to return
    // to the samples from before the drag, and redo to those after it, both to the last digit.
    ASSERT_TRUE(history.executeCommand(std::make_unique<AdjustCropSegmentCommand>(&spline, adjustment)));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(samples(), before);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(samples(), after);

    // After the markers change the old adjustment no longer applies.
    setMarkers(kMarkers);
    const std::vector<core::Vec3> rebuilt = samples();
    // Setting the same marker positions again still counts as a change. The undo itself succeeds,
    // so the history can step past the outdated command, but the curve must stay as rebuilt.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(samples(), rebuilt);
    EXPECT_FALSE(spline.beginCurveDrag(onAnchor[0], onAnchor[1], renderer, 0.5, grabbed));
}

TEST_F(CropSplineTest, CancelledDragRestoresTheCurveAndAnOpenLineRefusesPressesBeyondItsEnds)
{
    spline.setClosed(false);
    setMarkers({kMarkers[0], kMarkers[1], kMarkers[2]});
    const std::vector<core::Vec3> before = samples();
    const std::vector<int>& anchors = spline.anchorIndices();
    const int middle = (anchors[0] + anchors[1]) / 2;
    const core::Vec3 press = display(before[static_cast<std::size_t>(middle)]);
    core::Vec3 grabbed{};
    ASSERT_TRUE(spline.beginCurveDrag(press[0], press[1], renderer, 10.0, grabbed));
    spline.dragCurve({0.0, 0.0, 8.0});
    spline.cancelCurveDrag();
    EXPECT_EQ(samples(), before);
    // Cancelling also drops the pending result, so no command can be made from an abandoned drag.
    EXPECT_FALSE(spline.takeCurveDragResult().valid);
    // An open line has samples beyond its last marker only if that marker's anchor comes before
    // sample 400, the final one; otherwise there is nothing to press there.
    if (anchors.back() < 400) {
        const core::Vec3 beyond = display(before.back());
        EXPECT_FALSE(spline.beginCurveDrag(beyond[0], beyond[1], renderer, 0.5, grabbed));
    }
}

// A generated loop (the helmet trim line's, a crown circle's) puts in and takes back every one
// of its markers in one step; the scene is redrawn once for it, not once per marker.
TEST_F(CropSplineTest, AGeneratedLoopIsDrawnOnceWhenPutInTakenBackOrRedone)
{
    std::vector<core::Vec3> loop;
    for (int i = 0; i < 24; ++i) {
        const double angle = 2.0 * M_PI * i / 24.0;
        loop.push_back({20.0 * std::cos(angle), 20.0 * std::sin(angle), 34.64});
    }
    mesh::MarkerHandler* markers = workspace.module.markerHandler();
    bool loopClosed = false;
    InjectCropLoopCommand inject(markers, &workspace.scene, &spline, loopClosed, loop, 1.0);

    // The order of the steps matters, since each one starts from the state the step before left
    // behind. The command also updates the caller's loopClosed flag, which is checked after each
    // step.
    const struct {
        const char* step;
        void (InjectCropLoopCommand::*run)();
        std::size_t markers;
        bool closed;
    } steps[] = {{"put in", &InjectCropLoopCommand::execute, 24, true},
                 {"taken back", &InjectCropLoopCommand::undo, 0, false},
                 {"redone", &InjectCropLoopCommand::redo, 24, true}};
    for (const auto& step : steps) {
        const int rendersBefore = workspace.scene.renders;
        (inject.*step.run)();
        EXPECT_EQ(markers->markers.size(), step.markers) << step.step;
        EXPECT_EQ(loopClosed, step.closed) << step.step;
        // With 24 markers this is 1 + 24 + 1 = 26 props; after the undo only the scan is left, 1 +
        // 0 + 0 = 1.
        EXPECT_EQ(workspace.scene.props.size(), 1 + step.markers + (step.markers > 0 ? 1 : 0))
            << step.step << ": the scan, each marker and the curve while there are markers";
        EXPECT_EQ(workspace.scene.renders - rendersBefore, 1) << step.step;
    }
    EXPECT_EQ(samples().size(), 401u) << "the closed curve runs through the markers again";
}
