// A clinician walks the Lower Extremity steps by clicks on the step rail, forwards and back,
// each click on the bubble where the rail showed it before the click: the bubbles hold their
// places as the current step's name and its neighbours' names come and go, so the next bubble
// aimed at is still where it was seen and the clicked one stays under the pointer, filled with
// the accent colour on the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/QuickItemSearch.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace step_rail_slots_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::findQuickItem;
using fendral::test::settle;
using fendral::test::waitUntil;

// The default accent, which fills the current step's bubble.
const QColor kAccentBlue(0x3b, 0x82, 0xf6);

struct Shown {
    QQuickWidget* view = nullptr;
    std::vector<QRectF> bubbles; // in the view's coordinates
};

Shown railAsShown(AppShellWindow* shell, int stepCount)
{
    Shown shown;
    for (QQuickWidget* candidate : shell->findChildren<QQuickWidget*>()) {
        QQuickItem* strip =
            candidate->isVisible() ? findQuickItem(candidate->rootObject(), QStringLiteral("stepStrip")) : nullptr;
        if (!strip || !strip->isVisible())
            continue;
        shown.view = candidate;
        shown.bubbles.clear();
        for (int i = 0; i < stepCount; ++i) {
            QQuickItem* bubble = findQuickItem(strip, QStringLiteral("stepBubble") + QString::number(i));
            shown.bubbles.push_back(bubble ? bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()))
                                           : QRectF());
        }
    }
    return shown;
}

struct Outcome {
    std::vector<std::string> failures;
    int stepCount = 0;
    std::vector<int> clicked;
    std::vector<int> reached;
    std::vector<double> farthestShift; // the most any bubble's centre moved at each click, px
    std::vector<bool> underPointer; // the clicked bubble still holds the click's point
    std::vector<double> accentShare; // of the clicked bubble on the X screen after the click
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    workspace::WorkspaceModel* model = app.workspaceState().workspace->model();
    out.stepCount = model->stepCount();
    settle(300);
    const Shown first = railAsShown(shell, out.stepCount);
    if (!first.view || first.bubbles.empty())
        return fail("the step rail is not shown");
    // Forwards through the steps a leg is designed in, then back, each aimed where seen.
    const std::vector<int> road = {2, 4, 5, 6, 5, 1, out.stepCount - 2};
    Shown seen = first;
    for (const int step : road) {
        const QPoint aim = seen.bubbles[static_cast<std::size_t>(step)].center().toPoint();
        QTest::mouseMove(seen.view, aim);
        QTest::mouseClick(seen.view, Qt::LeftButton, Qt::NoModifier, aim);
        out.clicked.push_back(step);
        waitUntil([&] { return model->currentStep() == step; }, 30000);
        settle(300);
        out.reached.push_back(model->currentStep());
        const Shown now = railAsShown(shell, out.stepCount);
        double farthest = 0.0;
        for (std::size_t i = 0; i < now.bubbles.size() && i < seen.bubbles.size(); ++i)
            farthest = std::max(farthest, std::abs(now.bubbles[i].center().x() - seen.bubbles[i].center().x()));
        out.farthestShift.push_back(farthest);
        out.underPointer.push_back(now.bubbles[static_cast<std::size_t>(step)].contains(aim));
        const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("steprail_e2e_step_%1").arg(step + 1));
        out.accentShare.push_back(
            fendral::test::stepBubbleShare(picture, shell, model, model->stepKeys().value(step), kAccentBlue));
        seen = now;
    }
    shell->close();
}

} // namespace

TEST(StepRailSlotsEndToEnd, TheBubblesHoldTheirPlacesWhileThePersonClicksFromStepToStep)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 400.0, 80, 64);
    corpus::addScanNoise(leg, 0.2, 0.3, 29);
    const std::string email = "steprail-slots-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    ASSERT_GE(out.stepCount, 8);
    ASSERT_EQ(out.reached.size(), out.clicked.size());
    for (std::size_t k = 0; k < out.clicked.size(); ++k) {
        const std::string click = "click on step " + std::to_string(out.clicked[k] + 1);
        EXPECT_EQ(out.reached[k], out.clicked[k]) << click;
        EXPECT_LT(out.farthestShift[k], 0.5) << click << " moved a bubble by " << out.farthestShift[k] << " px";
        EXPECT_TRUE(out.underPointer[k]) << click << ": the clicked bubble left the pointer";
        EXPECT_GT(out.accentShare[k], 0.3) << click << ": the clicked bubble is not shown current on the screen";
    }
}

} // namespace step_rail_slots_e2e
