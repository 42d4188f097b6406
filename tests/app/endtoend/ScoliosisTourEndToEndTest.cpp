// A new user opens the scoliosis workspace with its tour and no scan: the tour stays on its
// import card, the workspace stays on Import and Import is not drawn done, until a scan is
// loaded through the program's own open request; then the tour moves on and Import, and only
// Import, is done.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "tools/import/ImportEvents.h"
#include "tutorial/TutorialBridge.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace fendral;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    std::string firstStep;
    std::string afterWait;
    QString workspaceStepAfterWait;
    QStringList statesAfterWait;
    bool tracksStepWork = false;
    std::string afterLoad;
    QStringList statesAfterLoad;
};

void drive(app::ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    app::AppShellWindow* shell = app.shellWindow();
    std::string why;
    tutorial::TutorialBootstrap* tour = fendral::test::openProductOnItsTour(app, email, fendral::test::kTestPassword,
                                                                            QStringLiteral("Scoliosis"), &why);
    if (!tour)
        return fail(why);
    app::WorkspaceState& state = app.workspaceState();
    settle(600);
    out.firstStep = fendral::test::tourStepOf(tour);
    // Time for anything that would move the tour on by itself.
    settle(3000);
    out.afterWait = fendral::test::tourStepOf(tour);
    out.workspaceStepAfterWait = state.workspace->model()->currentStepKey();
    out.statesAfterWait = state.workspace->model()->stepStates();
    out.tracksStepWork = state.workspace->model()->tracksStepWork();

    core::EventBus* bus = state.context ? state.context->eventBus : nullptr;
    if (!bus)
        return fail("the workspace has no bus");
    bus->publish(tools::OpenFilePathRequestedEvent{scanPath});
    waitUntil([&] { return fendral::test::tourStepOf(tour) != out.afterWait; }, 30000);
    out.afterLoad = fendral::test::tourStepOf(tour);
    waitUntil([&] { return state.workspace->model()->stepStates().value(0) == QLatin1String("done"); }, 10000);
    out.statesAfterLoad = state.workspace->model()->stepStates();
    shell->close();
}

} // namespace

TEST(ScoliosisTourEndToEnd, TheTourWaitsOnImportUntilAScanIsLoaded)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    fendral::test::guidedToursWanted() = true;
    QTemporaryDir files;
    const std::string email = "scoliosis-tour-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso.ply"), fendral::test::scoliosis_road::turnedTorsoScan().scan, email,
        [&](app::ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); },
        out.failures));

    EXPECT_EQ(out.firstStep, "sco.import.import_scan");
    EXPECT_EQ(out.afterWait, out.firstStep) << "the tour waits for the scan";
    EXPECT_EQ(out.workspaceStepAfterWait.toStdString(), "import");
    EXPECT_FALSE(out.statesAfterWait.value(0) == QLatin1String("done")) << out.statesAfterWait.join(',').toStdString();
    EXPECT_TRUE(out.tracksStepWork) << "the step rail draws a step done only when its work is";
    EXPECT_EQ(out.afterLoad, "sco.import.import_mesh") << "the loaded scan moves the tour on";
    EXPECT_EQ(out.statesAfterLoad.join(',').toStdString(), "done,,,,,,,") << "the scan is the import step's work";
}
