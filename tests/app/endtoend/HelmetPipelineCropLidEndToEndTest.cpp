// A clinician designs a helmet on a plagiocephalic head scan (open at the neck, the back right
// flattened) along the zones, liner and shell steps, and then cuts it, by clicks: the cranial
// step builds the future head, the zones step applies its bands, the shell page makes the
// liner offset and builds the solid shell; the crop page's automatic helmet lines (trim line
// and crown circle) are applied and the band between them kept, which builds the shell again
// from the cut surface; the lid step's Create Locks and Apply Cut part it into front and
// back; the validate page measures the fit, takes the checklist, the suture confirmation and
// the approval, and exports the helmet. The written file is read back by the test's own
// reader. Clicks are real events; pictures come from the X screen. (The ear and nasion
// landmarks are placed as the alignment step places them, as the shell pages' test does.)
#include "CranialReportDialogs.h"
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/helmet/ZoneClearance.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "reports/clinical/ReportTexts.h"
#include "support/PdfReading.h"
#include "support/PlagiocephalicOutline.h"
#include "support/ScanCorpus.h"
#include "support/ScanLikeInfantHead.h"
#include "support/ScreenPicture.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TemplateReading.h"
#include "support/TestEnvironment.h"
#include "support/WrittenStl.h"
#include "tools/crop/CropHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/LidSeatEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdFlattenTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkActor.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkExtractCells.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSTLReader.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangle.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace helmet_pipeline_crop_lid_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

constexpr int kWorkMs = 240000;

struct Outcome {
    std::vector<std::string> failures;
    std::vector<tools::shellfeatures::HsdFlattenReadyEvent> flattens;
    QString flattenStatus;
    bool templateSaved = false;
    // The saved template's pieces as this test reads them, and the head-facing area of the
    // file's front and back, largest first.
    std::vector<fendral::test::TemplatePiece> templatePieces;
    std::vector<double> wallInnerAreas;
    std::vector<tools::helmet::ShellBuildFinishedEvent> builds;
    std::vector<tools::shellfeatures::HsdLidSeamReadyEvent> lidPreviews;
    std::vector<tools::shellfeatures::HsdLidSeamCutFinishedEvent> lidCuts;
    std::vector<tools::helmet::FitValidationFinishedEvent> fits;
    // The shell before the crop, its lowest point and the kept band's lowest point.
    double shellLowestBeforeCrop = 0.0;
    double bandLowest = 0.0;
    int cropPieces = 0;
    std::string cropTarget;
    int shellPiecesAfterCrop = 0;
    // The step strip's marks once the shell was built again, and after the lid cut.
    bool shellMarkedAfterCrop = false;
    bool cropMarkedAfterCrop = false;
    bool lidMarked = false;
    double shellLowestAfterCrop = 0.0;
    QString lidStatus;
    // Share of the 3D view's pixels the screen shows changed by Apply Cut of the lid, and by
    // the vents cut.
    double viewChangedByLidCut = -1.0;
    double viewChangedByVents = -1.0;
    int shellPiecesAfterLid = 0;
    tools::helmet::session::DesignSnapshot afterLid;
    std::vector<tools::volume::VolumeApplyFinishedEvent> volumes;
    std::string scanBeforeVolume;
    std::string scanAfterVolume;
    int shellPiecesAfterVolume = 0;
    bool exportReady = false;
    QStringList blockersLeft;
    QString exportRefusal;
    QStringList helmetQuestions;
    bool helmetWritten = false;
    QString helmetMessage; // the validate page's line after the export
    double shellMinWallMm = 0.0; // the thinnest wall the shell step measured
    fendral::test::StlSolidCounts helmetFile;
    std::vector<fendral::test::StlSolidCounts> helmetPieces;
    std::vector<double> pieceCentreY;
    std::vector<vtkSmartPointer<vtkPolyData>> pieceSolids; // each piece of the file, its own points
    vtkSmartPointer<vtkPolyData> helmetFileSurface;
    // Each piece's genus, from its Euler characteristic: a through-opening adds one.
    std::vector<long long> pieceGenus;
    double helmetFileLowest = 0.0;
    double helmetFileHighest = 0.0;

    // The three-head road's readings.
    QString headerCvai; // the cranial page's scan measure
    QString targetMessage; // the target build's message
    double productCvai = -1.0; // the head measure of the loaded scan (the cranial product's)
    std::vector<tools::shellfeatures::HsdHolePreviewReadyEvent> ventPreviews;
    std::vector<tools::shellfeatures::HsdHoleApplyFinishedEvent> ventCuts;
    long long shellEulerBeforeVents = 0;
    long long shellEulerAfterVents = 0;
    bool shellClosedAfterVents = false;
    std::vector<double> wallSamples;
    std::vector<tools::helmet::LidSeatBox> seats; // the lid's lock seats, as the volume step has them
    int growthSamples = 0;
    double smallestGrowthRoomMm = 1e9;
    double largestGrowthRoomShortfallMm = -1e9;
    double linerMm = 0.0;
    double passiveMinMm = 0.0;
    QStringList pageValues; // what the validate page shows in its measured rows
    // This test's own measure of the head against the exported file: the head's area inside the
    // helmet's material, and the least distance of a head point to the file's surface.
    double headAreaInsideHelmetCm2 = -1.0;
    double headNearestToHelmetMm = -1.0;
    QString partsOnEntry; // its parts row when the page opens, before Measure and check
    // The validate page's banner and fit-warning list once the design was approved.
    QString readinessBanner;
    QString fitWarningsShown;
    bool reportWritten = false;
    QString reportText;

    // The shell built again by hand on the cut surface, and what the steps say then.
    QString rebuildStatus;
    bool shellMarkedAfterRebuild = false;
    bool cropMarkedAfterRebuild = false;
    double shellLowestAfterRebuild = 0.0;
    QString cropLineStatusAfterRebuild; // the crop page's trim-line line, back on the page
    bool holeMarked = false;
    // The vented shell the lid did not cut, on the validate page: its triangles as the design
    // holds them and as the shell has them, the page's rows and Export Helmet STL's refusal.
    std::int64_t designTrianglesAfterVents = -1;
    vtkIdType shellTrianglesAfterVents = 0;
    QString integrityUncut;
    QString partsUncut;
    QString blockersUncut;
    bool uncutWritten = false;
    std::int64_t helmetFileCrossings = -1; // by the test's own reader

    // The crop's pieces on the built shell's inner surface, as the X screen shows them: the share
    // of the scene's pixels drawn in the removed part's red after Apply Crop and after a toggle,
    // the share whose redness the toggle changed, and the red left after Confirm.
    double redAfterApply = -1.0;
    double redAfterToggle = -1.0;
    double redChangedByToggle = -1.0;
    double redAfterConfirm = -1.0;
    bool shellHiddenWhilePreviewing = false;
    bool shellShownAfterConfirm = false;
    double viewChangedByConfirm = -1.0; // from the pieces to the shell built again

    // The target confirmed as the working mesh before the zones.
    bool targetCommitted = false;
    // The shell page and the step rail once the shell was built, the design then, and copies of
    // the foam's contact surface and the head scan the shell was built over.
    QImage shellPicture;
    QString shellStatus;
    bool shellStatusOnScreen = false;
    bool shellStepDone = false;
    QString shellStepFailure;
    tools::helmet::session::DesignSnapshot afterShell;
    vtkSmartPointer<vtkPolyData> contactSurface;
    vtkSmartPointer<vtkPolyData> headSurface;
    // The built shell as the volume step left it, and as it stands once the validate page measured
    // it, each read back by the test's own reader; what the validate page shows of it.
    fendral::test::StlSolidCounts shellAfterVolume;
    fendral::test::StlSolidCounts shellValidated;
    tools::helmet::session::DesignSnapshot validated;
};

// The three-head road: the wall typed into the shell page, vents cut after the lid, and the
// report printed after the export.
struct RoadOptions {
    bool threeHeads = false;
    double wallMm = 0.0; // above 0: the shell page's wall
    // After the crop: the shell built again from the cut surface on the shell page, and the
    // vents cut on the assembly page's hole tab before the lid.
    bool rebuildThenVentOnAssembly = false;
    // After the crop: the shell built again, then the lid, the vents, the locks and the export.
    bool rebuildThenLid = false;
    // The road ends at the crop: its pieces looked at on the screen, toggled and confirmed.
    bool endAtCropPreview = false;
    // The cranial step's Confirm after its Build: the target becomes the working mesh, and the
    // zones, liner and shell steps build the shell from it.
    bool confirmTarget = false;
    // Above 0: the zones page's growth band (its least and largest room) typed as this.
    double growthBandMm = 0.0;
    // All four of the zones page's bands (the holding band and the growth band) typed as low as
    // the page lets each go.
    bool tightestBands = false;
    // The road ends once the shell is built.
    bool endAtShell = false;
    // The vent page's bridge between vents, and above 0 its least and largest vent radius.
    double ventBridgeGapMm = 6.0;
    double ventMinRadiusMm = 0.0;
    double ventMaxRadiusMm = 0.0;
};

long long eulerOf(vtkPolyData* mesh)
{
    return static_cast<long long>(corpus::eulerCharacteristic(mesh));
}

std::array<double, 3> triangleNormal(vtkPolyData* mesh, vtkIdType cell, std::array<double, 3>& centroid)
{
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cell, count, ids);
    double a[3];
    double b[3];
    double c[3];
    mesh->GetPoint(ids[0], a);
    mesh->GetPoint(ids[1], b);
    mesh->GetPoint(ids[2], c);
    for (int k = 0; k < 3; ++k)
        centroid[static_cast<std::size_t>(k)] = (a[k] + b[k] + c[k]) / 3.0;
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0)
        n = {n[0] / length, n[1] / length, n[2] / length};
    return n;
}

// The triangles of the helmet's inner skin: facing the vertical axis through the head's centre.
std::vector<vtkIdType> innerSkinCells(vtkPolyData* helmet, const double centre[3])
{
    std::vector<vtkIdType> cells;
    for (vtkIdType cell = 0; cell < helmet->GetNumberOfCells(); ++cell) {
        std::array<double, 3> c{};
        const std::array<double, 3> n = triangleNormal(helmet, cell, c);
        const double r[3] = {c[0] - centre[0], c[1] - centre[1], 0.0};
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1]);
        if (length > 1.0 && (r[0] * n[0] + r[1] * n[1]) / length < -0.85)
            cells.push_back(cell);
    }
    return cells;
}

// How far from its seat a lock's frame, fused to the wall, reaches.
constexpr double kLockReachMm = 30.0;

// The wall at `wanted` points spread over the inner skin away from the locks (whose pin sockets
// are thinner and whose frames are thicker on purpose): from each a ray along the wall's normal
// to the first triangle it meets; only a triangle of the outer skin facing the other way (the
// wall's other side, not a vent's tube, a rim or a cut face) counts.

std::vector<double> wallAlongRays(vtkPolyData* helmet, const double centre[3], int wanted,
                                  const std::vector<tools::helmet::LidSeatBox>& seats)
{
    const std::vector<vtkIdType> inner = innerSkinCells(helmet, centre);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(helmet);
    locator->BuildLocator();
    // Four times as many places as wanted, spread over the skin; then every fourth or so of
    // those where the wall was found.
    std::vector<double> walls;
    const std::size_t stride = std::max<std::size_t>(1, inner.size() / static_cast<std::size_t>(4 * wanted));
    for (std::size_t start = 0; start < inner.size(); start += stride) {
        for (std::size_t k = start; k < std::min(inner.size(), start + stride); ++k) {
            std::array<double, 3> c{};
            const std::array<double, 3> n = triangleNormal(helmet, inner[k], c);
            // A facet of the inner skin tilted far from the way to the centre (a scan's fold)
            // sends its ray along the wall instead of across it, and the ray then meets a vent's
            // bore that happens to face it.
            const double towards[3] = {centre[0] - c[0], centre[1] - c[1], centre[2] - c[2]};
            if ((towards[0] * n[0] + towards[1] * n[1] + towards[2] * n[2]) <
                0.5 * std::sqrt(towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2]))
                continue;
            if (std::any_of(seats.begin(), seats.end(), [&c](const tools::helmet::LidSeatBox& seat) {
                    return seat.contains(c.data()) || std::hypot(c[0] - seat.origin[0], c[1] - seat.origin[1],
                                                                 c[2] - seat.origin[2]) < kLockReachMm;
                }))
                continue;
            double from[3];
            double to[3];
            for (int i = 0; i < 3; ++i) {
                from[i] = c[static_cast<std::size_t>(i)] - 0.01 * n[static_cast<std::size_t>(i)];
                to[i] = c[static_cast<std::size_t>(i)] - 15.0 * n[static_cast<std::size_t>(i)];
            }
            double t = 0.0;
            double x[3];
            double pcoords[3];
            int subId = 0;
            vtkIdType hit = -1;
            if (!locator->IntersectWithLine(from, to, 1e-6, t, x, pcoords, subId, hit) || hit == inner[k])
                continue;
            std::array<double, 3> hc{};
            const std::array<double, 3> hn = triangleNormal(helmet, hit, hc);
            if (-(hn[0] * n[0] + hn[1] * n[1] + hn[2] * n[2]) < 0.95)
                continue;
            walls.push_back(0.01 + t * 14.99);
            break;
        }
    }
    if (static_cast<int>(walls.size()) <= wanted)
        return walls;
    std::vector<double> spread;
    for (int k = 0; k < wanted; ++k)
        spread.push_back(walls[static_cast<std::size_t>(k) * walls.size() / static_cast<std::size_t>(wanted)]);
    return spread;
}

// The first decimal number in text (either decimal mark), or -1.
double firstNumber(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(-?\\d+[.,]\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : -1.0;
}

QImage screenshot(AppShellWindow* window, const char* name)
{
    return fendral::test::grabScreen(window, QStringLiteral("helmet_pipeline_crop_lid_e2e_") + QLatin1String(name));
}

// The part of the 3D view's rectangle in a screen picture that only the scene draws: without
// the chrome's top bar and the tool panel docked on its right.
QRect sceneRectIn(const QImage& picture, const viewport::VtkWidget* view)
{
    const QRect rect = fendral::test::deviceRectIn(picture, view);
    const double ratio = view->devicePixelRatioF();
    return rect.adjusted(0, int(view->chromeTopInset() * ratio), -int(view->dockRightInset() * ratio), 0);
}

mesh::Mesh* namedMesh(WorkspaceState& state, const char* name)
{
    mesh::Mesh* found = state.context->meshModule->meshHandler()->getMesh(name);
    return found && found->polyData && found->polyData->GetNumberOfPoints() > 0 ? found : nullptr;
}

int piecesOf(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    return regions->GetNumberOfExtractedRegions();
}

// The alignment step's Align by a click, on the landmarks placed before: placing them leaves
// the step to do, the head moved into their frame marks it done.
bool alignOnTheLandmarks(WorkspaceState& state, AppShellWindow* window, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HeadAlignmentTool>(window, state, QStringLiteral("head_align"), &why);
    if (!page)
        return false;
    settle(300);
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return state.workspace->model()->isStepDone(QStringLiteral("head_align")); }, 30000)) {
        why = "Align did not mark the alignment step done";
        return false;
    }
    settle(300);
    return true;
}

// The cranial step by clicks: Build makes the helmet target (not confirmed: the zones, liner
// and shell steps build the shell from it).
bool buildTarget(WorkspaceState& state, AppShellWindow* window, const RoadOptions& options, Outcome& out,
                 std::string& why)
{
    if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_cranial"), &why))
        return false;
    auto* panel = window->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, 120000)) {
        why = "the cranial step never measured the head";
        return false;
    }
    settle(300);
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return panel->commitButton()->isEnabled(); }, kWorkMs)) {
        why = "Build made no helmet target: " + panel->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    screenshot(window, "1_target");
    out.headerCvai = panel->cvaiValueLabel()->text();
    out.targetMessage = panel->statusLabel()->text();
    if (!options.confirmTarget)
        return true;
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    out.targetCommitted = waitUntil([&] { return fendral::test::helmetDesign(state).targetCommitted; }, 60000);
    settle(300);
    screenshot(window, "1b_target_confirmed");
    if (!out.targetCommitted)
        why = "Confirm did not commit the helmet target";
    return out.targetCommitted;
}

void typeInto(ui::LengthSpinBox* box, double mm)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    QTest::mouseClick(editor, Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, core::measure::formatLength(mm, 1));
    QTest::keyClick(editor, Qt::Key_Return);
    settle(50);
}

bool applyZones(WorkspaceState& state, AppShellWindow* window, const RoadOptions& options, Outcome& out,
                std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetZonesTool>(window, state, QStringLiteral("hsd_zones"), &why);
    if (!page)
        return false;
    if (options.tightestBands) {
        // From the holding band's least room up: each band may go no lower than the one under
        // it (the growth band half a millimetre above the holding band).
        for (ui::LengthSpinBox* box :
             {page->activeMinBox(), page->activeMaxBox(), page->passiveMinBox(), page->passiveMaxBox()}) {
            const double lowest = box->minimum();
            typeInto(box, lowest);
            if (std::abs(box->value() - lowest) > 1e-6) {
                why = "a band was not taken as typed";
                return false;
            }
        }
    }
    if (options.growthBandMm > 0.0) {
        typeInto(page->passiveMinBox(), options.growthBandMm);
        typeInto(page->passiveMaxBox(), options.growthBandMm);
        if (std::abs(page->passiveMinBox()->value() - options.growthBandMm) > 1e-6 ||
            std::abs(page->passiveMaxBox()->value() - options.growthBandMm) > 1e-6) {
            why = "the growth band was not taken as typed";
            return false;
        }
    }
    out.passiveMinMm = page->passiveMinBox()->value();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::helmetDesign(state).zonesApplied; }, kWorkMs)) {
        why = "the zones were not applied: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    return true;
}

bool offsetAndBuild(WorkspaceState& state, AppShellWindow* window, const RoadOptions& options, Outcome& out,
                    std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetShellTool>(window, state, QStringLiteral("hsd_shell"), &why);
    if (!page)
        return false;
    // The wall is lowered by the box's arrow key, a step at a time.
    for (int k = 0; options.wallMm > 0.0 && page->wallBox()->value() > options.wallMm + 1e-9 && k < 10; ++k) {
        QTest::keyClick(page->wallBox(), Qt::Key_Down);
        settle(50);
    }
    out.linerMm = page->linerBox()->value();
    QTest::mouseClick(page->offsetButton(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::helmetDesign(state).innerReady; }, kWorkMs)) {
        why = "the liner offset was not made: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.builds.empty(); }, kWorkMs) || !out.builds.back().success) {
        why = "the solid shell was not built: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    out.shellPicture = screenshot(window, "2_shell_built");
    out.shellStatus = page->statusLabel()->text();
    out.shellStatusOnScreen = page->statusLabel()->isVisible();
    out.shellStepDone = state.workspace->model()->isStepDone(QStringLiteral("hsd_shell"));
    out.shellStepFailure = state.workspace->model()->stepFailure(QStringLiteral("hsd_shell"));
    out.afterShell = fendral::test::helmetDesign(state);
    if (mesh::Mesh* contact = namedMesh(state, "helmetLiner"))
        out.contactSurface = mesh::deepCopyPolyData(contact->polyData);
    if (mesh::Mesh* head = namedMesh(state, "default"))
        out.headSurface = mesh::deepCopyPolyData(head->polyData);
    mesh::Mesh* shell = namedMesh(state, "helmetShell");
    if (!shell) {
        why = "no helmet shell after the build";
        return false;
    }
    out.shellLowestBeforeCrop = shell->polyData->GetBounds()[4];
    return true;
}

// On the crop page, by clicks: its automatic helmet lines (trim line and crown circle) and Apply
// Crop, until the pieces are offered; the picture of the lines is saved under that name.
bool applyTheHelmetLines(WorkspaceState& state, AppShellWindow* window, fendral::test::CropStep& step, Outcome& out,
                         const char* picture, std::string& why)
{
    if (!fendral::test::goToCropStep(state, window, step, why))
        return false;
    QPushButton* lines = step.page->helmetToggle();
    if (!waitUntil([&] { return lines->isVisible() && lines->isEnabled(); }, 30000)) {
        why = "the crop page shows no helmet trim line button";
        return false;
    }
    QTest::mouseClick(lines, Qt::LeftButton);
    if (!waitUntil([&] { return step.handler->loopClosed() && step.handler->circleActive(); }, 30000)) {
        why = "the helmet lines did not reach the crop";
        return false;
    }
    settle(300);
    screenshot(window, picture);
    if (!fendral::test::applyCrop(step.page, &why))
        return false;
    out.cropPieces = step.handler->pieceCount();
    out.cropTarget = step.handler->meshName();
    if (out.cropPieces < 2) {
        why = "the helmet lines cut nothing: " + std::to_string(out.cropPieces) + " piece";
        return false;
    }
    return true;
}

// The band between the lines: the piece reaching highest, the crown being gone.
int bandPiece(const tools::crop::CropHandler& crop)
{
    int band = 0;
    for (int k = 0; k < crop.pieceCount(); ++k) {
        if (crop.piece(k)->GetBounds()[5] > crop.piece(band)->GetBounds()[5])
            band = k;
    }
    return band;
}

// Toggle Inside / Outside until the band is the piece kept, then Confirm, which builds the
// shell again from it.
bool keepTheBand(const fendral::test::CropStep& step, QPushButton* toggle, Outcome& out, std::string& why)
{
    const int band = bandPiece(*step.handler);
    for (int k = 0; k < out.cropPieces && step.handler->selectedIndex() != band; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    const std::size_t builds = out.builds.size();
    QTest::mouseClick(step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
                      Qt::LeftButton);
    if (!waitUntil([&] { return out.builds.size() > builds; }, kWorkMs) || !out.builds.back().success) {
        why = "the shell was not built again from the cropped surface";
        return false;
    }
    return true;
}

// The crop page's automatic helmet lines, applied; the band is kept; then the shell is built
// again from it.
bool cropTheBand(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    fendral::test::CropStep step;
    if (!applyTheHelmetLines(state, window, step, out, "3_helmet_lines", why))
        return false;
    out.bandLowest = step.handler->piece(bandPiece(*step.handler))->GetBounds()[4];
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    if (!keepTheBand(step, toggle, out, why))
        return false;
    settle(500);
    screenshot(window, "4_cropped_shell");
    mesh::Mesh* shell = namedMesh(state, "helmetShell");
    if (!shell) {
        why = "no helmet shell after the crop";
        return false;
    }
    out.shellPiecesAfterCrop = piecesOf(shell->polyData);
    out.shellMarkedAfterCrop = state.workspace->model()->isStepDone(QStringLiteral("hsd_shell"));
    out.cropMarkedAfterCrop = state.workspace->model()->isStepDone(QStringLiteral("crop"));
    out.shellLowestAfterCrop = shell->polyData->GetBounds()[4];
    return true;
}

// A pixel of the removed piece's red (a light red over the kept grey or the dark background),
// not the orange of the head's clearance colours seen through the shell's opening.
bool reddish(QRgb pixel)
{
    return qRed(pixel) > qGreen(pixel) + 45 && qRed(pixel) > qBlue(pixel) + 45 &&
           std::abs(qGreen(pixel) - qBlue(pixel)) < 40;
}

double redShare(const QImage& picture, const QRect& box)
{
    const QRect area = box.intersected(picture.rect());
    if (area.isEmpty())
        return 0.0;
    long long red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            red += reddish(picture.pixel(x, y)) ? 1 : 0;
    }
    return double(red) / double(area.width() * area.height());
}

// Share of the box's pixels that are red in one picture and not in the other.
double redChanged(const QImage& before, const QImage& after, const QRect& box)
{
    const QRect area = box.intersected(before.rect()).intersected(after.rect());
    if (area.isEmpty())
        return 0.0;
    long long changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += reddish(before.pixel(x, y)) != reddish(after.pixel(x, y)) ? 1 : 0;
    }
    return double(changed) / double(area.width() * area.height());
}

// On the crop page over the built shell, by clicks: the helmet lines, Apply Crop, the pieces
// looked at on the X screen, one toggle, looked at again, and Confirm, after which the shell is
// built again from the kept piece and shown.
bool previewTheCropOnTheShell(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    fendral::test::CropStep step;
    if (!applyTheHelmetLines(state, window, step, out, "preview_0_lines", why))
        return false;
    settle(500);
    const QImage applied = screenshot(window, "preview_1_applied");
    const QRect scene = sceneRectIn(applied, state.vtkWidget);
    out.redAfterApply = redShare(applied, scene);
    mesh::Mesh* shell = namedMesh(state, "helmetShell");
    out.shellHiddenWhilePreviewing = shell && shell->actor && !shell->actor->GetVisibility();
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    if (!toggle) {
        why = "the crop's selection page has no toggle";
        return false;
    }
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle(500);
    const QImage toggled = screenshot(window, "preview_2_toggled");
    out.redAfterToggle = redShare(toggled, scene);
    out.redChangedByToggle = redChanged(applied, toggled, scene);
    if (!keepTheBand(step, toggle, out, why))
        return false;
    settle(800);
    const QImage confirmed = screenshot(window, "preview_3_confirmed");
    out.redAfterConfirm = redShare(confirmed, scene);
    shell = namedMesh(state, "helmetShell");
    out.shellShownAfterConfirm = shell && shell->actor && shell->actor->GetVisibility();
    out.viewChangedByConfirm = fendral::test::changedShare(applied, confirmed, scene);
    return true;
}

// Back on the shell page, Build solid shell again on the surface the crop cut; then the crop
// page, shown again, says what its line did.
bool rebuildTheCutShell(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetShellTool>(window, state, QStringLiteral("hsd_shell"), &why);
    if (!page)
        return false;
    settle(300);
    const std::size_t builds = out.builds.size();
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    if (!waitUntil([&] { return out.builds.size() > builds; }, kWorkMs) || !out.builds.back().success) {
        why = "the shell was not built again: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(500);
    screenshot(window, "4b_shell_rebuilt");
    out.rebuildStatus = page->statusLabel()->text();
    out.shellMarkedAfterRebuild = state.workspace->model()->isStepDone(QStringLiteral("hsd_shell"));
    out.cropMarkedAfterRebuild = state.workspace->model()->isStepDone(QStringLiteral("crop"));
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellLowestAfterRebuild = shell->polyData->GetBounds()[4];
    fendral::test::CropStep crop;
    if (!fendral::test::goToCropStep(state, window, crop, why))
        return false;
    settle(300);
    out.cropLineStatusAfterRebuild = crop.page->drawHint()->text();
    screenshot(window, "4c_crop_page_after_rebuild");
    return true;
}

// The lid step's own page (the assembly step holds another one in a tab) and its Create Locks by
// a click, answered; null with the reason in why.
ui::HsdLidTool* clickCreateLocks(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    ui::HsdLidTool* page = state.workspace->toolbox()
                               ? state.workspace->toolbox()->panelAs<ui::HsdLidTool>(QStringLiteral("hsd_lid"))
                               : nullptr;
    if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_lid"), &why))
        return nullptr;
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
        why = "the lid step does not show its page";
        return nullptr;
    }
    settle(300);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.lidPreviews.empty(); }, kWorkMs)) {
        why = "Create Locks was not answered";
        return nullptr;
    }
    settle(300);
    return page;
}

bool cutTheLid(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    ui::HsdLidTool* page = clickCreateLocks(state, window, out, why);
    if (!page)
        return false;
    const QImage preview = screenshot(window, "5_lid_preview");
    if (!out.lidPreviews.back().ok) {
        out.lidStatus = page->statusLabel()->text();
        why = "Create Locks refused: " + out.lidPreviews.back().statusKey;
        return false;
    }
    if (!waitUntil([&] { return page->applyButton()->isEnabled(); }, 10000)) {
        why = "Apply Cut stays off after the preview";
        return false;
    }
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.lidCuts.empty(); }, kWorkMs)) {
        why = "Apply Cut was not answered";
        return false;
    }
    settle(500);
    out.lidStatus = page->statusLabel()->text();
    const QImage cut = screenshot(window, "6_lid_cut");
    out.viewChangedByLidCut = fendral::test::changedShare(preview, cut, sceneRectIn(cut, state.vtkWidget));
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellPiecesAfterLid = piecesOf(shell->polyData);
    out.afterLid = fendral::test::helmetDesign(state);
    out.lidMarked = state.workspace->model()->isStepDone(QStringLiteral("hsd_lid"));
    return true;
}

// The vent step by clicks after the lid: Generate, then Apply; the shell's Euler characteristic
// before and after (each vent through the wall takes two from it).
bool cutVents(WorkspaceState& state, AppShellWindow* window, const RoadOptions& options, Outcome& out, std::string& why,
              bool onAssembly = false)
{
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    ui::HsdHoleTool* page = nullptr;
    if (onAssembly) {
        // The assembly step's hole tab, chosen by a click on its tab.
        if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_assembly"), &why))
            return false;
        ui::HelmetAssemblyTool* assembly =
            toolbox ? toolbox->panelAs<ui::HelmetAssemblyTool>(QStringLiteral("hsd_assembly")) : nullptr;
        if (!assembly || !waitUntil([&] { return assembly->isVisible(); }, 30000)) {
            why = "the assembly step does not show its page";
            return false;
        }
        page = assembly->holePage();
        QTabBar* tabs = assembly->tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                          tabs->tabRect(assembly->tabs()->indexOf(page)).center());
    } else {
        if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_hole"), &why))
            return false;
        page = toolbox ? toolbox->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole")) : nullptr;
    }
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
        why = "the vent step does not show its page";
        return false;
    }
    settle(300);
    mesh::Mesh* shell = namedMesh(state, "helmetShell");
    if (!shell) {
        why = "no helmet shell before the vents";
        return false;
    }
    out.shellEulerBeforeVents = eulerOf(shell->polyData);
    // Wider bridges than the default: fewer vents, cut sooner.
    if (!page->advancedPanel()->isVisible())
        QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return page->bridgeGapBox()->isVisible(); }, 10000)) {
        why = "the vent page's advanced settings do not open";
        return false;
    }
    if (options.ventMaxRadiusMm > 0.0)
        typeInto(page->maxRadiusBox(), options.ventMaxRadiusMm);
    if (options.ventMinRadiusMm > 0.0)
        typeInto(page->minRadiusBox(), options.ventMinRadiusMm);
    typeInto(page->bridgeGapBox(), options.ventBridgeGapMm);
    for (const auto& [box, mm] : {std::pair{page->bridgeGapBox(), options.ventBridgeGapMm},
                                  std::pair{page->minRadiusBox(), options.ventMinRadiusMm},
                                  std::pair{page->maxRadiusBox(), options.ventMaxRadiusMm}}) {
        if (mm > 0.0 && std::abs(box->value() - mm) > 1e-6) {
            why = "a vent setting was not taken as typed";
            return false;
        }
    }
    const QImage beforeVents = screenshot(window, "6a_before_vents");
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.ventPreviews.empty(); }, 60000)) {
        why = "Generate was not answered";
        return false;
    }
    settle(200);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.ventCuts.empty() && page->applyButton()->isEnabled(); }, kWorkMs)) {
        why = "Apply of the vents was not answered";
        return false;
    }
    settle(500);
    const QImage vented = screenshot(window, "6b_vents");
    out.viewChangedByVents = fendral::test::changedShare(beforeVents, vented, sceneRectIn(vented, state.vtkWidget));
    shell = namedMesh(state, "helmetShell");
    if (!shell) {
        why = "no helmet shell after the vents";
        return false;
    }
    out.shellEulerAfterVents = eulerOf(shell->polyData);
    out.holeMarked = state.workspace->model()->isStepDone(QStringLiteral("hsd_hole"));
    const fendral::test::StlSolidCounts counts = fendral::test::writtenAsStlAndReadBack(shell->polyData);
    out.shellClosedAfterVents = counts.openEdges == 0 && counts.nonManifoldEdges == 0 && counts.wronglyWoundEdges == 0;
    return true;
}

// Clicks the validate step and pictures its page once it settled; null, with the reason kept,
// when it does not open.
ui::HelmetValidateExportTool* openValidatePage(WorkspaceState& state, AppShellWindow* window, const char* picture,
                                               std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetValidateExportTool>(
        window, state, QStringLiteral("hsd_validate_export"), &why);
    if (page) {
        settle(300);
        screenshot(window, picture);
    }
    return page;
}

// The validate page after the lid refused: the rows it shows on opening, its blocker list, and
// Export Helmet STL refused by a click with nothing written.
bool refusedUncutOnValidate(WorkspaceState& state, AppShellWindow* window, const QTemporaryDir& folder, Outcome& out,
                            std::string& why)
{
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellTrianglesAfterVents = shell->polyData->GetNumberOfPolys();
    out.designTrianglesAfterVents = fendral::test::helmetDesign(state).triangleCount;
    ui::HelmetValidateExportTool* page = openValidatePage(state, window, "6_validate_uncut", why);
    if (!page)
        return false;
    out.integrityUncut = page->integrityValue()->text();
    out.partsUncut = page->partsValue()->text();
    out.blockersUncut = page->blockersLabel()->isVisible() ? page->blockersLabel()->text() : QString();
    const QString path = folder.filePath(QStringLiteral("kask.stl"));
    bool answered = false;
    fendral::test::exportHelmetStl(page, path, false, nullptr, &out.exportRefusal, &answered);
    settle(300);
    out.uncutWritten = QFileInfo::exists(path);
    return true;
}

std::string coordinatesOf(mesh::Mesh* mesh)
{
    std::string xyz;
    for (vtkIdType i = 0; mesh && i < mesh->polyData->GetNumberOfPoints(); ++i) {
        const double* p = mesh->polyData->GetPoint(i);
        xyz.append(reinterpret_cast<const char*>(p), 3 * sizeof(double));
    }
    return xyz;
}

// The volume step by clicks: on a shell the shell step built it adds the lid's locks, and the
// head scan stays as it was.
bool addTheLocks(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::VolumeTool>(window, state, QStringLiteral("volume"), &why);
    if (!page)
        return false;
    settle(300);
    out.scanBeforeVolume = coordinatesOf(namedMesh(state, "default"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.volumes.empty(); }, kWorkMs)) {
        why = "the volume step did not finish";
        return false;
    }
    if (!out.volumes.back().success) {
        why = "the volume step failed: " + out.volumes.back().message.toStdString();
        return false;
    }
    // Read before anything later (a measurement started by the finished step) can replace it.
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellAfterVolume = fendral::test::writtenAsStlAndReadBack(shell->polyData);
    settle(500);
    screenshot(window, "7_locks");
    out.scanAfterVolume = coordinatesOf(namedMesh(state, "default"));
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellPiecesAfterVolume = piecesOf(shell->polyData);
    return true;
}

// The validate step by clicks: the fit measured, the checklist ticked, the sutures confirmed,
// the design approved; Export Helmet STL writes the name typed into the save dialog, and the
// file is read back.
// The smallest distance from the head to the helmet's inner skin over the head points the
// zones made growth space, at the heights the helmet covers away from its rims, and how far
// it falls short of the room the zones planned there at most (the liner, the target's growth
// and the clearance).
// The corners of cell c when it is a triangle (its point ids left in ids).
bool triangleCorners(vtkPolyData* mesh, vtkIdType c, vtkIdList* ids, double p[3][3])
{
    mesh->GetCellPoints(c, ids);
    if (ids->GetNumberOfIds() != 3)
        return false;
    for (int k = 0; k < 3; ++k)
        mesh->GetPoint(ids->GetId(k), p[k]);
    return true;
}

// The head against the written helmet, by this test's own reader: the head's area (each point
// with a third of its triangles' area) that lies inside the file's material (the file is wound
// outwards, so inside reads negative), and the least distance of a head point to its surface.
void measureHeadAgainstTheFile(WorkspaceState& state, vtkPolyData* helmet, Outcome& out)
{
    mesh::Mesh* head = namedMesh(state, "default");
    if (!head || !helmet)
        return;
    vtkPolyData* skin = head->polyData;
    std::vector<double> pointArea(static_cast<std::size_t>(skin->GetNumberOfPoints()), 0.0);
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < skin->GetNumberOfCells(); ++c) {
        double p[3][3];
        if (!triangleCorners(skin, c, ids, p))
            continue;
        const double area = vtkTriangle::TriangleArea(p[0], p[1], p[2]);
        for (int k = 0; k < 3; ++k)
            pointArea[static_cast<std::size_t>(ids->GetId(k))] += area / 3.0;
    }
    vtkNew<vtkImplicitPolyDataDistance> distance;
    distance->SetInput(helmet);
    double inside = 0.0;
    double nearest = 1e9;
    for (vtkIdType i = 0; i < skin->GetNumberOfPoints(); ++i) {
        double p[3];
        skin->GetPoint(i, p);
        const double d = distance->EvaluateFunction(p);
        if (d < 0.0)
            inside += pointArea[static_cast<std::size_t>(i)];
        nearest = std::min(nearest, std::abs(d));
    }
    out.headAreaInsideHelmetCm2 = inside / 100.0;
    out.headNearestToHelmetMm = nearest;
}

void measureGrowthRoom(WorkspaceState& state, vtkPolyData* helmet, const double centre[3], Outcome& out)
{
    mesh::Mesh* head = namedMesh(state, "default");
    mesh::Mesh* target = namedMesh(state, "helmetTarget");
    vtkPointData* zones = target ? target->polyData->GetPointData() : nullptr;
    vtkDataArray* zoneType = zones ? zones->GetArray("helmetZoneType") : nullptr;
    vtkDataArray* growth = zones ? zones->GetArray("helmetGrowthMm") : nullptr;
    vtkDataArray* clearance = zones ? zones->GetArray("helmetClearanceMm") : nullptr;
    if (!head || !zoneType || !growth || !clearance ||
        target->polyData->GetNumberOfPoints() != head->polyData->GetNumberOfPoints())
        return;
    vtkNew<vtkIdList> innerIds;
    for (vtkIdType cell : innerSkinCells(helmet, centre))
        innerIds->InsertNextId(cell);
    vtkNew<vtkExtractCells> inner;
    inner->SetInputData(helmet);
    inner->SetCellList(innerIds);
    inner->Update();
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(inner->GetOutput());
    locator->BuildLocator();
    const double low = out.bandLowest + 20.0;
    const double high = out.helmetFileHighest - 20.0;
    for (vtkIdType i = 0; i < head->polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        head->polyData->GetPoint(i, p);
        if (zoneType->GetTuple1(i) != tools::helmet::kZoneTypeGrowth || p[2] < low || p[2] > high)
            continue;
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double d2 = 0.0;
        locator->FindClosestPoint(p, closest, cell, subId, d2);
        const double planned = out.linerMm + growth->GetTuple1(i) + clearance->GetTuple1(i);
        out.largestGrowthRoomShortfallMm = std::max(out.largestGrowthRoomShortfallMm, planned - std::sqrt(d2));
        out.smallestGrowthRoomMm = std::min(out.smallestGrowthRoomMm, std::sqrt(d2));
        ++out.growthSamples;
    }
}

// The report button of the validate page, by clicks: the patient form and the save dialog
// answered, the PDF read back.
void printReport(AppShellWindow* window, ui::HelmetValidateExportTool* page, const QTemporaryDir& folder, Outcome& out)
{
    const QString pdf = folder.filePath(QStringLiteral("kask_raporu.pdf"));
    fendral::test::answerPatientAndFile(window, QStringLiteral("Deniz Kaya"), pdf,
                                        QStringLiteral("helmet_pipeline_crop_lid_e2e_report"));
    QTest::mouseClick(page->reportButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(window, 180000);
    if (!progress)
        return;
    settle(300);
    out.reportWritten = QFileInfo::exists(pdf);
    progress->closeButton()->click();
    settle(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    out.reportText = fendral::test::pdfRawText(pdf);
}

bool validateAndExport(WorkspaceState& state, AppShellWindow* window, const QTemporaryDir& folder,
                       const RoadOptions& options, Outcome& out, std::string& why)
{
    ui::HelmetValidateExportTool* page = openValidatePage(state, window, "7_validate_opened", why);
    if (!page)
        return false;
    out.partsOnEntry = page->partsValue()->text();
    // The shell step left a fit of its own: wait for the one this click measures (a click while
    // an earlier step still runs is refused and is made again).
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        const std::size_t fitsBefore = out.fits.size();
        QTest::mouseClick(page->measureButton(), Qt::LeftButton);
        if (!waitUntil([&] { return out.fits.size() > fitsBefore; }, kWorkMs))
            break;
        measured = !out.fits.back().skipped;
        if (!measured)
            settle(1000);
    }
    if (!measured || !fendral::test::helmetDesign(state).fitPresent) {
        why = "the fit was not measured: " + page->statusLabel()->text().toStdString() +
              (out.fits.empty() ? std::string() : " " + out.fits.back().skipReasonKey);
        return false;
    }
    settle(300);
    out.validated = fendral::test::helmetDesign(state);
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellValidated = fendral::test::writtenAsStlAndReadBack(shell->polyData);
    fendral::test::tickChecklistAndApprove(page);
    screenshot(window, "8_approved");
    out.readinessBanner = page->readinessBanner()->text();
    out.fitWarningsShown = page->fitWarningsLabel()->isVisible() ? page->fitWarningsLabel()->text() : QString();
    for (QLabel* value :
         {page->integrityValue(), page->partsValue(), page->wallValue(), page->minClearanceValue(),
          page->medianClearanceValue(), page->pressureAreaValue(), page->deepestPressureValue(), page->donningValue()})
        out.pageValues << value->text();
    const auto approved = fendral::test::helmetDesign(state);
    out.exportReady = approved.isExportReady();
    out.blockersLeft = approved.blockerTexts();

    const QString helmetPath = folder.filePath(QStringLiteral("kask.stl"));
    bool answered = false;
    out.helmetWritten = fendral::test::exportHelmetStl(page, helmetPath, out.exportReady, &out.helmetQuestions,
                                                       &out.exportRefusal, &answered);
    screenshot(window, "9_exported");
    out.helmetMessage = page->statusLabel()->text();
    if (!out.helmetWritten)
        return true;
    out.helmetFile = fendral::test::readStlSolid(helmetPath.toStdString());
    out.shellMinWallMm = fendral::test::helmetDesign(state).shellMinWallMm;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(helmetPath.toLocal8Bit().constData());
    reader->Update();
    out.helmetFileSurface = reader->GetOutput();
    out.helmetFileLowest = reader->GetOutput()->GetBounds()[4];
    out.helmetFileHighest = reader->GetOutput()->GetBounds()[5];
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(reader->GetOutput());
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    for (int k = 0; k < regions->GetNumberOfExtractedRegions(); ++k) {
        vtkNew<vtkPolyDataConnectivityFilter> one;
        one->SetInputData(reader->GetOutput());
        one->SetExtractionModeToSpecifiedRegions();
        one->AddSpecifiedRegion(k);
        one->Update();
        out.helmetPieces.push_back(fendral::test::writtenAsStlAndReadBack(one->GetOutput()));
        // The region's own points: the filter's output keeps every point of its input.
        vtkNew<vtkCleanPolyData> own;
        own->SetInputConnection(one->GetOutputPort());
        own->PointMergingOff();
        own->Update();
        double bounds[6];
        own->GetOutput()->GetBounds(bounds);
        out.pieceCentreY.push_back((bounds[2] + bounds[3]) / 2.0);
        out.pieceSolids.emplace_back(own->GetOutput());
        out.pieceGenus.push_back((2 - eulerOf(own->GetOutput())) / 2);
    }
    double bounds[6];
    reader->GetOutput()->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    out.wallSamples = wallAlongRays(reader->GetOutput(), centre, 50, out.seats);
    if (options.rebuildThenLid || options.rebuildThenVentOnAssembly)
        out.helmetFileCrossings = fendral::test::countStlCrossings(helmetPath.toStdString());
    if (options.threeHeads) {
        measureGrowthRoom(state, reader->GetOutput(), centre, out);
        measureHeadAgainstTheFile(state, reader->GetOutput(), out);
        printReport(window, page, folder, out);
    }
    return true;
}

// The area of a wall piece's side that faces the head: its triangles turned within 60 degrees
// towards their nearest point of the head, with nothing of the helmet between them and it.
double headFacingAreaMm2(vtkPolyData* piece, vtkPolyData* head, vtkPolyData* helmet)
{
    vtkNew<vtkStaticCellLocator> onHead;
    onHead->SetDataSet(head);
    onHead->BuildLocator();
    vtkNew<vtkStaticCellLocator> inHelmet;
    inHelmet->SetDataSet(helmet);
    inHelmet->BuildLocator();
    double area = 0.0;
    vtkNew<vtkIdList> ids;
    double nearest[3];
    vtkIdType cell = -1;
    int sub = 0;
    double distance2 = 0.0;
    for (vtkIdType c = 0; c < piece->GetNumberOfCells(); ++c) {
        double p[3][3];
        if (!triangleCorners(piece, c, ids, p))
            continue;
        double u[3], v[3], n[3], centre[3];
        for (int a = 0; a < 3; ++a) {
            u[a] = p[1][a] - p[0][a];
            v[a] = p[2][a] - p[0][a];
            centre[a] = (p[0][a] + p[1][a] + p[2][a]) / 3.0;
        }
        vtkMath::Cross(u, v, n);
        const double twice = vtkMath::Norm(n);
        if (twice <= 0.0)
            continue;
        onHead->FindClosestPoint(centre, nearest, cell, sub, distance2);
        double toHead[3] = {nearest[0] - centre[0], nearest[1] - centre[1], nearest[2] - centre[2]};
        const double reach = vtkMath::Norm(toHead);
        if (reach <= 0.1 || vtkMath::Dot(n, toHead) / (twice * reach) <= 0.5)
            continue;
        const double from[3] = {centre[0] + 0.05 * toHead[0] / reach, centre[1] + 0.05 * toHead[1] / reach,
                                centre[2] + 0.05 * toHead[2] / reach};
        double t = 0.0, x[3], pcoords[3];
        if (inHelmet->IntersectWithLine(from, nearest, 1e-6, t, x, pcoords, sub))
            continue;
        area += twice / 2.0;
    }
    return area;
}

// On the flatten page, by clicks: Generate on the assembled helmet (its front and back with the
// locks' keys beside them) and Save the template; the saved file is read back, and the area of
// the side of the file's front and back that faces the head is measured beside it.
bool flattenTheAssembly(WorkspaceState& state, AppShellWindow* window, const QTemporaryDir& folder, Outcome& out,
                        std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HsdFlattenTool>(window, state, QStringLiteral("hsd_flatten"), &why);
    if (!page)
        return false;
    settle(300);
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.flattens.empty() && page->generateButton()->isEnabled(); }, 120000)) {
        why = "Generate gave no flattened template";
        return false;
    }
    settle(500);
    out.flattenStatus = page->statusLabel()->text();
    screenshot(window, "flatten_assembly");
    if (!out.flattens.back().ok)
        return true;
    const QString templatePath = folder.filePath(QStringLiteral("template.png"));
    fendral::test::answerNextFileDialog(templatePath, QString(), &out.templateSaved, 20000);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    waitUntil([&] { return page->statusLabel()->text() != out.flattenStatus; }, 20000);
    out.templatePieces = fendral::test::templatePieces(QImage(templatePath));

    mesh::Mesh* head = namedMesh(state, "default");
    std::vector<std::size_t> bySize(out.pieceSolids.size());
    std::iota(bySize.begin(), bySize.end(), std::size_t{0});
    std::sort(bySize.begin(), bySize.end(), [&out](std::size_t a, std::size_t b) {
        return out.pieceSolids[a]->GetNumberOfCells() > out.pieceSolids[b]->GetNumberOfCells();
    });
    for (std::size_t rank = 0; rank < std::min<std::size_t>(2, bySize.size()) && head; ++rank)
        out.wallInnerAreas.push_back(
            headFacingAreaMm2(out.pieceSolids[bySize[rank]], head->polyData, out.helmetFileSurface));
    std::sort(out.wallInnerAreas.rbegin(), out.wallInnerAreas.rend());
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const RoadOptions& options = {})
{
    AppShellWindow* window = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    window->showNormal();
    window->resize(1600, 1000);
    settle(500);
    core::EventBus* bus = state.context->eventBus;
    std::vector<std::uint64_t> subscriptions;
    const auto listen = [&](auto handler) {
        subscriptions.push_back(bus->subscribe(std::function(handler), core::SubscriptionLifetime::Application));
    };
    listen([&out](tools::helmet::ShellBuildFinishedEvent& e) { out.builds.push_back(e); });
    listen([&out](tools::shellfeatures::HsdLidSeamReadyEvent& e) { out.lidPreviews.push_back(e); });
    listen([&out](tools::shellfeatures::HsdLidSeamCutFinishedEvent& e) { out.lidCuts.push_back(e); });
    listen([&out](tools::volume::VolumeApplyFinishedEvent& e) { out.volumes.push_back(e); });
    listen([&out](tools::helmet::FitValidationFinishedEvent& e) { out.fits.push_back(e); });
    listen([&out](tools::shellfeatures::HsdHolePreviewReadyEvent& e) { out.ventPreviews.push_back(e); });
    listen([&out](tools::shellfeatures::HsdHoleApplyFinishedEvent& e) { out.ventCuts.push_back(e); });
    listen([&out](tools::volume::HsdLidSeatDefinedEvent& e) { out.seats = tools::helmet::lidSeatBoxesOf(e); });
    listen([&out](tools::shellfeatures::HsdFlattenReadyEvent& e) { out.flattens.push_back(e); });

    // The ears at the sides of the head's widest level (75 mm under its top) and the nasion in
    // front at that level, wherever the loaded scan lies.
    mesh::Mesh* scan = namedMesh(state, "default");
    if (!scan) {
        out.failures.push_back("no scan was loaded");
        return;
    }
    double bounds[6];
    scan->polyData->GetBounds(bounds);
    const double earLevel = bounds[5] - 75.0;
    const double midY = (bounds[2] + bounds[3]) / 2.0;
    const double midX = (bounds[0] + bounds[1]) / 2.0;
    mesh::HeadMarkerHandler* markers = state.context->meshModule->headMarkerHandler();
    mesh::placeHeadMarker(*markers, 3, bounds[0], midY, earLevel);
    mesh::placeHeadMarker(*markers, 4, bounds[1], midY, earLevel);
    mesh::placeHeadMarker(*markers, 5, midX, bounds[3], earLevel);

    QTemporaryDir folder;
    if (!alignOnTheLandmarks(state, window, why)) {
        out.failures.push_back(why);
        return;
    }
    scan = namedMesh(state, "default");
    out.productCvai = geometry::head::computeAsymmetryMetrics(scan->polyData).cvai;
    bool done = options.endAtShell ||
                (buildTarget(state, window, options, out, why) && applyZones(state, window, options, out, why) &&
                 offsetAndBuild(state, window, options, out, why) &&
                 (options.endAtCropPreview ? previewTheCropOnTheShell(state, window, out, why)
                                           : cropTheBand(state, window, out, why)));
    if (options.endAtShell) {
        done = buildTarget(state, window, options, out, why) && applyZones(state, window, options, out, why) &&
               offsetAndBuild(state, window, options, out, why);
    } else if (done && options.endAtCropPreview) {
        // The road ends here.
    } else if (done && options.rebuildThenLid) {
        done = rebuildTheCutShell(state, window, out, why) && cutTheLid(state, window, out, why) &&
               cutVents(state, window, options, out, why) && addTheLocks(state, window, out, why) &&
               validateAndExport(state, window, folder, options, out, why) &&
               flattenTheAssembly(state, window, folder, out, why);
    } else if (done && options.rebuildThenVentOnAssembly) {
        // The vents cut before the lid: the validate page refuses the uncut helmet, then the lid
        // is cut, the locks added and the helmet exported.
        done = rebuildTheCutShell(state, window, out, why) && cutVents(state, window, options, out, why, true) &&
               refusedUncutOnValidate(state, window, folder, out, why) && cutTheLid(state, window, out, why) &&
               addTheLocks(state, window, out, why) && validateAndExport(state, window, folder, options, out, why);
    } else if (done) {
        done = cutTheLid(state, window, out, why) &&
               (!options.threeHeads || cutVents(state, window, options, out, why)) &&
               addTheLocks(state, window, out, why) && validateAndExport(state, window, folder, options, out, why) &&
               (options.threeHeads || flattenTheAssembly(state, window, folder, out, why));
    }
    if (!done)
        out.failures.push_back(why);
    for (std::uint64_t id : subscriptions)
        bus->unsubscribe(id);
    window->close();
}

} // namespace

namespace {

// The export gate expects what the design made of the built shell (front and back from the lid,
// a key per lock the volume step added): the file holds as many pieces, and no question about
// them was asked.
void expectTheGateCountedThePiecesTheDesignMade(const Outcome& out)
{
    EXPECT_EQ(out.helmetFile.pieces, 2 + 2) << "front, back and the two locks' keys: " << out.helmetFile.text();
    const QString piecesListed =
        core::Lang::counted("export_gate_fail_pieces_fmt", 2).section(QStringLiteral("%1"), 1).section('%', 0, 0);
    for (const QString& asked : out.helmetQuestions)
        EXPECT_FALSE(asked.contains(piecesListed)) << asked.toStdString();
}

// Flatten by clicks on the exported helmet's design: its front and back unrolled side by side,
// the locks left out, with a hole per vent cut through them. The saved template holds two
// pieces, each as large as the side of the file's front or back that faces the head, less its
// vents (the unrolling keeps areas within a few percent; a template that lost the wall's
// border rows or fell into fragments is far off).
void expectTheWallPiecesUnrolled(const Outcome& out, int vents)
{
    ASSERT_EQ(out.flattens.size(), 1u);
    ASSERT_TRUE(out.flattens.front().ok) << out.flattenStatus.toStdString();
    EXPECT_EQ(out.flattenStatus, core::Lang::s("hsd_flatten_status_ready"));
    EXPECT_EQ(out.flattens.front().holeCount, vents);
    EXPECT_TRUE(out.templateSaved);
    ASSERT_EQ(out.templatePieces.size(), 2u) << "front and back";
    ASSERT_EQ(out.wallInnerAreas.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(out.templatePieces[k].areaMm2, out.wallInnerAreas[k], 0.08 * out.wallInnerAreas[k])
            << "piece " << k;
        std::printf("template piece %zu: %.0f mm2 (%.0f x %.0f mm), the wall's head side %.0f mm2\n", k,
                    out.templatePieces[k].areaMm2, out.templatePieces[k].boundsMm.width(),
                    out.templatePieces[k].boundsMm.height(), out.wallInnerAreas[k]);
    }
}

// The validate page's parts row states the pieces of the file as this test's own reader counts
// them: front and back, and a key for each lock. (The view's statistics line speaks of the
// working head scan the helmet was built over, not of the helmet file.)
void expectThePagesPartsAreTheFiles(const Outcome& out)
{
    ASSERT_EQ(out.pageValues.size(), 8);
    const int locks = out.helmetFile.pieces - 2;
    EXPECT_EQ(out.pageValues[1],
              core::Lang::s("hsd_validate_parts_value").arg(2) +
                  (locks > 0 ? core::Lang::counted("hsd_validate_parts_lock_suffix", locks).arg(locks) : QString()))
        << out.helmetFile.text();
}

// The 5th and 95th percentile of the wall the export's message names (to a tenth), or -1s.
std::pair<double, double> wallTheExportNamed(const QString& message)
{
    const QString format = core::Lang::s("export_gate_wall_fmt");
    const QRegularExpressionMatch said =
        QRegularExpression(QRegularExpression::escape(format.section(QStringLiteral("%1"), 0, 0)) +
                           QStringLiteral("([0-9]+)[.,]([0-9])[^0-9]+([0-9]+)[.,]([0-9])"))
            .match(message);
    if (!said.hasMatch())
        return {-1.0, -1.0};
    return {(said.captured(1) + QLatin1Char('.') + said.captured(2)).toDouble(),
            (said.captured(3) + QLatin1Char('.') + said.captured(4)).toDouble()};
}

// The gate judged the file by the wall it measured in it, on the front and the back outside the
// lock seats: the message names that wall and no question about the wall was asked, and the
// wall this test's own rays find in the file outside the seats reads alike.
void expectTheGateNamedTheFilesWall(const Outcome& out)
{
    const auto [said5, said95] = wallTheExportNamed(out.helmetMessage);
    ASSERT_GT(said5, 0.0) << out.helmetMessage.toStdString();
    for (const char* key : {"export_gate_fail_wall_least_fmt", "export_gate_fail_wall_built_fmt"}) {
        const QString wallFailed = core::Lang::s(key).section(QStringLiteral("%1"), 0, 0);
        for (const QString& asked : out.helmetQuestions)
            EXPECT_FALSE(asked.contains(wallFailed)) << asked.toStdString();
    }
    ASSERT_GE(out.wallSamples.size(), 20u);
    std::vector<double> walls = out.wallSamples;
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    EXPECT_GE(median, said5 - 0.1) << out.helmetMessage.toStdString();
    EXPECT_LE(median, said95 + 0.1) << out.helmetMessage.toStdString();
    EXPECT_GE(walls[walls.size() / 20], said5 - 0.3) << out.helmetMessage.toStdString();
    std::printf("helmet export: %s (the shell step measured %.2f mm; this test's rays %.2f-%.2f mm)\n",
                out.helmetMessage.toUtf8().constData(), out.shellMinWallMm, walls.front(), walls.back());
}

// The validate page's wall row names the wall measured in the shell it then exports: its 5th to
// 95th percentile agrees with the export's message (which rounds it to a tenth), and holds the
// median, the thinnest and the thickest of this test's own rays in the file within 0.2 mm.
void expectThePagesWallIsTheExportedOnes(const Outcome& out)
{
    ASSERT_EQ(out.pageValues.size(), 8);
    const QRegularExpression number(QStringLiteral("([0-9]+[.,][0-9]+)"));
    const auto numbers = [&number](const QString& text) {
        std::vector<double> found;
        QRegularExpressionMatchIterator it = number.globalMatch(text);
        while (it.hasNext())
            found.push_back(it.next().captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        return found;
    };
    const QString shown = out.pageValues[2];
    const std::vector<double> page = numbers(shown);
    ASSERT_GE(page.size(), 3u) << "low, high and the least allowed: " << shown.toStdString();
    // For a 3 mm wall the least is the helmet's 2.9 mm, above 90 % of the built wall.
    EXPECT_NEAR(page.back(), 2.9, 0.005) << shown.toStdString();
    const auto [said5, said95] = wallTheExportNamed(out.helmetMessage);
    ASSERT_GT(said5, 0.0) << out.helmetMessage.toStdString();
    EXPECT_NEAR(page[0], said5, 0.051) << shown.toStdString() << " | " << out.helmetMessage.toStdString();
    EXPECT_NEAR(page[1], said95, 0.051) << shown.toStdString() << " | " << out.helmetMessage.toStdString();
    ASSERT_GE(out.wallSamples.size(), 20u);
    std::vector<double> walls = out.wallSamples;
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    EXPECT_GE(median, page[0] - 0.2) << shown.toStdString();
    EXPECT_LE(median, page[1] + 0.2) << shown.toStdString();
    EXPECT_GE(walls.front(), page[0] - 0.2) << shown.toStdString();
    EXPECT_LE(walls.back(), page[1] + 0.2) << shown.toStdString();
}

} // namespace

TEST(HelmetPipelineCropLidEndToEnd, HelmetLinesCutTheBuiltShellAndTheLidPartsItIntoFrontAndBackForExport)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-pipeline-crop-lid-e2e@clinic.test";
    Outcome out;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, 0.1, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures);
    ASSERT_TRUE(ran);

    // Crop: the helmet lines cut the inner surface the shell is built from, and the shell shown
    // is built again from the band kept: the neck and the crown are gone from it. (The rim's
    // flare may reach a little below the cut.)
    EXPECT_EQ(out.cropTarget, "helmetShellInner");
    EXPECT_GE(out.cropPieces, 2);
    EXPECT_LT(out.shellLowestBeforeCrop, out.bandLowest - 15.0) << "the uncut shell reached the neck";
    EXPECT_GT(out.shellLowestAfterCrop, out.bandLowest - 12.0) << "the shell still reaches below the trim line";
    EXPECT_EQ(out.shellPiecesAfterCrop, 1);
    EXPECT_TRUE(out.shellMarkedAfterCrop);
    EXPECT_TRUE(out.cropMarkedAfterCrop) << "building the shell again keeps the crop's work";

    // Lid: Create Locks plans on the cut band, Apply Cut parts the solid shell into two pieces
    // and the donning check, measured on the parted shell, lets it on.
    ASSERT_FALSE(out.lidPreviews.empty());
    EXPECT_TRUE(out.lidPreviews.back().ok) << out.lidPreviews.back().statusKey;
    ASSERT_FALSE(out.lidCuts.empty());
    EXPECT_TRUE(out.lidCuts.back().ok) << out.lidCuts.back().statusKey;
    EXPECT_EQ(out.lidStatus, core::Lang::s("hsd_lid_status_auto_done")) << out.lidStatus.toStdString();
    EXPECT_EQ(out.shellPiecesAfterLid, 2);
    EXPECT_EQ(out.afterLid.mainParts, 2) << "the split is counted when it is made";
    EXPECT_TRUE(out.lidMarked);
    EXPECT_TRUE(out.afterLid.donningChecked);
    EXPECT_TRUE(out.afterLid.donningUndercutMm <= 0.0 || out.afterLid.donningOk)
        << "undercut " << out.afterLid.donningUndercutMm << " mm, " << out.afterLid.donningClosedLevels
        << " closed levels";

    // Volume: the built shell gets the lid's locks (their keys stay bodies of their own beside
    // the two halves); the head scan is not thickened.
    ASSERT_FALSE(out.volumes.empty());
    EXPECT_TRUE(out.volumes.back().success) << out.volumes.back().message.toStdString();
    EXPECT_EQ(out.scanAfterVolume, out.scanBeforeVolume) << "the head scan was changed";
    EXPECT_GT(out.shellPiecesAfterVolume, out.shellPiecesAfterLid);
    // The validate page says so as soon as it opens, before anything is measured there.
    const int keys = out.shellPiecesAfterVolume - 2;
    EXPECT_EQ(out.partsOnEntry, core::Lang::s("hsd_validate_parts_value").arg(2) +
                                    core::Lang::counted("hsd_validate_parts_lock_suffix", keys).arg(keys))
        << out.partsOnEntry.toStdString();

    // Export: nothing blocks; the file read back is the front and the back (its two largest
    // pieces) with the locks' keys, each piece closed, manifold and wound outwards, none of it
    // below the cut.
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    EXPECT_EQ(out.helmetFile.openEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.nonManifoldEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.wronglyWoundEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.pieces, out.shellPiecesAfterVolume) << out.helmetFile.text();
    expectTheGateCountedThePiecesTheDesignMade(out);
    expectTheGateNamedTheFilesWall(out);
    expectThePagesPartsAreTheFiles(out);
    ASSERT_GE(out.helmetPieces.size(), 2u);
    for (const fendral::test::StlSolidCounts& piece : out.helmetPieces)
        EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
    std::vector<std::size_t> bySize(out.helmetPieces.size());
    for (std::size_t k = 0; k < bySize.size(); ++k)
        bySize[k] = k;
    std::sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
        return out.helmetPieces[a].triangles > out.helmetPieces[b].triangles;
    });
    EXPECT_GT(std::abs(out.pieceCentreY[bySize[0]] - out.pieceCentreY[bySize[1]]), 20.0) << "a front and a back piece";
    EXPECT_GT(out.helmetFileLowest, out.bandLowest - 12.0);

    // Flatten: the assembled helmet (front, back and the locks' keys) unrolls its two wall
    // pieces, the locks left out.
    expectTheWallPiecesUnrolled(out, 0);
}

// The crop cuts the built shell's inner surface, which the solid shell hides: while its pieces
// are offered the screen shows the part to be removed in red and a toggle moves the red to the
// other part; Confirm builds the shell again from the part kept and shows it, with no red left.
TEST(HelmetPipelineCropLidEndToEnd, TheCropsPiecesOnTheBuiltShellShowOnTheScreenUntilConfirmShowsTheShellAgain)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-crop-preview-e2e@clinic.test";
    Outcome out;
    RoadOptions options;
    options.endAtCropPreview = true;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(40, 80, 0.1, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);

    EXPECT_EQ(out.cropTarget, "helmetShellInner");
    ASSERT_GE(out.cropPieces, 2);
    EXPECT_TRUE(out.shellHiddenWhilePreviewing);
    EXPECT_GT(out.redAfterApply, 0.01) << "the part to be removed shows red in the view";
    EXPECT_GT(out.redAfterToggle, 0.01) << "after the toggle the other part shows red";
    EXPECT_GT(out.redChangedByToggle, 0.01) << "the toggle moved the red to other pixels";
    EXPECT_TRUE(out.shellShownAfterConfirm);
    EXPECT_LT(out.redAfterConfirm, 0.001) << "no piece is left on show after Confirm";
    EXPECT_GT(out.viewChangedByConfirm, 0.02) << "the view shows the shell built again in the pieces' place";
    std::printf("crop preview: red %.3f after Apply, %.3f after the toggle (%.3f changed), %.4f after Confirm; "
                "Confirm changed %.3f of the view\n",
                out.redAfterApply, out.redAfterToggle, out.redChangedByToggle, out.redAfterConfirm,
                out.viewChangedByConfirm);
}

// The same road with the target confirmed as the working mesh before the zones, as a clinician
// who confirms every step does, and no Build solid shell after the crop: the validate page
// measures the shell the volume step finished (front, back and the keys, closed), not the
// confirmed head target, and the export gate passes it.
TEST(HelmetPipelineCropLidEndToEnd, AConfirmedTargetsShellIsTheSolidTheValidatePageMeasuresAndExports)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-confirmed-target-e2e@clinic.test";
    Outcome out;
    RoadOptions options;
    options.confirmTarget = true;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, 0.1, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(out.targetCommitted);

    // What the volume step finished: the front, the back and a key per lock, closed.
    ASSERT_FALSE(out.volumes.empty());
    EXPECT_TRUE(out.volumes.back().success) << out.volumes.back().message.toStdString();
    EXPECT_EQ(out.shellAfterVolume.openEdges, 0) << out.shellAfterVolume.text();
    EXPECT_EQ(out.shellAfterVolume.nonManifoldEdges, 0) << out.shellAfterVolume.text();
    EXPECT_EQ(out.shellAfterVolume.pieces, 2 + 2) << out.shellAfterVolume.text();

    // The validate page measured that solid: the shell it holds is the volume step's, and the page
    // says closed, front and back apart.
    EXPECT_EQ(out.shellValidated.triangles, out.shellAfterVolume.triangles) << out.shellValidated.text();
    EXPECT_EQ(out.shellValidated.openEdges, 0) << out.shellValidated.text();
    EXPECT_EQ(out.shellValidated.pieces, out.shellAfterVolume.pieces) << out.shellValidated.text();
    EXPECT_TRUE(out.validated.shellWatertight);
    EXPECT_EQ(out.validated.openEdgeLoops, 0);
    EXPECT_EQ(out.validated.mainParts, 2);
    ASSERT_EQ(out.pageValues.size(), 8);
    EXPECT_EQ(out.pageValues[0], core::Lang::s("hsd_validate_integrity_closed")) << out.pageValues[0].toStdString();
    // The lid and the volume step counted the shell as they made it: the page says front, back
    // and the keys as soon as it opens, before anything is measured there.
    const int keys = out.shellAfterVolume.pieces - 2;
    EXPECT_EQ(out.partsOnEntry, core::Lang::s("hsd_validate_parts_value").arg(2) +
                                    core::Lang::counted("hsd_validate_parts_lock_suffix", keys).arg(keys))
        << out.partsOnEntry.toStdString();

    // The export: nothing blocks, and the file read back is that solid.
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    EXPECT_EQ(out.helmetFile.openEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.nonManifoldEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.wronglyWoundEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.triangles, out.shellAfterVolume.triangles) << out.helmetFile.text();
    expectTheGateCountedThePiecesTheDesignMade(out);
    expectThePagesPartsAreTheFiles(out);
    for (const fendral::test::StlSolidCounts& piece : out.helmetPieces)
        EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
    std::printf("confirmed target: volume step %s; validated %s; file %s; page: %s\n",
                out.shellAfterVolume.text().c_str(), out.shellValidated.text().c_str(), out.helmetFile.text().c_str(),
                out.pageValues.join(QStringLiteral(" | ")).toUtf8().constData());
}

namespace {

// The exported helmet of a road with vents and a lid, read back: the gate passed it without a
// question, and the file is the front, the back and the two keys, each one closed solid,
// without a crossing pair; every vent cut is a handle of the front or the back (a lock fused
// over a vent or across its seat, or a vent closed by the volume step, changes the count) and
// the keys have none.
void expectAnExportedVentedHelmet(const Outcome& out, const char* road)
{
    ASSERT_FALSE(out.volumes.empty());
    EXPECT_TRUE(out.volumes.back().soundSolid()) << out.volumes.back().message.toStdString();
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    EXPECT_TRUE(out.helmetQuestions.isEmpty()) << out.helmetQuestions.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(out.helmetFile.openEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.nonManifoldEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.wronglyWoundEdges, 0) << out.helmetFile.text();
    expectTheGateCountedThePiecesTheDesignMade(out);
    for (const fendral::test::StlSolidCounts& piece : out.helmetPieces)
        EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
    EXPECT_EQ(out.helmetFileCrossings, 0);
    ASSERT_FALSE(out.ventCuts.empty());
    ASSERT_EQ(out.pieceGenus.size(), out.helmetPieces.size());
    std::vector<std::size_t> bySize(out.helmetPieces.size());
    std::iota(bySize.begin(), bySize.end(), std::size_t{0});
    std::sort(bySize.begin(), bySize.end(), [&out](std::size_t a, std::size_t b) {
        return out.helmetPieces[a].triangles > out.helmetPieces[b].triangles;
    });
    long long handles = 0;
    long long keyHandles = 0;
    for (std::size_t rank = 0; rank < bySize.size(); ++rank)
        (rank < 2 ? handles : keyHandles) += out.pieceGenus[bySize[rank]];
    EXPECT_GT(out.ventCuts.back().holesCut, 0);
    EXPECT_EQ(handles, out.ventCuts.back().holesCut) << "the front's and the back's handles are the vents cut";
    EXPECT_EQ(keyHandles, 0);
    std::printf("%s: %d vents cut, %lld handles in front and back, %lld in the keys, %s\n", road,
                out.ventCuts.back().holesCut, handles, keyHandles, out.helmetMessage.toUtf8().constData());
}

} // namespace

// On a scan-like infant head (noise, a sliver fan at the crown, a wandering neck rim): after the
// crop the shell is built again by hand from the cut surface, and the crop stays done with its
// page saying the line was cut; the vents are then cut on the assembly page's hole tab, each
// through the wall, before the lid. They keep off the seats the lid's locks will take: the
// helmet the lid has not cut yet is refused as one piece on the validate page and by Export
// Helmet STL, with nothing written; then Create Locks and Apply Cut part it with the locks
// between the vents, the volume step adds them and the helmet is exported.
TEST(HelmetPipelineCropLidEndToEnd, AShellBuiltAgainOnTheCutScanLikeHeadTakesItsVentsBeforeTheLidToAnExport)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-rebuilt-cut-shell-e2e@clinic.test";
    Outcome out;
    RoadOptions options;
    options.rebuildThenVentOnAssembly = true;
    // Larger vents further apart than on the other roads: fewer of them, each through the wall.
    options.ventBridgeGapMm = 10.0;
    options.ventMinRadiusMm = 2.0;
    options.ventMaxRadiusMm = 3.0;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::scanLikeInfantHead(150, 240, 7), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);

    // The crop cut the inner surface; built again from it, the shell still follows the crop.
    EXPECT_EQ(out.cropTarget, "helmetShellInner");
    EXPECT_TRUE(out.cropMarkedAfterCrop);
    ASSERT_GE(out.builds.size(), 3u);
    EXPECT_TRUE(out.builds.back().followsCrop);
    EXPECT_TRUE(out.shellMarkedAfterRebuild) << out.rebuildStatus.toStdString();
    EXPECT_TRUE(out.cropMarkedAfterRebuild) << "building the cut shell again withdrew the crop";
    EXPECT_GT(out.shellLowestAfterRebuild, out.bandLowest - 12.0) << "the shell built again is not the cut one";
    EXPECT_EQ(out.cropLineStatusAfterRebuild, core::Lang::s("crop_lines_status_cut"))
        << out.cropLineStatusAfterRebuild.toStdString();

    // The vents on the assembly page: each through the wall, the shell closed.
    ASSERT_FALSE(out.ventPreviews.empty());
    ASSERT_TRUE(out.ventPreviews.back().ok) << out.ventPreviews.back().statusKey;
    const int vents = out.ventPreviews.back().holeCount;
    EXPECT_GT(vents, 0);
    ASSERT_FALSE(out.ventCuts.empty());
    EXPECT_TRUE(out.ventCuts.back().ok) << out.ventCuts.back().statusKey;
    EXPECT_EQ(out.ventCuts.back().holesCut, vents) << "the cut left vents of the layout out";
    EXPECT_TRUE(out.holeMarked);
    EXPECT_TRUE(out.shellClosedAfterVents);
    EXPECT_EQ(out.shellEulerAfterVents, out.shellEulerBeforeVents - 2 * vents);

    // Before the lid, validate describes the vented shell, and the helmet the lid has not cut is
    // refused as one piece, on the page and by Export Helmet STL, with nothing written.
    EXPECT_EQ(out.designTrianglesAfterVents, out.shellTrianglesAfterVents) << "the shell's figures before the vents";
    EXPECT_EQ(out.integrityUncut, core::Lang::s("hsd_validate_integrity_closed"));
    EXPECT_EQ(out.partsUncut, core::Lang::s("hsd_validate_parts_single")) << out.partsUncut.toStdString();
    EXPECT_TRUE(out.blockersUncut.contains(core::Lang::s("hel_blk_parts_single"))) << out.blockersUncut.toStdString();
    EXPECT_TRUE(out.exportRefusal.contains(core::Lang::s("hel_blk_parts_single"))) << out.exportRefusal.toStdString();
    EXPECT_FALSE(out.uncutWritten);

    // The lid on the vented shell: its locks fit between the vents, and the cut parts the shell.
    ASSERT_EQ(out.lidPreviews.size(), 1u);
    EXPECT_TRUE(out.lidPreviews.back().ok) << out.lidPreviews.back().statusKey << " " << out.lidStatus.toStdString();
    ASSERT_FALSE(out.lidCuts.empty());
    EXPECT_TRUE(out.lidCuts.back().ok) << out.lidCuts.back().statusKey;
    EXPECT_EQ(out.shellPiecesAfterLid, 2);
    EXPECT_TRUE(out.lidMarked);

    expectAnExportedVentedHelmet(out, "vents then lid");
    EXPECT_EQ(out.ventCuts.back().holesCut, vents);
}

// The same head and crop with the shell built again by hand, then the lid, the vents on the vent
// step, the locks and the export: the gate passes the helmet without a question, and the file
// read back is the front, the back and the two keys, each one closed solid, without a crossing
// pair, the vents through its wall. Flatten then unrolls the vented front and back of that
// unsmoothed scan's helmet with a hole for each vent.
TEST(HelmetPipelineCropLidEndToEnd, AShellBuiltAgainOnTheCutScanLikeHeadGoesThroughLidVentsAndLocksToAnExport)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-rebuilt-cut-shell-export-e2e@clinic.test";
    Outcome out;
    RoadOptions options;
    options.rebuildThenLid = true;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::scanLikeInfantHead(150, 240, 7), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);

    EXPECT_TRUE(out.cropMarkedAfterRebuild);
    EXPECT_TRUE(out.builds.back().followsCrop);
    // The inner-volume check is made on the scan with its holes and wandering neck, and the
    // default helmet holds the head and its growth.
    EXPECT_TRUE(out.builds.back().cavityChecked);
    EXPECT_TRUE(out.builds.back().cavityHoldsGrowth)
        << out.builds.back().cavityVolumeCc << " cm3 < " << out.builds.back().requiredVolumeCc << " cm3";
    ASSERT_FALSE(out.lidCuts.empty());
    EXPECT_TRUE(out.lidCuts.back().ok) << out.lidCuts.back().statusKey;
    EXPECT_EQ(out.shellPiecesAfterLid, 2);
    ASSERT_FALSE(out.ventPreviews.empty());
    const int vents = out.ventPreviews.back().holeCount;
    EXPECT_GT(vents, 0);
    ASSERT_FALSE(out.ventCuts.empty());
    EXPECT_EQ(out.ventCuts.back().holesCut, vents) << "the cut left vents of the layout out";
    EXPECT_TRUE(out.shellClosedAfterVents);
    // The screen shows what the lid cut and the vents changed in the scene: about 0.2 % and
    // 0.8 % of the view's pixels; a frame drawn before them leaves none changed.
    EXPECT_GT(out.viewChangedByLidCut, 0.001);
    EXPECT_GT(out.viewChangedByVents, 0.003);
    expectAnExportedVentedHelmet(out, "lid then vents");
    EXPECT_EQ(out.shellEulerAfterVents, out.shellEulerBeforeVents - 2 * vents);
    std::printf("view changed on the screen: %.4f by the lid cut, %.4f by the vents\n", out.viewChangedByLidCut,
                out.viewChangedByVents);
    expectTheWallPiecesUnrolled(out, vents);
}

namespace {

struct Flattening {
    const char* name;
    double share; // of the radius, at the middle of the back-right quarter
    // The target grows the flat side beyond the scan: the zones leave growth space there. (The
    // mild head is brought to the target CVAI by the target's other corrections.)
    bool growthSpace;
};

class HelmetThreeHeadsEndToEnd : public ::testing::TestWithParam<Flattening> { };

// The numbers in text ("3.00 mm", "185.7 cm²"), as written.
QStringList numbersIn(const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("-?\\d+[.,]\\d+")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(0);
    return found;
}

namespace cr = reports::cranialreport;

// A row of the report's measured validation, from its check's name to its verdict (the verdict
// words nearest after the name), in the report's language; empty when the name is missing.
struct ReportRow {
    QString text; // the name, the result and the criterion
    QString verdict;
};

ReportRow reportRowAfter(const QString& report, const QString& name, qsizetype from = 0)
{
    const cr::Lang lang = cr::currentLang();
    const qsizetype row = report.indexOf(name, from);
    if (row < 0)
        return {};
    ReportRow found;
    qsizetype nearest = -1;
    for (const char* key : {"hcr_pass", "hcr_fail", "hcr_warn", "hcr_not_measured"}) {
        const QString word = cr::reportText(lang, key);
        const qsizetype at = report.indexOf(word, row + name.size());
        if (at >= 0 && (nearest < 0 || at < nearest)) {
            nearest = at;
            found.verdict = word;
        }
    }
    found.text = report.mid(row, nearest < 0 ? -1 : nearest - row);
    return found;
}

ReportRow reportRow(const QString& report, const char* nameKey)
{
    return reportRowAfter(report, cr::reportText(cr::currentLang(), nameKey));
}
// Every warning of the fit is named on the validate page, whose banner then never says that all
// checks passed, and its row in the report carries the verdict Warning.
void expectEveryFitWarningOnThePageAndInTheReport(const Outcome& out)
{
    const QString report = out.reportText.simplified();
    const QStringList pageWarnings = out.fitWarningsShown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(pageWarnings.size(), out.validated.fitWarningCount()) << out.fitWarningsShown.toStdString();
    if (out.validated.fitWarningCount() > 0) {
        EXPECT_EQ(out.readinessBanner, core::Lang::counted("hsd_validate_ready_warned", out.validated.fitWarningCount())
                                           .arg(out.validated.fitWarningCount()))
            << out.readinessBanner.toStdString();
    }
    for (const auto& issue : out.validated.fitReport.issues) {
        if (issue.code == "COLLISION")
            continue;
        const QString key = QStringLiteral("hsd_fitw_") + QString::fromStdString(issue.code).toLower();
        EXPECT_TRUE(out.fitWarningsShown.contains(core::Lang::s(key))) << out.fitWarningsShown.toStdString();
        const QString inReport = core::Lang::sFor(cr::htmlLang(cr::currentLang()), key);
        const ReportRow row = reportRowAfter(report, inReport.left(20),
                                             report.indexOf(cr::reportText(cr::currentLang(), "hcr_v_donning")));
        EXPECT_EQ(row.verdict, issue.severity == 2 ? cr::reportText(cr::currentLang(), "hcr_fail")
                                                   : cr::reportText(cr::currentLang(), "hcr_warn"))
            << issue.code << ": " << row.text.toStdString();
    }
}

// The report's donning and contact rows against this test's own measure of the exported file.
void expectTheDonningAndContactRowsOfTheFile(const Outcome& out)
{
    const QString report = out.reportText.simplified();
    // The donning row: an undercut the report names is a width the head loses through the
    // opening, never more than the exported helmet is tall.
    const ReportRow donning = reportRow(report, "hcr_v_donning");
    ASSERT_FALSE(donning.verdict.isEmpty()) << report.toStdString();
    const double helmetHeight = out.helmetFileHighest - out.helmetFileLowest;
    EXPECT_GT(helmetHeight, 50.0);
    for (const QString& number : numbersIn(donning.text))
        EXPECT_LE(number.toDouble(), helmetHeight) << donning.text.toStdString();
    // The report's contact row is the area of the head this test finds inside the file's material.
    const ReportRow contact = reportRow(report, "hcr_v_contact_area");
    ASSERT_FALSE(numbersIn(contact.text).isEmpty()) << contact.text.toStdString();
    const double contactCm2 = numbersIn(contact.text).front().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    EXPECT_NEAR(contactCm2, out.headAreaInsideHelmetCm2, 0.1) << contact.text.toStdString();
    EXPECT_EQ(contact.verdict, cr::reportText(cr::currentLang(), contactCm2 > 0.0 ? "hcr_fail" : "hcr_pass"))
        << contact.text.toStdString();
}

} // namespace

// A mild, a moderate and a severe right-back flattening (CVAI about 4, 8 and 12 %), each by
// clicks from the cranial step to the approved export and its report, with a 3 mm wall: one
// CVAI for the head wherever it is shown, the exported helmet closed with every vent through
// its wall, the wall measured along 50 rays, the growth space left where the zones say, and
// the report's measured rows those of the validate page.
TEST_P(HelmetThreeHeadsEndToEnd, EveryStepToAnApprovedExportAndItsReport)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    const Flattening head = GetParam();
    QTemporaryDir files;
    const std::string email = std::string("helmet-three-heads-") + head.name + "@clinic.test";
    Outcome out;
    RoadOptions options;
    options.threeHeads = true;
    options.wallMm = 3.0;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, head.share, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);

    // One CVAI: the head measure of the scan against the exact outline, and the same figure on
    // the cranial page and in the target's message.
    const double exact = fendral::test::plagiocephalicOutlineMeasures(head.share, 1.0).cvai;
    EXPECT_NEAR(out.productCvai, exact, 0.5);
    EXPECT_NEAR(firstNumber(out.headerCvai), out.productCvai, 0.051) << out.headerCvai.toStdString();
    const QString message = out.targetMessage.mid(out.targetMessage.indexOf(QStringLiteral("CVAI")));
    EXPECT_NEAR(firstNumber(message), out.productCvai, 0.051) << out.targetMessage.toStdString();

    // The vents: every one laid out goes through the wall and the shell stays closed.
    ASSERT_FALSE(out.ventPreviews.empty());
    ASSERT_TRUE(out.ventPreviews.back().ok) << out.ventPreviews.back().statusKey;
    const int vents = out.ventPreviews.back().holeCount;
    EXPECT_GT(vents, 0);
    ASSERT_FALSE(out.ventCuts.empty());
    EXPECT_TRUE(out.ventCuts.back().ok) << out.ventCuts.back().statusKey;
    EXPECT_EQ(out.ventCuts.back().holesCut, vents) << "the cut left vents of the layout out";
    EXPECT_TRUE(out.shellClosedAfterVents);
    EXPECT_EQ(out.shellEulerAfterVents, out.shellEulerBeforeVents - 2 * vents);

    // The export read back: closed, manifold, consistently wound pieces; the vents are handles
    // of the shell's pieces.
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    EXPECT_EQ(out.helmetFile.openEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.nonManifoldEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.wronglyWoundEdges, 0) << out.helmetFile.text();
    ASSERT_GE(out.helmetPieces.size(), 3u) << "front, back and the locks";
    expectTheGateCountedThePiecesTheDesignMade(out);
    expectTheGateNamedTheFilesWall(out);
    expectThePagesWallIsTheExportedOnes(out);
    for (const fendral::test::StlSolidCounts& piece : out.helmetPieces)
        EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
    long long handles = 0;
    for (long long genus : out.pieceGenus)
        handles += genus;
    EXPECT_EQ(handles, vents);

    // The wall, 3 mm as typed, at 50 points of the skin.
    EXPECT_EQ(out.wallSamples.size(), 50u);
    for (double wall : out.wallSamples)
        EXPECT_NEAR(wall, 3.0, 0.2);

    // Growth space: where the zones let the head grow, the shell's inner skin keeps the foam
    // and the room the zones planned from it, within a millimetre. That room is the passive
    // band's (growth plus clearance) where the growth is large; at the growth band's lower edge
    // (about 2.9 mm of growth) the zones blend it with the holding clearance and smooth it, to
    // about 5.4 mm.
    if (head.growthSpace)
        EXPECT_GT(out.growthSamples, 0);
    EXPECT_LE(out.largestGrowthRoomShortfallMm, 1.0) << out.growthSamples << " growth points";
    EXPECT_GE(out.smallestGrowthRoomMm, out.linerMm + out.passiveMinMm - 1.5) << out.growthSamples << " growth points";

    // The report: every measured row of the validate page filled, with the page's numbers.
    ASSERT_TRUE(out.reportWritten);
    ASSERT_EQ(out.pageValues.size(), 8);
    expectThePagesPartsAreTheFiles(out);
    for (int row = 0; row < out.pageValues.size(); ++row) {
        // The wall row names its criterion after the measure: the measure is compared.
        const QString value = row == 2 ? out.pageValues[row].section(QStringLiteral(" ("), 0, 0) : out.pageValues[row];
        EXPECT_NE(value, QStringLiteral("\u2014")) << "a measured row of the validate page is empty";
        for (const QString& number : numbersIn(value))
            EXPECT_TRUE(out.reportText.contains(number)) << number.toStdString() << " of " << value.toStdString();
    }

    expectEveryFitWarningOnThePageAndInTheReport(out);
    expectTheDonningAndContactRowsOfTheFile(out);
    // The shell step weighed the cavity against the head and its three weeks of growth, and the
    // 10 mm liner leaves room for both.
    EXPECT_TRUE(out.validated.cavityVolumeChecked);
    EXPECT_TRUE(out.validated.cavityVolumeOk);

    // The contact rows against this test's own measure of the file: the area of the head inside
    // the helmet's material is the contact area the page names (to a tenth of a cm²), and no
    // head point comes nearer to the file than the foam liner (which the file's inner skin lies
    // behind) and the least clearance the page names from it, within a millimetre (the fit
    // measures the liner against the target, this test the file against the scan).
    ASSERT_GE(out.headAreaInsideHelmetCm2, 0.0);
    EXPECT_NEAR(out.headAreaInsideHelmetCm2, firstNumber(out.pageValues[5]), 0.1) << out.pageValues[5].toStdString();
    EXPECT_GE(out.headNearestToHelmetMm, out.linerMm + firstNumber(out.pageValues[3]) - 1.0)
        << out.pageValues[3].toStdString();
    std::printf("%s: the head inside the file %.2f cm2, nearest to it %.2f mm (page: %s, %s)\n", head.name,
                out.headAreaInsideHelmetCm2, out.headNearestToHelmetMm, out.pageValues[5].toUtf8().constData(),
                out.pageValues[3].toUtf8().constData());

    const auto [thinnest, thickest] = std::minmax_element(out.wallSamples.begin(), out.wallSamples.end());
    std::printf(
        "%s: CVAI exact %.2f, head measure %.2f, page %s, message %.1f; %d vents; wall %.3f-%.3f mm at %zu "
        "rays; growth room %.2f mm at %d points (liner %.1f + passive %.1f), at most %.2f mm short of the planned; "
        "page: %s\n",
        head.name, exact, out.productCvai, out.headerCvai.toUtf8().constData(), firstNumber(message), vents,
        out.wallSamples.empty() ? 0.0 : *thinnest, out.wallSamples.empty() ? 0.0 : *thickest, out.wallSamples.size(),
        out.smallestGrowthRoomMm, out.growthSamples, out.linerMm, out.passiveMinMm, out.largestGrowthRoomShortfallMm,
        out.pageValues.join(QStringLiteral(" | ")).toUtf8().constData());
}

INSTANTIATE_TEST_SUITE_P(Heads, HelmetThreeHeadsEndToEnd,
                         ::testing::Values(Flattening{"Mild", 0.0887, false}, Flattening{"Moderate", 0.1708, true},
                                           Flattening{"Severe", 0.2473, true}),
                         [](const ::testing::TestParamInfo<Flattening>& info) { return std::string(info.param.name); });

// The growth band typed on the zones page as 3 mm, half its default, by clicks to the approved
// export and its report: the fit warns (the load the narrower room leaves), the validate page
// names each warning and its banner asks for them to be reviewed instead of saying all checks
// passed, a warning does not block the export, and the report's row for each says Warning.
TEST(HelmetPipelineCropLidEndToEnd, ANarrowGrowthBandIsAWarningOnTheValidatePageAndInTheReport)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const std::string email = "helmet-narrow-growth@clinic.test";
    Outcome out;
    RoadOptions options;
    options.threeHeads = true;
    options.wallMm = 3.0;
    options.growthBandMm = 3.0;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, 0.1708, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);

    ASSERT_TRUE(out.validated.fitPresent);
    ASSERT_GE(out.validated.fitWarningCount(), 1) << "the narrow band left the fit without a warning";
    EXPECT_FALSE(out.fitWarningsShown.isEmpty());
    EXPECT_FALSE(out.readinessBanner.contains(core::Lang::s("hsd_validate_ready")))
        << out.readinessBanner.toStdString();
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    ASSERT_TRUE(out.reportWritten);
    EXPECT_FALSE(out.reportText.simplified().contains(cr::reportText(cr::currentLang(), "hcr_ready_banner")));
    expectEveryFitWarningOnThePageAndInTheReport(out);
    expectTheDonningAndContactRowsOfTheFile(out);
}

namespace {

// The volume (cm³) a dome-shaped surface encloses on the crown side of a plane, by this test's
// own columns: a grid of half-millimetre squares over the plane, each column running from the
// plane along its normal, inside the surface between its crossings in turns counted from the
// farthest (an overhang's underside is crossed twice).
double volumeAbovePlaneCc(vtkPolyData* surface, const std::array<double, 3>& origin,
                          const std::array<double, 3>& normal)
{
    double n[3] = {normal[0], normal[1], normal[2]};
    vtkMath::Normalize(n);
    double u[3];
    double v[3];
    vtkMath::Perpendiculars(n, u, v, 0.0);
    double lowU = 1e300, highU = -1e300, lowV = 1e300, highV = -1e300, reach = 0.0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        if (vtkMath::Dot(d, n) <= 0.0)
            continue;
        lowU = std::min(lowU, vtkMath::Dot(d, u));
        highU = std::max(highU, vtkMath::Dot(d, u));
        lowV = std::min(lowV, vtkMath::Dot(d, v));
        highV = std::max(highV, vtkMath::Dot(d, v));
        reach = std::max(reach, vtkMath::Dot(d, n));
    }
    vtkNew<vtkOBBTree> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const double step = 0.5;
    double volume = 0.0;
    vtkNew<vtkPoints> crossings;
    for (double a = lowU + step / 2.0; a < highU; a += step) {
        for (double b = lowV + step / 2.0; b < highV; b += step) {
            double from[3];
            double to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = origin[k] + a * u[k] + b * v[k];
                to[k] = from[k] + (reach + 5.0) * n[k];
            }
            crossings->Reset();
            locator->IntersectWithLine(from, to, crossings, nullptr);
            std::vector<double> along;
            for (vtkIdType k = 0; k < crossings->GetNumberOfPoints(); ++k) {
                double x[3];
                crossings->GetPoint(k, x);
                const double d[3] = {x[0] - from[0], x[1] - from[1], x[2] - from[2]};
                along.push_back(vtkMath::Dot(d, n));
            }
            std::sort(along.begin(), along.end());
            along.erase(std::unique(along.begin(), along.end(), [](double a, double b) { return b - a < 1e-6; }),
                        along.end());
            // Outside beyond the last crossing, and in and out by turns towards the plane.
            double inside = 0.0;
            for (std::size_t k = along.size(); k > 0; k -= std::min<std::size_t>(k, 2))
                inside += along[k - 1] - (k >= 2 ? along[k - 2] : 0.0);
            volume += inside * step * step;
        }
    }
    return volume / 1000.0;
}

struct BandsCase {
    const char* name;
    bool tightestBands; // otherwise the zones page's defaults
    bool holdsGrowth;
};

class HelmetCavityEndToEnd : public ::testing::TestWithParam<BandsCase> { };

} // namespace

// The shell step by clicks on a scan-like head open at the neck, with the zones page's bands as
// it opens and with all four of them typed as low as the page allows (the holding band at half
// a millimetre, the growth band at one: the foam then lies about 1 mm off the target, the least
// the liner step leaves, and the target grows only where the head is flat). The inner-volume check weighs the room
// inside the foam against the head and three weeks of its growth estimated from its circumference: the default helmet
// holds it, the tight one does not, and then the shell page names the cavity and the volume it
// needed, the shell step is failed with that reason and manufacturing is blocked. The cavity
// and the head are measured again by this test's own columns over the plane that closed them.
TEST_P(HelmetCavityEndToEnd, TheInnerVolumeCheckWeighsTheRoomInsideTheFoamAgainstTheHeadAndItsGrowth)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    const BandsCase& c = GetParam();
    QTemporaryDir files;
    const std::string email = std::string("helmet-cavity-") + c.name + "-e2e@clinic.test";
    Outcome out;
    RoadOptions options;
    options.endAtShell = true;
    options.tightestBands = c.tightestBands;
    const ::testing::AssertionResult ran = fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, 0.05, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, options); },
        out.failures);
    ASSERT_TRUE(ran);
    ASSERT_FALSE(out.builds.empty());
    const tools::helmet::ShellBuildFinishedEvent& built = out.builds.back();
    ASSERT_TRUE(built.success);
    ASSERT_TRUE(built.cavityChecked) << "the check was not made";
    EXPECT_EQ(built.cavityHoldsGrowth, c.holdsGrowth)
        << "cavity " << built.cavityVolumeCc << " cm3, needed " << built.requiredVolumeCc << " cm3";

    // This test's own measure: the room inside the foam and the head on the crown side of the
    // plane, and the growth of three weeks from the head's circumference as the design has it.
    ASSERT_TRUE(out.contactSurface && out.headSurface);
    const double cavity = volumeAbovePlaneCc(out.contactSurface, built.cavityPlaneOrigin, built.cavityPlaneNormal);
    const double head = volumeAbovePlaneCc(out.headSurface, built.cavityPlaneOrigin, built.cavityPlaneNormal);
    ASSERT_TRUE(out.afterShell.calvariaMetrics.valid);
    const double circumferenceCm = out.afterShell.calvariaMetrics.circumference / 10.0;
    const double needed = head * (1.0 + 21.0 / 30.4375 / circumferenceCm * 3.0);
    std::printf("%s: cavity %.1f cm3 (own measure %.1f), needed %.1f cm3 (own measure %.1f, head %.1f, "
                "circumference %.1f cm)\n",
                c.name, built.cavityVolumeCc, cavity, built.requiredVolumeCc, needed, head, circumferenceCm);
    EXPECT_NEAR(built.cavityVolumeCc, cavity, 0.01 * cavity);
    EXPECT_NEAR(built.requiredVolumeCc, needed, 0.01 * needed);
    EXPECT_EQ(cavity >= needed, c.holdsGrowth);

    const QString failed = core::Lang::s("hsd_shell_check_cavity")
                               .arg(core::measure::formatVolumeWithUnit(built.cavityVolumeCc),
                                    core::measure::formatVolumeWithUnit(built.requiredVolumeCc));
    const QStringList blockers = out.afterShell.blockerTexts();
    EXPECT_TRUE(out.shellStatusOnScreen);
    EXPECT_TRUE(out.afterShell.cavityVolumeChecked);
    EXPECT_EQ(out.afterShell.cavityVolumeOk, c.holdsGrowth);
    if (c.holdsGrowth) {
        EXPECT_FALSE(out.shellStatus.contains(failed)) << out.shellStatus.toStdString();
        EXPECT_TRUE(out.shellStepDone) << out.shellStepFailure.toStdString();
        EXPECT_FALSE(blockers.contains(core::Lang::s("hel_blk_shell_volume"))) << blockers.join('|').toStdString();
    } else {
        EXPECT_TRUE(out.shellStatus.contains(failed)) << out.shellStatus.toStdString();
        EXPECT_FALSE(out.shellStepDone) << "the shell step passed a helmet too small for the head";
        EXPECT_TRUE(out.shellStepFailure.contains(failed)) << out.shellStepFailure.toStdString();
        EXPECT_TRUE(blockers.contains(core::Lang::s("hel_blk_shell_volume"))) << blockers.join('|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, HelmetCavityEndToEnd,
                         ::testing::Values(BandsCase{"Default", false, true}, BandsCase{"Tightest", true, false}),
                         [](const ::testing::TestParamInfo<BandsCase>& info) { return std::string(info.param.name); });

} // namespace helmet_pipeline_crop_lid_e2e
