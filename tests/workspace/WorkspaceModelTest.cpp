/*
 * Drives a bare WorkspaceModel, with no workspace around it, and checks both where the step index
 * ends up and which signals are sent on the way. The fixture gives each test a fresh model with
 * four steps. Tests move the model to its starting step first and attach a SignalLog or QSignalSpy
 * afterwards, since only signals sent after the connection are recorded. The last test covers the
 * record of done and failed steps, which holds back forward moves only while tracking is switched
 * on.
 */
#include "workspace/WorkspaceModel.h"

#include "support/TestEnvironment.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// Records the model's step signals in emission order.
struct SignalLog {
    // The lambdas hold this and are connected without a context object, so the connections last as
    // long as the model. The log must stay in place while the model can still emit.
    explicit SignalLog(WorkspaceModel& model)
    {
        QObject::connect(&model, &WorkspaceModel::currentStepChanged, [this]() { entries << "current"; });
        QObject::connect(&model, &WorkspaceModel::stepChanged, [this](int s) { entries << QString("step%1").arg(s); });
        QObject::connect(&model, &WorkspaceModel::canGoNavChanged, [this]() { entries << "nav"; });
        QObject::connect(&model, &WorkspaceModel::stepNamesChanged, [this]() { entries << "names"; });
        QObject::connect(&model, &WorkspaceModel::stepCountChanged, [this]() { entries << "count"; });
    }
    QStringList entries;
};

class WorkspaceModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        // Four names make 0 to 3 the valid indexes; the limits used in the tests below rest on
        // this.
        model.setStepNames({"1. A", "2. B", "3. C", "4. D"});
    }
    WorkspaceModel model;
};

TEST_F(WorkspaceModelTest, NavigationTable)
{
    struct Case {
        const char* what;
        int start;
        std::function<void(WorkspaceModel&)> act;
        int expected;
    };
    // The targets -1 and 4 lie just outside the range on either side. Both rows start at 2, so a
    // refused move (still 2) can be told from a clamped one, which would end at 0 or 3. The
    // property row goes through Qt's meta-object system instead of a C++ setter.
    const Case cases[] = {
        {"next from 0", 0, [](WorkspaceModel& m) { m.nextStep(); }, 1},
        {"next at the last step", 3, [](WorkspaceModel& m) { m.nextStep(); }, 3},
        {"prev from 2", 2, [](WorkspaceModel& m) { m.prevStep(); }, 1},
        {"prev at 0", 0, [](WorkspaceModel& m) { m.prevStep(); }, 0},
        {"goto 3", 0, [](WorkspaceModel& m) { m.gotoStep(3); }, 3},
        {"goto -1", 2, [](WorkspaceModel& m) { m.gotoStep(-1); }, 2},
        {"goto count", 2, [](WorkspaceModel& m) { m.gotoStep(4); }, 2},
        {"reset from 3", 3, [](WorkspaceModel& m) { m.resetToFirstStep(); }, 0},
        {"property write", 0, [](WorkspaceModel& m) { m.setProperty("currentStep", 2); }, 2},
    };
    for (const Case& c : cases) {
        // One model serves all rows, so each row first undoes the position the previous one left
        // behind.
        model.gotoStep(c.start);
        c.act(model);
        EXPECT_EQ(model.currentStep(), c.expected) << c.what;
        EXPECT_EQ(model.canGoPrev(), c.expected > 0) << c.what;
        EXPECT_EQ(model.canGoNext(), c.expected < 3) << c.what;
    }
}

TEST_F(WorkspaceModelTest, AStepChangeEmitsCurrentThenStepThenNavigation)
{
    SignalLog log(model);
    model.nextStep();
    // Comparing the whole list catches an extra, missing or reordered signal, not just an absent
    // one.
    EXPECT_EQ(log.entries, QStringList({"current", "step1", "nav"}));
}

TEST_F(WorkspaceModelTest, RequestsThatChangeNothingEmitNothing)
{
    model.gotoStep(2);
    // Attached only now, so that the move to step 2 above is not in the log. Of the four calls
    // that follow, only gotoStep(3) changes anything: the first repeats the step, the second the
    // names, and nextStep is already at the end.
    SignalLog log(model);
    model.gotoStep(2);
    model.setStepNames(model.stepNames());
    model.gotoStep(3);
    model.nextStep();
    EXPECT_EQ(log.entries, QStringList({"current", "step3", "nav"}));
}

TEST_F(WorkspaceModelTest, AShorterStepListMovesALaterStepBackToTheFirst)
{
    model.gotoStep(3);
    SignalLog log(model);
    model.setStepNames({"1. A", "2. B"});
    EXPECT_EQ(model.currentStep(), 0);
    // The first three entries belong to the new list, the last three to the move it forces. Index
    // 3 does not exist among two steps, and the model goes to 0 rather than to the nearest valid
    // index, 1.
    EXPECT_EQ(log.entries, QStringList({"names", "count", "nav", "current", "step0", "nav"}));
}

TEST_F(WorkspaceModelTest, AnEmptyStepListKeepsTheCurrentStep)
{
    model.gotoStep(2);
    model.setStepNames({});
    // With no steps the index stays at 2 although the count is 0, so currentStep() alone does not
    // prove that a step exists.
    EXPECT_EQ(model.currentStep(), 2);
    EXPECT_EQ(model.stepCount(), 0);
    EXPECT_FALSE(model.canGoNext());
}

TEST_F(WorkspaceModelTest, CurrentStepKeyIsEmptyOutOfRange)
{
    // Keys are set apart from names and may be fewer: index 3 is a valid step of four, yet has no
    // key among these two.
    model.setStepKeys({"import", "crop"});
    EXPECT_EQ(model.currentStepKey(), "import");
    model.gotoStep(3);
    EXPECT_EQ(model.currentStepKey(), QString());
}

TEST_F(WorkspaceModelTest, SettersEmitOnlyOnChangeAndRequestsOnlySignal)
{
    // Each setter below is called twice with one value: the first call differs from the fresh
    // model's state, the second does not.
    QSignalSpy dark(&model, &WorkspaceModel::darkModeChanged);
    QSignalSpy name(&model, &WorkspaceModel::workspaceNameChanged);
    QSignalSpy descriptions(&model, &WorkspaceModel::stepDescriptionsChanged);
    QSignalSpy undo(&model, &WorkspaceModel::undoRequested);
    QSignalSpy redo(&model, &WorkspaceModel::redoRequested);
    QSignalSpy help(&model, &WorkspaceModel::helpRequested);
    model.setDarkMode(true);
    model.setDarkMode(true);
    model.setWorkspaceName("AFO");
    model.setWorkspaceName("AFO");
    model.setStepDescriptions({"x"});
    model.setStepDescriptions({"x"});
    model.requestUndo();
    model.requestRedo();
    model.requestHelp();
    EXPECT_EQ(dark.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(descriptions.count(), 1);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(redo.count(), 1);
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(model.currentStep(), 0);
}

TEST_F(WorkspaceModelTest, OnlyStepsWhoseWorkIsDoneCountAsDoneAndAFailedStepBlocksTheLaterOnes)
{
    model.setStepKeys({"a", "b", "c", "d"});
    // Without step work every step before the current one counts as done, as before.
    EXPECT_FALSE(model.tracksStepWork());
    // A failure can be recorded while tracking is off, but it does not stop the move to step 3. It
    // is cleared afterwards so that the tracked part starts without it.
    model.setStepFailed("b", "broken");
    model.gotoStep(3);
    EXPECT_EQ(model.currentStep(), 3);
    model.gotoStep(0);
    model.clearStepWork();

    model.setTracksStepWork(true);
    QSignalSpy blocked(&model, &WorkspaceModel::stepBlocked);
    // Jumping over "a" and "b" is allowed here: steps that are merely not done do not block, only
    // failed ones do.
    model.gotoStep(2);
    EXPECT_EQ(model.currentStep(), 2);
    EXPECT_EQ(model.stepStates(), QStringList({"", "", "", ""})) << "visiting is not doing";

    model.setStepDone("a", true);
    model.setStepFailed("b", "the wall is too thin");
    EXPECT_EQ(model.stepStates(), QStringList({"done", "failed", "", ""}));
    // Forward past the failed step is refused, by either move, with the step and its reason.
    model.gotoStep(3);
    model.nextStep();
    EXPECT_EQ(model.currentStep(), 2);
    // An assertion, because the next line reads the first recorded signal and needs one to be
    // there.
    ASSERT_EQ(blocked.count(), 2);
    const QString text = blocked.first().first().toString();
    EXPECT_TRUE(text.contains("2. B") && text.contains("the wall is too thin")) << text.toStdString();
    // Back is free, and so is the failed step itself.
    model.gotoStep(0);
    model.gotoStep(1);
    EXPECT_EQ(model.currentStep(), 1);
    // Standing on the failed step does not lift the block: index 2 lies past index 1, so the move
    // is refused.
    model.gotoStep(2);
    EXPECT_EQ(model.currentStep(), 1);

    // Done again, the way is open; undone, the step is simply not done.
    model.setStepDone("b", true);
    model.gotoStep(3);
    EXPECT_EQ(model.currentStep(), 3);
    // Taking the done mark away leaves an empty state; the earlier failure does not come back.
    model.setStepDone("b", false);
    EXPECT_EQ(model.stepStates(), QStringList({"done", "", "", ""}));
    model.clearStepWork();
    EXPECT_EQ(model.stepStates(), QStringList({"", "", "", ""}));
}

} // namespace
