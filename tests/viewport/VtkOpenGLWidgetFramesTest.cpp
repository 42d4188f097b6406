#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <functional>
#include <memory>

using namespace fendral::viewport;
using viewport_test::colourDistance;

namespace {

// One view of a grey sphere on a black background, counting its renders.
class ViewFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::usePrivateXServer();
        REQUIRE_VIEWPORT_APP();
        // Inside a window, as the screens show views.
        window_ = std::make_unique<QWidget>();
        window_->resize(260, 200);
        view = new VtkOpenGLWidget(window_.get());
        auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
        window->SetMultiSamples(0);
        renderer = vtkSmartPointer<vtkRenderer>::New();
        renderer->SetBackground(0.0, 0.0, 0.0);
        window->AddRenderer(renderer);
        sphere = viewport_test::makeSphereActor(10.0);
        sphere->GetProperty()->SetColor(0.7, 0.7, 0.7);
        renderer->AddActor(sphere);
        renderer->ResetCamera();
        auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
        counter->SetClientData(&renders);
        counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
        renderer->AddObserver(vtkCommand::StartEvent, counter);
        view->setRenderWindow(window);
        view->setGeometry(10, 10, 240, 180);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return renders > 0; })) << "the first frame is drawn";
    }

    // The renders one paint asked for makes.
    int rendersOfOneRepaint()
    {
        const int before = renders;
        view->update();
        QTest::qWait(60);
        return renders - before;
    }

    QRgb centre() const
    {
        const QImage frame = view->grabFramebuffer();
        return frame.pixel(frame.width() / 2, frame.height() / 2);
    }

    std::unique_ptr<QWidget> window_;
    VtkOpenGLWidget* view = nullptr;
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<vtkActor> sphere;
    int renders = 0;
};

} // namespace

TEST_F(ViewFrames, AViewThatSkipsUnchangedFramesRendersOnlyAChangedScene)
{
    view->setSkipsUnchangedFrames(true);
    rendersOfOneRepaint();
    EXPECT_EQ(rendersOfOneRepaint(), 0) << "nothing changed since the last frame";
    const QRgb grey = centre();
    EXPECT_GT(qGray(grey), 60) << "the unchanged frame still shows the sphere";

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::function<bool(QRgb)> shown;
    };
    const Change changes[] = {
        {"the sphere turned red", [&] { sphere->GetProperty()->SetColor(1.0, 0.0, 0.0); },
         [](QRgb c) { return qRed(c) > 2 * qGreen(c) + 20; }},
        {"the camera turned away from the sphere",
         [&] {
             vtkCamera* camera = renderer->GetActiveCamera();
             double eye[3];
             camera->GetPosition(eye);
             camera->SetFocalPoint(eye[0] + 100.0, eye[1], eye[2]);
         },
         [](QRgb c) { return qGray(c) < 20; }},
        {"the camera back on the sphere", [&] { renderer->ResetCamera(); }, [](QRgb c) { return qRed(c) > 60; }},
        {"the background turned blue", [&] { renderer->SetBackground(0.0, 0.0, 1.0); },
         [](QRgb c) { return qRed(c) > 60; }},
        {"the sphere removed", [&] { renderer->RemoveActor(sphere); }, [](QRgb c) { return qBlue(c) > 200; }},
        {"the view resized", [&] { view->resize(220, 170); }, [](QRgb c) { return qBlue(c) > 200; }},
    };
    for (const Change& change : changes) {
        // Counted from the change on: a resize draws its frame while it is handled.
        const int before = renders;
        change.apply();
        rendersOfOneRepaint();
        EXPECT_GE(renders - before, 1) << change.what;
        EXPECT_TRUE(change.shown(centre())) << change.what;
        EXPECT_EQ(rendersOfOneRepaint(), 0) << "drawn once after " << change.what;
    }
}

// Without the skip, a paint of Qt's own that finds the scene as it was drawn shows the last
// frame; a requested frame is drawn also when the change marked nothing modified, and any
// number of requests before the paint draw it once.
TEST_F(ViewFrames, RequestsBeforeOnePaintDrawOneFrameAndAnUnchangedRepaintDrawsNone)
{
    rendersOfOneRepaint();
    EXPECT_EQ(rendersOfOneRepaint(), 0) << "nothing changed since the last frame";
    EXPECT_GT(qGray(centre()), 60) << "the unchanged frame still shows the sphere";

    // The background changed behind the renderer's back: only a request draws it.
    renderer->GetBackground()[2] = 1.0;
    EXPECT_EQ(rendersOfOneRepaint(), 0) << "a change that marks nothing is not seen by a repaint";
    int before = renders;
    for (int k = 0; k < 5; ++k)
        view->requestFrame();
    EXPECT_EQ(renders, before) << "requests draw nothing before the paint";
    QTest::qWait(60);
    EXPECT_EQ(renders - before, 1) << "five requests, one frame";
    EXPECT_FALSE(view->frameRequested());
    renderer->RemoveActor(sphere);
    view->requestFrame();
    QTest::qWait(60);
    EXPECT_GT(qBlue(centre()), 200) << "the frame shows the last state";

    // A frame asked for only if something changed.
    before = renders;
    view->requestFrameIfChanged();
    QTest::qWait(60);
    EXPECT_EQ(renders, before) << "nothing changed: no frame";
    renderer->AddActor(sphere);
    view->requestFrameIfChanged();
    QTest::qWait(60);
    EXPECT_EQ(renders - before, 1);
    EXPECT_GT(qRed(centre()), 60) << "the sphere is back";
}

// A resize is drawn once at the new size, together with a frame asked for while it is handled.
TEST_F(ViewFrames, AResizeDrawsOneFrameAtTheNewSize)
{
    QTest::qWait(100);
    const int before = renders;
    view->resize(200, 150);
    view->requestFrame();
    QTest::qWait(100);
    EXPECT_EQ(renders - before, 1);
    EXPECT_EQ(renderer->GetRenderWindow()->GetSize()[0], view->deviceSize().width());
    EXPECT_GT(qGray(centre()), 60);
    EXPECT_EQ(rendersOfOneRepaint(), 0) << "drawn once";
}

// A hidden view draws nothing on requests, and shows the last state once shown again.
TEST_F(ViewFrames, AHiddenViewDrawsTheLastStateOnceShown)
{
    window_->hide();
    QTest::qWait(60);
    const int before = renders;
    sphere->GetProperty()->SetColor(1.0, 0.0, 0.0);
    view->requestFrame();
    view->requestFrame();
    QTest::qWait(100);
    EXPECT_EQ(renders, before) << "nothing is drawn while hidden";
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QTest::qWait(100);
    EXPECT_EQ(renders - before, 1);
    const QRgb shown = centre();
    EXPECT_GT(qRed(shown), 2 * qGreen(shown) + 20) << "the red sphere, not the grey frame drawn before";
}
