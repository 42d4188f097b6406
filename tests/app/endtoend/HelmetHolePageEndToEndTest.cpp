// A clinician cuts ventilation holes into a helmet shell. They click the hole step, press
// Generate (Preview) on its page and then Apply. The page shows what the hole handler
// answered to each: the preview's status, then the cut's outcome with its buttons enabled
// again; when the preview laid out holes the shell is cut (more cells, the view changes).
// Clicks are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "HoleStep.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace helmet_hole_page_e2e {

using namespace fendral;
using namespace fendral::app;
namespace shell = fendral::tools::shellfeatures;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage holePageScreenshot(AppShellWindow* window, const char* name)
{
    return fendral::test::grabScreen(window, QStringLiteral("helmet_hole_e2e_") + QLatin1String(name));
}

struct HoleOutcome {
    std::vector<std::string> failures;
    std::vector<shell::HsdHoleGenerateRequestedEvent> requests;
    std::vector<shell::HsdHolePreviewReadyEvent> previews;
    std::vector<shell::HsdHoleApplyFinishedEvent> applied;
    bool tabIsAnotherPage = false;
    QString previewStatus;
    QString tabPreviewStatus;
    QString appliedStatus;
    bool commandsEnabledAfterApply = false;
    vtkIdType cellsBefore = 0;
    vtkIdType cellsAfter = 0;
    double statusChangedByPreview = 0.0;
    double statusChangedByApply = 0.0;
    double viewChangedByApply = 0.0;
};

// Runs the program on a generated helmet shell with a scanner's noise, written as a PLY file,
// handing drive the file's path. The shell is an infant's size, 150 mm across: the cut refines
// the whole shell, so its time grows with the shell's area, which these roads do not test.
::testing::AssertionResult runOnNoisyHelmetShell(const std::string& email, const std::vector<std::string>& failures,
                                                 const std::function<void(ApplicationManager&, const QString&)>& drive)
{
    QTemporaryDir files;
    auto helmet = corpus::helmetShell(75.0, 69.0, 12, 48);
    corpus::addScanNoise(helmet, 0.2, 0.2, 73u);
    return fendral::test::runProgramOnScan(files, QStringLiteral("helmet_shell.ply"), helmet, email, drive, failures);
}

void driveHolePage(ApplicationManager& app, HoleOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* window = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = state.context->eventBus;
    const auto requestsId = fendral::test::recordEvents(bus, &out.requests);
    const auto previewsId = fendral::test::recordEvents(bus, &out.previews);
    const auto appliedId = fendral::test::recordEvents(bus, &out.applied);
    settle(500);

    ui::HsdHoleTool* page = fendral::test::clickHoleStep(state, window, &why);
    if (!page)
        return fail(why);
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    ui::HsdHoleTool* tab = toolbox->panelAs<ui::HelmetAssemblyTool>(QStringLiteral("hsd_assembly"))
                               ? toolbox->panelAs<ui::HelmetAssemblyTool>(QStringLiteral("hsd_assembly"))->holePage()
                               : nullptr;
    out.tabIsAnotherPage = tab && tab != page;
    settle(300);
    const QImage idle = holePageScreenshot(window, "1_hole_page");
    const QRect status = fendral::test::deviceRectIn(idle, page->statusLabel());
    const QRect view = fendral::test::deviceRectIn(idle, state.vtkWidget);
    out.cellsBefore = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();

    const QString ready = core::Lang::s("hsd_hole_status_ready");
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    waitUntil([&] { return !out.previews.empty() && page->statusLabel()->text() != ready; }, 30000);
    out.previewStatus = page->statusLabel()->text();
    out.tabPreviewStatus = tab ? tab->statusLabel()->text() : QString();
    settle(500);
    const QImage previewed = holePageScreenshot(window, "2_hole_preview");
    out.statusChangedByPreview = fendral::test::changedShare(idle, previewed, status);

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !out.applied.empty() && page->applyButton()->isEnabled(); }, 180000);
    out.appliedStatus = page->statusLabel()->text();
    out.commandsEnabledAfterApply =
        page->generateButton()->isEnabled() && page->applyButton()->isEnabled() && page->clearButton()->isEnabled();
    out.cellsAfter = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    settle(800);
    const QImage cut = holePageScreenshot(window, "3_hole_applied");
    out.statusChangedByApply = fendral::test::changedShare(previewed, cut, status);
    out.viewChangedByApply = fendral::test::changedShare(previewed, cut, view);
    bus->unsubscribe(requestsId);
    bus->unsubscribe(previewsId);
    bus->unsubscribe(appliedId);
    window->close();
}

} // namespace

TEST(HelmetHolePageEndToEnd, GenerateThenApplyShowTheHandlersAnswersOnThePage)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "helmet-holes-e2e@clinic.test";
    HoleOutcome out;
    ASSERT_TRUE(runOnNoisyHelmetShell(email, out.failures, [&](ApplicationManager& app, const QString& scanPath) {
        driveHolePage(app, out, email, scanPath);
    }));

    EXPECT_TRUE(out.tabIsAnotherPage) << "the assembly page has a hole tab of its own";
    // The step page starts from the helmet's parameters.
    ASSERT_EQ(out.requests.size(), 1u);
    EXPECT_EQ(out.requests.front().patternMode, 1);
    EXPECT_DOUBLE_EQ(out.requests.front().falloffMm, 25.0);
    EXPECT_DOUBLE_EQ(out.requests.front().minRadiusMm, 0.7);

    ASSERT_EQ(out.previews.size(), 1u);
    const shell::HsdHolePreviewReadyEvent& preview = out.previews.front();
    EXPECT_TRUE(preview.ok);
    EXPECT_EQ(out.previewStatus, core::Lang::s(preview.statusKey.c_str()));
    EXPECT_EQ(out.tabPreviewStatus, out.previewStatus) << "the assembly tab shows the same answer";
    EXPECT_GT(out.statusChangedByPreview, 0.01) << "the answer reaches the screen";

    ASSERT_EQ(out.applied.size(), 1u);
    const shell::HsdHoleApplyFinishedEvent& applied = out.applied.front();
    const QString appliedText =
        applied.ok && applied.holesLeftOut > 0
            ? core::Lang::s(applied.statusKey.c_str()).arg(applied.holesCut).arg(applied.holesLeftOut)
            : core::Lang::s(applied.statusKey.c_str());
    EXPECT_EQ(out.appliedStatus, appliedText);
    EXPECT_TRUE(out.commandsEnabledAfterApply);
    EXPECT_GT(out.statusChangedByApply, 0.01);
    if (preview.holeCount > 0) {
        EXPECT_TRUE(applied.ok) << applied.statusKey;
        // Every vent laid out is either cut or named as left out; on this noisy shell a vent
        // whose wall folds under it may be left out, and then the page says how many.
        EXPECT_EQ(applied.holesCut + applied.holesLeftOut, preview.holeCount);
        EXPECT_LE(applied.holesLeftOut * 100, preview.holeCount) << "at most one vent in a hundred left out";
        EXPECT_EQ(applied.statusKey,
                  applied.holesLeftOut > 0 ? "hsd_hole_status_applied_left_out_fmt" : "hsd_hole_status_applied");
        EXPECT_GT(out.cellsAfter, out.cellsBefore) << "the holes are cut into a refined shell";
        EXPECT_GT(out.viewChangedByApply, 0.002) << "the cut shell shows in the view";
    } else {
        // No layout yet: nothing can be cut, the page says so and the shell stays as it was.
        EXPECT_FALSE(applied.ok);
        EXPECT_EQ(applied.statusKey, "hsd_hole_status_cut_failed");
        EXPECT_EQ(out.cellsAfter, out.cellsBefore);
        std::cout << "[ note ] the hole preview laid out no holes\n";
    }
}

namespace {

struct CloseOutcome {
    std::vector<std::string> failures;
    std::vector<shell::HsdHoleApplyProgressEvent> progress;
    std::vector<shell::HsdHoleApplyFinishedEvent> applied;
};

// The clinician closes the program while the cut runs: nothing of the cut is committed and the
// program ends (the cut's job posted its progress to a dispatcher that was gone).
void closeWhileCutting(ApplicationManager& app, CloseOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* window = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = state.context->eventBus;
    std::vector<shell::HsdHolePreviewReadyEvent> previews;
    const auto previewsId = fendral::test::recordEvents(bus, &previews);
    const auto progressId = fendral::test::recordEvents(bus, &out.progress);
    const auto appliedId = fendral::test::recordEvents(bus, &out.applied);
    settle(500);
    ui::HsdHoleTool* page = fendral::test::clickHoleStep(state, window, &why);
    if (!page)
        return fail(why);
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !previews.empty(); }, 30000) || previews.front().holeCount == 0)
        return fail("the preview laid out no holes");
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.progress.empty(); }, 30000))
        return fail("the cut reported no progress");
    holePageScreenshot(window, "4_closing_while_cutting");
    bus->unsubscribe(previewsId);
    bus->unsubscribe(progressId);
    bus->unsubscribe(appliedId);
    window->close();
}

} // namespace

TEST(HelmetHolePageEndToEnd, ClosingTheProgramWhileTheCutRunsEndsItWithNothingCut)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "helmet-holes-close-e2e@clinic.test";
    CloseOutcome out;
    ASSERT_TRUE(runOnNoisyHelmetShell(email, out.failures, [&](ApplicationManager& app, const QString& scanPath) {
        closeWhileCutting(app, out, email, scanPath);
    }));
    // The run fails when the program does not commit to quit or dies on the way out.
    for (const shell::HsdHoleApplyFinishedEvent& e : out.applied)
        EXPECT_FALSE(e.ok) << "no cut is committed once the window is closed";
}

} // namespace helmet_hole_page_e2e
