// Hovers that pick what is under the pointer in a real 3D view, with the pointer moved on the
// X screen: a hover that changes nothing on the screen leaves the view's frame as it was, one
// that lights what it is over draws it.

#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/ViewCoordinates.h"
#include "support/HoverWithPaints.h"
#include "support/RenderCounter.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

using fendral::test::RenderCounter;

// Where a display point of the view shows in the widget, in its logical pixels.
QPoint widgetPointOf(const VtkWidget& view, double x, double y)
{
    const double ratio = view.devicePixelRatioF();
    return QPointF(x / ratio, (view.deviceSize().height() - 1 - y) / ratio).toPoint();
}

class HoverFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!viewport_test::startViewportApp(true))
            GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
        viewport_test::resetViewportSettings();
        view = std::make_unique<VtkWidget>(nullptr, &bus, false);
        view->resize(640, 480);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return view->navCube()->isInitialised(); }));
    }

    // An arrow 40 long in the scene, along +X from the position (along -Z once turned).
    vtkSmartPointer<vtkActor> addArrow(double x, double z, bool turned)
    {
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(arrowShape->GetOutputPort());
        auto arrow = vtkSmartPointer<vtkActor>::New();
        arrow->SetMapper(mapper);
        arrow->SetScale(40.0);
        if (turned)
            arrow->RotateY(-90.0);
        arrow->SetPosition(x, 0.0, z);
        view->sceneView()->addProp(arrow);
        return arrow;
    }

    // The camera 200 in front of the point (x, 0, z), looking along +Y with +Z up.
    void lookAt(double x, double z)
    {
        vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(x, 0.0, z);
        camera->SetPosition(x, -200.0, z);
        camera->SetViewUp(0.0, 0.0, 1.0);
        renderer->ResetCameraClippingRange();
        view->update();
        QTest::qWait(300);
    }

    QPoint widgetPointOfWorld(double x, double y, double z) const
    {
        const double world[3] = {x, y, z};
        const core::Vec3 display = mesh::worldToDisplay(view->mainRenderingHandler()->renderer(), world);
        return widgetPointOf(*view, display[0], display[1]);
    }

    core::EventBus bus;
    std::unique_ptr<VtkWidget> view;
    vtkNew<vtkArrowSource> arrowShape;
};

} // namespace

// A hover over the cube picks the region under the pointer; moving over one face changes
// nothing on the screen and leaves the frame as it was, moving onto another region lights it.
TEST_F(HoverFrames, HoveringOverOneCubeFaceLeavesTheFrameAsItWas)
{
    NavCube* cube = view->navCube();
    const std::array<double, 4> viewport = cube->currentViewport();
    const QSize device = view->deviceSize();
    const auto [cx, cy] = viewport_test::navCubeCentre(*cube, device);
    const int face = cube->pickRegion(cx, cy);
    ASSERT_GE(face, 0);
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOf(*view, cx, cy)}));
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return cube->hoveredRegion() == face; }, 10000));
    QTest::qWait(200);

    RenderCounter renders(view->renderWindow());
    constexpr int kMoves = 40;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move) {
        const double angle = move * 0.4;
        const int x = cx + int(std::lround(4.0 * std::cos(angle)));
        const int y = cy + int(std::lround(4.0 * std::sin(angle)));
        ASSERT_EQ(cube->pickRegion(x, y), face) << "the path stays on the face";
        path.push_back(widgetPointOf(*view, x, y));
    }
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), path));
    EXPECT_EQ(cube->hoveredRegion(), face);
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    // Towards the cube's corner, onto the first other region: it is lit.
    int other = face;
    int x = cx;
    int y = cy;
    while (other == face && x < int(viewport[2] * device.width())) {
        ++x;
        ++y;
        other = cube->pickRegion(x, y);
    }
    ASSERT_NE(other, face);
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOf(*view, x, y)}));
    EXPECT_TRUE(fendral::test::waitUntil([&]() { return cube->hoveredRegion() == other; }, 10000));
    EXPECT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the lit region is drawn";
}

// The limb arrow is lit while the pointer is on it: every hover picks it. Hovers beside it
// leave the frame as it was; one onto it draws it lit.
TEST_F(HoverFrames, HoveringBesideTheLimbArrowLeavesTheFrameAsItWas)
{
    std::array<vtkSmartPointer<vtkActor>, 2> arrows;
    for (int i = 0; i < 2; ++i)
        arrows[i] = addArrow(i * 12.0, 0.0, true);
    view->interactorStyle()->limbArrowDrag.arrows = arrows;
    lookAt(6.0, 20.0);

    RenderCounter renders(view->renderWindow());
    constexpr int kMoves = 40;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move)
        path.push_back(widgetPointOfWorld(40.0 + move * 0.5, 0.0, 5.0 + move * 0.8));
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), path));
    EXPECT_FALSE(view->interactorStyle()->limbArrowDrag.hovered());
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOfWorld(0.0, 0.0, 20.0)}));
    EXPECT_TRUE(fendral::test::waitUntil([&]() { return view->interactorStyle()->limbArrowDrag.hovered(); }, 10000));
    EXPECT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the lit arrow is drawn";
}

// The anchor arrows show no highlight: a hover onto one turns the pointer into a hand, which
// the window system draws, and leaves the frame as it was.
TEST_F(HoverFrames, HoveringOntoAndOffAnAnchorArrowChangesTheCursorWithoutDrawing)
{
    for (int i = 0; i < 4; ++i)
        view->interactorStyle()->anchorArrowDrag.arrows[i] = addArrow(0.0, i * 12.0, false);
    lookAt(20.0, 18.0);

    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOfWorld(60.0, 0.0, -20.0)}));
    QTest::qWait(200);
    ASSERT_NE(view->cursor().shape(), Qt::PointingHandCursor);
    RenderCounter renders(view->renderWindow());
    std::vector<QPoint> onto;
    for (int move = 0; move < 10; ++move)
        onto.push_back(widgetPointOfWorld(60.0 - 3.0 * move, 0.0, 12.0));
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), onto));
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor) << "the pointer over the arrow is a hand";
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOfWorld(60.0, 0.0, -20.0)}));
    EXPECT_NE(view->cursor().shape(), Qt::PointingHandCursor) << "the hand stays after the pointer left the arrow";
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";
}

// The corner axes, when shown, watch every move over the view for a press on them; moves away
// from them leave the frame as it was, one onto them draws their outline.
TEST_F(HoverFrames, HoveringAwayFromTheCornerAxesLeavesTheFrameAsItWas)
{
    view->sceneView()->addProp(viewport_test::makeSphereActor(40.0));
    vtkOrientationMarkerWidget* corner = view->cornerAxesWidget();
    corner->SetEnabled(1);
    ASSERT_TRUE(corner->GetInteractive());
    view->update();
    QTest::qWait(300);

    RenderCounter renders(view->renderWindow());
    const QSize device = view->deviceSize();
    constexpr int kMoves = 40;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move)
        path.push_back(
            widgetPointOf(*view, device.width() * (0.3 + 0.008 * move), device.height() * (0.4 + 0.005 * move)));
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), path));
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    // Into the corner the axes sit in (the view's right fifth, bottom fifth).
    const double* place = corner->GetViewport();
    const double x = device.width() * (place[0] + place[2]) / 2.0;
    const double y = device.height() * (place[1] + place[3]) / 2.0;
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), {widgetPointOf(*view, x, y)}));
    EXPECT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the outline is drawn";

    // Further moves inside the corner keep the same outline.
    QTest::qWait(300);
    const int drawn = renders.count;
    std::vector<QPoint> inside;
    for (int move = 0; move < 10; ++move)
        inside.push_back(widgetPointOf(*view, x + move, y + move % 3));
    ASSERT_TRUE(fendral::test::hoverWithPaints(view.get(), inside));
    EXPECT_EQ(renders.count, drawn) << "the view drew the same outline again";
}
