/*
 * Drives the step-state binder through bus events alone and reads the outcome from the workspace
 * model. The tests publish alignment, shell and crop events and compare the comma-joined list of
 * done steps, or the state of one step, after them. A shell result decides its own step and also
 * whether the steps after it keep their done state, so the order of the events is part of what is
 * tested. The flag that says a shell was built from the cropped surface changes that verdict.
 */
#include "app/connections/HsdStepWorkBinder.h"

#include "app/connections/HelmetShellBuildText.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/SceneEvents.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <string>

using namespace fendral;

namespace {

// The constructor loads a mesh after binding, so a test starts with "import" done; an event
// published before bind would find no subscriber. The bus is declared ahead of the history that
// takes its address, so it is built first and destroyed last.
struct Helmet {
    Helmet()
    {
        fendral::test::guiApp();
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        // Keys and names are parallel lists. The order matters: the steps a shell result can
        // withdraw, crop and volume, stand to the right of "hsd_shell".
        model.setStepKeys({"import", "head_align", "hsd_shell", "crop", "volume"});
        model.setStepNames({"Import", "Alignment", "Shell", "Crop", "Volume"});
        app::HsdStepWorkBinder::bind(&model, &bus, &history);
        bus.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("/scans/head.ply"), {}});
    }
    ~Helmet() { core::Lang::clearPublishedLanguage(); }
    // States are looked up by the position of the key. An unknown key gives index -1, for which
    // value() returns a default string, so a misspelt step fails the comparison instead of
    // crashing.
    QString state(const char* step) const { return model.stepStates().value(model.stepKeys().indexOf(step)); }
    std::string done() const { return fendral::test::doneSteps(model); }
    core::EventBus bus;
    core::CommandManager history{&bus};
    workspace::WorkspaceModel model;
};

// The baseline passes the checks, so a test that changes one check sees that check's effect alone.
// followsCrop keeps its default, which stands for a shell built from an uncut surface.
tools::helmet::ShellBuildFinishedEvent soundShell()
{
    tools::helmet::ShellBuildFinishedEvent e;
    e.success = true;
    e.watertight = true;
    e.wallThickEnough = true;
    e.thinnestWallMm = 3.9;
    e.noCompression = true;
    e.minGapMm = 1.2;
    return e;
}

} // namespace

TEST(HsdStepWorkBinder, PlacedLandmarksLeaveTheAlignmentToDoAndTheAlignMarksItDone)
{
    Helmet helmet;
    // The false argument marks a placed landmark. Two of them still leave the step undone, while
    // the event's default form completes it.
    helmet.bus.publish(mesh::AlignmentOperationCompletedEvent{false});
    helmet.bus.publish(mesh::AlignmentOperationCompletedEvent{false});
    EXPECT_EQ(helmet.done(), "import") << "a landmark is not the alignment";
    helmet.bus.publish(mesh::AlignmentOperationCompletedEvent{});
    EXPECT_EQ(helmet.done(), "import,head_align");
}

TEST(HsdStepWorkBinder, AShellThatFailsItsChecksFailsItsStepWithThemAndHoldsTheLaterStepsBack)
{
    struct Case {
        const char* name;
        void (*spoil)(tools::helmet::ShellBuildFinishedEvent&);
        const char* namedInReason;
    };
    const Case cases[] = {
        {"crossing", [](tools::helmet::ShellBuildFinishedEvent& e) { e.crossingPairs = 10; }, "10"},
        {"thin wall",
         [](tools::helmet::ShellBuildFinishedEvent& e) {
             e.wallThickEnough = false;
             e.thinnestWallMm = 2.59;
         },
         "2.59"},
        {"compression after the crop",
         [](tools::helmet::ShellBuildFinishedEvent& e) {
             e.noCompression = false;
             e.minGapMm = -5.56;
             // The same -5.56 mm gap is tolerated before the crop, as the next test shows. With
             // this flag set no later crop will cut the band away, so the check fails the step.
             // The reason is matched on 5.56 without the sign.
             e.followsCrop = true;
         },
         "5.56"},
        {"open", [](tools::helmet::ShellBuildFinishedEvent& e) { e.watertight = false; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Helmet helmet;
        helmet.bus.publish(soundShell());
        // The crop is committed first so that there is a later step to withdraw.
        helmet.bus.publish(tools::crop::CropCommittedEvent{"helmetShellInner"});
        EXPECT_EQ(helmet.done(), "import,hsd_shell,crop");

        tools::helmet::ShellBuildFinishedEvent faulty = soundShell();
        c.spoil(faulty);
        helmet.bus.publish(faulty);
        EXPECT_EQ(helmet.state("hsd_shell"), QStringLiteral("failed"));
        // This holds for the followsCrop case as well: a failed shell takes the crop with it even
        // when it was built from the cropped surface.
        EXPECT_EQ(helmet.done(), "import") << "the crop of the earlier shell no longer stands";
        const QString reason = helmet.model.stepFailure(QStringLiteral("hsd_shell"));
        EXPECT_TRUE(reason.contains(QLatin1String(c.namedInReason))) << reason.toStdString();
        EXPECT_FALSE(reason.isEmpty());

        // A sound shell built again passes.
        helmet.bus.publish(soundShell());
        EXPECT_EQ(helmet.state("hsd_shell"), QStringLiteral("done"));
    }
}

TEST(HsdStepWorkBinder, ShellChecksThatLaterStepsMendLeaveTheShellStepDone)
{
    // The lid parts a one-piece shell that cannot be donned, and the crop removes the open
    // rim's band where a compression may be found before it: the page names both, the road
    // goes on.
    struct Case {
        const char* name;
        void (*spoil)(tools::helmet::ShellBuildFinishedEvent&);
    };
    const Case cases[] = {
        {"undercut", [](tools::helmet::ShellBuildFinishedEvent& e) { e.undercutMm = 9.0; }},
        {"compression before the crop",
         [](tools::helmet::ShellBuildFinishedEvent& e) {
             e.noCompression = false;
             e.minGapMm = -5.56;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Helmet helmet;
        tools::helmet::ShellBuildFinishedEvent built = soundShell();
        c.spoil(built);
        // The list of failed checks and the state of the step are decided separately: one check is
        // listed here, yet the step is done below. The assert stops the case if the spoiled field
        // tripped no check, since the rest would then prove nothing.
        ASSERT_EQ(app::shellBuildFailedChecks(built).size(), 1) << "the page still names the check";
        helmet.bus.publish(built);
        EXPECT_EQ(helmet.state("hsd_shell"), QStringLiteral("done"));
        helmet.bus.publish(tools::crop::CropCommittedEvent{"helmetShellInner"});
        EXPECT_EQ(helmet.done(), "import,hsd_shell,crop");
    }
}

// The crop is done when its cut is committed, not when Apply shows the pieces. A shell built
// again from the surface the crop cut keeps the crop done and withdraws the steps after it (their
// cuts were in the shell it replaced); a shell built from an uncut surface withdraws the crop too.
TEST(HsdStepWorkBinder, TheCropStaysDoneWhileTheShellIsBuiltAgainFromTheSurfaceItCut)
{
    Helmet helmet;
    helmet.bus.publish(soundShell());
    helmet.bus.publish(tools::crop::CropApplyFinishedEvent{true, 2, {}});
    EXPECT_EQ(helmet.done(), "import,hsd_shell") << "the pieces shown are no cut yet";
    helmet.bus.publish(tools::crop::CropCommittedEvent{"helmetShellInner"});
    EXPECT_EQ(helmet.done(), "import,hsd_shell,crop");

    // The second round starts from the state the first one left, so the crop has to survive
    // repeated rebuilds and not just one.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        // Set by hand in each round to give the rebuild something to withdraw. Without it the
        // expected list would match even if the binder never touched the steps after the crop.
        helmet.model.setStepDone(QStringLiteral("volume"), true);
        tools::helmet::ShellBuildFinishedEvent again = soundShell();
        again.followsCrop = true;
        helmet.bus.publish(again);
        EXPECT_EQ(helmet.done(), "import,hsd_shell,crop");
        EXPECT_EQ(helmet.state("crop"), QStringLiteral("done"));
    }

    helmet.bus.publish(soundShell());
    EXPECT_EQ(helmet.done(), "import,hsd_shell") << "a shell of an uncut surface holds no crop";
}
