// Leaving Compare Models while it still measures its heads and opening the helmet product at
// once, by clicks: two heads loaded into the compare panels by their file buttons, the back
// button clicked before their measurement ends, the helmet product's button clicked on the
// welcome screen and a head with a loose shell inside it imported through the open dialog.
// The helmet's shell analysis (the enclosed-shell test runs its points on the VTK thread pool)
// must find exactly that inner shell while the compare screen's measurements end or are
// dropped, the working scan must be the file's, and the program must then end on close.
// Pictures come from the X screen.
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/TestEnvironment.h"
#include "tools/import/ImportEvents.h"
#include "workspace/GlobalContext.h"

#include <gtest/gtest.h>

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

using namespace fendral;
using namespace fendral::app;

namespace compare_then_helmet_e2e {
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

} // namespace
} // namespace compare_then_helmet_e2e

using namespace compare_then_helmet_e2e;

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
