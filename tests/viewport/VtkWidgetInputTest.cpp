#include "support/TestEnvironment.h"
#include "viewport/QtVtkInput.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindowInteractor.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

struct SeenEvent {
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    bool control = false;
    bool shift = false;
    std::string keySym;
};

// Records every interactor event of interest with the event position VTK saw.
class InteractorRecorder {
public:
    explicit InteractorRecorder(vtkRenderWindowInteractor* interactor)
        : interactor_(interactor)
    {
        callback_->SetCallback(&InteractorRecorder::record);
        callback_->SetClientData(this);
        for (unsigned long id :
             {vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, vtkCommand::RightButtonPressEvent,
              vtkCommand::MiddleButtonPressEvent, vtkCommand::MouseMoveEvent, vtkCommand::MouseWheelForwardEvent,
              vtkCommand::MouseWheelBackwardEvent, vtkCommand::KeyPressEvent}) {
            interactor->AddObserver(id, callback_, 10.0f);
        }
    }
    ~InteractorRecorder() { interactor_->RemoveObserver(callback_); }

    std::vector<SeenEvent> events;

private:
    static void record(vtkObject* caller, unsigned long id, void* self, void*)
    {
        auto* interactor = static_cast<vtkRenderWindowInteractor*>(caller);
        SeenEvent seen;
        seen.id = id;
        seen.x = interactor->GetEventPosition()[0];
        seen.y = interactor->GetEventPosition()[1];
        seen.control = interactor->GetControlKey() != 0;
        seen.shift = interactor->GetShiftKey() != 0;
        seen.keySym = interactor->GetKeySym() ? interactor->GetKeySym() : "";
        static_cast<InteractorRecorder*>(self)->events.push_back(seen);
    }

    vtkRenderWindowInteractor* interactor_;
    vtkSmartPointer<vtkCallbackCommand> callback_ = vtkSmartPointer<vtkCallbackCommand>::New();
};

class VtkWidgetInput : public ::testing::Test {
protected:
    void start()
    {
        view = std::make_unique<VtkWidget>(nullptr, nullptr, false);
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));
        recorder = std::make_unique<InteractorRecorder>(view->interactor());
    }

    QPoint expectedDisplay(QPoint logical) const
    {
        const double ratio = view->devicePixelRatioF();
        const int deviceHeight = int(std::lround(view->height() * ratio));
        return {int(std::lround(logical.x() * ratio)), deviceHeight - int(std::lround(logical.y() * ratio)) - 1};
    }

    void sendWheel(QPoint position, int delta)
    {
        QWheelEvent wheel(QPointF(position), QPointF(view->mapToGlobal(position)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
    }

    std::unique_ptr<VtkWidget> view;
    std::unique_ptr<InteractorRecorder> recorder;
};

} // namespace

TEST(QtVtkInput, DisplayPositionFlipsYAndAppliesTheRatio)
{
    EXPECT_EQ(vtkDisplayPosition(QPointF(0, 0), 1.0, 300), QPoint(0, 299));
    EXPECT_EQ(vtkDisplayPosition(QPointF(10, 20), 1.0, 300), QPoint(10, 279));
    EXPECT_EQ(vtkDisplayPosition(QPointF(10, 20), 2.0, 600), QPoint(20, 559));
    EXPECT_EQ(vtkDisplayPosition(QPointF(10.5, 20.25), 1.5, 450), QPoint(16, 419));
    EXPECT_EQ(vtkDisplayPosition(QPointF(10, 20), 0.0, 300), QPoint(10, 279)) << "a ratio not above 0 counts as 1";
}

TEST(QtVtkInput, KeySymbolsAndWheelNotches)
{
    EXPECT_STREQ(vtkKeySymbol(Qt::Key_A), "a");
    EXPECT_STREQ(vtkKeySymbol(Qt::Key_7), "7");
    EXPECT_STREQ(vtkKeySymbol(Qt::Key_Escape), "Escape");
    EXPECT_STREQ(vtkKeySymbol(Qt::Key_Backspace), "BackSpace");
    EXPECT_EQ(vtkKeySymbol(Qt::Key_F13), nullptr);

    WheelStepAccumulator wheel;
    EXPECT_EQ(wheel.add(120), 1);
    EXPECT_EQ(wheel.add(60), 0) << "half a notch from a trackpad waits";
    EXPECT_EQ(wheel.add(60), 1);
    EXPECT_EQ(wheel.add(-120), -1);
}

TEST_F(VtkWidgetInput, MouseAndWheelReachTheInteractorInDisplayCoordinates)
{
    REQUIRE_VIEWPORT_APP();
    start();
    const QPoint press(40, 60);
    const QPoint moveTo(90, 100);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, press);
    QTest::mouseMove(view.get(), moveTo);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, moveTo);
    QTest::mousePress(view.get(), Qt::RightButton, Qt::NoModifier, press);
    QTest::mouseRelease(view.get(), Qt::RightButton, Qt::NoModifier, press);
    sendWheel(moveTo, 120);
    sendWheel(moveTo, -120);

    const auto find = [this](unsigned long id) -> const SeenEvent* {
        for (const SeenEvent& e : recorder->events) {
            if (e.id == id) {
                return &e;
            }
        }
        return nullptr;
    };
    const SeenEvent* down = find(vtkCommand::LeftButtonPressEvent);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(QPoint(down->x, down->y), expectedDisplay(press));
    EXPECT_TRUE(down->control);
    const SeenEvent* move = find(vtkCommand::MouseMoveEvent);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(QPoint(move->x, move->y), expectedDisplay(moveTo));
    const SeenEvent* up = find(vtkCommand::LeftButtonReleaseEvent);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(QPoint(up->x, up->y), expectedDisplay(moveTo));
    EXPECT_NE(find(vtkCommand::RightButtonPressEvent), nullptr);
    const SeenEvent* forward = find(vtkCommand::MouseWheelForwardEvent);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(QPoint(forward->x, forward->y), expectedDisplay(moveTo));
    EXPECT_NE(find(vtkCommand::MouseWheelBackwardEvent), nullptr);
}

TEST_F(VtkWidgetInput, KeysReachTheInteractorWithTheirSymbol)
{
    REQUIRE_VIEWPORT_APP();
    start();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ShiftModifier);
    std::vector<SeenEvent> keys;
    for (const SeenEvent& e : recorder->events) {
        if (e.id == vtkCommand::KeyPressEvent) {
            keys.push_back(e);
        }
    }
    ASSERT_GE(keys.size(), 2u); // QTest also presses the Shift key itself
    EXPECT_EQ(keys.front().keySym, "Escape");
    EXPECT_EQ(keys.back().keySym, "a");
    EXPECT_TRUE(keys.back().shift);
}

TEST_F(VtkWidgetInput, DevicePixelRatioTwoDoublesThePositions)
{
    if (!QCoreApplication::instance()) {
        setenv("QT_SCALE_FACTOR", "2", 1);
    }
    REQUIRE_VIEWPORT_APP();
    start();
    if (view->devicePixelRatioF() != 2.0) {
        GTEST_SKIP() << "the application was created at another scale (run this test in its own process)";
    }
    EXPECT_EQ(view->deviceSize(), QSize(800, 600));
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    const SeenEvent* down = nullptr;
    for (const SeenEvent& e : recorder->events) {
        if (e.id == vtkCommand::LeftButtonPressEvent) {
            down = &e;
            break;
        }
    }
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->x, 20);
    EXPECT_EQ(down->y, 600 - 40 - 1);
    const int* size = view->interactor()->GetSize();
    EXPECT_EQ(size[0], 800);
    EXPECT_EQ(size[1], 600);
}
