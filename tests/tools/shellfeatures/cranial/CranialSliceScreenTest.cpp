// The slice line as the user sees it: drawn by the cranial slice handler in the program's 3D
// view over a head, moved with the slice, gone with the step; pictures from the X screen.
#include "ScanCorpus.h"
#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ManualDispatcher.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"
#include "viewport/InputEvents.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QTest>
#include <QThreadPool>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cstdlib>
#include <memory>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// The section line's green, whatever the shading: clearly greener than red and blue.
bool sliceScreenGreen(QRgb pixel)
{
    return qGreen(pixel) > qRed(pixel) + 50 && qGreen(pixel) > qBlue(pixel) + 40;
}

struct GreenRows {
    int count = 0;
    double meanRow = 0.0;
};

GreenRows sliceScreenGreenRows(const QImage& picture, const QRect& area)
{
    GreenRows rows;
    double sum = 0.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (sliceScreenGreen(picture.pixel(x, y))) {
                ++rows.count;
                sum += y;
            }
        }
    }
    rows.meanRow = rows.count > 0 ? sum / rows.count : 0.0;
    return rows;
}

} // namespace

TEST(CranialSliceScreen, TheSliceLineShowsOverTheHeadFollowsTheSliceAndLeavesWithTheStep)
{
    if (!test::startShellFeatureScreenApp()) {
        GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
    }
    core::EventBus bus;
    viewport::VtkWidget view(nullptr, nullptr, false);
    view.resize(480, 400);
    view.show();
    ASSERT_TRUE(test::waitUntil([&view]() { return view.navCube()->isInitialised(); }));
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    ASSERT_NE(renderer, nullptr);

    // A head 180 mm tall, grey, seen from the front with z up.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 90.0, 40, 80);
    corpus::addScanNoise(head, 0.2, 0.3, 7u);
    mesh::MeshModule meshes(&bus);
    meshes.meshHandler()->setMesh("default", mesh::Mesh(head));
    mesh::Mesh* working = meshes.meshHandler()->getMesh("default");
    working->actor->GetProperty()->SetColor(0.75, 0.75, 0.75);
    renderer->AddActor(working->actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetPosition(0.0, -600.0, 0.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCamera();

    test::ManualDispatcher dispatcher;
    HsdSliceHandlerDeps deps;
    deps.bus = &bus;
    deps.meshModule = &meshes;
    deps.dispatcher = &dispatcher;
    deps.mainRenderer = [renderer]() { return renderer; };
    HsdSliceHandler handler(std::move(deps));
    handler.subscribeToEvents();

    const auto showAndTake = [&](const QString& name) {
        view.sceneView()->render();
        return test::settledScreenPictureOf(&view, name);
    };
    const QImage before = showAndTake(QStringLiteral("cranial_slice_closed"));
    const QRect area = test::deviceRectIn(before, &view);
    EXPECT_EQ(sliceScreenGreenRows(before, area).count, 0);

    bus.publish(HsdCranialStepActiveChangedEvent{true});
    dispatcher.runAll();
    QThreadPool::globalInstance()->waitForDone();
    dispatcher.runAll();
    ASSERT_TRUE(handler.prepared());
    const GreenRows middle = sliceScreenGreenRows(showAndTake(QStringLiteral("cranial_slice_middle")), area);
    // The slice at mid height crosses the head's whole width (about 140 mm of the view).
    EXPECT_GT(middle.count, 150);
    EXPECT_NEAR(middle.meanRow, area.center().y(), 0.1 * area.height());

    bus.publish(viewport::HsdSliceZChangedEvent{handler.sliceZ() + 50.0});
    const GreenRows raised = sliceScreenGreenRows(showAndTake(QStringLiteral("cranial_slice_raised")), area);
    EXPECT_GT(raised.count, 100);
    EXPECT_LT(raised.meanRow, middle.meanRow - 0.1 * area.height()) << "50 mm higher is higher on the screen";

    bus.publish(HsdCranialStepActiveChangedEvent{false});
    EXPECT_EQ(sliceScreenGreenRows(showAndTake(QStringLiteral("cranial_slice_left")), area).count, 0);
}
