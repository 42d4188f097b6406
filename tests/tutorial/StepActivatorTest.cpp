/*
 * Drives StepActivator against a fake workspace and a scripted selector probe, and checks when a
 * tutorial step counts as ready. An activation first decides whether the workspace must change
 * step, reports that decision if it is worth reporting, then looks for the step's target and calls
 * either the ready or the missing callback. The fixture records callbacks, probes and messages, so
 * the tests judge both the results and their timing. Polling runs on a timer, hence the waits that
 * keep the event loop turning.
 */
#include "tutorial/StepActivator.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

using namespace fendral::tutorial;

namespace {

// An in-memory workspace that opens on "import" and knows three steps. Tests change its public
// fields directly to set the scene.
class FakeWorkspace : public ITutorialWorkspaceController {
public:
    std::string key = "HSC";
    std::string current = "import";
    std::vector<std::string> steps{"import", "head_align", "head_slicer"};
    int switches = 0;

    std::string workspaceKey() override { return key; }
    bool gotoStep(const std::string& stepKey) override
    {
        // Counted before the step is looked up, so a refused request counts as well, and a count
        // of 0 proves that no switch was even tried.
        ++switches;
        if (!hasStep(stepKey))
            return false;
        current = stepKey;
        return true;
    }
    std::string currentStepKey() override { return current; }
    bool hasStep(const std::string& stepKey) override
    {
        return std::find(steps.begin(), steps.end(), stepKey) != steps.end();
    }
    std::string prerequisiteFor(const std::string&) override { return {}; }
    std::string stepTitle(const std::string& stepKey) override { return "Title " + stepKey; }
};

struct Probe {
    QElapsedTimer clock;
    // One entry per probe: the size gives the number of polls, the values their times since SetUp.
    std::vector<qint64> probedAtMs;
    bool present = false;
    bool operator()(const std::string&)
    {
        probedAtMs.push_back(clock.elapsed());
        return present;
    }
};

struct ActivatorFixture : ::testing::Test {
    void SetUp() override
    {
        // The application object has to exist before any timer can run.
        fendral::test::coreApp();
        activator.setController(&workspace);
        // Forwards to the shared probe instead of handing over the Probe itself: std::function
        // would store a copy, and the recorded times would never reach the fixture.
        activator.setSelectorProbe([this](const std::string& s) { return (*probe)(s); });
        activator.setDiagnosticSink([this](const std::string& m) { messages.push_back(m); });
        activator.setAutoNavCallback([this](const AutoNavOutcome& o) { outcomes.push_back(o); });
        probe->clock.start();
    }
    TutorialStep stepWithTarget(const std::string& selector)
    {
        TutorialStep step;
        step.target.selector = selector;
        return step;
    }

    // Declared before the activator, so it is destroyed after it and the pointer given to
    // setController stays valid.
    FakeWorkspace workspace;
    StepActivator activator;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::vector<std::string> messages;
    std::vector<AutoNavOutcome> outcomes;
    int ready = 0;
    int missing = 0;
};

TEST_F(ActivatorFixture, AfterASwitchThePresentTargetIsFirstProbedOnTheFirstTick)
{
    probe->present = true;
    activator.activate(
        "HSC", "head_align", stepWithTarget("tutorial.headAlign.alignButton"), [&] { ++ready; }, [&] { ++missing; });
    // Still 0 although the target is present: after a switch the activator does not look at once
    // but waits for its first tick.
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(workspace.current, "head_align");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].reason, "switch");
    EXPECT_EQ(outcomes[0].from, "import");
    EXPECT_TRUE(outcomes[0].attempted && outcomes[0].ok);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return ready == 1; }, 5000));
    ASSERT_EQ(probe->probedAtMs.size(), 1u);
    // Fifteen polls take 1.5 s, so a tick is 100 ms; 90 leaves room for timer inaccuracy. The
    // clock started in SetUp, slightly before the activation.
    EXPECT_GE(probe->probedAtMs[0], 90);
    EXPECT_EQ(missing, 0);

    // Already there and present: ready at once, not reported.
    activator.activate(
        "HSC", "head_align", stepWithTarget("tutorial.headAlign.alignButton"), [&] { ++ready; }, [&] { ++missing; });
    EXPECT_EQ(ready, 2);
    EXPECT_EQ(activator.lastOutcome().reason, "already_there");
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(ActivatorFixture, FifteenMissesGiveOneMissingTargetReport)
{
    activator.activate(
        "HSC", "head_slicer", stepWithTarget("tutorial.headSlicer.zSpinBox"), [&] { ++ready; }, [&] { ++missing; });
    ASSERT_TRUE(fendral::test::waitUntil([&] { return missing == 1; }, 10000));
    // More than two further ticks, time enough for a poll that had not stopped to show up as a
    // sixteenth probe or a second report.
    QTest::qWait(250);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(probe->probedAtMs.size(), 15u);
    EXPECT_EQ(messages,
              std::vector<std::string>{"[Tutorial] selector miss after 1.5s polling: tutorial.headSlicer.zSpinBox"});
}

TEST_F(ActivatorFixture, DecisionsWithoutASwitch)
{
    // An HSC chapter in the AFO workspace: reported, no switch, target still polled.
    workspace.key = "AFO";
    activator.activate(
        "HSC", "head_align", stepWithTarget("tutorial.headAlign.alignButton"), [&] { ++ready; }, [&] { ++missing; });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, AutoNavOutcome::Unavailable);
    EXPECT_EQ(outcomes[0].reason, "other_workspace");
    EXPECT_EQ(workspace.switches, 0);
    // A step of another workspace needs no switch, because none would be possible from here.
    EXPECT_FALSE(activator.needsSwitch("HSC", "head_align"));
    probe->present = true;
    ASSERT_TRUE(fendral::test::waitUntil([&] { return ready == 1; }, 5000));

    // An introduction card (no selector) in an optional chapter (no step key): ready at once,
    // nothing decided, nothing reported.
    workspace.key = "HSC";
    activator.activate(
        "HSC", "", TutorialStep(), [&] { ++ready; }, [&] { ++missing; });
    EXPECT_EQ(ready, 2);
    EXPECT_EQ(activator.lastOutcome().kind, AutoNavOutcome::NoStepKey);
    EXPECT_TRUE(activator.lastOutcome().reason.empty());
    EXPECT_EQ(outcomes.size(), 1u);

    // The workspace still stands on "import", as nothing above switched it. Only a known step
    // other than the current one needs a switch: "import" is already open, "mold" is not among the
    // fake's steps, and an empty key names no step.
    EXPECT_TRUE(activator.needsSwitch("HSC", "head_slicer"));
    EXPECT_FALSE(activator.needsSwitch("HSC", "import"));
    EXPECT_FALSE(activator.needsSwitch("HSC", "mold"));
    EXPECT_FALSE(activator.needsSwitch("HSC", ""));

    // A cancelled activation calls neither callback.
    probe->present = false;
    activator.activate(
        "HSC", "head_slicer", stepWithTarget("x"), [&] { ++ready; }, [&] { ++missing; });
    activator.cancel();
    QTest::qWait(300);
    EXPECT_EQ(ready, 2);
    EXPECT_EQ(missing, 0);
}

} // namespace
