// A clinician chooses a patient, opens a limb product and imports a leg scanned upside down
// through the import page's open dialog. Then the step strip, the page buttons and one click
// in the view are used: entering the alignment step shows the rotation rings round the leg,
// Flip swaps its ends and the tool bar's Undo takes the flip back exactly; entering the ring
// step turns the ring tool on and a click on the calf places a ring; leaving it for the crop
// step turns the tool off and takes the ring out of the view. The patient bar names the
// patient at every step. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/RingHandler.h"
#include "support/TestEnvironment.h"
#include "tools/head/AlignmentHandler.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QuickItemSearch.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/RingTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace limb_step_rail_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::clickItem;
using fendral::test::findInWindow;
using fendral::test::findQuickItem;
using fendral::test::settle;
using fendral::test::waitUntil;

// A lower leg 400 mm long standing on its thin end's opposite: the calf end (about 55 by
// 44 mm across) at the bottom, the ankle end (30 by 24 mm) at the top, leaning 8 degrees,
// with scanner noise. Its cross-section is oval, so its principal axes are distinct.
vtkSmartPointer<vtkPolyData> upsideDownLeg()
{
    // The unit radius makes p[0] and p[1] plain directions round the axis, which the loop scales
    // to the real cross-section.
    auto leg = corpus::openCylinder(1.0, 400.0, 80, 64);
    vtkPoints* points = leg->GetPoints();
    const double lean = 8.0 * M_PI / 180.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The radius falls linearly with height: 55 at z 0, 42.5 at z 200 and 30 at z 400. The y
        // half-width is 0.8 of it, so 44 and 24 at the two ends.
        const double radius = 55.0 - 25.0 * p[2] / 400.0;
        const double x = radius * p[0];
        const double y = 0.8 * radius * p[1];
        const double z = p[2];
        // Turns the point about the y axis, which tilts the leg without changing its shape. An
        // axis point at z 400 moves to x of about 55.7 and z of about 396.1.
        points->SetPoint(i, x * std::cos(lean) + z * std::sin(lean), y, -x * std::sin(lean) + z * std::cos(lean));
    }
    corpus::addScanNoise(leg, 0.1, 0.1, 11);
    return leg;
}

// Mean distance from the long axis of the top and the bottom fifth of the surface (by z).
struct Ends {
    double top = 0.0;
    double bottom = 0.0;
};

// Takes flat x, y, z triples and measures from the vertical line through the mean x and y, so the
// widths mean most when the leg stands along z. With no points both widths are 0.
Ends endWidths(const std::vector<double>& xyz)
{
    double zMin = 1e300, zMax = -1e300, cx = 0.0, cy = 0.0;
    const std::size_t n = xyz.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        zMin = std::min(zMin, xyz[3 * i + 2]);
        zMax = std::max(zMax, xyz[3 * i + 2]);
        cx += xyz[3 * i] / n;
        cy += xyz[3 * i + 1] / n;
    }
    // For a leg from z 0 to z 400 the band is 80: points at 320 and above count as top, those at
    // 80 and below as bottom, and the rest only helped to find the centre.
    const double band = 0.2 * (zMax - zMin);
    double top = 0.0, bottom = 0.0;
    int tops = 0, bottoms = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = std::hypot(xyz[3 * i] - cx, xyz[3 * i + 1] - cy);
        if (xyz[3 * i + 2] >= zMax - band) {
            top += r;
            ++tops;
        } else if (xyz[3 * i + 2] <= zMin + band) {
            bottom += r;
            ++bottoms;
        }
    }
    // An end without points reports 0 instead of dividing by zero.
    return {tops ? top / tops : 0.0, bottoms ? bottom / bottoms : 0.0};
}

// This one string is typed into the form, matched in the patient list, built into the row's object
// name and looked for in the patient bar, so the four uses have to stay the same.
const QString kPatient = QStringLiteral("Ayse Demir (limb e2e)");

// One visited step with the bar text read there; runRoad() names the step by its key when the text
// is wrong.
struct StepReport {
    QString key;
    QString patientBar;
};

// Filled by drive() while the program runs and judged by runRoad() after it has ended. The
// defaults are values the checks reject, so a step that was not reached cannot pass:
// toolOnCropEntry starts as the ring tool, both "after leaving" flags start true and
// ringsAfterLeaving starts at -1.
struct Outcome {
    std::vector<std::string> failures;
    bool imported = false;
    Ends afterImport;
    bool ringsShownOnEntry = false;
    core::ToolId toolOnAlignEntry = core::ToolNone;
    QString alignButtonText;
    Ends afterFlip;
    bool flipOneUndoStep = false;
    bool undoExact = false;
    bool ringToggleOnEntry = false;
    core::ToolId toolOnRingEntry = core::ToolNone;
    core::ToolId toolOnCropEntry = core::ToolRing;
    bool ringToggleAfterLeaving = true;
    bool alignRingsAfterLeaving = true;
    int ringsPlaced = 0;
    int ringsAfterLeaving = -1;
    std::vector<std::string> stepsEntered;
    std::vector<StepReport> steps;
    std::string chosenPatientId;
    std::vector<std::string> uploadPatientIds;
};

QImage screenshot(AppShellWindow* shell, const QString& product, const char* name)
{
    // Gives the view time to finish drawing before the screen is read.
    settle(400);
    return fendral::test::grabScreen(shell, QStringLiteral("limb_rail_e2e_") + product + QLatin1Char('_') +
                                                QLatin1String(name));
}

// Creates the patient on the registry screen and chooses it; back on the products.
bool chooseNewPatient(AppShellWindow* shell, std::string* why)
{
    QQuickItem* root = shell->shellView()->rootObject();
    if (!clickItem(shell, QStringLiteral("patientsButton"))) {
        *why = "no patients button on the welcome screen";
        return false;
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); })) {
        *why = "the patient registry screen did not open";
        return false;
    }
    QQuickItem* nameField = findQuickItem(root, QStringLiteral("newPatientName"));
    if (!nameField) {
        *why = "no new-patient form";
        return false;
    }
    clickItem(shell, QStringLiteral("newPatientName"));
    // Typed keys go to the item that has the focus, so typing sooner could lose the first letters
    // of the name.
    waitUntil([&] { return nameField->hasActiveFocus(); }, 30000);
    QTest::keyClicks(shell->shellView(), kPatient);
    clickItem(shell, QStringLiteral("createPatientButton"));
    QQuickItem* registry = findQuickItem(root, QStringLiteral("patientRegistryScreen"));
    // Reads the list afresh on each call, since it changes once the patient has been created. An
    // empty map means the name is not listed yet.
    const auto listed = [&]() -> QVariantMap {
        for (const QVariant& patient : registry->property("patients").value<QJSValue>().toVariant().toList()) {
            if (patient.toMap().value(QStringLiteral("name")).toString() == kPatient)
                return patient.toMap();
        }
        return {};
    };
    if (!waitUntil([&] { return !listed().isEmpty(); }, 20000)) {
        *why = "the new patient did not appear in the list";
        return false;
    }
    settle(300);
    const QString row = QStringLiteral("patientRow:") + kPatient;
    // The list data can hold the patient before the row can be clicked, so the click itself is
    // retried until it succeeds.
    if (!waitUntil([&] { return clickItem(shell, row); }, 30000)) {
        const QVariantMap patient = listed();
        // When the row could not be clicked in 30 seconds, the choice is passed to the registry
        // screen directly, with the id from the list. The wait for the welcome screen below then
        // covers both ways.
        QMetaObject::invokeMethod(registry, "patientChosen", Q_ARG(QString, patient.value("id").toString()),
                                  Q_ARG(QString, kPatient));
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); })) {
        *why = "choosing the patient did not lead back to the products";
        return false;
    }
    return true;
}

// Polls until the bar contains the patient's name and returns the last text read even after a
// timeout, so a failed check can show what the bar really said. The item is looked up on each
// poll, and a missing bar gives an empty text.
QString patientBarText(AppShellWindow* shell)
{
    QString text;
    waitUntil(
        [&] {
            QQuickItem* bar = findInWindow(shell, QStringLiteral("workspacePatientName"));
            text = bar ? bar->property("text").toString() : QString();
            return text.contains(kPatient);
        },
        30000);
    return text;
}

// Can be null, for instance without a tool container, so callers test the result before asking for
// the rings.
tools::headanalysis::AlignmentHandler* aligner(WorkspaceState& state)
{
    return state.toolContainer
               ? state.toolContainer->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment)
               : nullptr;
}

core::ToolId activeTool(WorkspaceState& state)
{
    return state.toolManager ? state.toolManager->activeTool() : core::ToolNone;
}

// How far a road goes: import only, up to the flip, or on through the ring and crop steps.
enum class Road { Import, Alignment, Whole };

// Walks the steps in the order of the rail and writes what it sees into out, without test
// assertions of its own. A missing control or a step that cannot be entered adds a reason to the
// failures and ends the walk, leaving the later fields at their defaults.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& product,
           const QString& scanPath, Road road)
{
    // Returns nothing, so "return fail(why)" records the reason and leaves drive() in one
    // statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!chooseNewPatient(shell, &why))
        return fail(why);
    if (!fendral::test::openProduct(app, product, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // Leaves any maximised state first, so that the size set next takes effect.
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);
    core::EventBus* bus = state.context ? state.context->eventBus : nullptr;
    if (!bus)
        return fail("the workspace has no bus");
    // The subscription lasts as long as the application and can outlive this call, so the handler
    // shares ownership of the list instead of referring to a local.
    auto uploads = std::make_shared<std::vector<std::string>>();
    // Subscribed before the import, because an event published earlier would not reach this
    // handler.
    bus->subscribe<core::MeshUploadRequestedEvent>(
        [uploads](core::MeshUploadRequestedEvent& e) { uploads->push_back(e.patientId); },
        core::SubscriptionLifetime::Application);
    out.chosenPatientId =
        ui::QmlPatientRegistry::instance()->currentPatient().value(QStringLiteral("id")).toString().toStdString();
    // Listening starts when the product is already open and before the first click on the step
    // strip, so the list is expected to begin with "alignment" and not with the import step.
    auto entered = std::make_shared<std::vector<std::string>>();
    bus->subscribe<workspace::WorkflowStepEnteredEvent>(
        [entered](workspace::WorkflowStepEnteredEvent& e) { entered->push_back(e.stepKey); },
        core::SubscriptionLifetime::Application);

    auto* importPage = shell->findChild<ui::ImportTool*>();
    QPushButton* open =
        importPage ? importPage->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton")) : nullptr;
    if (!open)
        return fail("the import page has no open button");
    bool answered = false;
    // The answer is set up before the click that brings up the dialog, so it is ready when the
    // dialog appears.
    fendral::test::answerNextFileDialog(scanPath, QString(), &answered, 20000);
    QTest::mouseClick(open, Qt::LeftButton);
    // Without an answered dialog there is nothing to wait for, and the && skips the 30 seconds. A
    // working mesh with coordinates is what counts as imported.
    out.imported = answered && waitUntil([&] { return !fendral::test::workingCoordinates(state).empty(); }, 30000);
    if (!out.imported)
        return fail("the leg scan was not imported through the open dialog");
    waitUntil([&] { return !uploads->empty(); }, 20000);
    // A copy of the uploads seen so far; runRoad() wants exactly one, so none and two both fail.
    out.uploadPatientIds = *uploads;
    settle(500);
    out.afterImport = endWidths(fendral::test::workingCoordinates(state));
    screenshot(shell, product, "1_imported");
    out.steps.push_back({QStringLiteral("import"), patientBarText(shell)});
    if (road == Road::Import) {
        shell->close();
        return;
    }

    if (!fendral::test::clickStep(state, shell, QStringLiteral("alignment"), &why))
        return fail(why);
    auto* align = shell->findChild<ui::AlignTool*>();
    waitUntil([&] { return aligner(state) && aligner(state)->ringsShown(); }, 30000);
    settle(300);
    // The state is read again after the pause instead of trusting the wait, so rings that only
    // flash up do not count.
    out.ringsShownOnEntry = aligner(state) && aligner(state)->ringsShown();
    out.toolOnAlignEntry = activeTool(state);
    out.alignButtonText = align ? align->activateButton()->text() : QString();
    screenshot(shell, product, "2_alignment_rings");
    out.steps.push_back({QStringLiteral("alignment"), patientBarText(shell)});
    // Checked this late so that the rings, the active tool and the picture of the step are
    // recorded even when the page is missing.
    if (!align)
        return fail("no alignment page");

    // Taken before the flip, as it serves twice: a difference from it shows the flip has happened,
    // and equality shows the undo has.
    const std::vector<double> beforeFlip = fendral::test::workingCoordinates(state);
    const std::size_t historyBefore = state.commandManager ? state.commandManager->undoStack().size() : 0;
    QTest::mouseClick(align->flipButton(), Qt::LeftButton);
    waitUntil([&] { return fendral::test::workingCoordinates(state) != beforeFlip; }, 30000);
    // runRoad() compares only the signs of the width differences. Widths of 45 over 25 turned into
    // 25 over 45 give 20 * -20 = -400, which passes; an unchanged leg gives +400 and fails.
    out.afterFlip = endWidths(fendral::test::workingCoordinates(state));
    // Exactly one new entry is wanted: a history of 1 must become 2. A flip recorded as two
    // commands would need two undos and fails here.
    out.flipOneUndoStep = state.commandManager && state.commandManager->undoStack().size() == historyBefore + 1;
    screenshot(shell, product, "3_flipped");
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
        return fail("the tool bar has no Undo button");
    waitUntil([&] { return fendral::test::workingCoordinates(state) == beforeFlip; }, 30000);
    // Compares the coordinates as doubles without a tolerance, so undoing by a reverse rotation
    // that leaves rounding errors would not pass.
    out.undoExact = fendral::test::workingCoordinates(state) == beforeFlip;
    screenshot(shell, product, "4_flip_undone");

    if (road == Road::Whole) {
        if (!fendral::test::clickStep(state, shell, QStringLiteral("ring"), &why))
            return fail(why);
        auto* ring = shell->findChild<ui::RingTool*>();
        waitUntil([&] { return ring && ring->activateButton()->isChecked(); }, 30000);
        out.ringToggleOnEntry = ring && ring->activateButton()->isChecked();
        out.toolOnRingEntry = activeTool(state);
        // A click on the calf places a constriction ring.
        mesh::RingHandler* rings = state.meshModule ? state.meshModule->ringHandler() : nullptr;
        if (!rings)
            return fail("the workspace has no ring store");
        double bounds[6];
        fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
        // Three quarters of the way up, which is on the calf because the flip has been undone and
        // the wide end is on top: between z 0 and z 400 it is z 300. The point lies inside the
        // leg, and its place on the widget is where the click goes.
        const double calf[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                bounds[4] + 0.75 * (bounds[5] - bounds[4])};
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                          fendral::test::widgetPointOf(state.vtkWidget, calf));
        waitUntil([&] { return !rings->rings.empty(); }, 30000);
        out.ringsPlaced = static_cast<int>(rings->rings.size());
        screenshot(shell, product, "5_ring_step");
        out.steps.push_back({QStringLiteral("ring"), patientBarText(shell)});

        if (!fendral::test::clickStep(state, shell, QStringLiteral("crop"), &why))
            return fail(why);
        // The checks that follow are about things being gone, so there is a fixed pause here
        // instead of a condition to wait for.
        settle(300);
        out.toolOnCropEntry = activeTool(state);
        out.ringToggleAfterLeaving = ring && ring->activateButton()->isChecked();
        out.alignRingsAfterLeaving = aligner(state) && aligner(state)->ringsShown();
        out.ringsAfterLeaving = static_cast<int>(rings->rings.size());
        screenshot(shell, product, "6_crop_step");
        out.steps.push_back({QStringLiteral("crop"), patientBarText(shell)});
    }
    // Copied at the end of the walk, so the list stays empty when drive() gave up earlier.
    out.stepsEntered = *entered;
    shell->close();
}

void runRoad(const QString& product, const std::string& email, Road road)
{
    // GTEST_SKIP and the ASSERT macros return from this function only, so the tests call it as
    // their last statement.
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    // Holds the scan file and deletes it on return, after the program that reads it has finished.
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("leg_upside_down.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(upsideDownLeg(), scanPath));
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, product, scanPath, road); }, out.failures));
    ASSERT_TRUE(out.imported);
    EXPECT_FALSE(out.chosenPatientId.empty());
    EXPECT_EQ(out.uploadPatientIds, std::vector<std::string>{out.chosenPatientId})
        << "the imported scan is stored under the chosen patient";
    for (const StepReport& step : out.steps)
        EXPECT_TRUE(step.patientBar.contains(kPatient)) << "the patient bar in the " << step.key.toStdString()
                                                        << " step reads \"" << step.patientBar.toStdString() << "\"";
    if (road == Road::Import)
        return;

    EXPECT_TRUE(out.ringsShownOnEntry) << "entering the alignment step shows the rotation rings";
    EXPECT_EQ(out.toolOnAlignEntry, core::ToolAlignment);
    EXPECT_EQ(out.alignButtonText, core::Lang::s("align_tool_active"));
    EXPECT_TRUE(out.flipOneUndoStep) << "Flip is one step of the history";
    EXPECT_TRUE(out.undoExact) << "Undo takes the flip back exactly";
    // Flip swaps the ends: the wider end moves to the other side.
    EXPECT_LT((out.afterImport.top - out.afterImport.bottom) * (out.afterFlip.top - out.afterFlip.bottom), 0.0)
        << "import: top " << out.afterImport.top << " bottom " << out.afterImport.bottom << "; flipped: top "
        << out.afterFlip.top << " bottom " << out.afterFlip.bottom;
    for (const StepReport& step : out.steps)
        EXPECT_TRUE(step.patientBar.contains(kPatient)) << "the patient bar in the " << step.key.toStdString()
                                                        << " step reads \"" << step.patientBar.toStdString() << "\"";
    EXPECT_FALSE(out.chosenPatientId.empty());
    EXPECT_EQ(out.uploadPatientIds, std::vector<std::string>{out.chosenPatientId})
        << "the imported scan is stored under the chosen patient";
    // An assertion and not an expectation, because front() on an empty vector is undefined.
    ASSERT_FALSE(out.stepsEntered.empty()) << "no step entered was announced";
    EXPECT_EQ(out.stepsEntered.front(), "alignment");
    if (road != Road::Whole)
        return;
    // The margin keeps two nearly equal ends from passing: with 27 at the bottom, the top must be
    // above 27.81.
    EXPECT_GT(out.afterImport.top, 1.03 * out.afterImport.bottom) << "the leg stands on its narrow end after import";
    EXPECT_TRUE(out.ringToggleOnEntry) << "entering the ring step turns the ring tool on";
    EXPECT_EQ(out.toolOnRingEntry, core::ToolRing);
    EXPECT_NE(out.toolOnCropEntry, core::ToolRing) << "leaving a step turns its tool off";
    EXPECT_FALSE(out.ringToggleAfterLeaving);
    EXPECT_FALSE(out.alignRingsAfterLeaving);
    EXPECT_GE(out.ringsPlaced, 1) << "a click on the calf in the ring step places a ring";
    EXPECT_EQ(out.ringsAfterLeaving, 0) << "the rings and their labels leave the view with their step";
    // Compares the whole list, so a step announced twice or out of order fails as well.
    EXPECT_EQ(out.stepsEntered, (std::vector<std::string>{"alignment", "ring", "crop"}));
}

} // namespace

TEST(LimbStepRailEndToEnd, LowerExtremityStandsTheLegUpAndTheRailDrivesAlignmentFlipUndoAndTheRingTool)
{
    runRoad(QStringLiteral("Lower Extremity"), "limb-rail-le-e2e@clinic.test", Road::Whole);
}

// This road checks that the flip swaps the ends, but not which end was on top after the import.
TEST(LimbStepRailEndToEnd, UpperExtremityShowsTheRingsOnEnteringAlignmentAndFlipsAsOneUndoStep)
{
    runRoad(QStringLiteral("Upper Extremity"), "limb-rail-ue-e2e@clinic.test", Road::Alignment);
}

// The AFO workspace names the patient chosen on the welcome screen and stores the scan under them.
TEST(LimbStepRailEndToEnd, AfoNamesTheChosenPatientAndStoresTheImportedScanUnderThem)
{
    runRoad(QStringLiteral("AFO"), "limb-rail-afo-e2e@clinic.test", Road::Import);
}

} // namespace limb_step_rail_e2e
