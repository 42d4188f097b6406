// A clinician designing a helmet imports a head scan with a flattened back quadrant and
// clicks the deformity step on the step rail. A card over the dimmed 3D view shows the head's
// CVAI and cephalic index and suggests the asymmetric group; the clinician picks the head
// ratio group instead and confirms, which moves on to the cranial step, whose target CVAI is
// then left at the measured value (only the ratio is corrected). Back in the deformity step
// Cancel returns to the alignment step. The surface push step takes the push tool on entry,
// shows its panel at the view's right edge and hands the slice tool back when left; entered
// again at its second stage it resumes placing the line. Clicks are real events on the step
// rail and the chrome; pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/CranialDeformityBridge.h"
#include "tools/region/RegionPushBridge.h"
#include "tools/region/RegionPushEvents.h"
#include "ui/QuickItemSearch.h"
#include "ui/panels/CrossSectionPanel.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolManager.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace helmet_deformity_push_steps_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::shareOfColour;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;

// Finds a named object on the 3D view's chrome and casts it to the wanted bridge type.
// qobject_cast gives null for a missing object and for one of another type, so a renamed or
// replaced bridge shows up as null; drive tests both bridges before it uses them.
template <typename Bridge> Bridge* chromeBridge(viewport::VtkWidget* view, const char* name)
{
    return qobject_cast<Bridge*>(fendral::test::chromeObject(view, name));
}

using fendral::test::clickChromeItem;

// Where the chrome's item lies on the X screen picture.
QRect itemOnScreen(const QImage& picture, QQuickWidget* chrome, QQuickItem* item)
{
    // The chrome's rectangle is already in picture pixels, while the item's position and size are
    // in logical units, so the latter are multiplied by the device pixel ratio. With a ratio of 2,
    // a chrome at (10, 20) and an item at scene position (100, 50) that is 30 wide, the box starts
    // at (210, 120) and is 60 wide.
    const QRect chromeRect = fendral::test::deviceRectIn(picture, chrome);
    const qreal scale = chrome->devicePixelRatioF();
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return QRect(chromeRect.x() + int(topLeft.x() * scale), chromeRect.y() + int(topLeft.y() * scale),
                 int(item->width() * scale), int(item->height() * scale));
}

// Mean colour distance between the dimmed picture and the undimmed one blended with the
// dimming colour rgba(0.06, 0.09, 0.16, 0.45), over the box.
double distanceFromDimmed(const QImage& before, const QImage& dimmed, const QRect& box)
{
    // These numbers must follow the dimming colour the chrome paints, or the comparison fails. A
    // white pixel's red channel, for instance, is expected at 255 * 0.55 + 15.3 * 0.45, about 147.
    const double alpha = 0.45;
    const double dim[3] = {0.06 * 255.0, 0.09 * 255.0, 0.16 * 255.0};
    double sum = 0.0;
    int total = 0;
    // Sampling each second row and column compares about a quarter of the pixels, which is enough
    // for a mean over a patch. QRect's bottom and right are inclusive, hence the <=.
    for (int y = box.top(); y <= box.bottom(); y += 2) {
        for (int x = box.left(); x <= box.right(); x += 2) {
            // A pixel outside either picture has no colour to read, so it is left out of both the
            // sum and the count.
            if (!before.rect().contains(x, y) || !dimmed.rect().contains(x, y))
                continue;
            const QColor was(before.pixel(x, y));
            const QColor now(dimmed.pixel(x, y));
            const double expected[3] = {was.red() * (1 - alpha) + dim[0] * alpha,
                                        was.green() * (1 - alpha) + dim[1] * alpha,
                                        was.blue() * (1 - alpha) + dim[2] * alpha};
            sum += std::abs(now.red() - expected[0]) + std::abs(now.green() - expected[1]) +
                   std::abs(now.blue() - expected[2]);
            ++total;
        }
    }
    // The sum runs over three channels, so the result is a mean difference per channel on the 0 to
    // 255 scale. With no pixel compared it is 1e9, which fails the upper limit on dimmedError
    // instead of passing on an empty box.
    return total > 0 ? sum / (3.0 * total) : 1e9;
}

// What drive saw, kept so that the test body can judge it after the run. Several defaults are the
// failing value, so a step that was not reached does not pass by accident: confirmEnabledBefore
// starts true, dimmedError starts at 1e9 and pushRightGap at -1.
struct Outcome {
    std::vector<std::string> failures;
    // Deformity step.
    bool deformityShown = false;
    bool toolboxHidden = false;
    bool predictionValid = false;
    double cvai = 0.0;
    int predictedGroup = -1;
    QString cvaiTextOnCard;
    double cardWhiteOnScreen = 0.0;
    double badgeOrangeOnScreen = 0.0;
    double dimmedError = 1e9;
    double undimmedError = 0.0;
    bool confirmEnabledBefore = true;
    int selectedGroup = -1;
    QString stepAfterConfirm;
    int correctionGroup = -1;
    double measuredCvai = 0.0;
    int targetCvaiValue = 0;
    int targetCvaiMaximum = 0;
    QString stepAfterCancel;
    // Surface push step.
    int toolOnEntry = -1;
    bool pushPanelShown = false;
    double pushPanelWhiteOnScreen = 0.0;
    int pushRightGap = -1;
    int pushStage = 0;
    int toolAfterLeaving = -1;
    // Filled by bus subscriptions in the order the events arrive. drive empties both lists after
    // Confirm Region, so at the end they tell about leaving the push step and entering it again,
    // not about the first entry.
    std::vector<int> toolsPublished;
    std::vector<int> modesPublished;
};

// Plays the whole scenario in one session, since later steps depend on earlier ones: the cranial
// sliders follow the confirmed group, and the push step resumes at the stage reached before. A
// missing control or a refused click records a reason and returns, while a measured value goes
// into out for the test to judge.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    QQuickWidget* chrome = state.vtkWidget ? state.vtkWidget->chromeOverlay() : nullptr;
    auto* deformity = chromeBridge<tools::CranialDeformityBridge>(state.vtkWidget, "cranialDeformity");
    auto* push = chromeBridge<tools::RegionPushBridge>(state.vtkWidget, "regionPush");
    if (!chrome || !deformity || !push)
        return fail("the 3D view has no chrome or no deformity or push bridge");
    // The items must exist before their steps are entered. They are looked up once, and the waits
    // further down watch their visibility.
    QQuickItem* deformityLayer = fendral::test::findQuickItem(chrome->rootObject(), "workspace.chrome.deformity");
    QQuickItem* card = fendral::test::findQuickItem(chrome->rootObject(), "workspace.chrome.deformity.card");
    QQuickItem* pushPanel = fendral::test::findQuickItem(chrome->rootObject(), "workspace.chrome.regionPush");
    if (!deformityLayer || !card || !pushPanel)
        return fail("the chrome has no deformity or surface push panel");
    // Taken before the deformity step is clicked, because it serves as the undimmed reference for
    // both colour distances.
    const QImage before = fendral::test::grabScreen(shell, QStringLiteral("helmet_deformity_e2e_0_aligned"));
    // A patch of the view's background at its left, away from the head and the chrome's panels.
    const QRect dimmedBox = [&] {
        // The box scales with the view, and multiplying before dividing keeps integer division
        // from dropping the fraction early. A view of 1200 by 800 at the origin gives a box at
        // (36, 480) that is 100 wide and 80 high.
        const QRect view = fendral::test::deviceRectIn(before, state.vtkWidget);
        return QRect(view.left() + view.width() * 3 / 100, view.top() + view.height() * 6 / 10, view.width() / 12,
                     view.height() / 10);
    }();
    // A control: the undimmed picture measured against its own dimmed prediction. If this were
    // small too, the background would be so close to the dimming colour that a low dimmedError
    // would prove nothing.
    out.undimmedError = distanceFromDimmed(before, before, dimmedBox);

    // The deformity step: the card over the dimmed view, its measures and the suggestion.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_deformity"), &why))
        return fail(why);
    // A timeout does not end the run here; the false result is stored and the test reports it
    // along with the others.
    out.deformityShown = waitUntil([&] { return deformityLayer->isVisible() && chrome->isVisible(); }, 20000);
    out.toolboxHidden = !state.workspace->toolbox()->isVisible();
    // The measures read next mean something only once the bridge is valid. If it never becomes so,
    // the test stops at its assertion on predictionValid before looking at them.
    out.predictionValid = waitUntil([&] { return deformity->valid(); }, 60000);
    out.cvai = deformity->cvai();
    out.predictedGroup = deformity->predictedGroup();
    // Taken from the bridge's selection, where a negative number means no group is chosen, and not
    // from the button. The button itself is tried by the click further down.
    out.confirmEnabledBefore = deformity->selectedGroup() >= 0;
    if (QQuickItem* value = fendral::test::findQuickItem(chrome->rootObject(), "workspace.chrome.deformity.cvai.value"))
        out.cvaiTextOnCard = value->property("text").toString();
    settle(600);
    const QImage shown = fendral::test::grabScreen(shell, QStringLiteral("helmet_deformity_e2e_1_card"));
    const QRect cardBox = itemOnScreen(shown, chrome, card);
    out.cardWhiteOnScreen = shareOfColour(shown, cardBox, QColor("#ffffff"), 12.0);
    // The badge's name is built from the predicted group, so group 1 looks for badge1. If no such
    // item exists the share stays 0 and the check fails. The shares of the two badge colours are
    // added: 0.10 of one and 0.25 of the other give 0.35, above the limit of 0.3.
    if (QQuickItem* badge = fendral::test::findQuickItem(
            chrome->rootObject(), QStringLiteral("workspace.chrome.deformity.badge%1").arg(out.predictedGroup)))
        out.badgeOrangeOnScreen = shareOfColour(shown, itemOnScreen(shown, chrome, badge), QColor("#fdba74"), 60.0) +
                                  shareOfColour(shown, itemOnScreen(shown, chrome, badge), QColor("#fff7ed"), 20.0);
    out.dimmedError = distanceFromDimmed(before, shown, dimmedBox);

    // Confirm does nothing before a group is chosen; the head ratio group, then Confirm.
    clickChromeItem(chrome, "workspace.chrome.deformity.confirm");
    settle(300);
    if (state.workspace->model()->currentStepKey() != QLatin1String("hsd_deformity"))
        return fail("Confirm moved on without a chosen group");
    // Group 2 differs from the suggested group 1, so the later checks can tell the clinician's
    // choice from the suggestion.
    if (!clickChromeItem(chrome, "workspace.chrome.deformity.group2"))
        return fail("no card of the head ratio group");
    out.selectedGroup = deformity->selectedGroup();
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("helmet_deformity_e2e_2_chosen"));
    if (!clickChromeItem(chrome, "workspace.chrome.deformity.confirm"))
        return fail("no Confirm button");
    // Waits for any step other than this one instead of for the cranial step. A wrong destination
    // is then recorded at once and named by the test's comparison, with no timeout in between.
    waitUntil([&] { return state.workspace->model()->currentStepKey() != QLatin1String("hsd_deformity"); }, 10000);
    out.stepAfterConfirm = state.workspace->model()->currentStepKey();
    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    if (!panel)
        return fail("no cross-section panel");
    out.correctionGroup = panel->correctionGroup();
    // The label and the slider are read after the head has been measured; before that they would
    // not hold this scan's values.
    if (!waitUntil([&] { return panel->prepReady() && panel->cvaiLevel() > 0; }, 120000))
        return fail("the cranial step never measured the head");
    settle(300);
    // Takes the text up to the first space, so "7.4 %" becomes 7.4. Text that is not a number
    // becomes 0, which fails the lower limit of 3.5.
    out.measuredCvai = panel->cvaiValueLabel()->text().section(' ', 0, 0).toDouble();
    out.targetCvaiValue = panel->targetCvaiSlider()->value();
    out.targetCvaiMaximum = panel->targetCvaiSlider()->maximum();
    fendral::test::grabScreen(shell, QStringLiteral("helmet_deformity_e2e_3_cranial"));

    // Back to the deformity step, and Cancel.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_deformity"), &why))
        return fail(why);
    waitUntil([&] { return deformityLayer->isVisible(); }, 10000);
    settle(300);
    if (!clickChromeItem(chrome, "workspace.chrome.deformity.cancel"))
        return fail("no Cancel button");
    // As with Confirm, leaving the step is enough to end the wait, and the test then compares
    // where Cancel led.
    waitUntil([&] { return state.workspace->model()->currentStepKey() != QLatin1String("hsd_deformity"); }, 10000);
    out.stepAfterCancel = state.workspace->model()->currentStepKey();

    // The surface push step.
    core::EventBus* bus = state.context ? state.context->eventBus : nullptr;
    if (!bus)
        return fail("no bus");
    // Subscribing here keeps the tool changes of the earlier steps out of the list. The handlers
    // write to out by reference and stay subscribed when drive returns, so out has to outlive the
    // program's run; the test body declares it before starting the run.
    bus->subscribe<core::SetActiveToolEvent>(
        [&out](core::SetActiveToolEvent& e) { out.toolsPublished.push_back(int(e.toolId)); });
    bus->subscribe<tools::RegionPushSetModeEvent>(
        [&out](tools::RegionPushSetModeEvent& e) { out.modesPublished.push_back(e.mode); });
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_region_push"), &why))
        return fail(why);
    // The result of the wait is not used: the active tool is read afterwards either way, so a
    // failure shows which tool was active instead.
    waitUntil([&] { return state.toolManager->activeTool() == core::ToolRegionPush; }, 10000);
    out.toolOnEntry = int(state.toolManager->activeTool());
    out.pushPanelShown = waitUntil([&] { return pushPanel->isVisible(); }, 10000);
    settle(600);
    const QImage pushShown = fendral::test::grabScreen(shell, QStringLiteral("helmet_deformity_e2e_4_push"));
    const QRect pushBox = itemOnScreen(pushShown, chrome, pushPanel);
    out.pushPanelWhiteOnScreen = shareOfColour(pushShown, pushBox, QColor("#ffffff"), 12.0);
    // Both right edges are inclusive, so the difference is the distance between them in picture
    // pixels: a view ending at 1499 and a panel ending at 1487 give 12. The test accepts 9 to 15.
    out.pushRightGap = fendral::test::deviceRectIn(pushShown, state.vtkWidget).right() - pushBox.right();
    if (!clickChromeItem(chrome, "workspace.chrome.regionPush.confirmRegion"))
        return fail("no Confirm Region button");
    // Confirm Region has to come before the step is left, because entering again at the line stage
    // can be tested only if the second stage was reached.
    out.pushStage = push->step();
    // Must happen before the next step click; otherwise the first entry's events would take index
    // 0, where the test expects the slice tool.
    out.toolsPublished.clear();
    out.modesPublished.clear();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
        return fail(why);
    // Waits for the first tool event after leaving, so that the tool read next is the one set by
    // the step change and not still the push tool.
    waitUntil([&] { return !out.toolsPublished.empty(); }, 10000);
    out.toolAfterLeaving = int(state.toolManager->activeTool());
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_region_push"), &why))
        return fail(why);
    // Expects at least two tool events, one from leaving and one from entering, and a mode event.
    // The test checks both lists itself, so a timeout here needs no separate report.
    waitUntil([&] { return out.toolsPublished.size() >= 2 && !out.modesPublished.empty(); }, 10000);
    shell->close();
}

} // namespace

// Runs drive on a generated head with a flattened back quadrant and then judges the recorded
// outcome. Keeping the checks outside drive lets one run report several wrong values together.
TEST(HelmetDeformityPushStepsEndToEnd, TheDeformityCardPresetsTheCranialSlidersAndThePushStepTakesAndReturnsItsTool)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Holds the scan file and is deleted with its contents at the end of the scope, so it has to
    // be declared before the run and live through it.
    QTemporaryDir files;
    const std::string email = "helmet-deformity-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.deformityShown);
    EXPECT_TRUE(out.toolboxHidden) << "the step has no toolbox page";
    // An assertion, not an expectation, because the CVAI, the suggested group and the card's text
    // below have no meaning without a valid prediction.
    ASSERT_TRUE(out.predictionValid) << "the deformity handler answered the card's refresh";
    EXPECT_GE(out.cvai, 3.5) << "a flattened back quadrant is asymmetric";
    EXPECT_EQ(out.predictedGroup, 1);
    // The card rounds to one decimal, so a CVAI of 7.36 must read "7.4 %".
    EXPECT_EQ(out.cvaiTextOnCard, QStringLiteral("%1 %").arg(out.cvai, 0, 'f', 1));
    EXPECT_GT(out.cardWhiteOnScreen, 0.5) << "the card is on the X screen";
    EXPECT_GT(out.badgeOrangeOnScreen, 0.3) << "the suggested group carries its badge";
    EXPECT_LT(out.dimmedError, 6.0) << "the view is dimmed behind the card";
    EXPECT_GT(out.undimmedError, 12.0) << "an undimmed view would fail the check";
    EXPECT_FALSE(out.confirmEnabledBefore);
    EXPECT_EQ(out.selectedGroup, 2);
    EXPECT_EQ(out.stepAfterConfirm, QStringLiteral("hsd_cranial"));
    EXPECT_EQ(out.correctionGroup, 2);
    EXPECT_GT(out.measuredCvai, 3.5);
    EXPECT_EQ(out.targetCvaiValue, out.targetCvaiMaximum) << "the ratio group leaves the asymmetry as measured";
    // The slider counts tenths of a percent: a measured 7.4 puts it at 74. Rounding is needed
    // because 7.4 * 10.0 need not be exactly 74 in floating point.
    EXPECT_EQ(out.targetCvaiValue, int(std::lround(out.measuredCvai * 10.0)));
    EXPECT_EQ(out.stepAfterCancel, QStringLiteral("head_align"));

    EXPECT_EQ(out.toolOnEntry, int(core::ToolRegionPush));
    EXPECT_TRUE(out.pushPanelShown);
    EXPECT_GT(out.pushPanelWhiteOnScreen, 0.4);
    EXPECT_NEAR(out.pushRightGap, 12, 3) << "at the view's right edge";
    EXPECT_EQ(out.pushStage, 2);
    EXPECT_EQ(out.toolAfterLeaving, int(core::ToolHsdSlice));
    // Guards the two accesses below, which would be undefined on an empty list.
    ASSERT_GE(out.toolsPublished.size(), 2u);
    EXPECT_EQ(out.toolsPublished[0], int(core::ToolHsdSlice));
    // Looks at the last event instead of index 1, so further tool events in between are tolerated
    // as long as the push tool comes last.
    EXPECT_EQ(out.toolsPublished.back(), int(core::ToolRegionPush));
    // Compares the whole list: a second mode event, or a mode other than 1, fails as well.
    EXPECT_EQ(out.modesPublished, std::vector<int>{1}) << "entered again at the line stage";
}

} // namespace helmet_deformity_push_steps_e2e
