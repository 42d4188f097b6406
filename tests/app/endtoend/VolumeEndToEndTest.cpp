// A clinician opens an open limb-like scan in a running program, goes to the volume step,
// sets a wall of 3 mm by typing it, presses Apply Volume and gets a closed shell; undo gives
// the open scan back exactly. On a leg scan of half a million triangles the build shows its
// percentage, Cancel gives the scan back untouched, a second Apply finishes with its message,
// and the shell goes out through the export step's page and save dialog as an STL file. A
// scan in three pieces with 400 tiny holes becomes one closed shell: the page says which
// pieces were left out and what the shell is, and the file read back holds just that. A leg
// with 200 ragged holes left open is walled into one solid that crosses nowhere, and a closed
// bone scan is refused on the page.
// Clicks and keys are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/FlangePart.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "mesh/import/ImportGeometry.h"
#include "support/ScanLikeBodies.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/limb/flange/FlangeHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/FlangeTool.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace volume_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

constexpr double kRadius = 40.0;
constexpr double kHeight = 120.0;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("volume_e2e_") + QLatin1String(name));
}

struct Outcome {
    std::vector<std::string> failures;
    bool closed = false;
    bool marked = false;
    std::vector<double> wallSamples;
    QString finishedText;
    bool undoExact = false;
    bool undoOpen = false;
};

// Wall thickness along rays from the tube's axis (the longest side of its box; the import
// may have moved it) near mid height: the distance between the first and last crossing.
std::vector<double> wallThicknessAlongRays(vtkPolyData* shell)
{
    double b[6];
    shell->GetBounds(b);
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (b[2 * k + 1] - b[2 * k] > b[2 * axis + 1] - b[2 * axis])
            axis = k;
    }
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(shell);
    tree->BuildLocator();
    std::vector<double> walls;
    for (int i = 0; i < 24; ++i) {
        const double a = 2.0 * std::acos(-1.0) * i / 24.0 + 0.01;
        double from[3] = {centre[0], centre[1], centre[2]};
        from[axis] += 7.3 * std::sin(3.0 * a);
        double to[3] = {from[0], from[1], from[2]};
        to[u] += 2 * kRadius * std::cos(a);
        to[v] += 2 * kRadius * std::sin(a);
        vtkNew<vtkPoints> hits;
        tree->IntersectWithLine(from, to, hits, nullptr);
        if (hits->GetNumberOfPoints() < 2) {
            walls.push_back(-1.0);
            continue;
        }
        std::vector<double> radii;
        for (vtkIdType h = 0; h < hits->GetNumberOfPoints(); ++h) {
            const double* p = hits->GetPoint(h);
            radii.push_back(std::hypot(p[u] - from[u], p[v] - from[v]));
        }
        walls.push_back(*std::max_element(radii.begin(), radii.end()) - *std::min_element(radii.begin(), radii.end()));
    }
    return walls;
}

bool typeThickness(ui::VolumeTool* page, const QString& text)
{
    ui::LengthSpinBox* thickness = page->thicknessBox();
    thickness->setFocus();
    thickness->selectAll();
    QTest::keyClicks(thickness, text);
    QTest::keyClick(thickness, Qt::Key_Return);
    return std::abs(thickness->value() - text.toDouble()) < 1e-9;
}

// After a press of the page's Apply: waits until the page answers with a shell as the working mesh.
bool shellBuilt(ui::VolumeTool* page, WorkspaceState& state, int timeoutMs)
{
    return waitUntil(
        [&] {
            mesh::Mesh* mesh = fendral::test::workingMesh(state);
            return page->applyButton()->isEnabled() && mesh && mesh->volumeApplied;
        },
        timeoutMs);
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto working = [&]() -> vtkPolyData* {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh ? mesh->polyData.GetPointer() : nullptr;
    };
    settle(500);
    const std::vector<double> scan = fendral::test::workingCoordinates(state);

    auto* page = fendral::test::showStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    screenshot(shell, "1_volume_page");

    if (!typeThickness(page, QStringLiteral("3")))
        return fail("typing 3 did not set the wall thickness");

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !page->applyButton()->isEnabled(); }, 30000))
        return fail("the page did not show the running build");
    screenshot(shell, "2_building");
    // The page enables its controls again when the build has answered.
    if (!waitUntil([&] { return page->applyButton()->isEnabled(); }, 120000)) {
        shell->close();
        return fail("the volume step did not finish");
    }
    settle(500);
    screenshot(shell, "3_shell");
    mesh::Mesh* solid = fendral::test::workingMesh(state);
    out.finishedText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    out.marked = solid && solid->volumeApplied;
    if (!out.marked) {
        shell->close();
        return fail("no shell: " + out.finishedText.toStdString());
    }
    const corpus::EdgeCounts edges = corpus::countEdges(solid->polyData);
    out.closed = edges.boundary == 0 && edges.nonManifold == 0;
    out.wallSamples = wallThicknessAlongRays(solid->polyData);

    state.workspace->model()->requestUndo();
    settle(300);
    out.undoExact = fendral::test::workingCoordinates(state) == scan;
    out.undoOpen = working() && corpus::countEdges(working()).boundary > 0;
    screenshot(shell, "4_undone");
    shell->close();
}

struct CancelOutcome {
    std::vector<std::string> failures;
    int shownPercent = -1;
    QString shownPercentText;
    QString cancelledText;
    bool cancelRestored = false;
    bool cancelLeftNoShell = false;
    QString finishedText;
    bool finishedClosed = false;
    bool finishedWithinThreeTimes = false;
    bool exportDialogAnswered = false;
    QString exportQuestion;
    vtkIdType workingTriangles = 0;
};

void driveCancel(ApplicationManager& app, CancelOutcome& out, const std::string& email, const QString& scanPath,
                 vtkIdType scanTriangles, const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    auto* page = fendral::test::showStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    if (!typeThickness(page, QStringLiteral("3")))
        return fail("typing 3 did not set the wall thickness");
    // With the homogenise-and-smooth passes on, the build lasts long enough to be stopped by
    // hand whatever the machine's load.
    QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    settle(200);
    QCheckBox* finishChain = page->finishChainCheck();
    QTest::mouseClick(finishChain, Qt::LeftButton, {}, QPoint(8, finishChain->height() / 2));
    if (!finishChain->isChecked())
        return fail("the homogenise-and-smooth box did not take the click");

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return page->cancelButton()->isVisible() && page->progressBar()->value() > 0; }, 30000))
        return fail("the page did not show the build's progress and its Cancel button");
    out.shownPercent = page->progressBar()->value();
    out.shownPercentText = page->progressBar()->text();
    screenshot(shell, "cancel_1_progress");
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    if (!waitUntil([&] { return page->applyButton()->isEnabled(); }, 120000)) {
        shell->close();
        return fail("the cancelled build did not answer");
    }
    settle(300);
    screenshot(shell, "cancel_2_cancelled");
    out.cancelledText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    mesh::Mesh* working = fendral::test::workingMesh(state);
    out.cancelRestored = fendral::test::workingCoordinates(state) == scan;
    out.cancelLeftNoShell = working && !working->volumeApplied && corpus::countEdges(working->polyData).boundary > 0;

    // Again with the default settings: it finishes and says what it built.
    QTest::mouseClick(finishChain, Qt::LeftButton, {}, QPoint(8, finishChain->height() / 2));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!shellBuilt(page, state, 120000)) {
        shell->close();
        return fail("the second build did not finish: " + page->statusLabel()->text().toStdString());
    }
    settle(500);
    screenshot(shell, "cancel_3_finished");
    out.finishedText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    vtkPolyData* solid = fendral::test::workingMesh(state)->polyData;
    const corpus::EdgeCounts edges = corpus::countEdges(solid);
    out.finishedClosed = edges.boundary == 0 && edges.nonManifold == 0;
    out.finishedWithinThreeTimes = solid->GetNumberOfCells() <= 3 * scanTriangles;

    // Export: the step strip's bubble, the page's button, Qt's save dialog answered by keys.
    // A question before the dialog (close the surface for milling) takes its default answer.
    ui::ExportTool* exportPage =
        fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage) {
        shell->close();
        return fail(why);
    }
    screenshot(shell, "cancel_4_export_page");
    if (!fendral::test::exportFromPage(exportPage, exportPath, {Qt::Key_Return, 20000, 180000, 240000, 1000},
                                       &out.exportQuestion, &out.exportDialogAnswered)) {
        shell->close();
        return fail("nothing was exported to the chosen file");
    }
    screenshot(shell, "cancel_5_exported");
    mesh::Mesh* exported = fendral::test::workingMesh(state);
    out.workingTriangles = exported ? exported->polyData->GetNumberOfPolys() : 0;
    shell->close();
}

} // namespace

TEST(VolumeEndToEnd, ALegScanShowsItsProgressCancelGivesItBackAndASecondApplyFinishes)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("leg_scan.ply"));
    const QString exportPath = files.filePath(QStringLiteral("leg_shell.stl"));
    auto tube = corpus::openCylinder(55.0, 420.0, 500, 500);
    corpus::addScanNoise(tube, 0.2, 0.1, 5u);
    auto scan = corpus::punchHoles(tube, {30, 1, 2}, 8u).mesh;
    ASSERT_GT(scan->GetNumberOfCells(), 490000);
    ASSERT_TRUE(fendral::test::writeScanFile(scan, scanPath));
    const std::string email = "volume-cancel-e2e@clinic.test";
    CancelOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email,
        [&](ApplicationManager& app) { driveCancel(app, out, email, scanPath, scan->GetNumberOfCells(), exportPath); },
        out.failures));

    EXPECT_GT(out.shownPercent, 0);
    EXPECT_EQ(out.shownPercentText, QString::number(out.shownPercent) + QLatin1Char('%'));
    EXPECT_EQ(out.cancelledText, core::Lang::s("status_cancelled_fmt").arg(core::Lang::s("tool_volume")));
    EXPECT_TRUE(out.cancelRestored) << "Cancel leaves every point of the scan as it was";
    EXPECT_TRUE(out.cancelLeftNoShell);
    EXPECT_TRUE(
        out.finishedText.startsWith(core::Lang::s("volume_status_done_measured_fmt").section(QLatin1Char('%'), 0, 0)))
        << out.finishedText.toStdString();
    EXPECT_TRUE(out.finishedClosed);
    EXPECT_TRUE(out.finishedWithinThreeTimes);

    // The file as written, read back by the program's own loader: a shell without open edges
    // with the working mesh's triangles.
    EXPECT_TRUE(out.exportDialogAnswered) << "the save dialog took the typed path";
    const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(
        mesh::meshFormatFromExtension(exportPath.toStdString()), exportPath.toStdString());
    ASSERT_TRUE(read.ok()) << read.errorKey << " (asked before export: " << out.exportQuestion.toStdString() << ")";
    ASSERT_GT(out.workingTriangles, 0);
    EXPECT_EQ(read.value->GetNumberOfPolys(), out.workingTriangles);
    const corpus::EdgeCounts edges = corpus::countEdges(read.value);
    EXPECT_EQ(edges.boundary, 0) << "the exported shell is closed";
    EXPECT_EQ(edges.nonManifold, 0) << "no edge of the file joins more than two triangles";
}

TEST(VolumeEndToEnd, TypeAWallThicknessApplyAndGetAClosedShellThenUndoIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::openCylinder(kRadius, kHeight, 80, 160);
    corpus::addScanNoise(scan, 0.1, 0.05, 3);
    const std::string email = "volume-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.marked) << out.finishedText.toStdString();
    EXPECT_TRUE(out.closed) << "the shell is closed and manifold";
    ASSERT_EQ(out.wallSamples.size(), 24u);
    for (double wall : out.wallSamples)
        EXPECT_NEAR(wall, 3.0, 0.15) << "wall thickness along a ray from the axis";
    EXPECT_TRUE(out.undoExact) << "undo restores every point of the scan exactly";
    EXPECT_TRUE(out.undoOpen);
}

namespace {

struct PiecesOutcome {
    std::vector<std::string> failures;
    QString finishedText;
    QString exportQuestion;
    bool exportDialogAnswered = false;
    int workingPieces = 0;
    int holesBeforeFill = -1;
    int holesAfterFill = -1;
};

// Boundary loops shorter than the limb's open ends: the scan's holes.
int scanHoles(WorkspaceState& state)
{
    mesh::Mesh* mesh = fendral::test::workingMesh(state);
    return mesh ? mesh::import_analysis::countBoundaryLoops(mesh->polyData, 150.0).holes : -1;
}

// The export step by its bubble, then its page's Export to path. A shell that passes the export
// gate is written without a question; a question would be declined (kept in *question). False,
// with the reason in why, unless the file was written.
bool exportDeclining(AppShellWindow* shell, WorkspaceState& state, const QString& path, QString* question,
                     bool* dialogAnswered, std::string* why)
{
    ui::ExportTool* exportPage =
        fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), why);
    if (!exportPage)
        return false;
    if (!fendral::test::exportFromPage(exportPage, path, {Qt::Key_Escape, 60000, 60000, 180000, 1000}, question,
                                       dialogAnswered)) {
        *why = "nothing was exported to the chosen file: " + question->toStdString();
        return false;
    }
    return true;
}

// The volume step on a scan in several pieces with many tiny holes, then the export step: what
// the page says and what the file holds.
void drivePieces(ApplicationManager& app, PiecesOutcome& out, const std::string& email, const QString& scanPath,
                 const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    // The import page's Fill Holes, then Accept All, as a clinician closes a scan's holes.
    auto* importPage = shell->findChild<ui::ImportTool*>();
    QPushButton* fill =
        importPage ? importPage->findChild<QPushButton*>(QStringLiteral("tutorial.import.fillHolesButton")) : nullptr;
    QPushButton* acceptAll =
        importPage ? importPage->findChild<QPushButton*>(QStringLiteral("tutorial.import.fillHolesAcceptAllButton"))
                   : nullptr;
    if (!fill || !acceptAll || !waitUntil([&] { return fill->isVisible() && fill->isEnabled(); }, 30000))
        return fail("the import page offers no Fill Holes");
    out.holesBeforeFill = scanHoles(state);
    QTest::mouseClick(fill, Qt::LeftButton);
    if (!waitUntil([&] { return acceptAll->isVisible() && acceptAll->isEnabled(); }, 60000))
        return fail("the hole filling did not offer Accept All");
    QTest::mouseClick(acceptAll, Qt::LeftButton);
    waitUntil([&] { return scanHoles(state) == 0 && fill->isEnabled(); }, 110000);
    out.holesAfterFill = scanHoles(state);
    settle(500);
    screenshot(shell, "pieces_0_holes_filled");
    auto* page = fendral::test::showStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    if (!typeThickness(page, QStringLiteral("3")))
        return fail("typing 3 did not set the wall thickness");
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!shellBuilt(page, state, 180000)) {
        shell->close();
        return fail("the build did not finish: " + page->statusLabel()->text().toStdString());
    }
    settle(500);
    screenshot(shell, "pieces_1_shell");
    out.finishedText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    out.workingPieces = corpus::countShells(fendral::test::workingMesh(state)->polyData);

    if (!exportDeclining(shell, state, exportPath, &out.exportQuestion, &out.exportDialogAnswered, &why)) {
        shell->close();
        return fail(why);
    }
    screenshot(shell, "pieces_2_exported");
    shell->close();
}

} // namespace

TEST(VolumeEndToEnd, ALimbScanInThreePiecesWithTinyHolesBecomesTheOneClosedShellThePageAndTheFileAgreeOn)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("limb_shell.stl"));
    auto limb = corpus::openCylinder(kRadius, 2 * kHeight, 200, 240);
    corpus::addScanNoise(limb, 0.2, 0.1, 61u);
    const corpus::PunchedHoles punched = corpus::punchHoles(limb, {400, 0, 0}, 62u);
    ASSERT_EQ(punched.holes, 400);
    vtkSmartPointer<vtkPolyData> holed = punched.mesh;
    auto crumb = [](double x, double z) {
        auto sphere = corpus::sphere(1.5, 6, 8);
        for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
            double p[3];
            sphere->GetPoint(i, p);
            sphere->GetPoints()->SetPoint(i, p[0] + x, p[1], p[2] + z);
        }
        return sphere;
    };
    auto scan = corpus::twoShells(holed, corpus::twoShells(crumb(80.0, 60.0), crumb(-80.0, 180.0)));
    ASSERT_EQ(corpus::countShells(scan), 3);
    const std::string email = "volume-pieces-e2e@clinic.test";
    PiecesOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_in_pieces.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drivePieces(app, out, email, scanPath, exportPath); },
        out.failures));

    // Accept All closed every one of the scan's holes.
    EXPECT_EQ(out.holesBeforeFill, 400);
    EXPECT_EQ(out.holesAfterFill, 0);

    // The page says the crumbs were left out and that the shell is one closed piece.
    EXPECT_TRUE(out.finishedText.contains(
        core::Lang::s("volume_pieces_left_out_fmt").arg(3).arg(1).arg(2).section(QLatin1Char('('), 0, 0)))
        << out.finishedText.toStdString();
    EXPECT_TRUE(out.finishedText.contains(core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                                          core::Lang::s("export_gate_one_piece")))
        << out.finishedText.toStdString();
    EXPECT_EQ(out.workingPieces, 1);
    EXPECT_TRUE(out.exportQuestion.isEmpty())
        << "the shell passes the export gate: " << out.exportQuestion.toStdString();

    // The file read back by this test's own reader: one closed piece, as the page said.
    EXPECT_TRUE(out.exportDialogAnswered);
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(exportPath.toLocal8Bit().constData());
    vtkNew<vtkCleanPolyData> welded;
    welded->SetInputConnection(reader->GetOutputPort());
    welded->Update();
    ASSERT_GT(welded->GetOutput()->GetNumberOfPolys(), 0);
    const corpus::EdgeCounts edges = corpus::countEdges(welded->GetOutput());
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(welded->GetOutput()), 1);
    EXPECT_GT(corpus::enclosedVolume(welded->GetOutput()), 0.0) << "the file's triangles face outwards";
    const fendral::test::StlSolidCounts solid = fendral::test::readStlSolid(exportPath.toStdString());
    EXPECT_TRUE(solid.oneClosedSolid()) << solid.text();
    const std::int64_t crossings = fendral::test::countStlCrossings(exportPath.toStdString());
    EXPECT_TRUE(out.finishedText.contains(core::Lang::counted("export_gate_crossings_fmt", crossings).arg(crossings)))
        << crossings << " crossing pairs in the file: " << out.finishedText.toStdString();
    EXPECT_EQ(crossings, 0);

    // The wall the page names is the file's: measured here by this test's own rays, it is the
    // 3 mm typed, and the page's 5th to 95th percentile lie within a tenth of a millimetre or two.
    const fendral::test::StlWallReading wall = fendral::test::readStlWall(exportPath.toStdString());
    ASSERT_GE(wall.samples, 100);
    EXPECT_GE(wall.percentile5Mm, 2.7);
    EXPECT_LE(wall.percentile95Mm, 3.6);
    const fendral::test::SaidWall said = fendral::test::saidWall(out.finishedText);
    ASSERT_TRUE(said.found) << out.finishedText.toStdString();
    EXPECT_NEAR(said.fifthMm, wall.percentile5Mm, 0.2) << out.finishedText.toStdString();
    EXPECT_NEAR(said.ninetyFifthMm, wall.percentile95Mm, 0.25) << out.finishedText.toStdString();
}

namespace {

// What the volume page paints while it builds: each time the progress bar paints, the value it
// paints and the percentage in the status line as the label last painted it. A person sees the
// two side by side, so they must never differ.
class PaintedProgress : public QObject {
public:
    PaintedProgress(QLabel* status, QProgressBar* bar)
        : status_(status)
        , bar_(bar)
    {
        status_->installEventFilter(this);
        bar_->installEventFilter(this);
    }
    ~PaintedProgress() override
    {
        status_->removeEventFilter(this);
        bar_->removeEventFilter(this);
    }

    int barPaintsBesideAPercentage = 0;
    std::vector<std::string> disagreements; // "bar 59 beside 'Volume: 41% (closing the rims)'"

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched == status_) {
            paintedStatus_ = status_->text();
            return false;
        }
        if (watched == bar_ && bar_->isVisible() && status_->isVisible()) {
            static const QRegularExpression percentage(QStringLiteral("(\\d+)\\s*%"));
            const QRegularExpressionMatch shown = percentage.match(paintedStatus_);
            if (shown.hasMatch()) {
                ++barPaintsBesideAPercentage;
                if (shown.captured(1).toInt() != bar_->value())
                    disagreements.push_back("bar " + std::to_string(bar_->value()) + " beside '" +
                                            paintedStatus_.toStdString() + "'");
            }
        }
        return false;
    }

private:
    QLabel* status_;
    QProgressBar* bar_;
    QString paintedStatus_;
};

struct FlangedOutcome {
    std::vector<std::string> failures;
    // Bar paints measured beside a percentage in the status line, and those that disagreed.
    int progressPaints = 0;
    std::vector<std::string> progressDisagreements;
    vtkIdType scanTriangles = 0;
    vtkIdType flangedTriangles = 0;
    int percentAtCancel = -1;
    // The status line while it builds (the stage and the loose piece left out), shown whole.
    QString progressText;
    bool progressTextWhole = false;
    double cancelSeconds = -1.0; // from the Cancel click to the page taking input again
    QString cancelledText;
    bool cancelRestored = false;
    double buildSeconds = -1.0; // from the Apply click to the shell
    bool builtClosed = false;
    int builtPieces = 0;
    QString finishedText;
    // The applied flange's outer rim (its corners farthest from the arm's axis), and how many
    // of them have no corner of the built shell within 0.5 mm.
    std::vector<std::array<double, 3>> flangeRim;
    int rimPointsMissing = -1;
};

// The corners of the cells the flange step flagged as its own that lie within 0.3 mm of the
// farthest one from the arm's axis (the z axis): the tip of the flange, which leans outwards.
std::vector<std::array<double, 3>> flangeOuterRim(vtkPolyData* surface)
{
    std::vector<std::array<double, 3>> rim;
    auto flags = surface ? vtkUnsignedCharArray::SafeDownCast(surface->GetCellData()->GetArray(mesh::kFlangePartArray))
                         : nullptr;
    if (!flags)
        return rim;
    std::vector<std::array<double, 3>> corners;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        if (flags->GetValue(c) != 1)
            continue;
        surface->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = surface->GetPoint(ids->GetId(k));
            corners.push_back({p[0], p[1], p[2]});
        }
    }
    double farthest = 0.0;
    for (const auto& p : corners)
        farthest = std::max(farthest, std::hypot(p[0], p[1]));
    for (const auto& p : corners)
        if (std::hypot(p[0], p[1]) >= farthest - 0.3)
            rim.push_back(p);
    std::sort(rim.begin(), rim.end());
    rim.erase(std::unique(rim.begin(), rim.end()), rim.end());
    return rim;
}

int pointsWithoutCornerNearby(vtkPolyData* shell, const std::vector<std::array<double, 3>>& points, double within)
{
    if (points.empty())
        return 0;
    double low = points.front()[2], high = low;
    for (const auto& q : points) {
        low = std::min(low, q[2]);
        high = std::max(high, q[2]);
    }
    std::vector<std::array<double, 3>> near;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        const double* p = shell->GetPoint(i);
        if (p[2] >= low - within && p[2] <= high + within)
            near.push_back({p[0], p[1], p[2]});
    }
    int missing = 0;
    for (const auto& q : points) {
        const bool found = std::any_of(near.begin(), near.end(), [&](const std::array<double, 3>& p) {
            return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= within;
        });
        missing += found ? 0 : 1;
    }
    return missing;
}

// The flange step by its bubble, Select Edges and, once the rim's preview shows, Apply Flange;
// false, with the reason, unless the working mesh came out with more triangles.
bool flangeAppliedByClicks(AppShellWindow* shell, WorkspaceState& state, std::string& why)
{
    auto triangles = [&]() -> vtkIdType {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh && mesh->polyData ? mesh->polyData->GetNumberOfCells() : 0;
    };
    const vtkIdType before = triangles();
    auto* flange = fendral::test::clickStepPage<workspace::FlangeTool>(shell, state, QStringLiteral("flange"), &why);
    if (!flange)
        return false;
    auto* flanges = state.toolContainer->getTool<tools::flange::FlangeHandler>(core::ToolFlange);
    if (!flanges) {
        why = "the workspace has no flange tool";
        return false;
    }
    QTest::mouseClick(flange->selectEdgesButton(), Qt::LeftButton);
    // The rim is searched off the GUI thread; Apply waits for its preview.
    if (!waitUntil([&] { return !flanges->previewActors().empty(); }, 120000)) {
        why = "Select Edges found no rim";
        return false;
    }
    settle(300);
    QTest::mouseClick(flange->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return triangles() > before; }, 240000)) {
        why = "the flange was not applied";
        return false;
    }
    settle(800);
    return true;
}

// The upper-extremity road: a flange by clicks on the flange step, then the volume step
// stopped half way and built again.
void driveFlanged(ApplicationManager& app, FlangedOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    using Clock = std::chrono::steady_clock;
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto working = [&]() -> vtkPolyData* {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh ? mesh->polyData.GetPointer() : nullptr;
    };
    settle(500);
    out.scanTriangles = working() ? working()->GetNumberOfCells() : 0;
    if (!flangeAppliedByClicks(shell, state, why))
        return fail(why);
    out.flangedTriangles = working()->GetNumberOfCells();
    out.flangeRim = flangeOuterRim(working());
    screenshot(shell, "flanged_1_flange");
    const std::vector<double> flanged = fendral::test::workingCoordinates(state);

    auto* page = fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    if (!typeThickness(page, QStringLiteral("3")))
        return fail("typing 3 did not set the wall thickness");
    PaintedProgress painted(page->statusLabel(), page->progressBar());
    const auto keepPainted = [&] {
        out.progressPaints = painted.barPaintsBesideAPercentage;
        out.progressDisagreements = painted.disagreements;
    };
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // Half way: once the offset is under way (the refinement reports first).
    if (!waitUntil([&] { return page->cancelButton()->isVisible() && page->progressBar()->value() >= 20; }, 60000))
        return fail("the build showed no progress past its first stage");
    out.percentAtCancel = page->progressBar()->value();
    settle(200);
    {
        QLabel* status = page->statusLabel();
        out.progressText = status->text();
        out.progressTextWhole =
            status->isVisible() && status->wordWrap() && status->height() >= status->heightForWidth(status->width());
    }
    screenshot(shell, "flanged_2_progress");
    const auto cancelled = Clock::now();
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    if (!waitUntil([&] { return page->applyButton()->isEnabled(); }, 60000))
        return fail("the cancelled build did not answer");
    out.cancelSeconds = std::chrono::duration<double>(Clock::now() - cancelled).count();
    settle(300);
    screenshot(shell, "flanged_3_cancelled");
    out.cancelledText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    out.cancelRestored = fendral::test::workingCoordinates(state) == flanged && working() &&
                         !fendral::test::workingMesh(state)->volumeApplied;

    const auto started = Clock::now();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!shellBuilt(page, state, 120000)) {
        shell->close();
        return fail("the build did not finish: " + page->statusLabel()->text().toStdString());
    }
    out.buildSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    keepPainted();
    settle(500);
    screenshot(shell, "flanged_4_shell");
    out.finishedText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    const corpus::EdgeCounts edges = corpus::countEdges(working());
    out.builtClosed = edges.boundary == 0 && edges.nonManifold == 0;
    out.builtPieces = corpus::countShells(working());
    out.rimPointsMissing = pointsWithoutCornerNearby(working(), out.flangeRim, 0.5);
    shell->close();
}

} // namespace

TEST(VolumeEndToEnd, AFlangedForearmStopsOnCancelWithItsScanIntactAndThenBuildsItsShell)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto forearm = corpus::openCylinder(38.0, 260.0, 600, 250);
    corpus::addScanNoise(forearm, 0.2, 0.1, 17u);
    ASSERT_GE(forearm->GetNumberOfCells(), 290000);
    const std::string email = "volume-flange-e2e@clinic.test";
    FlangedOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), forearm, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveFlanged(app, out, email, scanPath); },
        out.failures));
    // The goals (a stop within 1 s, a shell within 30 s) are held by the volume step's
    // benchmark; here the road is timed for the record, and only a stop that hangs fails it.
    RecordProperty("cancel_seconds", std::to_string(out.cancelSeconds));
    RecordProperty("build_seconds", std::to_string(out.buildSeconds));
    std::printf("flanged forearm of %lld triangles: cancel answered in %.2f s at %d%%, shell built in %.1f s\n",
                static_cast<long long>(out.scanTriangles), out.cancelSeconds, out.percentAtCancel, out.buildSeconds);

    EXPECT_GT(out.flangedTriangles, out.scanTriangles) << "the flange joined the scan";
    EXPECT_GE(out.percentAtCancel, 20);
    EXPECT_FALSE(out.progressText.contains(core::Lang::s("volume_pieces_left_out_fmt").section(QLatin1Char('%'), 0, 0)))
        << "the flange is not taken for a loose piece: " << out.progressText.toStdString();
    EXPECT_TRUE(out.progressTextWhole) << "the status line is cut: " << out.progressText.toStdString();
    // Both builds' progress as painted: the bar and the status line show one percentage.
    EXPECT_GE(out.progressPaints, 10);
    EXPECT_TRUE(out.progressDisagreements.empty())
        << out.progressDisagreements.size() << " of " << out.progressPaints
        << " bar paints beside another percentage, the first: " << out.progressDisagreements.front();
    EXPECT_GE(out.cancelSeconds, 0.0);
    EXPECT_LT(out.cancelSeconds, 10.0) << "Cancel took effect while the build was running";
    EXPECT_EQ(out.cancelledText, core::Lang::s("status_cancelled_fmt").arg(core::Lang::s("tool_volume")));
    EXPECT_TRUE(out.cancelRestored) << "Cancel leaves every point of the flanged scan as it was";
    EXPECT_TRUE(out.builtClosed) << "the second Apply builds a closed shell: " << out.finishedText.toStdString();
    EXPECT_EQ(out.builtPieces, 1) << out.finishedText.toStdString();
    ASSERT_GE(out.flangeRim.size(), 200u) << "the applied flange's outer rim";
    EXPECT_EQ(out.rimPointsMissing, 0) << "the shell keeps the flange out to its outer rim";
    EXPECT_FALSE(out.finishedText.contains(core::Lang::s("volume_pieces_left_out_fmt").section(QLatin1Char('%'), 0, 0)))
        << out.finishedText.toStdString();
}

namespace {

// What one export of the forearm's shell holds, read back by this test's own readers.
struct ExportedShell {
    QString volumeText; // the volume page's message on the shell it built
    QString exportQuestion;
    bool dialogAnswered = false;
    fendral::test::StlSolidCounts solid;
    std::int64_t crossings = -1;
    QByteArray bytes;
};

struct FlangeInFileOutcome {
    std::vector<std::string> failures;
    ExportedShell plain; // the shell without a flange
    ExportedShell flanged; // the same scan's shell with the flange applied first
    std::vector<std::array<double, 3>> flangeRim;
    int rimPointsInFile = -1; // of the flange's outer rim, those with a corner of the file within 0.5 mm
};

// The volume step by its bubble with a wall of 3 mm, then the export step's page to the path;
// false, with the reason, when either did not finish.
bool shellBuiltAndExported(AppShellWindow* shell, WorkspaceState& state, const QString& path, ExportedShell& out,
                           std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return false;
    if (!typeThickness(page, QStringLiteral("3"))) {
        why = "typing 3 did not set the wall thickness";
        return false;
    }
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!shellBuilt(page, state, 180000)) {
        why = "the build did not finish: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(500);
    out.volumeText = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return false;
    if (!fendral::test::exportFromPage(exportPage, path, {Qt::Key_Escape, 60000, 60000, 180000, 1000},
                                       &out.exportQuestion, &out.dialogAnswered)) {
        why = "nothing was exported to the chosen file: " + out.exportQuestion.toStdString();
        return false;
    }
    out.solid = fendral::test::readStlSolid(path.toStdString());
    out.crossings = fendral::test::countStlCrossings(path.toStdString());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        out.bytes = file.readAll();
    return true;
}

// The upper-extremity road twice on one forearm: its shell exported as it is, then (the shell
// undone on the volume step) the flange applied by clicks on the flange step and the shell built
// and exported again.
void driveFlangeIntoTheFile(ApplicationManager& app, FlangeInFileOutcome& out, const std::string& email,
                            const QString& scanPath, const QString& plainPath, const QString& flangedPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto working = [&]() -> vtkPolyData* {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh ? mesh->polyData.GetPointer() : nullptr;
    };
    settle(500);
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    if (!shellBuiltAndExported(shell, state, plainPath, out.plain, why)) {
        shell->close();
        return fail(why);
    }
    screenshot(shell, "flange_file_1_plain_exported");

    // Back on the volume step, its undo gives the open scan back.
    if (!fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why)) {
        shell->close();
        return fail(why);
    }
    state.workspace->model()->requestUndo();
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) == scan; }, 30000)) {
        shell->close();
        return fail("undo on the volume step did not give the scan back");
    }
    if (!flangeAppliedByClicks(shell, state, why)) {
        shell->close();
        return fail(why);
    }
    out.flangeRim = flangeOuterRim(working());
    screenshot(shell, "flange_file_2_flange_applied");
    // On to the volume step as the rail leads: through the ring and sculpt steps.
    for (const QString& step : {QStringLiteral("ring"), QStringLiteral("sculpt")}) {
        if (!fendral::test::clickStep(state, shell, step, &why)) {
            shell->close();
            return fail(why);
        }
        settle(500);
    }
    if (!shellBuiltAndExported(shell, state, flangedPath, out.flanged, why)) {
        shell->close();
        return fail(why);
    }
    screenshot(shell, "flange_file_3_flanged_exported");
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(flangedPath.toLocal8Bit().constData());
    reader->Update();
    out.rimPointsInFile =
        static_cast<int>(out.flangeRim.size()) - pointsWithoutCornerNearby(reader->GetOutput(), out.flangeRim, 0.5);
    shell->close();
}

} // namespace

// A forearm with its hand as a scanner gives it: a long closed-ended body, open at the elbow
// only (where the flange goes), about 200,000 triangles, with a scanner's noise.
vtkSmartPointer<vtkPolyData> forearmOpenAtTheElbow()
{
    auto body = corpus::ellipsoid(40.0, 34.0, 160.0, 360, 300);
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < body->GetNumberOfCells(); ++c) {
        body->GetCellPoints(c, ids);
        double z = 0.0;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            z += body->GetPoint(ids->GetId(k))[2] / static_cast<double>(ids->GetNumberOfIds());
        if (z < 110.0)
            kept->InsertNextCell(ids);
    }
    vtkNew<vtkPolyData> open;
    open->SetPoints(body->GetPoints());
    open->SetPolys(kept);
    vtkNew<vtkCleanPolyData> compact;
    compact->SetInputData(open);
    compact->PointMergingOff();
    compact->Update();
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(compact->GetOutput());
    corpus::addScanNoise(scan, 0.2, 0.25, 23u);
    return scan;
}

// The flange a clinician applies is in the file the product exports: more triangles, more
// volume and area than the same forearm's shell without it, the pieces the pages declare, closed
// and without crossings, out to the flange's outer rim.
TEST(VolumeEndToEnd, TheFlangeAppliedOnAForearmIsInTheExportedFile)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString plainPath = files.filePath(QStringLiteral("forearm_shell.stl"));
    const QString flangedPath = files.filePath(QStringLiteral("forearm_shell_flanged.stl"));
    const vtkSmartPointer<vtkPolyData> forearm = forearmOpenAtTheElbow();
    const std::string email = "volume-flange-file-e2e@clinic.test";
    FlangeInFileOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), forearm, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveFlangeIntoTheFile(app, out, email, scanPath, plainPath, flangedPath);
        },
        out.failures));

    const fendral::test::StlSolidCounts& plain = out.plain.solid;
    const fendral::test::StlSolidCounts& flanged = out.flanged.solid;
    std::printf("forearm shell: %lld triangles, %.0f mm3, %d piece(s); with the flange: %lld triangles, %.0f mm3, "
                "%d piece(s), %lld crossing pairs\n  volume page: %s\n",
                static_cast<long long>(plain.triangles), plain.volumeMm3, plain.pieces,
                static_cast<long long>(flanged.triangles), flanged.volumeMm3, flanged.pieces,
                static_cast<long long>(out.flanged.crossings), out.flanged.volumeText.toStdString().c_str());
    ASSERT_TRUE(plain.read && flanged.read);
    EXPECT_TRUE(out.plain.exportQuestion.isEmpty()) << out.plain.exportQuestion.toStdString();
    EXPECT_TRUE(out.flanged.exportQuestion.isEmpty())
        << "the flanged shell passes the export gate: " << out.flanged.exportQuestion.toStdString();
    EXPECT_NE(out.flanged.bytes, out.plain.bytes) << "the flange changed the file";
    EXPECT_GT(flanged.triangles, plain.triangles);
    EXPECT_GT(flanged.volumeMm3, plain.volumeMm3 + 1000.0) << "the flange's solid adds its volume";
    EXPECT_TRUE(flanged.oneClosedSolid()) << flanged.text();
    EXPECT_EQ(out.flanged.crossings, 0);
    EXPECT_TRUE(out.flanged.volumeText.contains(core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                                                core::Lang::s("export_gate_one_piece")))
        << out.flanged.volumeText.toStdString();
    EXPECT_TRUE(out.flanged.volumeText.contains(core::Lang::counted("volume_flanges_united_fmt", 1).arg(1)))
        << "the page says the shell holds the flange: " << out.flanged.volumeText.toStdString();
    EXPECT_FALSE(out.plain.volumeText.contains(core::Lang::counted("volume_flanges_united_fmt", 1).arg(1)));
    ASSERT_GE(out.flangeRim.size(), 20u) << "the applied flange's outer rim";
    EXPECT_EQ(out.rimPointsInFile, static_cast<int>(out.flangeRim.size()))
        << "the file holds the flange out to its outer rim";
}

namespace {

// What the volume step by clicks made of a scan as a scanner hands it over, holes left open.
struct ScanLikeOutcome {
    std::vector<std::string> failures;
    int holesOpen = -1;
    QString finishedText;
    bool stepDone = false;
    bool shellMade = false;
    bool scanKept = false;
    QString exportQuestion;
    bool exportDialogAnswered = false;
};

// The volume step by its page with a wall of 3 mm, straight after the import; then, when a
// shell was made and exportPath is given, the export step's page to that path (a question
// about the shell declined, so only a file that passes the gate is written).
void driveScanLike(ApplicationManager& app, ScanLikeOutcome& out, const std::string& email, const QString& scanPath,
                   const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    out.holesOpen = scanHoles(state);
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    auto* page = fendral::test::showStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    if (!typeThickness(page, QStringLiteral("3")))
        return fail("typing 3 did not set the wall thickness");
    const QString before = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // A refusal answers at once, a build after its progress: either way the page is idle again
    // and its status line says something new.
    const bool answered = waitUntil(
        [&] {
            return page->applyButton()->isEnabled() && !page->cancelButton()->isVisible() &&
                   page->statusLabel()->isVisible() && page->statusLabel()->text() != before &&
                   !page->statusLabel()->text().isEmpty();
        },
        180000);
    settle(500);
    screenshot(shell, "scanlike_1_answered");
    if (!answered) {
        shell->close();
        return fail("the volume step did not answer: " + page->statusLabel()->text().toStdString());
    }
    out.finishedText = page->statusLabel()->text();
    out.stepDone = state.workspace->model()->isStepDone(QStringLiteral("volume"));
    mesh::Mesh* working = fendral::test::workingMesh(state);
    out.shellMade = working && working->volumeApplied;
    out.scanKept = fendral::test::workingCoordinates(state) == scan;
    if (!out.shellMade || exportPath.isEmpty()) {
        shell->close();
        return;
    }
    if (!exportDeclining(shell, state, exportPath, &out.exportQuestion, &out.exportDialogAnswered, &why)) {
        shell->close();
        return fail(why);
    }
    screenshot(shell, "scanlike_2_exported");
    shell->close();
}

} // namespace

// A lower leg as a scanner gives it (0.3 mm of noise, slivers and needles, 200 small holes with
// ragged rims two rings of triangles deep), walled straight after the import without Fill Holes
// or smoothing: the step is done, and the file the export step writes, read by this test's own
// readers, is one closed solid whose triangles cross nowhere, as the page said.
TEST(VolumeEndToEnd, ALegWithTwoHundredRaggedHolesLeftOpenIsWalledIntoOneSolidThatCrossesNowhere)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("holed_leg_shell.stl"));
    auto scan = test::bodies::asScanned(test::bodies::limb(300.0, 45.0, 2.0, false), 0.3, 200, 20, 71u, 2);
    ASSERT_EQ(corpus::countShells(scan), 1);
    // Holes whose rings of triangles touch are one hole.
    const int holes = mesh::import_analysis::countBoundaryLoops(scan, 150.0).holes;
    ASSERT_GE(holes, 100);
    const std::string email = "volume-holes-e2e@clinic.test";
    ScanLikeOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("holed_leg.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveScanLike(app, out, email, scanPath, exportPath); },
        out.failures));

    EXPECT_EQ(out.holesOpen, holes) << "the holes reach the volume step open";
    ASSERT_TRUE(out.shellMade) << out.finishedText.toStdString();
    EXPECT_TRUE(out.stepDone);
    EXPECT_TRUE(
        out.finishedText.startsWith(core::Lang::s("volume_status_done_measured_fmt").section(QLatin1Char('%'), 0, 0)))
        << out.finishedText.toStdString();
    EXPECT_TRUE(out.exportQuestion.isEmpty())
        << "the shell passes the export gate: " << out.exportQuestion.toStdString();
    ASSERT_TRUE(out.exportDialogAnswered);

    const fendral::test::StlSolidCounts solid = fendral::test::readStlSolid(exportPath.toStdString());
    EXPECT_TRUE(solid.oneClosedSolid()) << solid.text();
    const std::int64_t crossings = fendral::test::countStlCrossings(exportPath.toStdString());
    EXPECT_EQ(crossings, 0);
    EXPECT_TRUE(out.finishedText.contains(core::Lang::counted("export_gate_crossings_fmt", crossings).arg(crossings)))
        << crossings << " crossing pairs in the file: " << out.finishedText.toStdString();
    const fendral::test::StlWallReading wall = fendral::test::readStlWall(exportPath.toStdString());
    ASSERT_GE(wall.samples, 100);
    EXPECT_GE(wall.percentile5Mm, 2.7);
    std::printf("[ note ] %d holes open; file: %s, %lld crossing pairs, wall %.2f-%.2f mm\n", out.holesOpen,
                solid.text().c_str(), static_cast<long long>(crossings), wall.percentile5Mm, wall.percentile95Mm);
}

// A long bone scanned closed all round, noisy as a scan: a wall grown on it would seal it inside
// two nested surfaces, so the page refuses it with the count of closed pieces and what to do,
// the step stays not done, and the scan is as it was.
TEST(VolumeEndToEnd, AClosedBoneScanIsRefusedOnThePageAndTheStepIsNotDone)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = test::bodies::asScanned(test::bodies::closedLongBone(2.0), 0.3, 0, 10, 73u);
    ASSERT_EQ(corpus::countEdges(scan).boundary, 0);
    const std::string email = "volume-closed-e2e@clinic.test";
    ScanLikeOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("closed_bone.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveScanLike(app, out, email, scanPath, {}); },
        out.failures));

    EXPECT_EQ(out.finishedText, core::Lang::counted("volume_refused_closed_fmt", 1).arg(1));
    EXPECT_FALSE(out.shellMade);
    EXPECT_FALSE(out.stepDone);
    EXPECT_TRUE(out.scanKept) << "every point of the scan as it was";
}

} // namespace volume_e2e
