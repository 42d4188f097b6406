/*
 * Tests the small text and layout helpers drawn over the view, and the tracer that reports slow
 * frames. Nothing here renders or waits: times are passed in as numbers or come from a clock the
 * test moves by hand, and the tracer is driven by calling its Execute() directly. Message, rate
 * and layout checks work on plain values. Only the last test touches process-wide state, the
 * environment variables that switch the tracer on.
 */
#include "viewport/FpsMeter.h"
#include "viewport/FrameTraceObserver.h"
#include "viewport/HudText.h"
#include "viewport/ViewportSlots.h"

#include <gtest/gtest.h>

#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {
// Times in these tests are in nanoseconds; this is one millisecond.
constexpr std::int64_t kMs = 1000000;
}

TEST(HudInfoMessages, KeysKeepTheOrderTheyWereFirstSet)
{
    HudInfoMessages messages;
    EXPECT_TRUE(messages.set("a", "x"));
    EXPECT_TRUE(messages.set("b", "y"));
    EXPECT_EQ(messages.text(), "x<br>y");
    // An empty text removes the key instead of leaving an empty line between the breaks.
    EXPECT_TRUE(messages.set("a", ""));
    EXPECT_EQ(messages.text(), "y");
    EXPECT_TRUE(messages.set("a", "x"));
    EXPECT_EQ(messages.text(), "y<br>x") << "a removed key comes back at the end";
    EXPECT_TRUE(messages.set("b", "z"));
    EXPECT_EQ(messages.text(), "z<br>x") << "a replaced text keeps its place";
}

TEST(HudInfoMessages, UnchangedTextReportsNoChange)
{
    HudInfoMessages messages;
    messages.set("import", "<font color='#fff'>12 345</font>");
    // The return value tells whether the visible text changed. Setting the same text again, or
    // clearing a key that was never set, gives false, so a caller can skip its update.
    EXPECT_FALSE(messages.set("import", "<font color='#fff'>12 345</font>"));
    EXPECT_FALSE(messages.set("missing", ""));
}

TEST(PerfHudText, TriangleCountAndColourThresholds)
{
    // The rate is rounded to a whole number (59.6 shows as 60). Triangle counts switch to
    // thousands with one decimal from exactly 1000.
    EXPECT_EQ(perfHudText(59.6, 999), QString::fromUtf8("FPS: 60  \u00B7  999 tri"));
    EXPECT_EQ(perfHudText(60.0, 1000), QString::fromUtf8("FPS: 60  \u00B7  1.0k tri"));
    EXPECT_EQ(perfHudText(12.0, 254321), QString::fromUtf8("FPS: 12  \u00B7  254.3k tri"));
    // The bounds 30 and 15 belong to the better band. Each line checks just one colour channel of
    // its band.
    EXPECT_EQ(perfHudColour(30.0)[1], 0.85);
    EXPECT_EQ(perfHudColour(29.9)[0], 0.95);
    EXPECT_EQ(perfHudColour(15.0)[2], 0.1);
    EXPECT_EQ(perfHudColour(14.9)[1], 0.2);
}

TEST(FpsMeter, UpdatesNeedFourHundredMillisecondsAndFrames)
{
    FpsMeter meter(0);
    for (int i = 0; i < 10; ++i) {
        meter.countFrame();
    }
    // The early tick must not discard the 10 frames counted so far: they join the next 5, and 15
    // frames in 0.5 s give the 30 below. The 60 is the rate the meter starts with.
    EXPECT_FALSE(meter.update(300 * kMs)) << "a tick 300 ms after the last update changes nothing";
    EXPECT_DOUBLE_EQ(meter.fps(), 60.0);
    for (int i = 0; i < 5; ++i) {
        meter.countFrame();
    }
    EXPECT_TRUE(meter.update(500 * kMs));
    EXPECT_DOUBLE_EQ(meter.fps(), 30.0) << "the whole interval since the last update counts";
    // Returns true although no frame was counted; the rate is kept and does not drop to 0.
    EXPECT_TRUE(meter.update(1000 * kMs));
    EXPECT_DOUBLE_EQ(meter.fps(), 30.0) << "no render keeps the previous rate";
}

TEST(ViewportSlots, SlotToViewportConversion)
{
    // The slot is x, y, width and height in pixels from the top left; the result is xmin, ymin,
    // xmax, ymax as fractions from the bottom left. Hence ymin = 1 - (50 + 100) / 500 = 0.7 and
    // ymax = 1 - 50 / 500 = 0.9.
    const std::array<double, 4> v = viewportFromSlot(100, 50, 200, 100, 1000, 500);
    EXPECT_DOUBLE_EQ(v[0], 0.1);
    EXPECT_DOUBLE_EQ(v[1], 0.7);
    EXPECT_DOUBLE_EQ(v[2], 0.3);
    EXPECT_DOUBLE_EQ(v[3], 0.9);
    EXPECT_TRUE(isUsableViewport(v));

    EXPECT_FALSE(isUsableViewport(viewportFromSlot(1200, 50, 100, 100, 1000, 500))) << "outside the view";
    EXPECT_FALSE(isUsableViewport(viewportFromSlot(10, 10, 0, 100, 1000, 500))) << "zero width";
    // A view without width yields zeros instead of a division by zero.
    const std::array<double, 4> none = viewportFromSlot(10, 10, 100, 100, 0, 500);
    EXPECT_EQ(none, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(ViewportSlots, FloatingLabelFollowsThePointerInsideTheView)
{
    // The pointer's y counts from the bottom and the label's from the top: x = 100 + 16, y = 600 -
    // 300 + 12. In the next case 806 and 607 are cut to 800 - 80 and 600 - 20; in the last, y
    // would be -88 and becomes 0.
    EXPECT_EQ(floatingLabelPosition(100, 300, 80, 20, 800, 600), QPoint(116, 312));
    EXPECT_EQ(floatingLabelPosition(790, 5, 80, 20, 800, 600), QPoint(720, 580)) << "clamped at right and bottom";
    EXPECT_EQ(floatingLabelPosition(10, 700, 80, 20, 800, 600), QPoint(26, 0));
}

TEST(FrameTrace, ThresholdComesFromTheEnvironmentText)
{
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs("40"), 40);
    // Text that is not a positive number, and a null pointer as from an unset variable, falls back
    // to 16.
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs("abc"), 16);
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs("0"), 16);
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs("-5"), 16);
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs(""), 16);
    EXPECT_EQ(FrameTraceObserver::parseThresholdMs(nullptr), 16);
}

TEST(FrameTrace, SlowFramesAndOneSummaryPerSecond)
{
    std::int64_t now = 0;
    std::vector<std::string> messages;
    auto observer = vtkSmartPointer<FrameTraceObserver>::New();
    observer->setClock([&now]() { return now; });
    observer->setMessageSink([&messages](const std::string& text) { messages.push_back(text); });

    const auto frame = [&](std::int64_t lengthMs) {
        // The clock moves between the two events, so the frame lasts exactly lengthMs.
        observer->Execute(nullptr, vtkCommand::StartEvent, nullptr);
        now += lengthMs * kMs;
        observer->Execute(nullptr, vtkCommand::EndEvent, nullptr);
    };
    frame(10);
    EXPECT_TRUE(messages.empty());
    frame(20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "[FrameTrace] yavas kare: 20.0 ms");
    // Idle time counts towards the summary's window but not as a slow frame: 10 + 20 + 970 + 5 =
    // 1005 ms, and 3 renders in that time round to 3 per second.
    now += 970 * kMs;
    frame(5);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "[FrameTrace] 1005 ms icinde 3 render (3 render/sn), en yavas kare 20.0 ms");
    frame(5);
    EXPECT_EQ(messages.size(), 2u) << "a new window starts after the summary";
}

TEST(FrameTrace, ObserverIsAttachedOnlyWhenRequested)
{
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    // Cleared first, as the variable may be inherited from the shell that runs the tests.
    unsetenv("FENDRAL_FRAME_TRACE");
    EXPECT_EQ(FrameTraceObserver::attachIfRequested(window), nullptr);
    setenv("FENDRAL_FRAME_TRACE", "", 1);
    EXPECT_EQ(FrameTraceObserver::attachIfRequested(window), nullptr) << "an empty value is off";
    setenv("FENDRAL_FRAME_TRACE", "1", 1);
    setenv("FENDRAL_FRAME_TRACE_MS", "40", 1);
    // The pointer is borrowed: the window's observer list holds the reference that keeps the
    // tracer alive.
    FrameTraceObserver* observer = FrameTraceObserver::attachIfRequested(window);
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->thresholdMs(), 40);
    EXPECT_TRUE(window->HasObserver(vtkCommand::StartEvent, observer));
    EXPECT_TRUE(window->HasObserver(vtkCommand::EndEvent, observer));
    // The environment is shared by the whole process, so a later test would otherwise see the
    // tracer switched on.
    unsetenv("FENDRAL_FRAME_TRACE");
    unsetenv("FENDRAL_FRAME_TRACE_MS");
}
