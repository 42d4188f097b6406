// Leaving Compare Models while it still measures its heads and opening the helmet product at
// once, by clicks: two heads loaded into the compare panels by their file buttons, the back
// button clicked before their measurement ends, the helmet product's button clicked on the
// welcome screen and a head with a loose shell inside it imported through the open dialog.
// The helmet's shell analysis (the enclosed-shell test runs its points on the VTK thread pool)
// must find exactly that inner shell while the compare screen's measurements end or are
// dropped, the working scan must be the file's, and the program must then end on close.
// A second road leaves a helmet built on a scan for Compare Models and opens the helmet again:
// the first helmet's objects go with its screen, and the second works on and shows its own scan.
// Pictures come from the X screen.
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/TestEnvironment.h"
#include "tools/import/ImportEvents.h"
#include "ui/components/dialogs/DuplicateShellDialog.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <iostream>
#include <string>
#include <vector>

namespace compare_then_helmet_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    int loadedWhenLeft = -1;
    bool measuringWhenLeft = false;
    bool compareScreenGone = false;
    vtkIdType workingTriangles = -1;
    std::vector<tools::ShellAnalysisCompletedEvent> analyses;
    std::vector<tools::ShellAnalysisFailedEvent> analysisFailures;
};

// An infant's head on its base with a closed 12 mm blob of scanner debris floating inside it.
vtkSmartPointer<vtkPolyData> headWithDebrisInside()
{
    vtkNew<vtkSphereSource> debris;
    debris->SetCenter(0.0, 0.0, 45.0);
    debris->SetRadius(12.0);
    debris->SetThetaResolution(24);
    debris->SetPhiResolution(16);
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(fendral::test::headOnItsBase(62.0, 74.0, 66.0));
    both->AddInputConnection(debris->GetOutputPort());
    both->Update();
    auto head = vtkSmartPointer<vtkPolyData>::New();
    head->DeepCopy(both->GetOutput());
    return head;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const fendral::test::TwoHeads& heads,
           const QString& helmetHead)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    // Both heads by the panels' file buttons; the back button as soon as the second is shown,
    // while their slices are still being measured on the thread pool.
    if (!fendral::test::loadByClick(compare, 0, heads.first) ||
        !waitUntil([&] { return compare->loadedScanCount() == 1; }, 20000))
        return fail("the first panel's file button loaded nothing");
    if (!fendral::test::loadByClick(compare, 1, heads.second) ||
        !waitUntil([&] { return compare->loadedScanCount() == 2; }, 20000))
        return fail("the second panel's file button loaded nothing");
    out.loadedWhenLeft = compare->loadedScanCount();
    out.measuringWhenLeft = compare->isMeasuring();
    fendral::test::grabScreen(shell, QStringLiteral("compare_then_helmet_e2e_1_compare"));
    QPushButton* back = fendral::test::compareBackButton(compare);
    if (!back)
        return fail("the compare screen has no back button");
    const QPointer<reports::ModelCompareWorkspace> compareScreen(compare);
    QTest::mouseClick(back, Qt::LeftButton);
    QQuickItem* root = shell->shellView()->rootObject();
    if (!waitUntil([&] { return root && root->property("screen").toString() == QLatin1String("welcome"); }, 30000))
        return fail("the back button did not lead to the welcome screen");

    if (!fendral::test::openProduct(app, fendral::test::kHelmetProduct, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = state.context ? state.context->eventBus : nullptr;
    if (!bus)
        return fail("the helmet workspace has no bus");
    const auto completedId = bus->subscribe<tools::ShellAnalysisCompletedEvent>(
        [&out](tools::ShellAnalysisCompletedEvent& e) { out.analyses.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto failedId = bus->subscribe<tools::ShellAnalysisFailedEvent>(
        [&out](tools::ShellAnalysisFailedEvent& e) { out.analysisFailures.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto done = [&] {
        bus->unsubscribe(completedId);
        bus->unsubscribe(failedId);
    };
    if (!fendral::test::importThroughOpenDialog(shell, state, helmetHead, "the helmet's head", &why)) {
        done();
        return fail(why);
    }
    if (!waitUntil([&] { return !out.analyses.empty() || !out.analysisFailures.empty(); }, 60000)) {
        done();
        return fail("the helmet's shell analysis did not end");
    }
    settle(1000);
    fendral::test::grabScreen(shell, QStringLiteral("compare_then_helmet_e2e_2_helmet_import"));
    out.compareScreenGone = compareScreen.isNull();
    mesh::Mesh* working = fendral::test::workingMesh(state);
    out.workingTriangles = working && working->polyData ? working->polyData->GetNumberOfCells() : -1;
    done();
    shell->close();
}

// A helmet opened on a scan and left for the welcome screen, Compare Models opened with a head
// and left, then the helmet opened again: the first helmet's screen, with the 3D view its
// tools draw into, goes when the compare screen takes its place, so its tools, mesh model and
// subscriptions must go with it (before, they stayed and the second helmet's build told them
// to clear their drawings from the deleted view).
struct ReopenOutcome {
    std::vector<std::string> failures;
    QString leaveQuestion;
    vtkIdType firstTriangles = -1;
    bool firstViewGoneInCompare = false;
    bool firstToolsGoneInCompare = false;
    bool firstMeshModelGoneInCompare = false;
    vtkIdType secondTriangles = -1;
    bool secondShellsOffered = false;
    int emptyViewColours = 0;
    int secondViewColours = 0;
};

// The shell repair choice the import offers for a scan of several shells, once it shows.
ui::DuplicateShellDialog* shownShellChoice()
{
    ui::DuplicateShellDialog* shown = nullptr;
    waitUntil(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<ui::DuplicateShellDialog*>(widget); dialog && dialog->isVisible())
                    shown = dialog;
            }
            return shown != nullptr;
        },
        30000);
    return shown;
}

bool backToWelcome(AppShellWindow* shell)
{
    QQuickItem* root = shell->shellView()->rootObject();
    return waitUntil([&] { return root && root->property("screen").toString() == QLatin1String("welcome"); }, 30000);
}

void driveReopen(ApplicationManager& app, ReopenOutcome& out, const std::string& email, const QString& firstHead,
                 const QString& compareHead, const QString& secondHead)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            firstHead, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    mesh::Mesh* first = fendral::test::workingMesh(state);
    out.firstTriangles = first && first->polyData ? first->polyData->GetNumberOfCells() : -1;
    const QPointer<QWidget> firstView(state.vtkWidget.data());
    settle(500);
    // Escape on the 3D view asks whether to leave the work; Yes.
    bool answered = false;
    fendral::test::answerNextConfirmation(true, &out.leaveQuestion, &answered, {}, 20000);
    QTest::keyClick(state.vtkWidget.data(), Qt::Key_Escape);
    if (!backToWelcome(shell) || !answered)
        return fail("leaving the helmet by Escape and Yes did not lead to the welcome screen");

    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    if (!fendral::test::loadByClick(compare, 0, compareHead) ||
        !waitUntil([&] { return compare->loadedScanCount() == 1; }, 20000))
        return fail("the panel's file button loaded nothing");
    settle(300);
    out.firstViewGoneInCompare = firstView.isNull();
    out.firstToolsGoneInCompare = !state.toolContainer && !state.toolManager && !state.context;
    out.firstMeshModelGoneInCompare = !state.meshModule && !state.commandManager;
    QPushButton* back = fendral::test::compareBackButton(compare);
    if (!back)
        return fail("the compare screen has no back button");
    QTest::mouseClick(back, Qt::LeftButton);
    if (!backToWelcome(shell))
        return fail("the back button did not lead to the welcome screen");

    if (!fendral::test::openProduct(app, fendral::test::kHelmetProduct, &why))
        return fail(why);
    settle(500);
    const QImage empty = fendral::test::grabScreen(shell, QStringLiteral("compare_then_helmet_e2e_3_reopened_empty"));
    out.emptyViewColours = fendral::test::coloursOnScreen(empty, shell, state.vtkWidget.data());
    if (!fendral::test::importThroughOpenDialog(shell, state, secondHead, "the second helmet's head", &why))
        return fail(why);
    // The second scan holds its debris shell: the import offers the repair; it is left as it is.
    ui::DuplicateShellDialog* shells = shownShellChoice();
    out.secondShellsOffered = shells != nullptr;
    if (shells) {
        const QString skipText = core::Lang::s("dlg_dupshell_skip");
        for (QPushButton* button : shells->findChildren<QPushButton*>()) {
            if (button->text() == skipText) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
    }
    settle(1000);
    const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("compare_then_helmet_e2e_4_reopened_scan"));
    mesh::Mesh* second = fendral::test::workingMesh(state);
    out.secondTriangles = second && second->polyData ? second->polyData->GetNumberOfCells() : -1;
    out.secondViewColours = fendral::test::coloursOnScreen(picture, shell, state.vtkWidget.data());
    shell->close();
}

} // namespace

TEST(CompareThenHelmetEndToEnd, TheHelmetOpenedWhileTheCompareScreenStillMeasuresAnalysesItsOwnScan)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const vtkSmartPointer<vtkPolyData> helmetHead = headWithDebrisInside();
    const QString helmetHeadPath = files.filePath(QStringLiteral("helmet_head_with_debris.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(helmetHead, helmetHeadPath));
    const std::string email = "compare-then-helmet-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, heads, helmetHeadPath); }, out.failures));

    EXPECT_EQ(out.loadedWhenLeft, 2);
    std::cout << "[ note ] the compare screen was " << (out.measuringWhenLeft ? "" : "no longer ")
              << "measuring when its back button was clicked\n";
    EXPECT_TRUE(out.compareScreenGone) << "the compare screen is gone once the helmet is open";
    EXPECT_EQ(out.workingTriangles, helmetHead->GetNumberOfCells()) << "the helmet works on the imported head";
    EXPECT_TRUE(out.analysisFailures.empty()) << out.analysisFailures.front().message.toStdString();
    ASSERT_FALSE(out.analyses.empty());
    const tools::ShellAnalysisCompletedEvent& analysis = out.analyses.back();
    EXPECT_TRUE(analysis.hasIssue);
    EXPECT_TRUE(analysis.nestedShells) << "the debris lies inside the head";
    EXPECT_EQ(analysis.recommendedAction, 1) << "drop the enclosed shell";
}

TEST(CompareThenHelmetEndToEnd, AHelmetLeftForCompareModelsAndOpenedAgainStartsOnItsNewScan)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const vtkSmartPointer<vtkPolyData> secondHead = headWithDebrisInside();
    const QString secondHeadPath = files.filePath(QStringLiteral("second_helmet_head.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(secondHead, secondHeadPath));
    const std::string email = "helmet-compare-helmet-e2e@clinic.test";
    ReopenOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email,
        [&](ApplicationManager& app) { driveReopen(app, out, email, heads.first, heads.second, secondHeadPath); },
        out.failures));

    EXPECT_GT(out.firstTriangles, 0);
    EXPECT_FALSE(out.leaveQuestion.isEmpty()) << "leaving the work was asked";
    EXPECT_TRUE(out.firstViewGoneInCompare) << "the first helmet's screen stays behind the compare screen";
    EXPECT_TRUE(out.firstToolsGoneInCompare) << "the first helmet's tools outlive its 3D view";
    EXPECT_TRUE(out.firstMeshModelGoneInCompare)
        << "the first helmet's scan and history stay behind the compare screen";
    EXPECT_EQ(out.secondTriangles, secondHead->GetNumberOfCells()) << "the second helmet works on its own scan";
    EXPECT_TRUE(out.secondShellsOffered) << "the second scan's shells were analysed";
    std::cout << "[ note ] the second helmet's view showed " << out.emptyViewColours << " colours empty and "
              << out.secondViewColours << " with its scan\n";
    // The view's gradient alone shows many shades; the shaded head adds far more.
    EXPECT_GT(out.secondViewColours, out.emptyViewColours + 200)
        << "the second helmet's 3D view shows its head on the X screen (" << out.emptyViewColours << " colours empty, "
        << out.secondViewColours << " with the scan)";
}

} // namespace compare_then_helmet_e2e
