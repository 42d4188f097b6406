/*
 * Checks the pictures taken for the helmet report by driving a real on-screen 3D view and counting
 * strongly coloured pixels in the results. Each test builds a scene whose handler draws into that
 * view, then publishes a request carrying a shared, empty result object. The result is read
 * straight after the publish, so the handler must fill it before the call returns. Without a
 * display for OpenGL the tests are skipped.
 */
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "support/ManualDispatcher.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineTestScene.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/ReportViewCapture.h"
#include "tools/helmet/ReportViewTestApp.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// Pixels whose channels spread by more than 60: the clearance colours, not the grey head.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The subtraction binds before the comparison, so each pixel adds 1 or 0. For example
            // (200, 120, 60) spreads by 140 and counts, a grey (180, 180, 180) spreads by 0, and a
            // spread of exactly 60 does not count.
            count += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60 ? 1 : 0;
        }
    }
    return count;
}

std::vector<std::string> namesOf(const std::vector<report::NamedViewImage>& views)
{
    std::vector<std::string> names;
    for (const report::NamedViewImage& view : views) {
        // A non-fatal check, so one empty picture is reported by name and the remaining views are
        // still examined. Callers that use only the size of the result rely on this check too.
        EXPECT_FALSE(view.image.isNull()) << view.name;
        names.push_back(view.name);
    }
    return names;
}

// A shown 3D view and the pipeline's handler taking its pictures, the head scan in the view.
struct PicturedScene {
    PicturedScene()
    {
        view.resize(480, 360);
        view.show();
        // Fatal gtest assertions cannot be used in a constructor, so the outcome of the wait is
        // kept for the test to assert.
        shown = fendral::test::waitUntil([this]() { return view.navCube()->isInitialised(); });
        renderer = view.mainRenderingHandler()->renderer();
        HelmetPipelineDeps deps = scene.deps();
        deps.view = view.sceneView();
        deps.widget = &view;
        // The assignment destroys the handler the scene came with; this one gets the real view and
        // widget instead, and subscribes afterwards.
        scene.handler = std::make_unique<HelmetShellPipelineHandler>(deps);
        scene.handler->subscribeToEvents();
        view.sceneView()->addProp(scene.mesh("default")->actor);
    }

    // Declared before the scene so that it is destroyed after it: the scene owns the handler,
    // which was given this widget's address.
    viewport::VtkWidget view{nullptr, nullptr, false};
    bool shown = false;
    vtkRenderer* renderer = nullptr;
    test::HelmetPipelineScene scene;
};

TEST(HelmetReportViews, HeadViewsAlwaysAndClearanceViewsAfterAFitWithTheCameraPutBack)
{
    if (!fendral::test::reportViewTestApp())
        GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
    PicturedScene pictured;
    ASSERT_TRUE(pictured.shown);
    vtkRenderer* renderer = pictured.renderer;
    test::HelmetPipelineScene& scene = pictured.scene;
    renderer->ResetCamera();
    double positionBefore[3];
    renderer->GetActiveCamera()->GetPosition(positionBefore);

    auto views = std::make_shared<report::CapturedViews>();
    scene.events.bus->publish(HelmetReportViewsRequestedEvent{views});
    EXPECT_EQ(namesOf(views->headViews), (std::vector<std::string>{"front", "back", "right", "left"}));
    EXPECT_TRUE(views->clearanceViews.empty()) << "no fit yet";
    double positionAfter[3];
    renderer->GetActiveCamera()->GetPosition(positionAfter);
    // Exact equality, without a tolerance: the saved camera position has to be put back, not
    // recomputed.
    EXPECT_EQ(std::vector<double>(positionBefore, positionBefore + 3),
              std::vector<double>(positionAfter, positionAfter + 3));

    // A fit of the head in a liner 2 mm outside it.
    scene.module.meshHandler()->setMesh("helmetLiner", mesh::Mesh(test::scanLikeHead(2.0)));
    scene.design.setLinerInnerReady(true, true);
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    // The fit runs as a pipeline step, so its result is in the design only once the step has
    // finished.
    scene.finishStep();
    ASSERT_TRUE(scene.design.snapshot().fitPresent);

    auto withFit = std::make_shared<report::CapturedViews>();
    scene.events.bus->publish(HelmetReportViewsRequestedEvent{withFit});
    EXPECT_EQ(namesOf(withFit->headViews).size(), 4u);
    EXPECT_EQ(namesOf(withFit->clearanceViews), (std::vector<std::string>{"top", "back", "right", "left"}));
    for (const report::NamedViewImage& map : withFit->clearanceViews) {
        // At least a twentieth of the picture must be coloured: for 480 by 360 pixels, more than
        // 8640.
        EXPECT_GT(colouredPixels(map.image), map.image.width() * map.image.height() / 20) << map.name;
    }
    for (const report::NamedViewImage& head : withFit->headViews) {
        // The head pictures must stay nearly grey even with a fit present: for 480 by 360 pixels,
        // fewer than 3456 coloured ones.
        EXPECT_LT(colouredPixels(head.image), head.image.width() * head.image.height() / 50) << head.name;
    }
}

// On the zones, liner and shell road the exported helmet is the built shell: once it is built,
// the report's views show it (drawn red here), not the head scan under it.
TEST(HelmetReportViews, ThePipelinesViewsShowTheBuiltShell)
{
    if (!fendral::test::reportViewTestApp())
        GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
    PicturedScene pictured;
    ASSERT_TRUE(pictured.shown);
    viewport::VtkWidget& view = pictured.view;
    vtkRenderer* renderer = pictured.renderer;
    test::HelmetPipelineScene& scene = pictured.scene;
    scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(test::scanLikeHead(6.0)));
    mesh::Mesh* shell = scene.mesh(kShellMeshName);
    shell->actor->GetProperty()->SetColor(0.9, 0.1, 0.1);
    view.sceneView()->addProp(shell->actor);
    renderer->ResetCamera();
    scene.design.setLinerInnerReady(true, true);

    // Each call uses a fresh result object, so the later request leaves the earlier pictures
    // untouched.
    const auto picture = [&scene]() {
        auto views = std::make_shared<report::CapturedViews>();
        scene.events.bus->publish(HelmetReportViewsRequestedEvent{views});
        return views;
    };
    const auto notBuilt = picture();
    // Without this count an empty list would let the loop below pass having checked nothing.
    ASSERT_EQ(namesOf(notBuilt->headViews).size(), 4u);
    for (const report::NamedViewImage& head : notBuilt->headViews)
        EXPECT_LT(colouredPixels(head.image), head.image.width() * head.image.height() / 50)
            << "the scan: " << head.name;

    // Only this flag changes between the two requests. The red shell was already in the mesh model
    // and the view, so its presence alone must not bring it into the pictures.
    scene.design.setShellBuilt(true);
    const auto built = picture();
    ASSERT_EQ(namesOf(built->headViews).size(), 4u);
    for (const report::NamedViewImage& head : built->headViews)
        EXPECT_GT(colouredPixels(head.image), head.image.width() * head.image.height() / 20)
            << "the shell: " << head.name;
}

} // namespace
