// A clinician opens "Lower Extremity" in CNC mode, imports a leg scan, narrows it with one ring
// at 10 %, draws the mould's loop by eight clicks around the leg and a click beside the first
// point, applies and confirms the raise, exports, and takes everything back with Ctrl+Z on the
// mould and ring steps. Then "AFO" in CNC mode on a fine noisy scan: the mould's loop comes
// from five landmarks clicked on the scan, the raise is confirmed and milled, and the file read
// back. Then a fine leg scan with 20 small holes: the mould is raised, the mill's repair
// accepted, and the written file read back with this test's own reader. Pictures come
// from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "geometry/mold/MoldToolIds.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/mold/MoldHandler.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/MoldTool.h"
#include "ui/panels/RingTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

namespace mold_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

constexpr double kLegRadius = 45.0;
constexpr double kLegLength = 400.0;
constexpr double kLoopHeight = 150.0;

// A leg scan: an open tube with scanner noise, slivers and needles.
vtkSmartPointer<vtkPolyData> scanLikeLeg()
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, kLegLength, 201, 160);
    corpus::addScanNoise(leg, 0.15, 0.1, 21);
    return corpus::withSliversAndNeedles(leg, 12, 4);
}

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("mold_e2e_") + QLatin1String(name));
}

// The mean distance from the leg's axis of the surface's points within 1 mm of height z (the
// scan's frame, carried into the view's by the import's motion): the section's perimeter scales
// with it.
double meanRadiusAt(vtkPolyData* surface, const fendral::test::RigidMotion& import, double z)
{
    const Vec3 base = import.apply({0.0, 0.0, 0.0});
    const Vec3 axis = import.turn({0.0, 0.0, 1.0});
    double sum = 0.0;
    int count = 0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const double* p = surface->GetPoint(i);
        const Vec3 d = Vec3{p[0], p[1], p[2]} - base;
        const double height = core::dot(d, axis);
        if (std::abs(height - z) <= 1.0) {
            sum += core::length(d - axis * height);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

void lookAt(WorkspaceState& state, const Vec3& focus, const Vec3& outward, const Vec3& up)
{
    fendral::test::lookAt(state, focus, outward, up, 700.0, 250);
}

// Looks at the point of the scan (scan frame) from outside the leg, from above by `rise` (per
// unit across), and clicks it.
void clickOnLeg(WorkspaceState& state, const fendral::test::RigidMotion& import, const Vec3& onScan, double rise = 0.35)
{
    const Vec3 radial = core::normalized(Vec3{onScan[0], onScan[1], 0.0});
    const Vec3 outward = core::normalized(import.turn(radial + Vec3{0.0, 0.0, rise}));
    const Vec3 world = import.apply(onScan);
    lookAt(state, world, outward, core::normalized(import.turn({0.0, 0.0, 1.0})));
    QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, world.data()));
    settle(250);
}

int markerCount(WorkspaceState& state)
{
    mesh::MarkerHandler* markers = state.meshModule ? state.meshModule->markerHandler() : nullptr;
    return markers ? static_cast<int>(markers->markers.size()) : -1;
}

// The export page's file button, when the page is on screen.
void exportPageButton(AppShellWindow* shell, QPushButton*& found)
{
    for (ui::ExportTool* exportPage : shell->findChildren<ui::ExportTool*>()) {
        for (QPushButton* button : exportPage->findChildren<QPushButton*>()) {
            if (exportPage->isVisible() &&
                button->property("tutorialId").toString() == QLatin1String("tutorial.export.fileButton"))
                found = button;
        }
    }
}

// Signs in, opens the product in CNC mode on the scan and finds its mould handler; null with
// the reason in why.
tools::mold::MoldHandler* openCncMould(ApplicationManager& app, const std::string& email, const QString& product,
                                       const QString& scanPath, std::string* why)
{
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, product, scanPath, why,
                                            QStringLiteral("cnc")))
        return nullptr;
    WorkspaceState& state = app.workspaceState();
    auto* mould =
        state.toolContainer ? state.toolContainer->getTool<tools::mold::MoldHandler>(core::ToolMold) : nullptr;
    if (!mould)
        *why = "the " + product.toStdString() + " CNC workspace has no mould handler";
    return mould;
}

// Clicks the mould step, opens Manual drawing and presses Activate Tool; the page once the
// mould runs, null with the reason in why.
ui::MoldTool* startManualMould(AppShellWindow* shell, WorkspaceState& state, tools::mold::MoldHandler* mould,
                               std::string* why)
{
    auto* page = fendral::test::clickStepPage<ui::MoldTool>(shell, state, QStringLiteral("mold"), why);
    if (!page)
        return nullptr;
    QTest::mouseClick(page->manualHeader(), Qt::LeftButton);
    QTest::mouseClick(page->activateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return mould->isActive(); }, 10000)) {
        *why = "Activate Tool did not start the mould";
        return nullptr;
    }
    return page;
}

// Eight clicks round the leg at the loop's height, each waited for its marker, then one beside
// the first point, which closes the loop. False with the reason in why when a click placed no
// marker on the leg (named in the reason).
bool clickLoopRoundLeg(WorkspaceState& state, const fendral::test::RigidMotion& import, const std::string& leg,
                       std::string* why)
{
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * M_PI * i / 8.0;
        clickOnLeg(state, import, {kLegRadius * std::cos(a), kLegRadius * std::sin(a), kLoopHeight});
        if (!waitUntil([&] { return markerCount(state) == i + 1; }, 10000)) {
            *why = "click " + std::to_string(i + 1) + " on the " + leg + " placed no marker";
            return false;
        }
    }
    clickOnLeg(state, import, {kLegRadius * std::cos(-0.3), kLegRadius * std::sin(-0.3), kLoopHeight});
    return true;
}

// The loop seen from outside the leg, a little from above.
void lookAtTheLoop(WorkspaceState& state, const fendral::test::RigidMotion& import)
{
    lookAt(state, import.apply({0.0, 0.0, kLoopHeight}), core::normalized(import.turn({1.0, -0.6, 0.5})),
           core::normalized(import.turn({0.0, 0.0, 1.0})));
}

// Presses Apply on the mould page and waits for the preview; false with the reason in why.
bool previewTheRaise(ui::MoldTool* page, tools::mold::MoldHandler* mould, std::string* why)
{
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return mould->previewing(); }, 60000)) {
        *why = "Apply showed no preview: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    return true;
}

// Presses Confirm and waits until the working mesh is no longer the one before; false with the
// reason in why.
bool confirmTheRaise(ui::MoldTool* page, WorkspaceState& state, const std::vector<double>& before, std::string* why)
{
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    if (!waitUntil([&] { return workingCoordinates(state) != before; }, 30000)) {
        *why = "Confirm did not install the raised surface";
        return false;
    }
    settle(300);
    return true;
}

// Apply, then Confirm, on the mould page; false with the reason in why.
bool raiseAndConfirm(ui::MoldTool* page, tools::mold::MoldHandler* mould, WorkspaceState& state, std::string* why)
{
    const std::vector<double> before = workingCoordinates(state);
    return previewTheRaise(page, mould, why) && confirmTheRaise(page, state, before, why);
}

// Clicks the export step; the export page's file button, null with the reason in why.
QPushButton* openExportPage(AppShellWindow* shell, WorkspaceState& state, std::string* why)
{
    if (!fendral::test::clickStep(state, shell, QStringLiteral("export"), why))
        return nullptr;
    settle(300);
    QPushButton* exportButton = nullptr;
    exportPageButton(shell, exportButton);
    if (!exportButton)
        *why = "the export page has no export button";
    return exportButton;
}

// Opens the export page and has the file dialog answered with exportPath and the mill's repair
// accepted once the button is pressed (the questions shown go to questions, answered hears the
// dialog); the button, null with the reason in why.
QPushButton* exportWithTheMillsRepair(AppShellWindow* shell, WorkspaceState& state, const QString& exportPath,
                                      bool* answered, QStringList* questions, std::string* why)
{
    QPushButton* exportButton = openExportPage(shell, state, why);
    if (!exportButton)
        return nullptr;
    fendral::test::answerNextFileDialog(exportPath, QStringLiteral("STL"), answered, 20000);
    fendral::test::answerQuestionsInTurn({QMessageBox::Yes}, questions, 120000);
    return exportButton;
}

struct LegOutcome {
    std::vector<std::string> failures;
    double ringPercent = -1.0;
    double sectionShare = 0.0; // the section's perimeter at the ring after over before the constriction
    int loopMarkers = -1;
    bool loopClosed = false;
    bool applyEnabled = false;
    bool previewShown = false;
    QString confirmStatus;
    double largestRaise = 0.0;
    double largestRaiseBelow = 0.0; // more than 10 mm below the loop
    double largestRaiseAbove = 0.0; // more than 10 mm above it
    bool exportKeptTheSurface = false;
    std::string undoHint;
    bool exported = false;
    QStringList exportQuestions;
    bool moldUndone = false;
    bool scanRestored = false;
};

void driveLeg(ApplicationManager& app, LegOutcome& out, const std::string& email, const QString& scanPath,
              const QString& exportPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    tools::mold::MoldHandler* mould = openCncMould(app, email, QStringLiteral("Lower Extremity"), scanPath, &why);
    if (!mould)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const std::vector<double> imported = workingCoordinates(state);
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    screenshot(shell, "1_imported");

    // Ring step: one ring group by a click, the top ring at 10 %, Apply.
    auto* ringPage = fendral::test::clickStepPage<ui::RingTool>(shell, state, QStringLiteral("ring"), &why);
    if (!ringPage)
        return fail(why);
    mesh::RingHandler* rings = state.meshModule->ringHandler();
    const double ringHeight = 300.0;
    clickOnLeg(state, import, {kLegRadius, 0.0, ringHeight});
    if (!waitUntil([&] { return !rings->rings.empty(); }, 30000))
        return fail("the click on the leg placed no ring");
    QTableWidget* table = ringPage->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(0, 0)).center());
    settle(200);
    const std::int32_t chosen = rings->currentRingId;
    ringPage->percentSlider()->setFocus();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(ringPage->percentSlider(), Qt::Key_Right);
    settle(200);
    const auto ring = rings->rings.find(chosen);
    if (ring == rings->rings.end())
        return fail("the chosen ring is gone");
    out.ringPercent = ring->second->constrictionPercent;
    const double ringZ = ring->second->tube->actor->GetCenter()[2];
    // The ring's height in the scan's frame: the import keeps heights along the leg axis.
    double ringOnScan = ringHeight;
    {
        const Vec3 axis = import.turn({0.0, 0.0, 1.0});
        const Vec3 base = import.apply({0.0, 0.0, 0.0});
        const double* c = ring->second->tube->actor->GetCenter();
        ringOnScan = core::dot(Vec3{c[0], c[1], c[2]} - base, axis);
        (void)ringZ;
    }
    const double before = meanRadiusAt(workingMesh(state)->polyData, import, ringOnScan);
    if (!(before > 0.0))
        fail("no section at the ring's height " + std::to_string(ringOnScan));
    QTest::mouseClick(ringPage->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return workingCoordinates(state) != imported; }, 30000))
        return fail("Apply on the ring step did not narrow the leg");
    settle(300);
    out.sectionShare = meanRadiusAt(workingMesh(state)->polyData, import, ringOnScan) / before;
    const std::vector<double> narrowed = workingCoordinates(state);
    screenshot(shell, "2_ring_applied");

    // Mould step: Manual drawing, Activate Tool, eight clicks around the leg, then one beside
    // the first point closes the loop.
    ui::MoldTool* page = startManualMould(shell, state, mould, &why);
    if (!page)
        return fail(why);
    if (!clickLoopRoundLeg(state, import, "leg", &why))
        return fail(why);
    waitUntil([&] { return mould->loopClosed(); }, 10000);
    out.loopMarkers = markerCount(state);
    out.loopClosed = mould->loopClosed();
    out.applyEnabled = page->applyButton()->isEnabled();
    lookAtTheLoop(state, import);
    screenshot(shell, "3_loop_closed");
    if (!out.loopClosed)
        return fail("the click beside the first point did not close the loop");

    if (!previewTheRaise(page, mould, &why))
        return fail(why);
    out.previewShown = page->previewPanel()->isVisible();
    screenshot(shell, "4_preview");
    if (!confirmTheRaise(page, state, narrowed, &why))
        return fail(why);
    const std::vector<double> raised = workingCoordinates(state);
    const Vec3 axis = import.turn({0.0, 0.0, 1.0});
    const Vec3 base = import.apply({0.0, 0.0, 0.0});
    for (std::size_t i = 0; i + 2 < raised.size(); i += 3) {
        const Vec3 a{narrowed[i], narrowed[i + 1], narrowed[i + 2]};
        const Vec3 b{raised[i], raised[i + 1], raised[i + 2]};
        const double move = core::distance(a, b);
        const double height = core::dot(a - base, axis);
        out.largestRaise = std::max(out.largestRaise, move);
        if (height < kLoopHeight - 10.0)
            out.largestRaiseBelow = std::max(out.largestRaiseBelow, move);
        if (height > kLoopHeight + 10.0)
            out.largestRaiseAbove = std::max(out.largestRaiseAbove, move);
    }
    screenshot(shell, "5_confirmed");

    // Export (a watertight shell for the mill).
    QPushButton* exportButton = openExportPage(shell, state, &why);
    if (!exportButton)
        return fail(why);
    bool answered = false;
    // The mill's repair is declined, so the open raised scan is written only after the export
    // gate's list of what it fails is confirmed.
    fendral::test::answerNextFileDialog(exportPath, QStringLiteral("STL"), &answered, 20000);
    fendral::test::answerQuestionsInTurn({QMessageBox::No, QMessageBox::Yes}, &out.exportQuestions, 120000);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    out.exported = waitUntil([&] { return QFile(exportPath).size() > 1000; }, 240000);
    settle(500);
    out.exportKeptTheSurface = workingCoordinates(state) == raised;
    screenshot(shell, "6_exported");

    // Ctrl+Z on the mould step takes the raise back, on the ring step the constriction.
    if (!fendral::test::clickStepPage<ui::MoldTool>(shell, state, QStringLiteral("mold"), &why))
        return fail(why);
    settle(300);
    QApplication::setActiveWindow(shell);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.moldUndone = waitUntil([&] { return workingCoordinates(state) == narrowed; }, 30000);
    screenshot(shell, "7a_mould_undone");
    if (!fendral::test::clickStepPage<ui::RingTool>(shell, state, QStringLiteral("ring"), &why))
        return fail(why);
    QApplication::setActiveWindow(shell);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.scanRestored = waitUntil([&] { return workingCoordinates(state) == imported; }, 30000);
    settle(300);
    screenshot(shell, "7_undone");
    shell->close();
}

struct AfoOutcome {
    std::vector<std::string> failures;
    int landmarks = -1;
    QString pointsText;
    bool generateEnabled = false;
    int loopMarkers = -1;
    bool loopClosed = false;
    QString status;
    bool exported = false;
    QStringList exportQuestions;
};

void driveAfo(ApplicationManager& app, AfoOutcome& out, const std::string& email, const QString& scanPath,
              const QString& exportPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    tools::mold::MoldHandler* mould = openCncMould(app, email, QStringLiteral("AFO"), scanPath, &why);
    if (!mould)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    auto* page = fendral::test::clickStepPage<ui::MoldTool>(shell, state, QStringLiteral("mold"), &why);
    if (!page)
        return fail(why);
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    if (!waitUntil([&] { return mould->pickingLandmarks(); }, 10000))
        return fail("the landmark button started no picking");
    // Medial and lateral malleolus, fibular head, first and fifth metatarsal heads.
    const std::vector<Vec3> landmarks{{-kLegRadius, 0.0, 100.0},
                                      {kLegRadius, 0.0, 100.0},
                                      {kLegRadius * std::cos(-0.4), kLegRadius * std::sin(-0.4), 330.0},
                                      {-20.0, 40.3, 30.0},
                                      {20.0, 40.3, 30.0}};
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        // The lateral malleolus is clicked straight from the side: the medial one lies right
        // behind it on the screen, hidden by the leg, and must not be grabbed through it.
        clickOnLeg(state, import, landmarks[i], i == 1 ? 0.0 : 0.35);
        if (!waitUntil([&] { return mould->landmarks().size() == i + 1; }, 10000))
            return fail("landmark click " + std::to_string(i + 1) + " picked nothing");
    }
    out.landmarks = static_cast<int>(mould->landmarks().size());
    out.pointsText = page->pointsLabel()->text();
    out.generateEnabled = page->generateButton()->isEnabled();
    screenshot(shell, "8_afo_landmarks");
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    waitUntil([&] { return mould->loopClosed(); }, 20000);
    out.loopMarkers = markerCount(state);
    out.loopClosed = mould->loopClosed();
    out.status = page->statusLabel()->text();
    lookAt(state, import.apply({0.0, 0.0, 150.0}), core::normalized(import.turn({0.4, 1.0, 0.3})),
           core::normalized(import.turn({0.0, 0.0, 1.0})));
    screenshot(shell, "9_afo_trimline");
    if (!out.loopClosed)
        return fail("Create Trim Line loaded no closed loop");

    // The generated line's region raised, confirmed and milled with the mill's repair.
    if (!raiseAndConfirm(page, mould, state, &why))
        return fail(why);
    bool answered = false;
    QPushButton* exportButton =
        exportWithTheMillsRepair(shell, state, exportPath, &answered, &out.exportQuestions, &why);
    if (!exportButton)
        return fail(why);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    out.exported = waitUntil([&] { return QFile(exportPath).size() > 1000; }, 240000);
    settle(500);
    screenshot(shell, "9b_afo_mould_exported");
    shell->close();
}

// A fine leg scan (about 1 mm edges, 0.25 mm of noise) with 20 small holes (none where the
// loop is clicked) and its two open ends.
vtkSmartPointer<vtkPolyData> holedLeg()
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, kLegLength, 400, 283);
    corpus::addScanNoise(leg, 0.2, 0.25, 23);
    return corpus::punchHoles(leg, {20, 3, 0}, 29).mesh;
}

struct HoledLegOutcome {
    std::vector<std::string> failures;
    bool loopClosed = false;
    bool exported = false;
    QStringList exportQuestions;
    QStringList hints;
};

void driveHoledLeg(ApplicationManager& app, HoledLegOutcome& out, const std::string& email, const QString& scanPath,
                   const QString& exportPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    tools::mold::MoldHandler* mould = openCncMould(app, email, QStringLiteral("Lower Extremity"), scanPath, &why);
    if (!mould)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    QSignalSpy hints(state.vtkWidget, &viewport::VtkWidget::altGatedToolLabelChanged);

    ui::MoldTool* page = startManualMould(shell, state, mould, &why);
    if (!page)
        return fail(why);
    if (!clickLoopRoundLeg(state, import, "holed leg", &why))
        return fail(why);
    out.loopClosed = waitUntil([&] { return mould->loopClosed(); }, 10000);
    if (!out.loopClosed)
        return fail("the click beside the first point did not close the loop");
    if (!raiseAndConfirm(page, mould, state, &why))
        return fail(why);
    lookAtTheLoop(state, import);
    screenshot(shell, "10_holed_leg_raised");

    // Export with the mill's repair: only the open ends are left for it to close.
    bool answered = false;
    QPushButton* exportButton =
        exportWithTheMillsRepair(shell, state, exportPath, &answered, &out.exportQuestions, &why);
    if (!exportButton)
        return fail(why);
    hints.clear();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    const QString saved = core::Lang::s("export_gate_saved_fmt").section(QLatin1Char('%'), 0, 0);
    out.exported = waitUntil(
        [&] {
            for (const QList<QVariant>& shown : hints) {
                if (shown.value(0).toString().startsWith(saved))
                    return true;
            }
            return false;
        },
        240000);
    for (const QList<QVariant>& shown : hints)
        out.hints << shown.value(0).toString();
    settle(500);
    screenshot(shell, "11_holed_leg_exported");
    shell->close();
}

} // namespace

TEST(MoldEndToEnd, LowerExtremityCncRingThenMouldByClicksExportAndUndoToTheScan)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("leg_mould.stl"));
    vtkSmartPointer<vtkPolyData> leg = scanLikeLeg();
    const std::string email = "mold-le-e2e@clinic.test";
    LegOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveLeg(app, out, email, scanPath, exportPath, leg); },
        out.failures));

    EXPECT_DOUBLE_EQ(out.ringPercent, 10.0);
    EXPECT_NEAR(out.sectionShare, 0.9, 0.01) << "the leg's section at the ring shrinks by 10 %";
    EXPECT_EQ(out.loopMarkers, 8) << "the closing click adds no marker";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_TRUE(out.applyEnabled);
    EXPECT_TRUE(out.previewShown);
    EXPECT_NEAR(out.largestRaise, 5.0, 0.3) << "the raised side moves out by the depth";
    EXPECT_NEAR(std::max(out.largestRaiseBelow, out.largestRaiseAbove), 5.0, 0.3);
    EXPECT_LT(std::min(out.largestRaiseBelow, out.largestRaiseAbove), 1e-9) << "the kept side stays";
    EXPECT_TRUE(out.exportKeptTheSurface);
    EXPECT_TRUE(out.exported);
    ASSERT_EQ(out.exportQuestions.size(), 2) << out.exportQuestions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(out.exportQuestions[0].startsWith(core::Lang::s("sys_export_watertight_title")));
    EXPECT_TRUE(out.exportQuestions[1].startsWith(core::Lang::s("export_gate_title")));
    EXPECT_TRUE(
        out.exportQuestions[1].contains(core::Lang::s("export_gate_fail_open_fmt").section(QLatin1Char(':'), 1)))
        << "the gate lists the open edges: " << out.exportQuestions[1].toStdString();
    EXPECT_TRUE(out.moldUndone) << "Ctrl+Z on the mould step takes the raise back";
    EXPECT_TRUE(out.scanRestored) << "Ctrl+Z on the ring step gives the imported scan back exactly";
}

// The AFO's mould from a fine noisy scan: the file, read by the test's own readers, is one
// closed solid that crosses itself nowhere.
TEST(MoldEndToEnd, AfoCncTrimLineFromFiveClickedLandmarksIsMilledAsOneSolidThatCrossesNowhere)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("afo_mould.stl"));
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, kLegLength, 400, 283);
    corpus::addScanNoise(leg, 0.2, 0.25, 27);
    const std::string email = "mold-afo-e2e@clinic.test";
    AfoOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("afo_leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveAfo(app, out, email, scanPath, exportPath, leg); },
        out.failures));

    EXPECT_EQ(out.landmarks, 5);
    EXPECT_EQ(out.pointsText, core::Lang::s("ort_mold_points_picked_ready").arg(5).arg(5));
    EXPECT_TRUE(out.generateEnabled);
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.loopMarkers, 18);
    EXPECT_EQ(out.status, core::Lang::s("ort_mold_trimline_loaded").arg(1).arg(1));
    ASSERT_EQ(out.exportQuestions.size(), 1) << out.exportQuestions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(out.exportQuestions[0].startsWith(core::Lang::s("sys_export_watertight_title")));
    ASSERT_TRUE(out.exported);
    const fendral::test::StlSolidCounts file = fendral::test::readStlSolid(exportPath.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(file.pieces, 1) << file.text();
    EXPECT_EQ(fendral::test::countStlCrossings(exportPath.toStdString()), 0) << "crossing pairs in the file";
}

TEST(MoldEndToEnd, LowerExtremityCncMouldOnALegWithScanHolesIsMilledAsOneClosedSolid)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("holed_leg_mould.stl"));
    vtkSmartPointer<vtkPolyData> leg = holedLeg();
    ASSERT_GE(corpus::countEdges(leg).boundary, 2 * 283 + 20 * 6) << "the scan has its holes";
    const std::string email = "mold-holed-e2e@clinic.test";
    HoledLegOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("holed_leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveHoledLeg(app, out, email, scanPath, exportPath, leg);
        },
        out.failures));

    EXPECT_TRUE(out.loopClosed);
    ASSERT_EQ(out.exportQuestions.size(), 1) << "only the mill's repair is asked: the gate passes the repaired mould: "
                                             << out.exportQuestions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(out.exportQuestions[0].startsWith(core::Lang::s("sys_export_watertight_title")));
    EXPECT_TRUE(out.exported) << out.hints.join(QLatin1Char('|')).toStdString();
    const fendral::test::StlSolidCounts file = fendral::test::readStlSolid(exportPath.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(fendral::test::countStlCrossings(exportPath.toStdString()), 0) << "crossing pairs in the file";
    // The message on the screen states what was measured of the file: closed, one piece.
    QString savedHint;
    for (const QString& hint : out.hints) {
        if (hint.startsWith(core::Lang::s("export_gate_saved_fmt").section(QLatin1Char('%'), 0, 0)))
            savedHint = hint;
    }
    const QString measured = core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                             core::Lang::s("export_gate_one_piece") + QStringLiteral(", ") +
                             core::Lang::s("export_gate_crossings_fmt").arg(0);
    EXPECT_TRUE(savedHint.contains(measured)) << savedHint.toStdString();
}

} // namespace mold_e2e
