// A clinician opens a hand-splint shell in the splint product, brings up the pattern page the
// way the toolbox shows a page, generates ventilation openings over the whole shell at 10 mm
// spacing and applies them with clicks, then takes the cut back with Ctrl+Z. Pictures come
// from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintPatternHandler.h"
#include "ui/panels/SplintPatternTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_pattern_e2e_") + QLatin1String(name));
}

// Share of clearly orange pixels (the opening outlines) in the view.
double outlineShare(const QImage& picture, const QRect& view)
{
    int hits = 0;
    int total = 0;
    for (int y = view.top(); y <= view.bottom(); y += 2) {
        for (int x = view.left(); x <= view.right(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            ++total;
            hits += c.red() > 180 && c.green() > 50 && c.green() < 150 && c.blue() < 90 ? 1 : 0;
        }
    }
    return total ? double(hits) / total : 0.0;
}

struct Outcome {
    std::vector<std::string> failures;
    bool active = false;
    int openings = 0;
    double outlinesShown = 0.0;
    double outlinesAfterApply = 1.0;
    double viewChangedByCut = 0.0;
    bool cutCommitted = false;
    bool undoneExactly = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why)) {
        screenshot(shell, "0_not_opened");
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* handler = state.toolContainer->getTool<tools::splint::SplintPatternHandler>(core::ToolSplintPattern);
    if (!handler)
        return fail("the splint workspace lacks the pattern handler");
    const std::vector<double> imported = fendral::test::workingCoordinates(state);

    // No step carries the page: put it in the toolbox's stack and make it current, as a step would.
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    QWidget* container = toolbox ? toolbox->page(QStringLiteral("splint_pattern")) : nullptr;
    ui::SplintPatternTool* page = toolbox ? toolbox->splintPatternTool() : nullptr;
    if (!container || !page)
        return fail("the toolbox has no splint pattern page");
    toolbox->addWidget(container);
    toolbox->setCurrentWidget(container);
    container->setVisible(true);
    out.active = waitUntil([&] { return handler->isActive(); }, 5000);
    screenshot(shell, "1_page");

    page->spacingSlider()->setValue(10);
    QTest::mouseClick(page->generateWholeButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !handler->layoutRunning() && page->applyButton()->isEnabled(); }, 60000))
        return fail("the layout did not finish");
    out.openings = static_cast<int>(handler->patternPoints().size());
    settle(500);
    const QImage generated = screenshot(shell, "2_generated");
    const QRect view = fendral::test::deviceRectIn(generated, state.vtkWidget);
    out.outlinesShown = outlineShare(generated, view);

    const std::size_t historyBefore = state.commandManager->undoStack().size();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    out.cutCommitted = waitUntil(
        [&] { return !handler->applyRunning() && state.commandManager->undoStack().size() > historyBefore; }, 120000);
    if (!out.cutCommitted)
        return fail("the cut did not commit");
    settle(500);
    const QImage applied = screenshot(shell, "3_applied");
    out.outlinesAfterApply = outlineShare(applied, view);
    out.viewChangedByCut = fendral::test::changedShare(generated, applied, view);

    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return fendral::test::workingCoordinates(state) == imported; }, 30000);
    settle(300);
    out.undoneExactly = fendral::test::workingCoordinates(state) == imported;
    screenshot(shell, "4_undone");
    shell->close();
}

} // namespace

TEST(SplintPatternEndToEnd, GenerateOverTheWholeShellApplyByClicksAndUndoWithCtrlZ)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("splint_shell.ply"));
    auto shellScan = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 80, 80);
    corpus::addScanNoise(shellScan, 0.1, 0.1, 4);
    ASSERT_TRUE(fendral::test::writeScanFile(shellScan, scanPath));
    const std::string email = "splint-pattern-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.active) << "showing the page activates the pattern tool";
    EXPECT_GT(out.openings, 20);
    EXPECT_GT(out.outlinesShown, 0.0003)
        << "the opening outlines show on screen (thin lines: about 0.06 % of the view)";
    EXPECT_LT(out.outlinesAfterApply, 0.5 * out.outlinesShown) << "the outlines go with the apply";
    // On a 3 mm closed shell each opening cuts one skin (the inner one shows through), so the
    // change on screen is small but present.
    EXPECT_GT(out.viewChangedByCut, 0.001) << "the openings are cut on screen";
    EXPECT_TRUE(out.cutCommitted);
    EXPECT_TRUE(out.undoneExactly) << "Ctrl+Z gives the imported shell back exactly";
}
