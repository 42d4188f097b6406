/*
 * Checks the bridge that holds the state of the tutorial card and turns its clicks into signals.
 * Tests feed it a step or a hint, call the click methods a card would call, and count the signals
 * with spies. A step's completion tokens decide whether its button shows and when it works, while
 * hint mode sends the same clicks elsewhere until the hint is acknowledged or a step replaces it.
 */
#include "tutorial/TutorialBridge.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace fendral::tutorial;

namespace {

// Builds a step with a fixed id, which the signal checks look for, and leaves open the tokens,
// auto-advance and gesture time that the tests vary.
TutorialStep stepWith(std::vector<std::string> tokens, bool autoAdvance, int gestureMs = 500)
{
    TutorialStep step;
    step.id = "afo3d.fc.align";
    step.condition.completionEvents = std::move(tokens);
    step.condition.autoAdvanceOnCompletion = autoAdvance;
    step.gesture.kind = GestureKind::Click;
    step.gesture.durationMs = gestureMs;
    step.target.shape = TargetShape::Circle;
    step.target.paddingPx = 6;
    step.animation.kind = AnimationKind::MiniDemo;
    return step;
}

// Uses one fixed layout and the position 3 of 55, so the card's values can be compared with known
// numbers.
void show(TutorialBridge& bridge, const TutorialStep& step)
{
    bridge.setStep(step, "Title", "Body", {}, QRectF(100, 200, 40, 20), QPointF(20, 280), QPointF(120, 210), 3, 55, {},
                   "Align", 1, 4);
}

} // namespace

TEST(TutorialBridge, TheActionButtonWaitsForARealCompletionEventOnly)
{
    fendral::test::coreApp();
    struct Case {
        std::vector<std::string> tokens;
        bool autoAdvance;
        bool gated;
        bool button;
    };
    // A step is gated when it awaits something other than its own button and does not advance by
    // itself. Auto-advance takes the button away instead of gating it.
    const Case cases[] = {
        {{"TutorialCtaClicked:afo3d.fc.welcome"}, false, false, true},
        {{"AfoAlignApplied"}, false, true, true},
        // Advanced by the work alone: no button that could pass it undone.
        {{"AfoAlignApplied"}, true, false, false},
        {{"Tut"}, false, true, true}, // shorter than the button's token
    };
    for (const Case& c : cases) {
        TutorialBridge bridge;
        QSignalSpy cta(&bridge, &TutorialBridge::ctaInvoked);
        show(bridge, stepWith(c.tokens, c.autoAdvance));
        EXPECT_EQ(bridge.continueGated(), c.gated) << c.tokens.front();
        EXPECT_EQ(bridge.ctaEnabled(), !c.gated);
        EXPECT_EQ(bridge.showCtaButton(), c.button) << c.tokens.front();
        bridge.ctaClicked();
        // Both a closed gate and a hidden button must swallow the click, even though the method is
        // called directly. Row 1 gives 1, the other rows 0.
        EXPECT_EQ(cta.count(), c.gated || !c.button ? 0 : 1);
        if (!c.gated)
            continue;
        QSignalSpy done(&bridge, &TutorialBridge::stepDoneChanged);
        // Opens the gate. The second call must stay silent, or listeners would react twice to one
        // completion.
        bridge.markStepDone();
        bridge.markStepDone();
        EXPECT_EQ(done.count(), 1) << "marked done twice, announced once";
        EXPECT_TRUE(bridge.ctaEnabled());
        bridge.ctaClicked();
        ASSERT_EQ(cta.count(), 1);
        // The signal carries the step's id, so a receiver can tell which step was continued.
        EXPECT_EQ(cta.at(0).at(0).toString(), QStringLiteral("afo3d.fc.align"));
    }
}

TEST(TutorialBridge, AStepFillsTheCardWithItsWordsAndDefaults)
{
    fendral::test::coreApp();
    TutorialBridge bridge;
    QSignalSpy activated(&bridge, &TutorialBridge::stepActivated);
    show(bridge, stepWith({"AfoAlignApplied"}, true, 0));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(bridge.gestureDurationMs(), 700) << "a gesture of 0 ms takes the default";
    EXPECT_EQ(bridge.targetShape(), QStringLiteral("Circle"));
    EXPECT_EQ(bridge.targetPadding(), 6);
    EXPECT_EQ(bridge.animationKind(), QStringLiteral("MiniDemo"));
    EXPECT_EQ(bridge.gestureKind(), QStringLiteral("Click"));
    EXPECT_EQ(bridge.stepCurrent(), 3);
    EXPECT_EQ(bridge.stepTotal(), 55);
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(20, 280));
    EXPECT_EQ(bridge.gestureToPoint(), QPointF(120, 210));
    // 9 is outside the enum here, so both word functions must fall back to a default word instead
    // of failing.
    EXPECT_EQ(TutorialBridge::shapeWord(static_cast<TargetShape>(9)), QStringLiteral("RoundedRect"));
    EXPECT_EQ(TutorialBridge::gestureWord(static_cast<GestureKind>(9)), QStringLiteral("None"));

    QSignalSpy card(&bridge, &TutorialBridge::cardRectChanged);
    bridge.setCardRect(QRectF(10, 10, 300, 200));
    bridge.setCardRect(QRectF(10, 10, 300, 200));
    bridge.setCardRect(QRectF(10, 10, 300, 200.0001));
    // The first call and the one taller by 0.0001 count, the identical one between them does not:
    // 2 signals from 3 calls.
    EXPECT_EQ(card.count(), 2) << "the same card rectangle is announced once; any change again";

    QSignalSpy ripple(&bridge, &TutorialBridge::rippleRequested);
    QSignalSpy point(&bridge, &TutorialBridge::lastClickPointChanged);
    bridge.requestRipple(5, 6);
    bridge.requestRipple(5, 6);
    // Unlike the card rectangle, an equal point is announced again, since two clicks on one spot
    // are two clicks.
    EXPECT_EQ(ripple.count(), 2);
    EXPECT_EQ(point.count(), 2);
}

TEST(TutorialBridge, AHintIsAcknowledgedByItsButtonsAndEndsWithTheNextStep)
{
    fendral::test::coreApp();
    TutorialBridge bridge;
    QSignalSpy acknowledged(&bridge, &TutorialBridge::hintAcknowledged);
    QSignalSpy closed(&bridge, &TutorialBridge::closeInvoked);
    QSignalSpy navigated(&bridge, &TutorialBridge::navigateInvoked);
    QSignalSpy cta(&bridge, &TutorialBridge::ctaInvoked);

    // Set before the hint on purpose: showing the hint must clear a navigation text left by a
    // step.
    bridge.setNavState(QStringLiteral("Go to step"), QStringLiteral("note"));
    bridge.showHint("Help", "Here", {}, QRectF(), 4, {});
    EXPECT_EQ(bridge.stepId(), QStringLiteral("__hint"));
    EXPECT_EQ(bridge.targetShape(), QStringLiteral("Circle"));
    // An empty target rectangle gives the gesture nowhere to point, so both ends stay at the
    // origin.
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(0, 0));
    EXPECT_EQ(bridge.gestureToPoint(), QPointF(0, 0));
    EXPECT_TRUE(bridge.navActionText().isEmpty());
    EXPECT_TRUE(bridge.active());
    // Even a navigation text set during the hint must not make the click navigate.
    bridge.setNavState(QStringLiteral("Go to step"), {});
    bridge.navigateClicked();
    EXPECT_EQ(navigated.count(), 0) << "no navigation from a hint";
    // The first close answers the hint and leaves hint mode, so it must not close the tutorial.
    // The next one does.
    bridge.closeClicked();
    EXPECT_EQ(acknowledged.count(), 1);
    EXPECT_EQ(closed.count(), 0);
    bridge.closeClicked();
    EXPECT_EQ(closed.count(), 1) << "the hint is over";

    bridge.showHint("Help", "Here", {}, QRectF(100, 100, 50, 20), 6, QStringLiteral("Rect"));
    // The gesture ends at the centre of the target: 100 + 50 / 2 = 125 and 100 + 20 / 2 = 110. It
    // starts 80 left of and 80 below the top left corner, at (20, 180).
    EXPECT_EQ(bridge.gestureToPoint(), QPointF(125, 110));
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(20, 180));
    // A step arriving while the hint shows replaces it: its button continues the step.
    show(bridge, stepWith({"TutorialCtaClicked:x"}, false));
    EXPECT_FALSE(bridge.inHintMode());
    bridge.ctaClicked();
    // Still the 1 from the first hint: a hint replaced by a step is not acknowledged.
    EXPECT_EQ(acknowledged.count(), 1);
    ASSERT_EQ(cta.count(), 1);
    EXPECT_EQ(cta.at(0).at(0).toString(), QStringLiteral("afo3d.fc.align"));
}
