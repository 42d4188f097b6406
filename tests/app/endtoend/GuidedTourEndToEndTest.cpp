// A new user meets the head-scan tour: sign in, open the product, the welcome card shows; its
// button leads to the import card, whose spotlight lies on the open-file button. A click
// outside the spotlight does nothing, one on the button opens the file dialog, and loading the
// scan moves the tour on. Escape closes (pauses) the tour; the step rail's help button lists
// the chapters with the current one bold; leaving and reopening the workspace offers to
// resume, and Continue resumes where the tour stopped. Clicks and keys are real events;
// pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialRepository.h"
#include "ui/QmlBridge.h"
#include "ui/tutorial/SelectorResolver.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

namespace guided_tour_e2e {

using namespace fendral;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

const QString kHeadProduct = QStringLiteral("Zazo Duroda Zezezozi");

struct Outcome {
    std::vector<std::string> failures;
    std::string firstStep;
    bool welcomeShown = false;
    std::string importStep;
    QRectF spotlight;
    QRectF openButton;
    bool loadStepOffersContinue = true;
    bool returnKeptLoadStep = false;
    bool loadStepDoneBeforeLoad = true;
    bool loadStepDoneAfterLoad = false;
    bool importChapterTicked = true;
    bool outsideClickIgnored = false;
    bool dialogOpened = false;
    std::string afterLoad;
    bool pausedByEscape = false;
    QStringList menuChapters;
    QString boldChapter;
    QString resumeAsked;
    std::string resumedAt;
};

bool visibleFileDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(top) && top->isVisible())
            return true;
    return false;
}

void drive(app::ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    app::AppShellWindow* shell = app.shellWindow();
    std::string why;
    tutorial::TutorialBootstrap* tour =
        fendral::test::openProductOnItsTour(app, email, fendral::test::kTestPassword, kHeadProduct, &why);
    if (!tour)
        return fail(why);
    app::WorkspaceState& state = app.workspaceState();
    settle(600);
    out.firstStep = fendral::test::tourStepOf(tour);
    fendral::test::grabScreen(shell, QStringLiteral("guided_tour_1_welcome"));
    out.welcomeShown = fendral::test::findInWindow(shell, QStringLiteral("tutorial.callout.ctaButton")) != nullptr;

    // The welcome's two cards, each by its own button.
    for (int card = 0; card < 2; ++card) {
        const std::string before = fendral::test::tourStepOf(tour);
        if (!fendral::test::clickShownItem(shell, QStringLiteral("tutorial.callout.ctaButton")))
            return fail("the card's button is not on screen");
        if (!waitUntil([&] { return fendral::test::tourStepOf(tour) != before; }, 10000))
            return fail("the card's button did not move the tour on from " + before);
        settle(400);
    }
    out.importStep = fendral::test::tourStepOf(tour);
    settle(800);
    out.spotlight = tour->bridge()->targetRect();
    QWidget* openButton = state.workspace->findChild<QWidget*>(QStringLiteral("tutorial.import.openFileButton"));
    if (!openButton)
        return fail("the import page has no open button");
    out.openButton = tutorial::widgetRectIn(openButton, state.workspace);
    fendral::test::grabScreen(shell, QStringLiteral("guided_tour_2_import_spotlight"));

    // With no scan loaded the load step offers no Continue, and Return on the card does not
    // pass it either.
    out.loadStepOffersContinue = fendral::test::clickShownItem(shell, QStringLiteral("tutorial.callout.ctaButton"));
    auto* overlay = state.workspace->findChild<QQuickWidget*>(QStringLiteral("tutorial.overlay"));
    if (!overlay)
        return fail("the tour has no overlay over the workspace");
    overlay->setFocus();
    QTest::keyClick(overlay, Qt::Key_Return);
    settle(600);
    out.returnKeptLoadStep = fendral::test::tourStepOf(tour) == out.importStep;
    const auto loadStepDone = [tour, &out] {
        const auto& completed = tour->orchestrator()->progress().completed;
        const auto it = completed.find(out.importStep);
        return it != completed.end() && it->second;
    };
    out.loadStepDoneBeforeLoad = loadStepDone();

    // Outside the spotlight: the dimmed 3D view takes no click and no dialog opens.
    QWidget* window = shell->window();
    const QPoint viewCentre = state.vtkWidget->mapTo(window, state.vtkWidget->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, viewCentre);
    settle(800);
    out.outsideClickIgnored = !visibleFileDialog() && fendral::test::tourStepOf(tour) == out.importStep;

    // Inside it: the open button gets the click, its dialog takes the scan, the tour moves on.
    bool answered = false;
    fendral::test::answerNextFileDialog(scanPath, QString(), &answered, 20000);
    const QPoint buttonCentre = openButton->mapTo(window, openButton->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, buttonCentre);
    out.dialogOpened = answered;
    if (!waitUntil([&] { return fendral::test::tourStepOf(tour) != out.importStep; }, 30000))
        return fail("loading the scan did not move the tour on");
    out.afterLoad = fendral::test::tourStepOf(tour);
    out.loadStepDoneAfterLoad = loadStepDone();
    settle(600);
    fendral::test::grabScreen(shell, QStringLiteral("guided_tour_3_after_load"));

    // Escape on the card closes the tour; it is stored as paused.
    shell->activateWindow();
    QApplication::setActiveWindow(shell);
    overlay->setFocus();
    QTest::keyClick(overlay, Qt::Key_Escape);
    out.pausedByEscape = waitUntil(
        [&] {
            return !tour->bridge()->active() &&
                   tour->orchestrator()->progress().status == tutorial::TutorialStatus::Paused;
        },
        5000);

    // The help button's menu: chapters, the current one bold.
    if (!fendral::test::clickShownItem(shell, QStringLiteral("tutorial.workspace.helpButton")))
        return fail("the step rail has no help button on screen");
    QMenu* menu = nullptr;
    waitUntil(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        5000);
    if (!menu)
        return fail("the help button opened no menu");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("guided_tour_4_help_menu"));
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        out.menuChapters.append(action->text());
        if (action->font().bold())
            out.boldChapter = action->text();
        if (action->text() == core::Lang::s("tut_hsc_import_chapter"))
            out.importChapterTicked = action->isChecked();
    }
    menu->close();
    settle(300);

    // Leaving and coming back: the workspace offers to resume, Continue resumes.
    const std::string stoppedAt = fendral::test::tourStepOf(tour);
    emit state.workspace->model()->welcomeRequested();
    if (!waitUntil([&] { return state.workspace.isNull(); }, 20000))
        return fail("the workspace did not close");
    settle(500);
    fendral::test::answerNextQuestion(Qt::Key_Return, &out.resumeAsked, 30000);
    if (!fendral::test::openProduct(app, kHeadProduct, &why))
        return fail(why);
    tutorial::TutorialBootstrap* again = nullptr;
    waitUntil([&] { return (again = fendral::test::workspaceTour(app.workspaceState())) && again->bridge()->active(); },
              30000);
    out.resumedAt = fendral::test::tourStepOf(again);
    if (out.resumedAt != stoppedAt)
        out.failures.push_back("stopped at " + stoppedAt);
    settle(500);
    fendral::test::grabScreen(shell, QStringLiteral("guided_tour_5_resumed"));
    shell->close();
}

} // namespace

TEST(GuidedTourEndToEnd, ANewUserIsLedFromTheWelcomeCardThroughTheImportAndResumesWhereTheTourStopped)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    fendral::test::guidedToursWanted() = true;
    QTemporaryDir files;
    fendral::test::EllipsoidShape shape;
    shape.rings = 90;
    shape.segments = 180;
    const std::string email = "guided-tour-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head.ply"), fendral::test::makeEllipsoid(shape), email,
        [&](app::ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); },
        out.failures));

    EXPECT_EQ(out.firstStep, "hsc.welcome.intro");
    EXPECT_TRUE(out.welcomeShown);
    EXPECT_EQ(out.importStep, "hsc.import.open_and_load");
    EXPECT_FALSE(out.openButton.isEmpty());
    EXPECT_EQ(out.spotlight, out.openButton) << "the spotlight lies on the open-file button";
    EXPECT_FALSE(out.loadStepOffersContinue) << "no Continue while no scan is loaded";
    EXPECT_TRUE(out.returnKeptLoadStep) << "Return on the card does not pass the load step";
    EXPECT_FALSE(out.loadStepDoneBeforeLoad);
    EXPECT_TRUE(out.loadStepDoneAfterLoad) << "the loaded scan completes the load step";
    EXPECT_FALSE(out.importChapterTicked) << "the import chapter is not ticked while its steps are not done";
    EXPECT_TRUE(out.outsideClickIgnored) << "a click outside the spotlight does nothing";
    EXPECT_TRUE(out.dialogOpened) << "a click in the spotlight opens the file dialog";
    EXPECT_NE(out.afterLoad, "hsc.import.open_and_load");
    EXPECT_FALSE(out.afterLoad.empty());
    EXPECT_TRUE(out.pausedByEscape);
    EXPECT_GE(out.menuChapters.size(), 7 + 3) << out.menuChapters.join(" | ").toStdString();
    EXPECT_FALSE(out.boldChapter.isEmpty()) << "the current chapter is bold";
    EXPECT_FALSE(out.resumeAsked.isEmpty()) << "reopening the workspace offers to resume";
}

} // namespace guided_tour_e2e
