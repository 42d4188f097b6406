// The whole road of a limb device in a running program, by clicks and keys only: sign in,
// open "Lower Extremity", import a noisy open limb scan with small holes through the import
// page, fill the holes, crop a window out along a clicked loop, smooth with one drag, build a
// 3 mm wall, export it as STL through the export page and read the file back; then the tool
// bar's Undo takes every step back, each in its own step (each step keeps its own history,
// and an Undo in the export step says which step holds the latest change). A second road goes
// from the filled scan through every step to the wall and checks that the export step, which
// did nothing, records nothing: each Undo there names the volume step. Pictures come from the
// X screen.
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/i18n/Lang.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/import/ImportGeometry.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/SculptTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>

#include <cmath>
#include <string>
#include <vector>

namespace generic_workflow_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

constexpr double kRadius = 40.0;
constexpr double kHeight = 140.0;
constexpr double kWall = 3.0;
constexpr double kPi = 3.14159265358979323846;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("generic_workflow_") + QLatin1String(name));
}

// Boundary loops shorter than 100 mm: the punched holes, not the tube's open ends (251 mm).
int fillableHoles(WorkspaceState& state)
{
    mesh::Mesh* mesh = workingMesh(state);
    return mesh ? mesh::import_analysis::countBoundaryLoops(mesh->polyData, 100.0).holes : -1;
}

// What an undo must give back exactly: the points and how many triangles join them (the
// hole filling adds triangles between the points that are there).
struct SurfaceState {
    std::vector<double> coordinates;
    vtkIdType triangles = 0;
    bool operator==(const SurfaceState& other) const
    {
        return triangles == other.triangles && coordinates == other.coordinates;
    }
    bool operator!=(const SurfaceState& other) const { return !(*this == other); }
};

SurfaceState surfaceState(WorkspaceState& state)
{
    mesh::Mesh* mesh = workingMesh(state);
    return {workingCoordinates(state), mesh && mesh->polyData ? mesh->polyData->GetNumberOfPolys() : 0};
}

template <typename T> T* shownPage(AppShellWindow* shell)
{
    T* page = nullptr;
    waitUntil(
        [&] {
            page = shell->findChild<T*>();
            return page && page->isVisible();
        },
        30000);
    return page && page->isVisible() ? page : nullptr;
}

// The camera's view direction, its up and its right, for placing clicks around a world point.
struct CameraFrame {
    double forward[3];
    double up[3];
    double right[3];
};

CameraFrame cameraFrame(viewport::VtkWidget* view)
{
    CameraFrame f{};
    vtkCamera* camera = view->mainRenderingHandler()->renderer()->GetActiveCamera();
    camera->GetDirectionOfProjection(f.forward);
    camera->GetViewUp(f.up);
    f.right[0] = f.forward[1] * f.up[2] - f.forward[2] * f.up[1];
    f.right[1] = f.forward[2] * f.up[0] - f.forward[0] * f.up[2];
    f.right[2] = f.forward[0] * f.up[1] - f.forward[1] * f.up[0];
    return f;
}

QPoint onScreen(viewport::VtkWidget* view, const double centre[3], const CameraFrame& f, double alongRight,
                double alongUp)
{
    double p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = centre[k] + alongRight * f.right[k] + alongUp * f.up[k];
    return widgetPointOf(view, p);
}

// A noisy open limb tube with small punched holes, written as a binary PLY the way a scanner
// hands it over; returns how many holes were punched (0 when the file was not written).
int writeHoledLimbScan(const QString& path)
{
    auto tube = corpus::openCylinder(kRadius, kHeight, 90, 160);
    corpus::addScanNoise(tube, 0.15, 0.1, 11);
    corpus::HoleLayout layout;
    layout.holeCount = 5;
    layout.ringSteps = 1;
    const corpus::PunchedHoles holed = corpus::punchHoles(tube, layout, 23);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetFileName(path.toStdString().c_str());
    writer->SetInputData(holed.mesh);
    writer->SetFileTypeToBinary();
    return writer->Write() == 1 ? holed.holes : 0;
}

// Whether all eight corners of the surface's box project inside the 3D view.
bool cornersShownIn(viewport::VtkWidget* view, vtkPolyData* surface)
{
    double b[6];
    surface->GetBounds(b);
    for (int corner = 0; corner < 8; ++corner) {
        const double world[3] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)]};
        if (!view->rect().contains(widgetPointOf(view, world)))
            return false;
    }
    return true;
}

// Imports the scan through the import page's Open button and Qt's own file dialog, then
// fills every hole with Fill Holes and Accept All. Explains a failure in why.
struct ImportedScan {
    // Every corner of the imported scan's box shows in the 3D view.
    bool framedWhole = false;
    int holesAfterImport = -1;
    int holesAfterFill = -1;
    SurfaceState imported;
    SurfaceState filled;
};

bool importAndFillByClicks(AppShellWindow* shell, WorkspaceState& state, const QString& scanPath, ImportedScan& scan,
                           std::string* why)
{
    auto* importPage = shownPage<ui::ImportTool>(shell);
    if (!importPage) {
        *why = "the import page is not shown";
        return false;
    }
    auto importButton = [importPage](const char* name) {
        return importPage->findChild<QPushButton*>(QLatin1String(name));
    };
    QPushButton* open = importButton("tutorial.import.openFileButton");
    QPushButton* fill = importButton("tutorial.import.fillHolesButton");
    QPushButton* acceptAll = importButton("tutorial.import.fillHolesAcceptAllButton");
    if (!open || !fill || !acceptAll) {
        *why = "the import page lacks its buttons";
        return false;
    }
    bool answered = false;
    fendral::test::answerNextFileDialog(scanPath, QString(), &answered, 20000);
    QTest::mouseClick(open, Qt::LeftButton);
    if (!answered || !waitUntil([&] { return fillableHoles(state) > 0 && open->isEnabled(); }, 30000)) {
        *why = std::string("the scan was not imported through the open dialog: dialog ") +
               (answered ? "answered" : "not answered") + ", " + std::to_string(fillableHoles(state)) + " holes, " +
               std::to_string(workingCoordinates(state).size() / 3) + " points";
        return false;
    }
    scan.holesAfterImport = fillableHoles(state);
    scan.imported = surfaceState(state);
    scan.framedWhole = cornersShownIn(state.vtkWidget, workingMesh(state)->polyData);
    screenshot(shell, "1_imported");

    QTest::mouseClick(fill, Qt::LeftButton);
    if (!waitUntil([&] { return acceptAll->isVisible() && acceptAll->isEnabled(); }, 30000)) {
        *why = "the hole filling did not offer Accept All";
        return false;
    }
    QTest::mouseClick(acceptAll, Qt::LeftButton);
    if (!waitUntil([&] { return fillableHoles(state) == 0 && open->isEnabled(); }, 60000)) {
        *why = "Accept All left " + std::to_string(fillableHoles(state)) + " holes";
        return false;
    }
    scan.holesAfterFill = fillableHoles(state);
    scan.filled = surfaceState(state);
    screenshot(shell, "2_holes_filled");
    return true;
}

// Goes to the volume step, types the wall thickness and presses Apply Volume; true once the
// working mesh is the walled shell. Explains a failure in why.
bool applyVolumeByClicks(AppShellWindow* shell, WorkspaceState& state, std::string* why)
{
    if (!fendral::test::clickStep(state, shell, QStringLiteral("volume"), why))
        return false;
    auto* volumePage = shownPage<ui::VolumeTool>(shell);
    if (!volumePage) {
        *why = "the volume page is not shown";
        return false;
    }
    ui::LengthSpinBox* thickness = volumePage->thicknessBox();
    thickness->setFocus();
    QTest::keyClick(thickness, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(thickness, QStringLiteral("3"));
    QTest::keyClick(thickness, Qt::Key_Return);
    if (std::abs(thickness->value() - kWall) > 1e-9) {
        *why = "typing 3 did not set the wall thickness";
        return false;
    }
    QTest::mouseClick(volumePage->applyButton(), Qt::LeftButton);
    const auto volumeDone = [&] {
        mesh::Mesh* mesh = workingMesh(state);
        return volumePage->applyButton()->isEnabled() && mesh && mesh->volumeApplied;
    };
    if (!waitUntil(volumeDone, 120000)) {
        *why = "Apply Volume built no wall: " + volumePage->statusLabel()->text().toStdString();
        return false;
    }
    return true;
}

// Presses the tool bar's Undo in a step whose own history is empty and returns the hint the
// view shows for that press (empty when it shows none).
QString undoHintByClick(AppShellWindow* shell, viewport::VtkWidget* view, std::string* why)
{
    QSignalSpy shown(view, &viewport::VtkWidget::altGatedToolLabelChanged);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton"))) {
        *why = "the tool bar has no Undo button";
        return {};
    }
    const auto firstText = [&shown]() {
        for (const QList<QVariant>& change : shown) {
            if (!change.value(0).toString().isEmpty())
                return change.value(0).toString();
        }
        return QString();
    };
    waitUntil([&] { return !firstText().isEmpty(); }, 30000);
    return firstText();
}

// The share of done-green in each named step's bubble on a picture from the X screen.
std::vector<double> greenShares(const QImage& picture, QWidget* window, workspace::WorkspaceModel* model,
                                const std::vector<const char*>& steps)
{
    std::vector<double> shares;
    for (const char* step : steps)
        shares.push_back(
            fendral::test::stepBubbleShare(picture, window, model, QLatin1String(step), fendral::test::kStepDoneGreen));
    return shares;
}

struct Outcome {
    std::vector<std::string> failures;
    int holesAfterImport = -1;
    int holesAfterFill = -1;
    bool cropLoopClosed = false;
    vtkIdType pointsBeforeCrop = 0;
    vtkIdType pointsAfterCrop = 0;
    bool strokeMovedPoints = false;
    bool volumeApplied = false;
    QString exportQuestion;
    bool exportDialogAnswered = false;
    QString exportedPath;
    // What the view said after Undo in the export step, and what it should have said.
    QString undoInExportHint;
    QString expectedUndoInExportHint;
    // The steps taken back with the tool bar's Undo, newest first, each compared exactly.
    std::vector<std::string> undoMismatches;
    int stepsUndone = 0;
    // Where the camera looked from while the window was cropped and the stroke drawn.
    double towardsCamera[3] = {0.0, 0.0, 0.0};
    // The steps shown done once the file was written, and after every change was undone.
    std::string doneAfterExport;
    std::string doneAfterUndos;
    // Done-green on the X screen after the export (the export step is drawn as the current
    // one): import, crop, sculpt, volume, then the alignment step that was never opened.
    std::vector<double> greenAfterExport;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password,
           const QString& scanPath, const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, password, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    if (!view || !state.workspace || !state.toolContainer)
        return fail("the workspace was not built");

    // Import through the page's Open button and Qt's own file dialog, then fill every hole.
    ImportedScan scan;
    if (!importAndFillByClicks(shell, state, scanPath, scan, &why))
        return fail(why);
    out.holesAfterImport = scan.holesAfterImport;
    out.holesAfterFill = scan.holesAfterFill;
    const SurfaceState& imported = scan.imported;
    const SurfaceState& filledSurface = scan.filled;
    const std::vector<double>& filled = scan.filled.coordinates;

    // Crop: a loop of six clicks on the front of the limb, the seventh near the first closes
    // it; Apply, keep the limb without the window, Confirm.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("crop"), &why))
        return fail(why);
    auto* cropPage = shownPage<ui::CropTool>(shell);
    auto* cropHandler = state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop);
    if (!cropPage || !cropHandler || !waitUntil([&] { return cropPage->markerToolActive(); }, 30000))
        return fail("the crop page is not shown with its point tool on");
    double bounds[6];
    workingMesh(state)->polyData->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const CameraFrame frame = cameraFrame(view);
    for (int k = 0; k < 3; ++k)
        out.towardsCamera[k] = -frame.forward[k];
    out.pointsBeforeCrop = workingMesh(state)->polyData->GetNumberOfPoints();
    const double ring = 15.0;
    for (int i = 0; i < 7; ++i) {
        const double angle = i < 6 ? i * 2.0 * kPi / 6.0 : -6.0 / ring;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          onScreen(view, centre, frame, ring * std::cos(angle), ring * std::sin(angle)));
        waitUntil([] { return false; }, 150);
    }
    if (!waitUntil([&] { return cropHandler->loopClosed(); }, 30000))
        return fail("seven clicks did not close the crop loop");
    out.cropLoopClosed = true;
    screenshot(shell, "3_crop_loop");
    auto* applyCrop = cropPage->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    auto* confirmCrop = cropPage->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!applyCrop || !confirmCrop || !waitUntil([&] { return applyCrop->isEnabled(); }, 30000))
        return fail("Apply Crop is not enabled after the loop was closed");
    QTest::mouseClick(applyCrop, Qt::LeftButton);
    if (!waitUntil([&] { return cropPage->selectionShown() && confirmCrop->isVisible(); }, 30000))
        return fail("Apply Crop showed no pieces");
    screenshot(shell, "4_crop_pieces");
    QTest::mouseClick(confirmCrop, Qt::LeftButton);
    if (!waitUntil([&] { return !cropPage->selectionShown() && workingCoordinates(state) != filled; }, 30000))
        return fail("Confirm did not crop the working mesh");
    const std::vector<double> cropped = workingCoordinates(state);
    const SurfaceState croppedSurface = surfaceState(state);
    out.pointsAfterCrop = workingMesh(state)->polyData->GetNumberOfPoints();
    screenshot(shell, "5_cropped");

    // One Smooth stroke: a drag across the limb below the window.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("sculpt"), &why))
        return fail(why);
    auto* sculptPage = shownPage<ui::SculptTool>(shell);
    auto* sculpt = state.toolContainer->getTool<tools::SculptHandler>(core::ToolSculpt);
    auto* types = sculptPage ? sculptPage->findChild<QTabBar*>(QStringLiteral("sculptTypeTabs")) : nullptr;
    if (!sculptPage || !sculpt || !types)
        return fail("the sculpt page is not shown with its brushes");
    if (!waitUntil([&] { return sculpt->isActive() && sculpt->indexReadyFor(workingMesh(state)->polyData); }, 30000))
        return fail("the sculpt tool did not become ready");
    QTest::mouseClick(types, Qt::LeftButton, Qt::NoModifier, types->tabRect(2).center());
    if (types->currentIndex() != 2)
        return fail("the Smooth brush could not be chosen");
    std::vector<QPoint> stroke;
    for (int i = 0; i <= 40; ++i)
        stroke.push_back(onScreen(view, centre, frame, -20.0 + i, -35.0));
    fendral::test::dragThrough(view, stroke);
    if (!waitUntil([&] { return workingCoordinates(state) != cropped; }, 30000))
        return fail("the Smooth drag moved nothing");
    out.strokeMovedPoints = true;
    const SurfaceState sculpted = surfaceState(state);
    screenshot(shell, "6_sculpted");

    // Volume: type the wall thickness, Apply Volume.
    if (!applyVolumeByClicks(shell, state, &why))
        return fail(why);
    out.volumeApplied = true;
    const SurfaceState walled = surfaceState(state);
    screenshot(shell, "7_volume");

    // Export: the page's button, Qt's save dialog answered by keys (STL type, the path,
    // Return); a question box would be left with Escape.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("export"), &why))
        return fail(why);
    auto* exportPage = shownPage<ui::ExportTool>(shell);
    QPushButton* exportButton = nullptr;
    for (QPushButton* button : exportPage ? exportPage->findChildren<QPushButton*>() : QList<QPushButton*>()) {
        if (button->property("tutorialId").toString() == QLatin1String("tutorial.export.fileButton"))
            exportButton = button;
    }
    if (!exportButton)
        return fail("the export page has no export button");
    screenshot(shell, "8_export_page");
    fendral::test::answerNextFileDialog(exportPath, QStringLiteral("STL"), &out.exportDialogAnswered, 20000);
    fendral::test::answerNextQuestion(Qt::Key_Escape, &out.exportQuestion, 20000);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // The export builds the walled shell before it writes: minutes on a heavily loaded machine.
    if (!waitUntil([&] { return QFile(exportPath).size() > 1000; }, 180000))
        return fail("nothing was exported to the chosen file");
    out.exportedPath = exportPath;
    workspace::WorkspaceModel* model = state.workspace->model();
    waitUntil([&] { return model->isStepDone(QStringLiteral("export")); }, 10000);
    fendral::test::settle(300);
    out.doneAfterExport = fendral::test::doneSteps(*model);
    out.greenAfterExport = greenShares(fendral::test::grabScreen(shell, QStringLiteral("generic_workflow_9_exported")),
                                       shell, model, {"import", "crop", "sculpt", "volume", "alignment"});

    // Undo in the export step: nothing of this step to take back, and the view says where.
    out.expectedUndoInExportHint =
        core::Lang::s("history_undo_in_other_step")
            .arg(model->stepNames().value(model->stepKeys().indexOf(QStringLiteral("volume"))));
    out.undoInExportHint = undoHintByClick(shell, view, &why);
    if (!why.empty())
        return fail(why);
    if (surfaceState(state) != walled)
        out.undoMismatches.push_back("Undo in the export step changed the working mesh");
    screenshot(shell, "10_undo_in_export_step");

    // Then every change in the order it was made, newest first, each in its own step: the
    // first Undo there that changes the mesh must give back exactly the earlier mesh (the
    // crop step's point clicks are undone without changing it). Accept All closes the holes
    // in passes, one undo step each: the import step is undone until the scan is back.
    const struct {
        const char* step;
        const char* name;
        const SurfaceState* before;
        bool inPasses;
    } back[] = {{"volume", "the smoothed limb", &sculpted, false},
                {"sculpt", "the cropped limb", &croppedSurface, false},
                {"crop", "the filled scan", &filledSurface, false},
                {"import", "the imported scan", &imported, true}};
    for (const auto& undo : back) {
        if (!fendral::test::clickStep(state, shell, QLatin1String(undo.step), &why))
            return fail(why);
        std::string outcome = "no Undo changed the mesh";
        for (int click = 0; click < 12; ++click) {
            const SurfaceState current = surfaceState(state);
            if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
                return fail("the tool bar has no Undo button");
            if (!waitUntil([&] { return surfaceState(state) != current; }, 30000))
                continue;
            const SurfaceState now = surfaceState(state);
            if (now == *undo.before) {
                outcome.clear();
                break;
            }
            outcome = "Undo " + std::to_string(click + 1) + " gave " + std::to_string(now.coordinates.size() / 3) +
                      " points and " + std::to_string(now.triangles) + " triangles where " + undo.name + " has " +
                      std::to_string(undo.before->coordinates.size() / 3) + " and " +
                      std::to_string(undo.before->triangles);
            if (!undo.inPasses)
                break;
        }
        if (outcome.empty())
            ++out.stepsUndone;
        else
            out.undoMismatches.push_back(std::string("the ") + undo.step + " step: " + outcome);
        screenshot(shell, (std::string("11_undone_") + undo.step).c_str());
    }
    out.doneAfterUndos = fendral::test::doneSteps(*model);
    shell->close();
}

// From the filled scan through every step to the export step and back to build the wall,
// then to the export step again: the export step has done nothing, so each Undo there
// changes nothing and says that the latest change is the volume step's; that step still
// takes the wall back.
struct StraightToExport {
    std::vector<std::string> failures;
    bool importFramedWhole = false;
    QString hintBeforeWall;
    QString expectedHintBeforeWall;
    bool volumeApplied = false;
    std::vector<std::string> exportStepHistory;
    bool meshChangedByUndo = false;
    std::vector<QString> hints;
    QString expectedHint;
    bool wallUndoneInVolumeStep = false;
    // The steps shown done after every step up to the wall was opened, and after the wall.
    std::string doneAfterVisits;
    std::vector<double> greenAfterVisits;
    std::string doneAfterWall;
};

std::vector<std::string> commandNames(const core::CommandManager& history)
{
    std::vector<std::string> names;
    for (const auto& command : history.undoStack())
        names.push_back(command ? command->name() : std::string("null"));
    return names;
}

void driveStraightToExport(ApplicationManager& app, StraightToExport& out, const std::string& email,
                           const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    if (!view || !state.workspace || !state.commandManager)
        return fail("the workspace was not built");
    ImportedScan scan;
    if (!importAndFillByClicks(shell, state, scanPath, scan, &why))
        return fail(why);
    out.importFramedWhole = scan.framedWhole;
    for (const QString& key : state.workspace->model()->stepKeys()) {
        if (key == QLatin1String("volume"))
            break;
        if (!fendral::test::clickStep(state, shell, key, &why))
            return fail(why);
        fendral::test::settle(800);
    }
    // Opening a step marks nothing: only the import (the scan and its filled holes) is done.
    workspace::WorkspaceModel* model = state.workspace->model();
    out.doneAfterVisits = fendral::test::doneSteps(*model);
    out.greenAfterVisits =
        greenShares(fendral::test::grabScreen(shell, QStringLiteral("generic_workflow_straight_visited")), shell, model,
                    {"import", "alignment", "limb_lengthening", "sculpt"});
    // The export step before the wall: the latest change is the hole filling.
    const auto undoElsewhereText = [model](const char* stepKey) {
        return core::Lang::s("history_undo_in_other_step")
            .arg(model->stepNames().value(model->stepKeys().indexOf(QLatin1String(stepKey))));
    };
    if (!fendral::test::clickStep(state, shell, QStringLiteral("export"), &why))
        return fail(why);
    out.hintBeforeWall = undoHintByClick(shell, view, &why);
    out.expectedHintBeforeWall = undoElsewhereText("import");
    if (!why.empty())
        return fail(why);

    if (!applyVolumeByClicks(shell, state, &why))
        return fail(why);
    out.volumeApplied = true;
    const SurfaceState walled = surfaceState(state);
    out.doneAfterWall = fendral::test::doneSteps(*model);

    if (!fendral::test::clickStep(state, shell, QStringLiteral("export"), &why))
        return fail(why);
    if (!shownPage<ui::ExportTool>(shell))
        return fail("the export page is not shown");
    fendral::test::settle(1500);
    out.exportStepHistory = commandNames(*state.commandManager);
    out.expectedHint = undoElsewhereText("volume");
    for (int click = 0; click < 2; ++click) {
        out.hints.push_back(undoHintByClick(shell, view, &why));
        if (!why.empty())
            return fail(why);
        fendral::test::settle(300);
        out.meshChangedByUndo = out.meshChangedByUndo || surfaceState(state) != walled;
    }
    screenshot(shell, "straight_undo_in_export_step");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("volume"), &why))
        return fail(why);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
        return fail("the tool bar has no Undo button");
    out.wallUndoneInVolumeStep = waitUntil([&] { return surfaceState(state) == scan.filled; }, 30000);
    shell->close();
}

} // namespace

TEST(GenericWorkflowEndToEnd, ImportFillVolumeThenEachUndoInTheExportStepChangesNothingAndSaysWhere)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("limb_scan.ply"));
    ASSERT_GT(writeHoledLimbScan(scanPath), 0);
    const std::string email = "straight-export-e2e@clinic.test";
    StraightToExport out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveStraightToExport(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.importFramedWhole) << "the upright scan shows from top to bottom after the import";
    EXPECT_EQ(out.hintBeforeWall.toStdString(), out.expectedHintBeforeWall.toStdString());
    EXPECT_TRUE(out.volumeApplied);
    EXPECT_TRUE(out.exportStepHistory.empty())
        << "entering the export step recorded: " << ::testing::PrintToString(out.exportStepHistory);
    EXPECT_FALSE(out.meshChangedByUndo) << "Undo in the export step changed the working mesh";
    ASSERT_EQ(out.hints.size(), 2u);
    for (const QString& hint : out.hints)
        EXPECT_EQ(hint.toStdString(), out.expectedHint.toStdString()) << "each Undo in the export step says where";
    EXPECT_TRUE(out.wallUndoneInVolumeStep) << "Undo in the volume step gives the filled scan back";
    EXPECT_EQ(out.doneAfterVisits, "import") << "opening a step marks it done";
    ASSERT_EQ(out.greenAfterVisits.size(), 4u);
    EXPECT_GT(out.greenAfterVisits[0], 0.2) << "the import bubble shows done on the screen";
    for (std::size_t i = 1; i < out.greenAfterVisits.size(); ++i)
        EXPECT_LT(out.greenAfterVisits[i], 0.05) << "an opened step without work shows done (bubble " << i << ")";
    EXPECT_EQ(out.doneAfterWall, "import,volume");
}

TEST(GenericWorkflowEndToEnd, ImportFillCropSculptVolumeExportThenUndoEveryStepByClicks)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("limb_scan.ply"));
    const QString exportPath = files.filePath(QStringLiteral("limb_shell.stl"));
    const int punched = writeHoledLimbScan(scanPath);
    ASSERT_GT(punched, 0);
    const std::string email = "workflow-e2e@clinic.test";
    const std::string password = "a-long-test-password-42";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "E2E Klinik", &why)) << why;
    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { drive(app, out, email, password, scanPath, exportPath); },
                              600000);

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(out.holesAfterImport, punched) << "every punched hole is found (the tube's open ends are not holes)";
    EXPECT_EQ(out.holesAfterFill, 0);
    EXPECT_TRUE(out.cropLoopClosed);
    EXPECT_LT(out.pointsAfterCrop, out.pointsBeforeCrop) << "the crop took the window out";
    EXPECT_TRUE(out.strokeMovedPoints);
    EXPECT_TRUE(out.volumeApplied);
    EXPECT_TRUE(out.exportDialogAnswered) << "the save dialog took the typed path";
    EXPECT_TRUE(out.exportQuestion.isEmpty())
        << "a new file is written without a question: " << out.exportQuestion.toStdString();
    EXPECT_EQ(out.doneAfterExport, "import,sculpt,crop,volume,export");
    ASSERT_EQ(out.greenAfterExport.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_GT(out.greenAfterExport[i], 0.2) << "a step whose work is done shows done (bubble " << i << ")";
    EXPECT_LT(out.greenAfterExport[4], 0.05) << "the alignment step, never opened, shows done";
    EXPECT_EQ(out.doneAfterUndos, "import") << "each Undo takes its step's mark (and the written file's) back";

    // The file as written: one closed manifold shell with a 3 mm wall.
    ASSERT_FALSE(out.exportedPath.isEmpty());
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(out.exportedPath.toStdString().c_str());
    reader->Update();
    vtkPolyData* shell = reader->GetOutput();
    ASSERT_GT(shell->GetNumberOfPolys(), 1000);
    const corpus::EdgeCounts edges = corpus::countEdges(shell);
    EXPECT_EQ(edges.boundary, 0) << "the exported shell is closed";
    EXPECT_EQ(edges.nonManifold, 0) << "the exported shell is manifold";

    // Rays from the limb's axis (the longest side of its box) at several heights, all
    // round except the front where the window and the stroke are.
    double b[6];
    shell->GetBounds(b);
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (b[2 * k + 1] - b[2 * k] > b[2 * axis + 1] - b[2 * axis])
            axis = k;
    }
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    int sampled = 0;
    for (double height : {0.3, 0.5, 0.7}) {
        for (int i = 0; i < 16; ++i) {
            const double a = 2.0 * kPi * i / 16.0 + 0.05;
            double from[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
            from[axis] = b[2 * axis] + height * (b[2 * axis + 1] - b[2 * axis]);
            double direction[3] = {0.0, 0.0, 0.0};
            direction[u] = std::cos(a);
            direction[v] = std::sin(a);
            const double facing = direction[0] * out.towardsCamera[0] + direction[1] * out.towardsCamera[1] +
                                  direction[2] * out.towardsCamera[2];
            if (facing > 0.2)
                continue;
            const double wall = fendral::test::wallAlongRay(shell, from, direction, 2.0 * kRadius);
            ++sampled;
            EXPECT_NEAR(wall, kWall, 0.1) << "wall along the ray at height " << height << ", angle " << a;
        }
    }
    EXPECT_GE(sampled, 24) << "the back of the limb is sampled";

    EXPECT_EQ(out.undoInExportHint, out.expectedUndoInExportHint);
    EXPECT_EQ(out.stepsUndone, 4);
    for (const std::string& mismatch : out.undoMismatches)
        ADD_FAILURE() << mismatch;
}

} // namespace generic_workflow_e2e
