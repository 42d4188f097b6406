/*
 * Drives the curl overlay through its setters without painting a frame, then reads back the actors
 * it exposes: cell colours, visibility, opacity, positions and matrices. Each test builds its own
 * overlay, so no state passes between them. Several tests call a setter twice on one overlay to
 * check that later data replaces earlier data. Only the last test needs a render window, because
 * it checks which renderer holds which actor.
 */
#include "tools/limb/legedge/LegEdgeCurlOverlay.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>
#include <vtkUnsignedCharArray.h>

using namespace fendral::tools::legedge;

namespace {

vtkPolyData* inputOf(vtkActor* actor)
{
    // The actor must already have a mapper. The mapper hands back a general data set, so the cast
    // gives null if it is not poly data. The pointer is borrowed from the pipeline.
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

// n straight polylines of two points each.
std::vector<OverlayPoints> lines(int n)
{
    std::vector<OverlayPoints> out;
    for (int i = 0; i < n; ++i)
        out.push_back({double(i), 0, 0, double(i), 1, 0});
    return out;
}

} // namespace

TEST(LegEdgeCurlOverlay, SegmentsTakeThePaletteAndTheActiveOneIsLighter)
{
    LegEdgeCurlOverlay overlay;
    // An active index of -1 means no segment is active, so all nine stay in the shared actor.
    overlay.setSegments(lines(9), -1);
    EXPECT_FALSE(overlay.activeSegmentActor()->GetVisibility());
    vtkDataArray* colours = inputOf(overlay.segmentsActor())->GetCellData()->GetScalars();
    // Stops here on null, since the following checks dereference the array.
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->GetNumberOfTuples(), 9);
    // Palette channels run from 0 to 1 while the cell scalars are bytes, hence the scaling by 255
    // and the rounding.
    const auto first = LegEdgeCurlOverlay::paletteColour(0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(colours->GetComponent(0, c), std::lround(first[c] * 255.0));
        EXPECT_EQ(colours->GetComponent(8, c), colours->GetComponent(0, c)) << "the ninth reuses the first colour";
    }
    overlay.setSegments(lines(3), 1);
    EXPECT_TRUE(overlay.activeSegmentActor()->GetVisibility());
    // The active segment moves to its own actor, which leaves segments 0 and 2 here.
    EXPECT_EQ(inputOf(overlay.segmentsActor())->GetNumberOfCells(), 2);
    const auto second = LegEdgeCurlOverlay::paletteColour(1);
    // The active colour goes 35% of the way to white: a channel of 0.2 would become 0.2 + 0.8 ×
    // 0.35 = 0.48.
    const double* shown = overlay.activeSegmentActor()->GetProperty()->GetColor();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(shown[c], second[c] + (1.0 - second[c]) * 0.35, 1e-12);
}

TEST(LegEdgeCurlOverlay, ArrowsFollowTheHandlesAndSkipAZeroDirection)
{
    LegEdgeCurlOverlay overlay;
    overlay.setHandles({0, 0, 0, 10, 0, 0, 20, 0, 0}, {0, 0, 1, 0, 0, 0}, 7.2, 0);
    ASSERT_EQ(overlay.handleActors().size(), 2u) << "two directions for three bases";
    vtkActor* active = overlay.handleActors()[0];
    EXPECT_TRUE(active->GetVisibility());
    EXPECT_FALSE(overlay.handleActors()[1]->GetVisibility()) << "a zero direction draws no arrow";
    // Length 2.4 s for the active arrow, centred 1.6 s from its base: it starts at 1.6 s − 1.2 s.
    vtkMatrix4x4* m = active->GetUserMatrix();
    // Column 0 is where the matrix sends the local x axis, so its z part is the arrow's length
    // along the +z direction: 17.28.
    EXPECT_NEAR(m->GetElement(2, 0), 2.4 * 7.2, 1e-12);
    // Column 3 is the translation, here 2.88 along z from a base at the origin.
    EXPECT_NEAR(m->GetElement(2, 3), (1.6 - 1.2) * 7.2, 1e-12);
    EXPECT_EQ(active->GetProperty()->GetOpacity(), 1.0);
    overlay.setHandles({0, 0, 0}, {1, 0, 0}, 7.2, -1);
    EXPECT_TRUE(overlay.handleActors()[0]->GetVisibility());
    EXPECT_EQ(overlay.handleActors()[0]->GetProperty()->GetOpacity(), 0.9);
    // One handle is passed now, yet index 1 is still read: the actor list must not shrink with the
    // handle count.
    EXPECT_FALSE(overlay.handleActors()[1]->GetVisibility());
}

TEST(LegEdgeCurlOverlay, LabelSitsBesideThePointerAndHidingKeepsTheSplitPoints)
{
    LegEdgeCurlOverlay overlay;
    overlay.setLabel(std::string(" CURL 10.0° "), 100, 200);
    const double* position = overlay.labelActor()->GetPosition();
    // The label is offset from the pointer by 18 in x and 14 in y.
    EXPECT_EQ(position[0], 118.0);
    EXPECT_EQ(position[1], 214.0);
    EXPECT_TRUE(overlay.labelActor()->GetVisibility());
    overlay.setMarkers({0, 0, 0, 1, 1, 1}, 1);
    overlay.setSplitPoints({2, 2, 2});
    overlay.setHoverSphere(std::array<double, 3>{1, 2, 3}, 1.6);
    overlay.setVisible(false);
    EXPECT_FALSE(overlay.loopsActor()->GetVisibility());
    EXPECT_FALSE(overlay.markersActor()->GetVisibility());
    EXPECT_FALSE(overlay.labelActor()->GetVisibility());
    EXPECT_FALSE(overlay.hoverSphereActor()->GetVisibility());
    EXPECT_TRUE(overlay.splitPointsActor()->GetVisibility()) << "pending split points are left as they are";
    overlay.setVisible(true);
    EXPECT_TRUE(overlay.loopsActor()->GetVisibility());
    EXPECT_FALSE(overlay.markersActor()->GetVisibility()) << "markers come back through their setter only";
}

TEST(LegEdgeCurlOverlay, ArrowsLiveOnASecondLayerSharingTheCamera)
{
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    window->SetOffScreenRendering(1);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    // The renderer joins the window before attach, which is given only the renderer and has to
    // reach the window through it.
    window->AddRenderer(renderer);
    LegEdgeCurlOverlay overlay;
    overlay.attach(renderer);
    ASSERT_TRUE(overlay.overlayRenderer());
    EXPECT_EQ(window->GetNumberOfLayers(), 2);
    EXPECT_EQ(overlay.overlayRenderer()->GetLayer(), 1);
    // Both layers hold the same camera object, so a camera move keeps the arrows aligned with the
    // scene.
    EXPECT_EQ(overlay.overlayRenderer()->GetActiveCamera(), renderer->GetActiveCamera());
    overlay.setHandles({0, 0, 0}, {0, 1, 0}, 5.0, -1);
    EXPECT_TRUE(overlay.overlayRenderer()->HasViewProp(overlay.handleActors()[0]));
    EXPECT_FALSE(renderer->HasViewProp(overlay.handleActors()[0]));
    EXPECT_TRUE(renderer->HasViewProp(overlay.loopsActor()));
    overlay.detach(renderer);
    EXPECT_FALSE(renderer->HasViewProp(overlay.loopsActor()));
    // Detaching drops the second renderer as well, leaving the window with just the one added
    // above.
    EXPECT_FALSE(overlay.overlayRenderer());
    EXPECT_EQ(window->GetRenderers()->GetNumberOfItems(), 1);
}
