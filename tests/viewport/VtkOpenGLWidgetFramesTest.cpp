#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/FrameTurn.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
#include <string>
#include <vector>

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

namespace {

// Two views side by side in one window, each frame noted with the window paint (an update
// request or an expose of a top-level window) it was drawn in.
class TwoViewFrames : public ::testing::Test, public QObject {
protected:
    struct Frame {
        int view;
        int windowPaint;
    };

    void SetUp() override
    {
        fendral::test::usePrivateXServer();
        REQUIRE_VIEWPORT_APP();
        window_ = std::make_unique<QWidget>();
        window_->resize(520, 200);
        for (int i = 0; i < 2; ++i) {
            views[i] = new VtkOpenGLWidget(window_.get());
            views[i]->setSkipsUnchangedFrames(true);
            auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
            window->SetMultiSamples(0);
            renderers[i] = vtkSmartPointer<vtkRenderer>::New();
            renderers[i]->SetBackground(0.0, 0.0, 0.0);
            window->AddRenderer(renderers[i]);
            spheres[i] = viewport_test::makeSphereActor(10.0);
            spheres[i]->GetProperty()->SetColor(0.7, 0.7, 0.7);
            renderers[i]->AddActor(spheres[i]);
            renderers[i]->ResetCamera();
            views[i]->setRenderWindow(window);
            views[i]->setGeometry(10 + 250 * i, 10, 240, 180);
            noted_[i] = {this, i};
            auto drawn = vtkSmartPointer<vtkCallbackCommand>::New();
            drawn->SetClientData(&noted_[i]);
            drawn->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
                const Noted& noted = *static_cast<Noted*>(data);
                noted.owner->frames.push_back({noted.view, noted.owner->windowPaints_});
            });
            renderers[i]->AddObserver(vtkCommand::StartEvent, drawn);
        }
        QCoreApplication::instance()->installEventFilter(this);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return frameCount(0) > 0 && frameCount(1) > 0; }))
            << "the first frames are drawn";
        QTest::qWait(100);
    }

    void TearDown() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) &&
            (watched == window_.get() || watched == window_->windowHandle()))
            ++windowPaints_;
        return false;
    }

    int frameCount(int view) const
    {
        int count = 0;
        for (const Frame& frame : frames)
            count += frame.view == view ? 1 : 0;
        return count;
    }

    // The frames drawn after both spheres turned red and both views asked for a paint.
    std::vector<Frame> framesOfBothChanged()
    {
        frames.clear();
        for (int i = 0; i < 2; ++i) {
            spheres[i]->GetProperty()->SetColor(1.0, 0.0, 0.0);
            views[i]->update();
        }
        QTest::qWait(300);
        return frames;
    }

    static std::string describe(const std::vector<Frame>& frames)
    {
        std::string text;
        for (const Frame& frame : frames)
            text += "view " + std::to_string(frame.view) + " in paint " + std::to_string(frame.windowPaint) + "; ";
        return text;
    }

    struct Noted {
        TwoViewFrames* owner = nullptr;
        int view = 0;
    };
    std::unique_ptr<QWidget> window_;
    VtkOpenGLWidget* views[2] = {};
    vtkSmartPointer<vtkRenderer> renderers[2];
    vtkSmartPointer<vtkActor> spheres[2];
    Noted noted_[2];
    std::vector<Frame> frames;
    int windowPaints_ = 0;
};

} // namespace

// Views that share a turn draw one frame per turn of the event loop between them; the other
// view shows its last frame until its own turn, then the changed scene. A grab draws at once.
TEST_F(TwoViewFrames, ViewsSharingATurnDrawTheirFramesInTurnsOfTheirOwn)
{
    // Alone, both changed views are drawn in one paint of their window.
    const std::vector<Frame> alone = framesOfBothChanged();
    ASSERT_EQ(alone.size(), 2u) << describe(alone);
    ASSERT_EQ(alone[0].windowPaint, alone[1].windowPaint) << describe(alone);

    FrameTurn turn;
    views[0]->setFrameTurn(&turn);
    views[1]->setFrameTurn(&turn);
    for (int i = 0; i < 2; ++i)
        spheres[i]->GetProperty()->SetColor(0.7, 0.7, 0.7);
    QTest::qWait(300);
    const std::vector<Frame> shared = framesOfBothChanged();
    ASSERT_EQ(shared.size(), 2u) << describe(shared);
    EXPECT_NE(shared[0].view, shared[1].view) << describe(shared);
    EXPECT_NE(shared[0].windowPaint, shared[1].windowPaint) << describe(shared);
    const QImage screen = fendral::test::settledScreenPictureOf(window_.get(), QStringLiteral("two_views_in_turns"));
    for (int i = 0; i < 2; ++i) {
        const QRect area = fendral::test::deviceRectIn(screen, views[i]);
        const QRgb centre = screen.pixel(area.center());
        EXPECT_GT(qRed(centre), 2 * qGreen(centre) + 20) << "view " << i << " shows the red sphere";
    }
    EXPECT_EQ(frames.size(), 2u) << "no frame drawn again: " << describe(frames);

    // Grabs always draw, one after the other in the same turn.
    frames.clear();
    for (int i = 0; i < 2; ++i) {
        spheres[i]->GetProperty()->SetColor(0.0, 0.0, 1.0);
        const QImage grabbed = views[i]->grabFramebuffer();
        const QRgb centre = grabbed.pixel(grabbed.width() / 2, grabbed.height() / 2);
        EXPECT_GT(qBlue(centre), 2 * qRed(centre) + 20) << "grab of view " << i;
    }
    EXPECT_EQ(frames.size(), 2u) << describe(frames);
}
