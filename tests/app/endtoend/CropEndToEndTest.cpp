// A clinician loads a scan, goes to the crop step, places points on the surface with real
// clicks in the 3D view, closes them into a loop, applies the crop, picks the piece to keep,
// confirms, and takes the crop back and forth. Pictures come from the X screen.
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "geometry/crop/CropTestMeshes.h"
#include "geometry/crop/CutCellHelpers.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace crop_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::clickLoopAndApply;
using fendral::test::CropStep;
using fendral::test::goToCropStep;
using fendral::test::LoopResult;
using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_") + QLatin1String(name));
}

double workingArea(WorkspaceState& state)
{
    mesh::Mesh* mesh = workingMesh(state);
    return mesh ? geometry::crop::polygonArea(mesh->polyData) : 0.0;
}

struct Outcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    double chosenArea = 0.0;
    double areaAfterConfirm = 0.0;
    double scanArea = 0.0;
    bool undoExact = false;
    bool redoExact = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const std::vector<double> scan = workingCoordinates(state);
    out.scanArea = workingArea(state);

    CropStep step;
    if (!goToCropStep(state, shell, step, why))
        return fail(why);
    ui::CropTool* page = step.page;
    tools::crop::CropHandler* handler = step.handler;
    state.vtkWidget->resetCameraToScene();
    settle(300);
    screenshot(shell, "1_crop_page");

    // Six points around the front of the sphere, seen along the camera.
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    double toCamera[3];
    renderer->GetActiveCamera()->GetDirectionOfProjection(toCamera);
    double up[3];
    renderer->GetActiveCamera()->GetViewUp(up);
    const double side[3] = {toCamera[1] * up[2] - toCamera[2] * up[1], toCamera[2] * up[0] - toCamera[0] * up[2],
                            toCamera[0] * up[1] - toCamera[1] * up[0]};
    const double radius = 40.0;
    const double ring = 22.0;
    const double depth = std::sqrt(radius * radius - ring * ring);
    const double* bounds = workingMesh(state)->polyData->GetBounds();
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    std::vector<QPoint> clicks;
    // The seventh click lands on the first point itself: it grabs that point and, released
    // where it was, closes the loop.
    for (int i = 0; i < 7; ++i) {
        const double angle = i < 6 ? i * 2.0 * crop_test::kPi / 6.0 : 0.0;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = centre[k] - toCamera[k] * depth + ring * (std::cos(angle) * side[k] + std::sin(angle) * up[k]);
        clicks.push_back(widgetPointOf(state.vtkWidget, p));
    }
    LoopResult loop;
    if (!clickLoopAndApply(state, shell, step, clicks, QStringLiteral("crop_e2e_"), loop, why))
        return fail(why);
    out.markersPlaced = loop.markersPlaced;
    out.loopClosed = loop.loopClosed;
    out.pieces = loop.pieces;
    QPushButton* toggle = loop.toggle;
    QPushButton* confirm = loop.confirm;

    // Keep the cap inside the loop: the smaller piece, second in the list.
    QTest::mouseClick(toggle, Qt::LeftButton);
    out.chosenArea = geometry::crop::polygonArea(handler->piece(handler->selectedIndex()));
    screenshot(shell, "4_cap_chosen");
    QTest::mouseClick(confirm, Qt::LeftButton);
    waitUntil([&] { return !page->selectionShown(); }, 30000);
    out.areaAfterConfirm = workingArea(state);
    const std::vector<double> cropped = workingCoordinates(state);
    settle(300);
    screenshot(shell, "5_confirmed");

    state.workspace->model()->requestUndo();
    out.undoExact = workingCoordinates(state) == scan;
    settle(300);
    screenshot(shell, "6_after_undo");
    state.workspace->model()->requestRedo();
    out.redoExact = workingCoordinates(state) == cropped;
    screenshot(shell, "7_after_redo");
    shell->close();
}

// A head-like scan: a dome of 100 mm with a fan of 400 slivers at its crown and 0.3 mm of
// noise, cut along a ten-point circle around its crown.
struct CrownOutcome {
    std::vector<std::string> failures;
    fendral::test::CrownCut cut;
};

void driveCrownCircle(ApplicationManager& app, CrownOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    if (!fendral::test::cutAroundTheCrown(app.workspaceState(), shell, QStringLiteral("crop_e2e_crown_"), out.cut, why))
        return fail(why);
    shell->close();
}

// A loop round a leg is clicked in two views: the front half, then, with the camera turned
// behind the leg, the back half, where the front half's line is drawn across the same
// pixels; back in front, a click on the first point closes the loop.
struct LegLoopOutcome {
    std::vector<std::string> failures;
    int markersAfterFront = 0;
    int markersPlaced = 0;
    double farthestFromLoopHeight = 0.0; // of every point placed, in mm along the leg
    bool loopClosed = false;
    int pieces = 0;
    double cutHeight = 0.0;
    double legTop = 0.0;
    double legBottom = 0.0;
    double topPieceLowest = 0.0;
    double bottomPieceHighest = 0.0;
    double keptHighest = 0.0;
    double keptLowest = 0.0;
};

void lookAt(WorkspaceState& state, const double* focal, const double* eye)
{
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    for (vtkCamera* camera : {renderer->GetActiveCamera(), state.vtkWidget->sharedCamera()}) {
        camera->SetFocalPoint(focal);
        camera->SetPosition(eye);
        camera->SetViewUp(0.0, 0.0, 1.0);
    }
    renderer->ResetCameraClippingRange();
    state.vtkWidget->update();
    settle(300);
}

std::pair<double, double> heightRange(vtkPolyData* piece)
{
    double bounds[6];
    piece->GetBounds(bounds);
    return {bounds[4], bounds[5]};
}

// The leg of the crop step, seen from its front or its back, and clicks on its surface at
// mid-height by the angle round its axis (0 degrees towards +x, 90 towards the back).
struct LegClicks {
    WorkspaceState& state;
    double centre[3] = {0, 0, 0};
    double radius = 0.0;
    double bottom = 0.0;
    double top = 0.0;

    explicit LegClicks(WorkspaceState& s)
        : state(s)
    {
        double bounds[6];
        workingMesh(state)->polyData->GetBounds(bounds);
        bottom = bounds[4];
        top = bounds[5];
        centre[0] = (bounds[0] + bounds[1]) / 2;
        centre[1] = (bounds[2] + bounds[3]) / 2;
        centre[2] = (bounds[4] + bounds[5]) / 2;
        radius = (bounds[1] - bounds[0] + bounds[3] - bounds[2]) / 4;
    }
    void lookFrom(bool front)
    {
        const double eye[3] = {centre[0], centre[1] + (front ? -8.0 : 8.0) * radius, centre[2]};
        lookAt(state, centre, eye);
    }
    void click(double degrees)
    {
        const double a = degrees * crop_test::kPi / 180.0;
        const double p[3] = {centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2]};
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p));
        settle(400);
    }
};

bool openLegInCropStep(ApplicationManager& app, const std::string& email, const QString& scanPath, CropStep& step,
                       std::string& why)
{
    return fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                              QStringLiteral("Upper Extremity"), scanPath, &why) &&
           goToCropStep(app.workspaceState(), app.shellWindow(), step, why);
}

void driveLegLoop(ApplicationManager& app, LegLoopOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    CropStep step;
    if (!openLegInCropStep(app, email, scanPath, step, why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    LegClicks leg(state);
    out.legBottom = leg.bottom;
    out.legTop = leg.top;
    out.cutHeight = leg.centre[2];
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();

    leg.lookFrom(true);
    for (double degrees : {200.0, 245.0, 295.0, 340.0})
        leg.click(degrees);
    out.markersAfterFront = static_cast<int>(markers->markers.size());
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_1_front_half"));
    leg.lookFrom(false);
    for (double degrees : {20.0, 65.0, 115.0, 160.0})
        leg.click(degrees);
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_2_back_half"));
    out.markersPlaced = static_cast<int>(markers->markers.size());
    for (const auto& [id, marker] : markers->markers) {
        if (marker && marker->mesh && marker->mesh->actor)
            out.farthestFromLoopHeight =
                std::max(out.farthestFromLoopHeight, std::abs(marker->mesh->actor->GetCenter()[2] - out.cutHeight));
    }
    leg.lookFrom(true);
    leg.click(200.0);
    out.loopClosed = step.handler->loopClosed();
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_3_loop_closed"));
    if (!fendral::test::applyCrop(step.page, &why))
        return fail(why);
    out.pieces = step.handler->pieceCount();
    if (out.pieces != 2)
        return fail("the loop did not part the leg in two");
    tools::crop::CropHandler* handler = step.handler;
    const auto [lowA, highA] = heightRange(handler->piece(0));
    const auto [lowB, highB] = heightRange(handler->piece(1));
    out.topPieceLowest = highA > highB ? lowA : lowB;
    out.bottomPieceHighest = highA > highB ? highB : highA;
    // Keep the bottom: toggle until the chosen piece holds the leg's lowest point.
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    QPushButton* confirm = step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!toggle || !confirm)
        return fail("the selection page lacks its buttons");
    for (int k = 0; k < 2 && heightRange(handler->piece(handler->selectedIndex())).first > out.legBottom + 1.0; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    QTest::mouseClick(confirm, Qt::LeftButton);
    waitUntil([&] { return !step.page->selectionShown(); }, 30000);
    std::tie(out.keptLowest, out.keptHighest) = heightRange(workingMesh(state)->polyData);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_4_bottom_kept"));
    shell->close();
}

// An open line clicked round most of a leg, from the front and then from the back,
// and applied without closing it: the line opens a slot, which parts nothing.
struct LegOpenLineOutcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    bool loopClosed = true;
    int pieces = 0;
    double areaBefore = 0.0;
    double pieceArea = 0.0;
    double pieceBottom = 0.0;
    double pieceTop = 0.0;
    double legBottom = 0.0;
    double legTop = 0.0;
};

void driveLegOpenLine(ApplicationManager& app, LegOpenLineOutcome& out, const std::string& email,
                      const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    CropStep step;
    if (!openLegInCropStep(app, email, scanPath, step, why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    LegClicks leg(state);
    out.legBottom = leg.bottom;
    out.legTop = leg.top;
    out.areaBefore = workingArea(state);
    leg.lookFrom(true);
    for (double degrees : {200.0, 245.0, 295.0, 340.0})
        leg.click(degrees);
    // From behind, the front half's line crosses the pixels of 40, 90 and 140 degrees.
    leg.lookFrom(false);
    for (double degrees : {40.0, 90.0, 140.0})
        leg.click(degrees);
    out.markersPlaced = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    out.loopClosed = step.handler->loopClosed();
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_open_1_line"));
    if (!fendral::test::applyCrop(step.page, &why))
        return fail(why);
    out.pieces = step.handler->pieceCount();
    if (out.pieces > 0) {
        out.pieceArea = geometry::crop::polygonArea(step.handler->piece(0));
        std::tie(out.pieceBottom, out.pieceTop) = heightRange(step.handler->piece(0));
    }
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_leg_open_2_applied"));
    shell->close();
}

// The leg both hand-drawn crop runs click round: an open tube 300 mm long with scanner noise.
// Band Cut on a forearm-sized tube: its two points clicked on the front of the tube, each a
// few millimetres inside one of its open ends, then Cut Band.
struct BandOutcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    bool readyShown = false;
    bool cut = false;
    double areaBefore = 0.0, areaAfter = 0.0;
    double lineLength = 0.0;
    int piecesAfter = 0;
    std::int64_t eulerAfter = 0;
};

QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

void driveBandCut(ApplicationManager& app, BandOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    CropStep step;
    if (!openLegInCropStep(app, email, scanPath, step, why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    LegClicks leg(state);
    // Far enough back that the whole tube shows.
    const double eye[3] = {leg.centre[0], leg.centre[1] - 1400.0, leg.centre[2]};
    lookAt(state, leg.centre, eye);
    out.areaBefore = workingArea(state);
    const std::vector<double> before = workingCoordinates(state);

    QPushButton* band = buttonWithText(step.page, core::Lang::s("dlg_crop_band_cut"));
    if (!band)
        return fail("the crop page shows no Band Cut button");
    QTest::mouseClick(band, Qt::LeftButton);
    settle(400);
    const double inside = 4.5;
    const double heights[2] = {leg.bottom + inside, leg.top - inside};
    out.lineLength = heights[1] - heights[0];
    for (const double z : heights) {
        const double p[3] = {leg.centre[0], leg.centre[1] - leg.radius, z};
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p));
        settle(400);
    }
    out.markersPlaced = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    QPushButton* cutBand = buttonWithText(step.page, core::Lang::s("dlg_crop_band_cut_apply"));
    out.readyShown = waitUntil([&] { return cutBand && cutBand->isEnabled(); }, 30000);
    screenshot(shell, "band_1_preview");
    if (!out.readyShown)
        return fail("Cut Band is not offered after the two points");
    QTest::mouseClick(cutBand, Qt::LeftButton);
    out.cut = waitUntil([&] { return workingCoordinates(state) != before; }, 60000);
    settle(400);
    screenshot(shell, "band_2_cut");
    vtkPolyData* after = workingMesh(state)->polyData;
    out.areaAfter = workingArea(state);
    out.piecesAfter = fendral::corpus::countShells(after);
    out.eulerAfter = fendral::corpus::eulerCharacteristic(after);
    shell->close();
}

bool writeNoisyLegScan(const QString& path)
{
    auto leg = fendral::corpus::openCylinder(45.0, 300.0, 120, 96);
    fendral::corpus::addScanNoise(leg, 0.1, 0.2, 7);
    return fendral::test::writeScanFile(leg, path);
}

} // namespace

TEST(CropEndToEnd, ClickALoopOnTheScanApplyKeepTheCapConfirmUndoRedo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "crop-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("sphere_scan.ply"), crop_test::icosphere(40.0, 4), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 6) << "six clicks place six points, the seventh closes the loop";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.pieces, 2);
    // The cap of a sphere of radius 40 inside a ring of radius 22: 2 pi r h, h = r - sqrt(r^2 - 22^2).
    const double cap = 2.0 * crop_test::kPi * 40.0 * (40.0 - std::sqrt(40.0 * 40.0 - 22.0 * 22.0));
    EXPECT_NEAR(out.chosenArea, cap, cap * 0.2);
    EXPECT_NEAR(out.areaAfterConfirm, out.chosenArea, 1e-6) << "the working mesh is the piece chosen";
    EXPECT_TRUE(out.undoExact) << "undo restores the whole scan exactly";
    EXPECT_TRUE(out.redoExact);
}

TEST(CropEndToEnd, TenPointCircleAroundTheCrownOfANoisyDomeCutsAlongTheCircle)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("noisy_dome.ply"));
    ASSERT_TRUE(fendral::test::writeNoisyDomeScan(scanPath, 1));
    const std::string email = "crop-crown-e2e@clinic.test";
    CrownOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveCrownCircle(app, out, email, scanPath); }, out.failures));

    fendral::test::expectCrownKeptAlongTheCircle(out.cut);
}

TEST(CropEndToEnd, ALoopClickedRoundALegFromFrontAndBackPartsItIntoTopAndBottom)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("leg_scan.ply"));
    ASSERT_TRUE(writeNoisyLegScan(scanPath));
    const std::string email = "crop-leg-e2e@clinic.test";
    LegLoopOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveLegLoop(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersAfterFront, 4);
    EXPECT_EQ(out.markersPlaced, 8) << "the back clicks place points on the back, not on the front half's line";
    EXPECT_LT(out.farthestFromLoopHeight, 3.0) << "every point lies on the clicked circle";
    EXPECT_TRUE(out.loopClosed) << "a click on the first point closes the loop";
    ASSERT_EQ(out.pieces, 2) << "the loop parts the leg into its top and its bottom";
    // The spline through eight points of a circle stays within a few millimetres of it.
    EXPECT_GT(out.topPieceLowest, out.cutHeight - 6.0);
    EXPECT_LT(out.bottomPieceHighest, out.cutHeight + 6.0);
    EXPECT_NEAR(out.keptLowest, out.legBottom, 1.0) << "the bottom is kept";
    EXPECT_LT(out.keptHighest, out.cutHeight + 6.0);
    EXPECT_GT(out.legTop - out.keptHighest, 100.0) << "the top is gone";
}

TEST(CropEndToEnd, AnOpenLineClickedRoundALegRemovesOnlyItsSlotAndLeavesOnePiece)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("leg_scan.ply"));
    ASSERT_TRUE(writeNoisyLegScan(scanPath));
    const std::string email = "crop-leg-open-e2e@clinic.test";
    LegOpenLineOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveLegOpenLine(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 7) << "each click, front or back, places one point";
    EXPECT_FALSE(out.loopClosed);
    EXPECT_EQ(out.pieces, 1) << "an open line parts nothing: one piece, no slivers";
    // The slot: about 240 mm of line (300 degrees of the circle) times a kerf under 1 mm here.
    EXPECT_LT(out.pieceArea, out.areaBefore) << "the slot is removed";
    EXPECT_GT(out.pieceArea, out.areaBefore - 0.01 * out.areaBefore) << "only the slot is removed";
    EXPECT_NEAR(out.pieceBottom, out.legBottom, 1.0);
    EXPECT_NEAR(out.pieceTop, out.legTop, 1.0);
}

TEST(CropEndToEnd, ABandCutClickedFromEndToEndOfAForearmSlitsItOpen)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("forearm_scan.ply"));
    // A forearm's size and a scanner's density: about 250k triangles, edges under 1 mm.
    auto forearm = fendral::corpus::openCylinder(38.0, 250.0, 420, 300);
    fendral::corpus::addScanNoise(forearm, 0.1, 0.2, 11);
    ASSERT_TRUE(fendral::test::writeScanFile(forearm, scanPath));
    const std::string email = "crop-band-e2e@clinic.test";
    BandOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveBandCut(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 2);
    EXPECT_TRUE(out.readyShown);
    ASSERT_TRUE(out.cut) << "Cut Band changed the surface";
    EXPECT_EQ(out.piecesAfter, 1);
    // A tube has two rims (Euler characteristic 0); a slot in it makes a third (-1); cut open
    // from end to end it is one sheet with one rim (1).
    EXPECT_EQ(out.eulerAfter, 1) << "the band cuts the tube open from one end to the other";
    const double removed = out.areaBefore - out.areaAfter;
    EXPECT_GT(removed, 0.5 * 2.0 * out.lineLength) << "a band about 2 mm wide along the line";
    EXPECT_LT(removed, 3.0 * 2.0 * out.lineLength + 200.0);
}

} // namespace crop_e2e
