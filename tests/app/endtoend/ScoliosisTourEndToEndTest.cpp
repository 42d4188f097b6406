// A new user opens the scoliosis workspace with its tour and no scan: the tour stays on its
// import card, the workspace stays on Import and Import is not drawn done, until a scan is
// loaded through the import page's Open button and its file dialog; then the tour moves on
// and Import, and only Import, is done. Later, a card pointing at a control the panel has
// scrolled away from brings that control back into the panel's view.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "support/TestEnvironment.h"
#include "tutorial/TutorialBridge.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace scoliosis_tour_e2e {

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
    bool c7ScrolledAway = false;
    std::string stepAfterGuide;
    bool c7BroughtIntoView = false;
};

// The panel's widget with that tutorial id, or null.
QWidget* tourTarget(QWidget* panel, const char* tutorialId)
{
    for (QWidget* widget : panel->findChildren<QWidget*>())
        if (widget->property("tutorialId").toString() == QLatin1String(tutorialId))
            return widget;
    return nullptr;
}

QScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            return scroll;
    return nullptr;
}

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

    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the torso", &why))
        return fail(why);
    waitUntil([&] { return fendral::test::tourStepOf(tour) != out.afterWait; }, 30000);
    out.afterLoad = fendral::test::tourStepOf(tour);
    waitUntil([&] { return state.workspace->model()->stepStates().value(0) == QLatin1String("done"); }, 10000);
    out.statesAfterLoad = state.workspace->model()->stepStates();

    // On to the alignment's landmark guide by the card's button and the step rail; there the
    // clinician has scrolled the panel to its end, away from the C7 button the next card
    // points at. The card's Continue brings the button into the panel's view.
    const auto continueTour = [&] {
        const std::string from = fendral::test::tourStepOf(tour);
        return fendral::test::clickShownItem(shell, QStringLiteral("tutorial.callout.ctaButton")) &&
               waitUntil([&] { return fendral::test::tourStepOf(tour) != from; }, 10000);
    };
    // A laptop's screen: the alignment page is taller than the panel.
    shell->resize(1280, 720);
    settle(500);
    if (!continueTour())
        return fail("the scan status card did not move on");
    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    waitUntil([&] { return fendral::test::tourStepOf(tour) == "sco.landmarks.lm_guide"; }, 10000);
    auto* panel = shell->findChild<scoliosis::ui::ScoliosisClinicalPanel*>();
    QWidget* c7 = panel ? tourTarget(panel, "tutorial.scoliosis.lmC7") : nullptr;
    QScrollArea* scroll = scrollAreaOf(c7);
    if (!c7 || !scroll)
        return fail("the alignment page has no C7 button in a scroll area");
    settle(500);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(300);
    out.c7ScrolledAway = c7->visibleRegion().isEmpty();
    if (!continueTour())
        return fail("the landmark guide card did not move on");
    out.stepAfterGuide = fendral::test::tourStepOf(tour);
    out.c7BroughtIntoView = waitUntil([&] { return !c7->visibleRegion().isEmpty(); }, 5000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_tour_e2e_c7_card"));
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
    EXPECT_TRUE(out.c7ScrolledAway) << "the panel scrolls the C7 button out of its view";
    EXPECT_EQ(out.stepAfterGuide, "sco.landmarks.lm_c7");
    EXPECT_TRUE(out.c7BroughtIntoView) << "the C7 card's step brings its button into the panel's view";
    EXPECT_EQ(out.statesAfterLoad.join(',').toStdString(), "done,,,,,,,") << "the scan is the import step's work";
}

} // namespace scoliosis_tour_e2e
