#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <memory>

using namespace fendral;
using namespace fendral::viewport;

using viewport_test::colourDistance;
using viewport_test::saveArtifact;

namespace {

class VtkWidgetRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::usePrivateXServer();
        REQUIRE_VIEWPORT_APP();
        viewport_test::resetViewportSettings();
        view = std::make_unique<VtkWidget>(nullptr, nullptr, false);
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return view->navCube()->isInitialised(); }));
    }

    // The view's own rendering, offscreen: handy for comparing frames, never enough to say
    // the view is visible.
    QImage grab() { return view->grabFramebuffer(); }

    // The view as the X server shows it, once the last frame has reached the screen.
    QImage screen(const QString& name) { return fendral::test::settledScreenPictureOf(view.get(), name, 300); }

    std::unique_ptr<VtkWidget> view;
};

} // namespace

TEST_F(VtkWidgetRender, MeshAppearsInTheCentreOverTheBackground)
{
    vtkSmartPointer<vtkActor> sphere = viewport_test::makeSphereActor(10.0);
    view->mainRenderingHandler()->renderer()->AddActor(sphere);
    view->mainRenderingHandler()->applyRenderStyle(sphere, 0);
    view->resetCameraToScene();

    const QImage frame = grab();
    saveArtifact(frame, QStringLiteral("viewport_mesh_centre"));
    ASSERT_FALSE(frame.isNull());
    const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
    const QRgb corner = frame.pixel(frame.width() - 4, frame.height() / 2);
    EXPECT_GT(colourDistance(centre, corner), 40.0) << "the mesh must stand out from the background";

    const QImage shown = screen(QStringLiteral("viewport_mesh_centre_screen"));
    ASSERT_EQ(shown.size(), frame.size());
    EXPECT_LT(colourDistance(shown.pixel(shown.width() / 2, shown.height() / 2), centre), 12.0)
        << "the screen shows the mesh the view rendered";
    EXPECT_LT(colourDistance(shown.pixel(shown.width() - 4, shown.height() / 2), corner), 12.0)
        << "the screen shows the view's background";
}

TEST_F(VtkWidgetRender, OrientationCubeIsDrawnInItsCorner)
{
    const QImage withCube = grab();
    saveArtifact(withCube, QStringLiteral("viewport_nav_cube"));
    view->setNavCubeVisible(false);
    const QImage without = grab();
    saveArtifact(without, QStringLiteral("viewport_nav_cube_hidden"));

    // Default viewport (0, 0.68, 0.19, 0.94): the top-left corner of the picture.
    const std::array<double, 4> viewport = view->navCube()->currentViewport();
    const QRect corner(
        QPoint(int(viewport[0] * withCube.width()), int((1.0 - viewport[3]) * withCube.height())),
        QPoint(int(viewport[2] * withCube.width()) - 1, int((1.0 - viewport[1]) * withCube.height()) - 1));
    EXPECT_LT(corner.center().x(), withCube.width() / 4);
    EXPECT_LT(corner.center().y(), withCube.height() / 2);
    int changedInCorner = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < withCube.height(); ++y) {
        for (int x = 0; x < withCube.width(); ++x) {
            const bool changed = colourDistance(withCube.pixel(x, y), without.pixel(x, y)) > 30.0;
            (corner.contains(x, y) ? changedInCorner : changedElsewhere) += changed ? 1 : 0;
        }
    }
    EXPECT_GT(changedInCorner, corner.width() * corner.height() / 8) << "the cube covers part of its corner";
    EXPECT_EQ(changedElsewhere, 0) << "away from the corner nothing changes";

    const QImage shownWithout = screen(QStringLiteral("viewport_nav_cube_hidden_screen"));
    view->setNavCubeVisible(true);
    view->update();
    const QImage shownWith = screen(QStringLiteral("viewport_nav_cube_screen"));
    QString why;
    EXPECT_TRUE(fendral::test::showsVerticalGradient(shownWith, shownWith.rect(), &why)) << why.toStdString();
    EXPECT_GT(fendral::test::shareUnlikeBackground(shownWith, corner, corner.right() + corner.width() / 2), 0.08)
        << "the cube reaches the screen";
    EXPECT_LT(fendral::test::shareUnlikeBackground(shownWithout, corner, corner.right() + corner.width() / 2), 0.02)
        << "without the cube its corner shows the background";
}

TEST_F(VtkWidgetRender, PerformanceTextIsDrawnBottomRight)
{
    const QImage hidden = grab();
    view->setPerfHudVisible(true);
    const QImage shown = grab();
    saveArtifact(shown, QStringLiteral("viewport_perf_hud"));
    int changed = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const bool differs = colourDistance(hidden.pixel(x, y), shown.pixel(x, y)) > 40.0;
            const bool inRegion = x > shown.width() / 2 && y > shown.height() * 3 / 4;
            changed += differs && inRegion;
            changedElsewhere += differs && !inRegion;
        }
    }
    EXPECT_GT(changed, 30) << "the FPS text appears in the bottom-right corner";
    EXPECT_EQ(changedElsewhere, 0);
}

TEST_F(VtkWidgetRender, LightingChangeChangesTheShading)
{
    vtkSmartPointer<vtkActor> sphere = viewport_test::makeSphereActor(10.0);
    view->mainRenderingHandler()->renderer()->AddActor(sphere);
    view->mainRenderingHandler()->applyRenderStyle(sphere, 0);
    view->resetCameraToScene();
    const QImage nominal = grab();
    saveArtifact(nominal, QStringLiteral("viewport_shading_nominal"));

    ui::QmlBridge::instance()->settingsService()->setLightIntensity(20);
    ui::QmlBridge::instance()->settingsService()->setAmbient(5);
    ASSERT_TRUE(
        fendral::test::waitUntil([this]() { return view->mainRenderingHandler()->settings().lightIntensity == 20; }));
    const QImage dim = grab();
    saveArtifact(dim, QStringLiteral("viewport_shading_dim"));
    const QRgb before = nominal.pixel(nominal.width() / 2, nominal.height() / 2);
    const QRgb after = dim.pixel(dim.width() / 2, dim.height() / 2);
    EXPECT_LT(qGray(after) + 20, qGray(before)) << "a weaker key light darkens the lit surface";
}
