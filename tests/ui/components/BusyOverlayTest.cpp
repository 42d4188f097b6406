/*
 * Drives a BusyOverlay through events on a core::EventBus and checks what its widgets then show. A
 * started event must block input at once, while the card waits for a delay; progress events steer
 * the bar, and the finish that balances the last start takes the overlay down. Refused undos and
 * dropped history entries arrive over the same bus and are answered with a hint, either on the
 * card or as an event for the view. The tests run the real event loop, so the waits in them are
 * part of what is checked.
 */
#include "ui/components/BusyOverlay.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/UiEvents.h"
#include "ui/UiTestSupport.h"
#include "ui/components/BusyFrames.h"
#include "ui/components/BusyProgressBar.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

class BusyOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        view = std::make_unique<QWidget>();
        view->resize(400, 300);
        // The parent has to be shown as well: isVisible() of a child is false while an ancestor is
        // hidden, whatever the overlay does.
        view->show();
        overlay = new BusyOverlay(view.get());
        overlay->registerEvents(bus);
    }

    // Members are destroyed in reverse order, so view, which deletes its child overlay, goes
    // before bus. The overlay removes its subscriptions on destruction and needs the bus alive for
    // that.
    core::EventBus bus;
    std::unique_ptr<QWidget> view;
    BusyOverlay* overlay = nullptr;
};

} // namespace

TEST_F(BusyOverlayTest, BlocksAtOnceAndShowsTheCardOnlyAfterTheDelay)
{
    // Started before the event is published, so the measured time cannot come out shorter than the
    // overlay's own wait.
    QElapsedTimer clock;
    clock.start();
    bus.publish(core::BackgroundTaskStartedEvent{});
    EXPECT_TRUE(overlay->isVisible()) << "input is blocked at once";
    EXPECT_EQ(overlay->geometry(), view->rect());
    EXPECT_FALSE(overlay->card()->isVisible());
    EXPECT_FALSE(overlay->backdropShown());
    EXPECT_EQ(overlay->messageLabel()->text(), core::Lang::s("dlg_busy_processing"));

    ASSERT_TRUE(fendral::test::waitUntil([this] { return overlay->card()->isVisible(); }, 30000));
    EXPECT_GE(clock.elapsed(), BusyOverlay::kShowDelayMs);
    EXPECT_TRUE(overlay->backdropShown());

    bus.publish(core::BackgroundTaskFinishedEvent{true});
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->backdropShown());
}

TEST_F(BusyOverlayTest, ACancellableTaskOffersACancelButtonThatAsksTheRunnerToStop)
{
    int cancelRequests = 0;
    bus.subscribe<core::BackgroundTaskCancelRequestedEvent>(
        [&](core::BackgroundTaskCancelRequestedEvent&) { ++cancelRequests; });
    bus.publish(core::BackgroundTaskStartedEvent{"", true});
    ASSERT_TRUE(fendral::test::waitUntil([this] { return overlay->card()->isVisible(); }, 30000));
    ASSERT_TRUE(overlay->cancelButton()->isVisible());
    EXPECT_EQ(overlay->cancelButton()->text(), core::Lang::s("common_cancel"));

    QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelRequests, 1);
    EXPECT_FALSE(overlay->cancelButton()->isEnabled()) << "one request is enough";
    EXPECT_EQ(overlay->cancelButton()->text(), core::Lang::s("dlg_busy_cancelling"));

    bus.publish(core::BackgroundTaskFinishedEvent{false});
    bus.publish(core::BackgroundTaskStartedEvent{});
    ASSERT_TRUE(fendral::test::waitUntil([this] { return overlay->card()->isVisible(); }, 30000));
    EXPECT_FALSE(overlay->cancelButton()->isVisible()) << "a task that cannot stop offers no button";
}

TEST_F(BusyOverlayTest, AShortTaskNeverShowsTheCard)
{
    bus.publish(core::BackgroundTaskStartedEvent{});
    QTest::qWait(50);
    bus.publish(core::BackgroundTaskFinishedEvent{true});
    // Waits past the moment the card would have appeared, so a delay timer left running after the
    // finish would be caught.
    QTest::qWait(BusyOverlay::kShowDelayMs + 100);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->card()->isVisible());
    EXPECT_FALSE(overlay->backdropShown());
}

TEST_F(BusyOverlayTest, OverlappingTasksKeepTheOverlayUntilTheLastOneEnds)
{
    bus.publish(core::BackgroundTaskStartedEvent{"first"});
    bus.publish(core::BackgroundTaskStartedEvent{"second"});
    EXPECT_EQ(overlay->activeTasks(), 2);
    EXPECT_EQ(overlay->messageLabel()->text(), "second");

    bus.publish(core::BackgroundTaskFinishedEvent{true});
    EXPECT_TRUE(overlay->isVisible());
    bus.publish(core::BackgroundTaskFinishedEvent{true});
    EXPECT_FALSE(overlay->isVisible());
    // A third finish for two starts: the count goes 2, 1, 0 and stays there. At -1 the next start
    // would only bring it back to 0, as if no task were running.
    bus.publish(core::BackgroundTaskFinishedEvent{true});
    EXPECT_EQ(overlay->activeTasks(), 0) << "more finished than started never goes below zero";
}

TEST_F(BusyOverlayTest, ProgressSwitchesBetweenBusyAndPercent)
{
    QProgressBar* bar = overlay->progressBar();
    bus.publish(core::BackgroundTaskStartedEvent{});
    EXPECT_EQ(bar->maximum(), 0);

    struct Step {
        int percent;
        int maximum;
        int value;
    };
    // Each row holds the percent sent, the maximum expected and the value expected. A negative
    // percent puts the bar back to busy (range 0 to 0), 0 is a real percentage, and 150 is cut to
    // 100. A -1 in the last column means that the value is not compared.
    const Step steps[] = {{40, 100, 40}, {-1, 0, -1}, {0, 100, 0}, {150, 100, 100}, {-5, 0, -1}};
    for (const Step& step : steps) {
        bus.publish(core::BackgroundTaskProgressEvent{step.percent});
        EXPECT_EQ(bar->maximum(), step.maximum) << step.percent;
        if (step.value >= 0) {
            EXPECT_EQ(bar->value(), step.value) << step.percent;
        }
    }
}

TEST_F(BusyOverlayTest, TheShownCardTurnsItsSpinnerAndSlidesItsBarWithoutFlushingTheWindowMoreThanTenTimesASecond)
{
    bus.publish(core::BackgroundTaskStartedEvent{});
    ASSERT_TRUE(fendral::test::waitUntil([this] { return overlay->card()->isVisible(); }, 30000));
    auto* bar = dynamic_cast<BusyProgressBar*>(overlay->progressBar());
    ASSERT_NE(bar, nullptr);
    QTest::qWait(200);

    // Qt sends a top-level widget an UpdateRequest when its window is due for a repaint, so
    // counting them on view covers the spinner and the bar together. The wait before it keeps the
    // repaints from showing the card out of the count.
    fendral::test::EventCount updates(view.get(), QEvent::UpdateRequest);
    const long long framesBefore = bar->busyFrame();
    QElapsedTimer clock;
    clock.start();
    std::vector<int> angles;
    while (clock.elapsed() < 1500) {
        QTest::qWait(20);
        // Polling every 20 ms meets the same angle several times; only changes are kept, so the
        // list holds the positions in turn.
        if (angles.empty() || angles.back() != overlay->spinnerAngle())
            angles.push_back(overlay->spinnerAngle());
    }
    const double seconds = clock.elapsed() / 1000.0;
    // The spinner and the bar step together, so one flush a frame shows both; the style's busy
    // bar alone asked for 30 a second, and the spinner for 33 on a beat of its own.
    EXPECT_LE(updates.count, int(seconds * 1000.0 / kBusyFrameMs) + 2);
    EXPECT_GE(angles.size(), 4u) << "the spinner still turns";
    int offBeat = 0;
    // Adding 360 keeps the difference positive when the angle wraps: from 350 to 10 it is 10 - 350
    // + 360 = 20. A step missed between two polls does no harm, as two steps are still a whole
    // multiple.
    for (std::size_t i = 1; i < angles.size(); ++i)
        offBeat += (angles[i] - angles[i - 1] + 360) % BusyOverlay::kSpinStepDegrees != 0 ? 1 : 0;
    EXPECT_EQ(offBeat, 0) << "the spinner moves in whole steps";
    EXPECT_GE(bar->busyFrame() - framesBefore, 4) << "the bar still slides";
    EXPECT_LE(bar->busyFrame() - framesBefore, int(seconds * 1000.0 / kBusyFrameMs) + 1);
}

TEST_F(BusyOverlayTest, RefusedUndoWhileIdleAsksTheViewForAHint)
{
    std::vector<OverlayHintRequestedEvent> hints;
    bus.subscribe<OverlayHintRequestedEvent>([&hints](OverlayHintRequestedEvent& e) { hints.push_back(e); });
    // No task is running, so there is no card to carry the hint; it goes out as an event and the
    // overlay stays hidden.
    bus.publish(core::HistoryMutationRejectedEvent{"undo", ""});
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(QString::fromStdString(hints[0].text), core::Lang::s("history_locked_hint"));
    EXPECT_EQ(hints[0].durationMs, 3000);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(BusyOverlayTest, HistoryEntriesDroppedForMemoryAskTheViewForAHint)
{
    class HeavyEdit : public core::ICommand {
    public:
        void execute() override { }
        void undo() override { }
        // Two of these come to 1200 bytes, over the limit of 1000 set below, while one alone fits.
        // So the first edit raises no hint, and the second pushes out one entry, the 1 in the
        // expected text.
        std::size_t historyBytes() const override { return 600; }
    };
    std::vector<OverlayHintRequestedEvent> hints;
    bus.subscribe<OverlayHintRequestedEvent>([&hints](OverlayHintRequestedEvent& e) { hints.push_back(e); });
    core::CommandManager history(&bus);
    history.setHistoryByteLimit(1000);
    history.executeCommand(std::make_unique<HeavyEdit>());
    EXPECT_TRUE(hints.empty());

    history.executeCommand(std::make_unique<HeavyEdit>());
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(QString::fromStdString(hints[0].text), core::Lang::s("history_oldest_dropped").arg(1));
    EXPECT_EQ(hints[0].durationMs, BusyOverlay::kHistoryDroppedHintMs);
}

TEST_F(BusyOverlayTest, RefusedUndoDuringATaskShowsTheCardAtOnce)
{
    bus.publish(core::BackgroundTaskStartedEvent{});
    QTest::qWait(50);
    ASSERT_FALSE(overlay->card()->isVisible());
    bus.publish(core::HistoryMutationRejectedEvent{"undo", ""});
    EXPECT_TRUE(overlay->card()->isVisible());
    EXPECT_TRUE(overlay->backdropShown());
    EXPECT_TRUE(overlay->hintLabel()->isVisible());
    EXPECT_EQ(overlay->hintLabel()->text(), core::Lang::s("history_locked_hint"));
}

TEST_F(BusyOverlayTest, SwallowsInputWhileShown)
{
    bus.publish(core::BackgroundTaskStartedEvent{});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A new QMouseEvent starts out accepted, so the flag is cleared first; otherwise the check
    // would pass even if the overlay did nothing.
    press.ignore();
    QCoreApplication::sendEvent(overlay, &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST(BusyOverlayLifetime, DestructionRemovesItsSubscriptions)
{
    fendral::test::guiApp();
    core::EventBus bus;
    std::uint64_t probe = 0;
    {
        BusyOverlay overlay;
        overlay.registerEvents(bus);
        // Subscribed from outside the overlay, so it must outlast it: the successful unsubscribe
        // at the end shows that this handler was left in place.
        probe = bus.subscribe<core::BackgroundTaskStartedEvent>([](core::BackgroundTaskStartedEvent&) {});
    }
    // The overlay is gone here; a handler of its own left on the bus would run on a destroyed
    // object.
    bus.publish(core::BackgroundTaskStartedEvent{});
    bus.publish(core::HistoryMutationRejectedEvent{});
    EXPECT_TRUE(bus.unsubscribe(probe));
}
