// A clinician opens the 3D-print lower-extremity product, imports a leg through the import
// page's open dialog and goes to the limb lengthening step by its bubble. Typing a cut height
// of 100 mm and an amount of 20 mm shows the orange bridge in the preview; Apply lengthens the
// leg by 20 mm. In the anchor step Enable places the block below the leg, Position shows its
// arrows, a mouse drag of the X arrow by about 10 mm moves it by exactly 10 and Apply merges
// block and connection shell, flagged. A 3 mm volume leaves those flagged cells as they were.
// Ctrl+Z in each step's view goes back, step by step, to the imported leg. Clicks, drags and keys are
// real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/commands/AnchorExtensionSurfaces.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/limb/anchor/AnchorExtensionHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace leg_lengthening_anchor_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// An upright lower leg 400 mm long, oval, narrowing towards the ankle, with scanner noise.
vtkSmartPointer<vtkPolyData> uprightLeg()
{
    auto leg = corpus::openCylinder(1.0, 400.0, 120, 72);
    vtkPoints* points = leg->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double radius = 35.0 + 15.0 * p[2] / 400.0;
        points->SetPoint(i, radius * p[0], 0.85 * radius * p[1], p[2] + 0.37);
    }
    corpus::addScanNoise(leg, 0.1, 0.1, 17);
    return leg;
}

QImage screenshot(AppShellWindow* shell, const char* name)
{
    settle(400);
    return fendral::test::grabScreen(shell, QStringLiteral("leg_lengthening_e2e_") + QLatin1String(name));
}

// Pixels of the bridge's orange (red high, green middle, blue low) under the view's lighting.
int orangePixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) > 0.35 * qRed(p) && qGreen(p) < 0.75 * qRed(p) && qBlue(p) < 0.3 * qRed(p))
                ++count;
        }
    }
    return count;
}

double zExtent(WorkspaceState& state)
{
    mesh::Mesh* working = fendral::test::workingMesh(state);
    if (!working || !working->polyData) {
        return -1.0;
    }
    double bounds[6];
    working->polyData->GetBounds(bounds);
    return bounds[5] - bounds[4];
}

void typeValue(QDoubleSpinBox* box, const QString& text)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    if (!editor) {
        return;
    }
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

using PointKey = std::tuple<long long, long long, long long>;

PointKey keyOf(const double* p)
{
    return {std::llround(p[0] * 1e4), std::llround(p[1] * 1e4), std::llround(p[2] * 1e4)};
}

// The points of the cells flagged as anchor extension, and how many cells that is.
// The box round the points of the cells flagged as the anchor's.
std::array<double, 6> anchorBounds(vtkPolyData* mesh)
{
    std::array<double, 6> box{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    vtkDataArray* flags = mesh->GetCellData()->GetArray(mesh::kAnchorExtensionPartArray);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; flags && c < mesh->GetNumberOfCells(); ++c) {
        if (flags->GetTuple1(c) != 1.0)
            continue;
        mesh->GetCellPoints(c, ids);
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            const double* p = mesh->GetPoint(ids->GetId(i));
            for (int a = 0; a < 3; ++a) {
                box[2 * a] = std::min(box[2 * a], p[a]);
                box[2 * a + 1] = std::max(box[2 * a + 1], p[a]);
            }
        }
    }
    return box;
}

std::set<PointKey> flaggedPoints(vtkPolyData* mesh, vtkIdType* cells)
{
    std::set<PointKey> points;
    *cells = 0;
    vtkDataArray* flags = mesh ? mesh->GetCellData()->GetArray(mesh::kAnchorExtensionPartArray) : nullptr;
    if (!flags) {
        return points;
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        if (flags->GetTuple1(c) != 1.0) {
            continue;
        }
        ++*cells;
        mesh->GetCellPoints(c, ids);
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            double p[3];
            mesh->GetPoint(ids->GetId(i), p);
            points.insert(keyOf(p));
        }
    }
    return points;
}

struct Outcome {
    std::vector<std::string> failures;
    double importedExtent = -1.0;
    int orangeBefore = -1;
    int orangePreview = -1;
    double previewCut = -1.0;
    double lengthenedExtent = -1.0;
    double undoneExtent = -1.0;
    std::vector<double> imported;
    bool undoneExact = false;
    bool anchorPlaced = false;
    double anchorOffset = -1.0;
    vtkIdType expectedFlagged = -1;
    vtkIdType flaggedCells = -1;
    bool volumeApplied = false;
    std::size_t flaggedBefore = 0;
    int undoPresses = 0;
    std::array<double, 6> legBounds{}; // before the anchor
    std::array<double, 6> anchorBounds{}; // of the block and its connection shell once merged
    bool exported = false;
    QString exportQuestion;
    bool exportDialogAnswered = false;
    QString volumeStatus;
};

tools::limb::AnchorExtensionHandler* anchorHandler(WorkspaceState& state)
{
    return state.toolContainer
               ? state.toolContainer->getTool<tools::limb::AnchorExtensionHandler>(core::ToolAnchorExtension)
               : nullptr;
}

// Enable, Position, a drag of the X+ arrow by about 10.4 mm, Apply.
void placeAndApplyAnchor(AppShellWindow* shell, WorkspaceState& state, Outcome& out, std::string* why)
{
    auto* page =
        fendral::test::clickStepPage<ui::AnchorExtensionTool>(shell, state, QStringLiteral("anchor_extension"), why);
    tools::limb::AnchorExtensionHandler* anchor = anchorHandler(state);
    if (!page || !anchor) {
        if (why->empty())
            *why = "no anchor extension handler";
        return;
    }
    // A block wider than the leg, so that it and its arrows show below it.
    typeValue(page->xSizeBox(), QStringLiteral("90"));
    typeValue(page->ySizeBox(), QStringLiteral("80"));
    QTest::mouseClick(page->enableButton(), Qt::LeftButton);
    out.anchorPlaced = waitUntil([&] { return anchor->isActive(); }, 30000);
    QTest::mouseClick(page->positionButton(), Qt::LeftButton);
    waitUntil([&] { return anchor->arrows().shown(); }, 10000);
    screenshot(shell, "6_anchor_placed");
    const vtkIdType blockCells = anchor->preview().blockPolyData()->GetNumberOfCells();
    const vtkIdType shellCells = anchor->preview().shell() ? anchor->preview().shell()->GetNumberOfCells() : 0;

    const double start[3] = {anchor->centreX() + 0.5 * anchor->xSize() + 7.0, anchor->centreY(), anchor->blockTopZ()};
    std::vector<QPoint> path;
    for (int k = 0; k <= 8; ++k) {
        const double p[3] = {start[0] + 10.4 * k / 8.0, start[1], start[2]};
        path.push_back(fendral::test::widgetPointOf(state.vtkWidget, p));
    }
    fendral::test::dragThrough(state.vtkWidget, path);
    settle(300);
    out.anchorOffset = anchor->centreX() - anchor->originX();
    screenshot(shell, "7_anchor_dragged");

    fendral::test::workingMesh(state)->polyData->GetBounds(out.legBounds.data());
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !anchor->isActive(); }, 30000);
    out.anchorBounds = anchorBounds(fendral::test::workingMesh(state)->polyData);
    out.expectedFlagged = blockCells + shellCells;
    flaggedPoints(fendral::test::workingMesh(state)->polyData, &out.flaggedCells);
    screenshot(shell, "8_anchor_applied");
}

void thickenBy3(AppShellWindow* shell, WorkspaceState& state, Outcome& out, std::string* why)
{
    vtkIdType cells = 0;
    const std::set<PointKey> before = flaggedPoints(fendral::test::workingMesh(state)->polyData, &cells);
    out.flaggedBefore = before.size();
    auto* page = fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), why);
    if (!page)
        return;
    typeValue(page->thicknessBox(), QStringLiteral("3"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !page->applyButton()->isEnabled(); }, 30000);
    out.volumeApplied = waitUntil(
        [&] {
            mesh::Mesh* mesh = fendral::test::workingMesh(state);
            return page->applyButton()->isEnabled() && mesh && mesh->volumeApplied;
        },
        180000);
    settle(500);
    out.volumeStatus = page->statusLabel()->text();
    screenshot(shell, "9_volume_3mm");
}

// The export step's page, Export, the save dialog answered; a question (a gate's list of
// faults) is declined, so a shell the gate refuses writes nothing.
void exportTheShell(AppShellWindow* shell, WorkspaceState& state, Outcome& out, const QString& exportPath,
                    std::string* why)
{
    auto* page = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), why);
    if (!page)
        return;
    out.exported = fendral::test::exportFromPage(page, exportPath, {Qt::Key_Escape, 60000, 60000, 180000, 1000},
                                                 &out.exportQuestion, &out.exportDialogAnswered);
    screenshot(shell, "10_exported");
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductInWindow(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);

    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the leg", &why))
        return fail(why);
    settle(500);
    out.imported = fendral::test::workingCoordinates(state);
    out.importedExtent = zExtent(state);
    screenshot(shell, "1_imported");

    auto* page =
        fendral::test::clickStepPage<ui::LimbLengtheningTool>(shell, state, QStringLiteral("limb_lengthening"), &why);
    if (!page)
        return fail(why);
    // The first preview is prepared off the GUI thread; as someone at the screen would, wait
    // until it replaces the scan before typing values and applying.
    const bool previewShown = waitUntil(
        [&] {
            mesh::Mesh* working = fendral::test::workingMesh(state);
            return working && working->actor && !working->actor->GetVisibility();
        },
        30000);
    if (!previewShown)
        return fail("the first lengthening preview never replaced the scan");
    out.orangeBefore = orangePixels(screenshot(shell, "2_step_entered"));
    typeValue(page->cutHeightBox(), QStringLiteral("100"));
    typeValue(page->lengtheningBox(), QStringLiteral("20"));
    out.previewCut = page->cutHeightSlider()->value() / 10.0;
    out.orangePreview = orangePixels(screenshot(shell, "3_preview_cut100_gap20"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return zExtent(state) > out.importedExtent + 1.0; }, 30000);
    out.lengthenedExtent = zExtent(state);
    screenshot(shell, "4_applied");

    placeAndApplyAnchor(shell, state, out, &why);
    if (!why.empty())
        return fail(why);
    thickenBy3(shell, state, out, &why);
    if (!why.empty())
        return fail(why);
    exportTheShell(shell, state, out, exportPath, &why);
    if (!why.empty())
        return fail(why);

    // Each step keeps its own history: Ctrl+Z in the volume step, then in the anchor step
    // (apply, slide, place), then in the lengthening step.
    const auto undoIn = [&](const char* step, int presses) {
        if (!fendral::test::clickStep(state, shell, QLatin1String(step), &why))
            return false;
        for (int i = 0; i < presses; ++i) {
            // Shortcuts fire only in the active window; without a window manager a closed
            // dialog can leave none active.
            shell->activateWindow();
            QApplication::setActiveWindow(shell);
            state.vtkWidget->setFocus();
            QTest::keyClick(state.vtkWidget, Qt::Key_Z, Qt::ControlModifier);
            ++out.undoPresses;
            settle(400);
        }
        return true;
    };
    if (!undoIn("volume", 1) || !undoIn("anchor_extension", 3) || !undoIn("limb_lengthening", 1))
        return fail(why);
    waitUntil([&] { return fendral::test::workingCoordinates(state) == out.imported; }, 30000);
    out.undoneExtent = zExtent(state);
    out.undoneExact = fendral::test::workingCoordinates(state) == out.imported;
    screenshot(shell, "5_undone");
    shell->close();
}

} // namespace

TEST(LegLengtheningAnchorEndToEnd, LengthenAnchorAndThickenTheLegByClicksThenUndoStepByStep)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("lengthened_anchored_leg.stl"));
    const std::string email = "leg-lengthening-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("upright_leg.ply"), uprightLeg(), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, exportPath); },
        out.failures));
    EXPECT_NEAR(out.importedExtent, 400.0, 1.0);
    EXPECT_DOUBLE_EQ(out.previewCut, 100.0);
    EXPECT_GT(out.orangePreview, out.orangeBefore + 500) << "the orange bridge shows on the screen";
    EXPECT_NEAR(out.lengthenedExtent - out.importedExtent, 20.0, 1e-3);
    EXPECT_TRUE(out.anchorPlaced);
    EXPECT_NEAR(out.anchorOffset, 10.0, 1e-9) << "the snapped drag moves the block by exactly 10 mm";
    EXPECT_GT(out.expectedFlagged, 0);
    EXPECT_EQ(out.flaggedCells, out.expectedFlagged) << "block and shell cells carry the flag, nothing else";
    EXPECT_TRUE(out.volumeApplied);
    EXPECT_GT(out.flaggedBefore, 0u);
    EXPECT_TRUE(out.volumeStatus.contains(core::Lang::s("volume_anchor_united"))) << out.volumeStatus.toStdString();
    // The written shell holds the lengthening and the anchor block below the leg.
    EXPECT_TRUE(out.exportDialogAnswered);
    ASSERT_TRUE(out.exported) << "the gate's question: " << out.exportQuestion.toStdString();
    const fendral::test::StlSolidCounts file = fendral::test::readStlSolid(exportPath.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(file.collapsedTriangles, 0) << "triangles without area, which a slicer removes";
    EXPECT_EQ(fendral::test::countStlCrossings(exportPath.toStdString()), 0) << "crossing pairs in the file";
    // The block was dragged 10 mm along +x: there it reaches beyond the leg and its 3 mm wall,
    // and so does the file.
    ASSERT_GT(out.anchorBounds[1], out.legBounds[1] + 7.0);
    EXPECT_GE(file.high[0], out.anchorBounds[1] - 0.5) << "the block's far side is in the file";
    EXPECT_LE(file.low[2], out.anchorBounds[4] + 0.5) << "the block's bottom is in the file";
    EXPECT_GE(file.high[2] - out.legBounds[4], out.lengthenedExtent - 0.5) << "the lengthened leg is in the file";
    EXPECT_TRUE(out.undoneExact) << "Ctrl+Z gives the imported leg back exactly (" << out.undoPresses << " presses)";
}

} // namespace leg_lengthening_anchor_e2e
