// A clinician makes a helmet from a noisy head-like scan, by clicks, after clicking the ear
// and nasion landmarks and aligning the scan. Either a ten-point circle around the crown parts
// the scan in two and Confirm keeps the crown, and the lid step says that its split needs a
// band cut at both edges and leaves the cap alone; or the helmet trim line and its crown
// circle cut the band, and the lid step cuts it in two with its locks. Then the hole step
// lays out and cuts its vent holes and the volume step adds the wall. Every hole must still go
// through the closed shell: each is one handle of its surface. The approved helmet's report is
// printed from the validate page and read back. Pictures come from the X screen.
#include "CranialReportDialogs.h"
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellWallThickness.h"
#include "geometry/volume/LockPartsSolid.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/PdfReading.h"
#include "support/ScreenPicture.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/helmet/CranialDeformityBridge.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/LidSeatEvents.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkExtractCells.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSTLReader.h>
#include <vtkStaticCellLocator.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <iostream>
#include <string>
#include <vector>

namespace helmet_crop_hole_volume_e2e {

using namespace fendral;
using namespace fendral::app;
namespace shell = fendral::tools::shellfeatures;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* window, const char* name)
{
    return fendral::test::grabScreen(window, QStringLiteral("helmet_crop_holes_volume_e2e_") + QLatin1String(name));
}

// The topology of a mesh the steps handed over.
struct Topology {
    int shells = 0;
    corpus::EdgeCounts edges;
    std::int64_t euler = 0;
    int boundaryLoops = 0;

    // Through-openings of an open surface: its boundary loops besides each piece's own rim.
    int openings() const { return boundaryLoops - shells; }
    // Handles of a closed surface, summed over its pieces.
    std::int64_t handles() const { return (2 * shells - euler) / 2; }
};

Topology topologyOf(vtkPolyData* mesh)
{
    Topology t;
    if (!mesh)
        return t;
    t.shells = corpus::countShells(mesh);
    t.edges = corpus::countEdges(mesh);
    t.euler = corpus::eulerCharacteristic(mesh);
    if (t.edges.boundary == 0)
        return t; // no rims (and VTK's edge filter fails to allocate on the 1.8M-triangle shell)
    vtkNew<vtkFeatureEdges> rims;
    rims->SetInputData(mesh);
    rims->BoundaryEdgesOn();
    rims->FeatureEdgesOff();
    rims->ManifoldEdgesOff();
    rims->NonManifoldEdgesOff();
    vtkNew<vtkPolyDataConnectivityFilter> loops;
    loops->SetInputConnection(rims->GetOutputPort());
    loops->SetExtractionModeToAllRegions();
    loops->Update();
    t.boundaryLoops = loops->GetNumberOfExtractedRegions();
    return t;
}

// What the test's own reading finds in the written helmet file.
struct HelmetFileReadBack {
    Topology topology;
    double volumeCc = 0.0;
    bool wallValid = false;
    double wallMm = 0.0;
    double crownWallMm = 0.0;
    int crownWallSamples = 0;
};

struct Outcome {
    std::vector<std::string> failures;
    int landmarksPlaced = 0;
    bool aligned = false;
    // The alignment step's mark with the three landmarks placed, and once Align moved the head.
    bool alignDoneWithLandmarksOnly = true;
    bool alignDoneAfterAlign = false;
    fendral::test::CrownCut crop;
    Topology cropped;
    int bandPieces = 0;
    std::vector<shell::HsdLidSeamReadyEvent> lidPreviews;
    std::vector<shell::HsdLidSeamCutFinishedEvent> lidCuts;
    QString lidText;
    bool lidApplyEnabled = true;
    Topology lidded;
    std::vector<shell::HsdHolePreviewReadyEvent> previews;
    std::vector<shell::HsdHoleApplyFinishedEvent> applied;
    Topology holed;
    // The volume step stopped by Cancel once its build was under way (crown circle road).
    int percentAtCancel = -1;
    double cancelSeconds = -1.0; // from the Cancel click to Apply taking clicks again
    QString cancelledText;
    bool cancelLeftTheCropAsItWas = false;
    bool cancelMarkedVolume = true;
    bool cancelGreenedTheStep = true;
    bool cancelButtonGone = false;
    QString volumeText;
    bool volumeMarked = false;
    bool volumeStepDone = false;
    Topology solid;
    double viewChangedByVolume = 0.0;
    // The validate step (trim-line road only).
    QString validateBanner;
    QString exportRefusal;
    std::string approvedById;
    QString approvedByText;
    std::vector<Topology> lockFiles;
    std::vector<fendral::test::StlSolidCounts> lockSolids;
    std::vector<std::int64_t> lockCrossingPairs;
    QStringList lockQuestions;
    QStringList helmetQuestions;
    QString locksStatus;
    // The helmet road: the deformity group and the helmet target before the crop, and the
    // helmet itself written at the validate step.
    int deformityGroup = -1;
    QString stepAfterDeformity;
    bool targetCommitted = false;
    Topology target;
    bool railMeasured = false;
    int mainParts = 0;
    int lockParts = 0;
    QString partsText;
    bool exportReady = false;
    QStringList blockersLeft;
    bool helmetWritten = false;
    QString helmetStatus;
    HelmetFileReadBack helmetFile;
    double helmetShellVolumeCc = 0.0;
    double measuredWallMm = 0.0;
    std::int64_t helmetFileCrossingPairs = -1;
    // The report printed from the validate page's report button.
    QString wallShown; // the thinnest wall the page shows, with its unit
    double scanCephalicIndex = 0.0; // the design's measure of the scan
    bool scanMeasured = false;
    bool reportProgressShown = false;
    bool reportWritten = false;
    QString reportStatus;
    QString reportText;
    int reportPages = -1;
    int reportPagesRendered = 0;
};

// The oriented solid of a shell, false when it has no triangles.
bool orientedSolid(vtkPolyData* mesh, tools::helmet::validation::OrientedShellMesh& oriented)
{
    namespace validation = tools::helmet::validation;
    const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(mesh);
    return cleaned && validation::orientShellComponents(cleaned, oriented);
}

// After alignment, by clicks: the deformity card's suggested group is confirmed, which goes on
// to the cranial step; there Build makes the helmet target and Confirm commits it as the
// working mesh.
bool confirmDeformityAndTarget(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    QQuickWidget* chrome = state.vtkWidget ? state.vtkWidget->chromeOverlay() : nullptr;
    auto* deformity =
        qobject_cast<tools::CranialDeformityBridge*>(fendral::test::chromeObject(state.vtkWidget, "cranialDeformity"));
    if (!chrome || !deformity) {
        why = "the 3D view has no chrome or no deformity bridge";
        return false;
    }
    if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_deformity"), &why))
        return false;
    if (!waitUntil([&] { return deformity->valid(); }, 60000)) {
        why = "the deformity card never got the head's measures";
        return false;
    }
    settle(400);
    out.deformityGroup = deformity->predictedGroup();
    if (!fendral::test::clickChromeItem(chrome,
                                        QStringLiteral("workspace.chrome.deformity.group%1").arg(out.deformityGroup))) {
        why = "no card of the suggested group " + std::to_string(out.deformityGroup);
        return false;
    }
    settle(300);
    screenshot(window, "target_1_deformity");
    if (!fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.deformity.confirm"))) {
        why = "no Confirm button on the deformity card";
        return false;
    }
    waitUntil([&] { return state.workspace->model()->currentStepKey() != QLatin1String("hsd_deformity"); }, 10000);
    out.stepAfterDeformity = state.workspace->model()->currentStepKey();
    auto* panel = window->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, 120000)) {
        why = "the cranial step never measured the head";
        return false;
    }
    settle(500);
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return panel->commitButton()->isEnabled(); }, 180000)) {
        why = "Build made no helmet target: " + panel->statusLabel()->text().toStdString();
        return false;
    }
    settle(500);
    screenshot(window, "target_2_built");
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    out.targetCommitted = waitUntil([&] { return fendral::test::helmetDesign(state).targetCommitted; }, 60000);
    settle(500);
    if (mesh::Mesh* working = fendral::test::workingMesh(state))
        out.target = topologyOf(working->polyData);
    screenshot(window, "target_3_committed");
    if (!out.targetCommitted)
        why = "Confirm did not commit the helmet target";
    return out.targetCommitted;
}

// On the alignment page, by clicks: both ears at the dome's sides and the nasion in front,
// 5 mm above its rim, then Align.
bool alignTheDome(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HeadAlignmentTool>(window, state, QStringLiteral("head_align"), &why);
    if (!page)
        return false;
    settle(300);
    double box[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(box);
    const double centre[3] = {(box[0] + box[1]) / 2.0, (box[2] + box[3]) / 2.0, box[4]};
    const double rise = 5.0;
    const double across = std::sqrt(100.0 * 100.0 - rise * rise);
    const struct {
        int type;
        double direction[2];
    } landmarks[] = {{3, {-1.0, 0.0}}, {4, {1.0, 0.0}}, {5, {0.0, 1.0}}};
    const double up[3] = {0.0, 0.0, 1.0};
    for (const auto& landmark : landmarks) {
        QTest::mouseClick(page->landmarkButton(landmark.type), Qt::LeftButton);
        settle(100);
        const double at[3] = {centre[0] + across * landmark.direction[0], centre[1] + across * landmark.direction[1],
                              centre[2] + rise};
        const double normal[3] = {landmark.direction[0], landmark.direction[1], rise / 100.0};
        if (!fendral::test::clickHeadLandmark(state, at, normal, up)) {
            why = "landmark " + std::to_string(landmark.type) + " was not placed";
            return false;
        }
        settle(200);
    }
    out.landmarksPlaced = static_cast<int>(state.meshModule->headMarkerHandler()->markers.size());
    out.alignDoneWithLandmarksOnly = state.workspace->model()->isStepDone(QStringLiteral("head_align"));
    screenshot(window, "align_1_landmarks");
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    out.aligned = waitUntil([&] { return fendral::test::workingCoordinates(state) != scan; }, 30000);
    settle(500);
    out.alignDoneAfterAlign = state.workspace->model()->isStepDone(QStringLiteral("head_align"));
    screenshot(window, "align_2_aligned");
    return true;
}

// On the crop step: the helmet trim line from the ear landmarks, with its crown circle, cuts
// the band between them; the band (the piece reaching highest, the crown being gone) is kept.
bool cropTheBandByTheTrimLine(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    fendral::test::CropStep step;
    if (!fendral::test::goToCropStep(state, window, step, why))
        return false;
    QPushButton* line = step.page->helmetToggle();
    if (!waitUntil([&] { return line->isVisible() && line->isEnabled(); }, 30000)) {
        why = "the crop page shows no helmet trim line button";
        return false;
    }
    QTest::mouseClick(line, Qt::LeftButton);
    if (!waitUntil([&] { return step.handler->loopClosed() && step.handler->circleActive(); }, 30000)) {
        why = "the trim line and its crown circle did not reach the crop";
        return false;
    }
    settle(300);
    screenshot(window, "band_1_trim_line");
    if (!fendral::test::applyCrop(step.page, &why))
        return false;
    out.bandPieces = step.handler->pieceCount();
    int band = 0;
    for (int k = 0; k < out.bandPieces; ++k) {
        if (step.handler->piece(k)->GetBounds()[5] > step.handler->piece(band)->GetBounds()[5])
            band = k;
    }
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    for (int k = 0; k < out.bandPieces && step.handler->selectedIndex() != band; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    screenshot(window, "band_2_band_chosen");
    QTest::mouseClick(step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
                      Qt::LeftButton);
    waitUntil([&] { return !step.page->selectionShown(); }, 30000);
    settle(300);
    return true;
}

// Export Locks by a click, "kask.stl" typed into the save dialog in the folder; both lock
// files found there are read back. False when the dialog did not take the name.
bool exportLocks(ui::HelmetValidateExportTool* page, AppShellWindow* window, const QTemporaryDir& folder,
                 const char* picture, Outcome& out)
{
    bool answered = false;
    fendral::test::answerNextFileDialog(folder.filePath(QStringLiteral("kask.stl")), QStringLiteral("STL"), &answered);
    // Each lock is written as its printed parts, which the export gate passes without a
    // question; a question it did ask is kept (and answered, so the road goes on).
    QPointer<QTimer> gateWatch =
        fendral::test::answerQuestionsInTurn({QMessageBox::Yes, QMessageBox::Yes}, &out.lockQuestions, 60000);
    QTest::mouseClick(page->exportLocksButton(), Qt::LeftButton);
    delete gateWatch.data();
    settle(300);
    out.locksStatus = page->statusLabel()->text();
    screenshot(window, picture);
    for (const char* name : {"kask_kilit_sag.stl", "kask_kilit_sol.stl"}) {
        const QString path = folder.filePath(QLatin1String(name));
        if (!QFileInfo::exists(path))
            continue;
        vtkNew<vtkSTLReader> reader;
        reader->SetFileName(path.toLocal8Bit().constData());
        reader->Update();
        out.lockFiles.push_back(topologyOf(reader->GetOutput()));
        out.lockSolids.push_back(fendral::test::readStlSolid(path.toStdString()));
        out.lockCrossingPairs.push_back(mesh::detectSelfIntersections(reader->GetOutput(), {}).intersectingPairs);
    }
    return answered;
}

// The validate step, by clicks: the page says why the helmet may not be made yet (this road
// builds no helmet target), Export Helmet STL is refused with that list, the approval is
// recorded for the signed-in user, and Export Locks writes both lock parts beside the name
// typed into the save dialog.
bool validateAndExportLocks(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetValidateExportTool>(
        window, state, QStringLiteral("hsd_validate_export"), &why);
    if (!page)
        return false;
    settle(300);
    screenshot(window, "validate_1_page");
    out.validateBanner = page->readinessBanner()->text();
    QString asked;
    fendral::test::answerNextQuestion(Qt::Key_Return, &asked);
    QTest::mouseClick(page->exportHelmetButton(), Qt::LeftButton);
    out.exportRefusal = asked;
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox()), Qt::LeftButton);
    settle(300);
    out.approvedById = fendral::test::helmetDesign(state).approvedById;
    out.approvedByText = page->approvedByLabel()->isVisible() ? page->approvedByLabel()->text() : QString();
    screenshot(window, "validate_2_approved");

    QTemporaryDir folder;
    const bool answered = exportLocks(page, window, folder, "validate_3_locks", out);
    if (!answered)
        why = "the save dialog of the locks did not take the name";
    return answered;
}

struct CrownWall {
    double mm = 0.0;
    int samples = 0;
};

// The wall at the crown side of the helmet: from the outer skin of the band's top (between 8
// and 25 mm below its highest point, above the rim there), the distance to the nearest
// triangle of the inner skin; the median over the samples outside the lock seats.
CrownWall measureCrownWall(const tools::helmet::validation::OrientedShellMesh& shell,
                           const std::vector<tools::helmet::LidSeatBox>& seats)
{
    vtkPolyData* mesh = shell.mesh;
    double box[6];
    mesh->GetBounds(box);
    const double centre[3] = {(box[0] + box[1]) / 2.0, (box[2] + box[3]) / 2.0, (box[4] + box[5]) / 2.0};
    const auto radialShare = [&](vtkIdType cell, double c[3]) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(cell, count, ids);
        c[0] = c[1] = c[2] = 0.0;
        for (vtkIdType k = 0; k < count; ++k) {
            double p[3];
            mesh->GetPoint(ids[k], p);
            for (int i = 0; i < 3; ++i)
                c[i] += p[i] / static_cast<double>(count);
        }
        const double r[3] = {c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]};
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const auto& n = shell.triangleNormals[static_cast<std::size_t>(cell)];
        return length > 0.0 ? (r[0] * n[0] + r[1] * n[1] + r[2] * n[2]) / length : 0.0;
    };
    vtkNew<vtkIdList> innerCells;
    std::vector<std::array<double, 3>> outerSamples;
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        double c[3];
        const double share = radialShare(cell, c);
        if (share < -0.7) {
            innerCells->InsertNextId(cell);
        } else if (share > 0.8 && c[2] < box[5] - 8.0 && c[2] > box[5] - 25.0 &&
                   std::none_of(seats.begin(), seats.end(), [&](const auto& seat) { return seat.contains(c); })) {
            outerSamples.push_back({c[0], c[1], c[2]});
        }
    }
    vtkNew<vtkExtractCells> inner;
    inner->SetInputData(mesh);
    inner->SetCellList(innerCells);
    inner->Update();
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(inner->GetOutput());
    locator->BuildLocator();
    std::vector<double> walls;
    for (std::size_t k = 0; k < outerSamples.size(); k += 7) {
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(outerSamples[k].data(), closest, cell, subId, distance2);
        walls.push_back(std::sqrt(distance2));
    }
    CrownWall crown;
    crown.samples = static_cast<int>(walls.size());
    if (walls.empty())
        return crown;
    std::nth_element(walls.begin(), walls.begin() + static_cast<std::ptrdiff_t>(walls.size() / 2), walls.end());
    crown.mm = walls[walls.size() / 2];
    return crown;
}

vtkSmartPointer<vtkPolyData> readStl(const std::string& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput();
}

HelmetFileReadBack readBackHelmetFile(const std::string& path, const std::vector<tools::helmet::LidSeatBox>& seats)
{
    HelmetFileReadBack read;
    const vtkSmartPointer<vtkPolyData> file = readStl(path);
    read.topology = topologyOf(file);
    tools::helmet::validation::OrientedShellMesh oriented;
    if (!orientedSolid(file, oriented))
        return read;
    read.volumeCc = tools::helmet::validation::orientedMeshVolumeCc(oriented);
    const auto wall = tools::helmet::validation::measureWallThickness(oriented, seats);
    read.wallValid = wall.valid;
    read.wallMm = wall.thinnestMm;
    const CrownWall crown = measureCrownWall(oriented, seats);
    read.crownWallMm = crown.mm;
    read.crownWallSamples = crown.samples;
    return read;
}

// The report button of the validate page, by clicks: the patient form is filled and saved, the
// PDF named in the save dialog, and the progress window pictured once it is done; the PDF is read
// back (pdftotext) and its pages rendered (pdftoppm) into the test artefacts.
void printReportByClicks(WorkspaceState& state, ui::HelmetValidateExportTool* page, AppShellWindow* window,
                         const QTemporaryDir& folder, Outcome& out)
{
    out.wallShown = page->wallValue()->text().section(QStringLiteral(" ("), 0, 0);
    const auto design = fendral::test::helmetDesign(state);
    out.scanMeasured = design.calvariaMetrics.valid;
    out.scanCephalicIndex = design.calvariaMetrics.cephalicIndex;
    const QString pdf = folder.filePath(QStringLiteral("kask_raporu.pdf"));
    const QString artefact = QStringLiteral("helmet_crop_holes_volume_e2e_report");
    fendral::test::answerPatientAndFile(window, QStringLiteral("Deniz Kaya"), pdf, artefact);
    QTest::mouseClick(page->reportButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(window, 180000);
    out.reportProgressShown = progress != nullptr;
    if (!progress)
        return;
    settle(300);
    screenshot(window, "report_2_written");
    out.reportWritten = progress->openFileButton()->isVisible() && QFileInfo::exists(pdf);
    progress->closeButton()->click();
    settle(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    out.reportStatus = page->statusLabel()->text();
    out.reportPages = fendral::test::pdfPageCount(pdf);
    out.reportText = fendral::test::pdfRawText(pdf);
    const QString prefix = fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page");
    QFile::remove(fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral(".pdf"));
    QFile::copy(pdf, fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral(".pdf"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
    out.reportPagesRendered =
        QDir(fendral::test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
}

// The validate step of a helmet with a committed target, by clicks: the shell measured after
// the volume step, the checklist ticked, the sutures confirmed and the design approved; then
// Export Helmet STL and Export Locks write beside the name typed into the save dialog, the
// helmet file is read back and the report is printed from the page.
bool validateAndExportHelmet(WorkspaceState& state, AppShellWindow* window,
                             const std::vector<tools::helmet::LidSeatBox>& seats, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetValidateExportTool>(
        window, state, QStringLiteral("hsd_validate_export"), &why);
    if (!page)
        return false;
    out.railMeasured = waitUntil([&] { return fendral::test::helmetDesign(state).railMeasured; }, 300000);
    settle(500);
    screenshot(window, "helmet_1_measured");
    const auto measured = fendral::test::helmetDesign(state);
    out.mainParts = measured.mainParts;
    out.lockParts = measured.lockParts;
    out.measuredWallMm = measured.shellMinWallMm;
    out.helmetShellVolumeCc = measured.materialVolumeCc;
    out.partsText = page->partsValue()->text();
    fendral::test::tickChecklistAndApprove(page);
    out.approvedByText = page->approvedByLabel()->isVisible() ? page->approvedByLabel()->text() : QString();
    screenshot(window, "helmet_2_approved");
    const auto approved = fendral::test::helmetDesign(state);
    out.approvedById = approved.approvedById;
    out.exportReady = approved.isExportReady();
    out.blockersLeft = approved.blockerTexts();
    out.validateBanner = page->readinessBanner()->text();

    QTemporaryDir folder;
    const QString helmetPath = folder.filePath(QStringLiteral("kask.stl"));
    bool answered = false;
    out.helmetWritten = fendral::test::exportHelmetStl(page, helmetPath, out.exportReady, &out.helmetQuestions,
                                                       &out.exportRefusal, &answered);
    if (out.exportReady)
        out.helmetStatus = page->statusLabel()->text();
    screenshot(window, "helmet_3_exported");
    // The written file is read back on threads of its own while the report and the locks are
    // made by clicks: they touch only the file, and one after the other they took longer than
    // the report and the locks together.
    std::future<HelmetFileReadBack> fileChecks;
    std::future<std::int64_t> fileCrossings;
    if (out.helmetWritten) {
        const std::string path = helmetPath.toLocal8Bit().toStdString();
        fileChecks = std::async(std::launch::async, [path, seats] { return readBackHelmetFile(path, seats); });
        fileCrossings = std::async(
            std::launch::async, [path] { return mesh::detectSelfIntersections(readStl(path), {}).intersectingPairs; });
    }

    printReportByClicks(state, page, window, folder, out);
    const bool locksWritten = exportLocks(page, window, folder, "helmet_4_locks", out);

    if (fileChecks.valid())
        out.helmetFile = fileChecks.get();
    if (fileCrossings.valid())
        out.helmetFileCrossingPairs = fileCrossings.get();
    if (locksWritten)
        return true;
    why = "the save dialog of the locks did not take the name";
    return false;
}

enum class Road { CrownCircle, TrimLineBand, Helmet };

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, Road road)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* window = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Vava Vuvavi Rodezi"), scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const auto working = [&]() -> vtkPolyData* {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh ? mesh->polyData.GetPointer() : nullptr;
    };
    settle(500);

    if (!alignTheDome(state, window, out, why))
        return fail(why);
    const bool band = road != Road::CrownCircle;
    if (road == Road::Helmet && !confirmDeformityAndTarget(state, window, out, why))
        return fail(why);
    if (band ? !cropTheBandByTheTrimLine(state, window, out, why)
             : !fendral::test::cutAroundTheCrown(state, window, QStringLiteral("helmet_crop_holes_volume_e2e_crop_"),
                                                 out.crop, why))
        return fail(why);
    out.cropped = topologyOf(working());
    if (road == Road::Helmet)
        std::cout << "[ note ] target: " << out.target.shells << " shells, " << out.target.edges.boundary
                  << " open edges, " << out.target.edges.nonManifold << " non-manifold, euler " << out.target.euler
                  << ", rims " << out.target.boundaryLoops << "; cropped: " << out.bandPieces << " pieces, kept "
                  << out.cropped.shells << " shells, euler " << out.cropped.euler << ", rims "
                  << out.cropped.boundaryLoops << std::endl;

    core::EventBus* bus = state.context->eventBus;
    const auto previewsId = bus->subscribe<shell::HsdHolePreviewReadyEvent>(
        [&out](shell::HsdHolePreviewReadyEvent& e) { out.previews.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto appliedId = bus->subscribe<shell::HsdHoleApplyFinishedEvent>(
        [&out](shell::HsdHoleApplyFinishedEvent& e) { out.applied.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto lidPreviewId = bus->subscribe<shell::HsdLidSeamReadyEvent>(
        [&out](shell::HsdLidSeamReadyEvent& e) { out.lidPreviews.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto lidCutId = bus->subscribe<shell::HsdLidSeamCutFinishedEvent>(
        [&out](shell::HsdLidSeamCutFinishedEvent& e) { out.lidCuts.push_back(e); },
        core::SubscriptionLifetime::Application);
    std::vector<tools::helmet::LidSeatBox> seats;
    const auto seatsId = bus->subscribe<tools::volume::HsdLidSeatDefinedEvent>(
        [&seats](tools::volume::HsdLidSeatDefinedEvent& e) { seats = tools::helmet::lidSeatBoxesOf(e); },
        core::SubscriptionLifetime::Application);
    const auto done = [&] {
        bus->unsubscribe(seatsId);
        bus->unsubscribe(lidCutId);
        bus->unsubscribe(previewsId);
        bus->unsubscribe(appliedId);
        bus->unsubscribe(lidPreviewId);
        window->close();
    };

    // Clicks the step and waits for its page; false, with the reason kept, when either fails.
    const auto enterStep = [&](const char* stepKey, QWidget* page) {
        if (!fendral::test::clickStep(state, window, QLatin1String(stepKey), &why)) {
            fail(why);
            return false;
        }
        if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
            fail(std::string("the step ") + stepKey + " does not show its page");
            return false;
        }
        settle(300);
        return true;
    };
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    ui::HsdLidTool* lid = toolbox ? toolbox->panelAs<ui::HsdLidTool>(QStringLiteral("hsd_lid")) : nullptr;
    if (!enterStep("hsd_lid", lid))
        return done();
    QTest::mouseClick(lid->previewButton(), Qt::LeftButton);
    waitUntil([&] { return !out.lidPreviews.empty(); }, 60000);
    settle(500);
    screenshot(window, band ? "band_3_lid_preview" : "lid_1_refused");
    out.lidText = lid->statusLabel()->isVisible() ? lid->statusLabel()->text() : QString();
    out.lidApplyEnabled = lid->applyButton()->isEnabled();
    if (band && out.lidApplyEnabled) {
        QTest::mouseClick(lid->applyButton(), Qt::LeftButton);
        waitUntil([&] { return !out.lidCuts.empty(); }, 120000);
        settle(500);
        screenshot(window, "band_4_lid_cut");
    }
    out.lidded = topologyOf(working());
    if (road == Road::Helmet && out.lidCuts.empty()) {
        fail("the lid step did not cut the helmet in two: " + out.lidText.toStdString());
        return done();
    }

    ui::HsdHoleTool* holes = toolbox ? toolbox->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole")) : nullptr;
    if (!enterStep("hsd_hole", holes))
        return done();
    QTest::mouseClick(holes->generateButton(), Qt::LeftButton);
    waitUntil([&] { return !out.previews.empty(); }, 60000);
    settle(500);
    screenshot(window, "hole_1_preview");
    QTest::mouseClick(holes->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !out.applied.empty() && holes->applyButton()->isEnabled(); }, 300000);
    out.holed = topologyOf(working());
    settle(800);
    screenshot(window, "hole_2_applied");

    auto* volume = fendral::test::clickStepPage<ui::VolumeTool>(window, state, QStringLiteral("volume"), &why);
    if (!volume) {
        done();
        return fail(why);
    }
    settle(300);
    const QImage before = screenshot(window, "volume_1_page");
    if (road == Road::CrownCircle) {
        const std::vector<double> holedPoints = fendral::test::workingCoordinates(state);
        QTest::mouseClick(volume->applyButton(), Qt::LeftButton);
        if (!waitUntil([&] { return volume->cancelButton()->isVisible() && volume->progressBar()->value() >= 20; },
                       60000)) {
            done();
            return fail("the volume build showed no progress past its first stage");
        }
        out.percentAtCancel = volume->progressBar()->value();
        screenshot(window, "volume_cancel_1_progress");
        const auto clicked = std::chrono::steady_clock::now();
        QTest::mouseClick(volume->cancelButton(), Qt::LeftButton);
        if (!waitUntil([&] { return volume->applyButton()->isEnabled(); }, 60000)) {
            done();
            return fail("the cancelled volume build did not answer");
        }
        out.cancelSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        settle(300);
        screenshot(window, "volume_cancel_2_cancelled");
        out.cancelledText = volume->statusLabel()->isVisible() ? volume->statusLabel()->text() : QString();
        out.cancelButtonGone = !volume->cancelButton()->isVisible();
        out.cancelLeftTheCropAsItWas = fendral::test::workingCoordinates(state) == holedPoints;
        mesh::Mesh* stillHoled = fendral::test::workingMesh(state);
        out.cancelMarkedVolume = !stillHoled || stillHoled->volumeApplied;
        out.cancelGreenedTheStep = state.workspace->model()->isStepDone(QStringLiteral("volume"));
    }
    QTest::mouseClick(volume->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !volume->applyButton()->isEnabled(); }, 30000)) {
        done();
        return fail("the volume page did not show the running build");
    }
    if (!waitUntil([&] { return volume->applyButton()->isEnabled(); }, 300000)) {
        done();
        return fail("the volume step did not finish");
    }
    settle(800);
    const QImage after = screenshot(window, "volume_2_shell");
    out.viewChangedByVolume =
        fendral::test::changedShare(before, after, fendral::test::deviceRectIn(after, state.vtkWidget));
    out.volumeText = volume->statusLabel()->isVisible() ? volume->statusLabel()->text() : QString();
    mesh::Mesh* solid = fendral::test::workingMesh(state);
    out.volumeMarked = solid && solid->volumeApplied;
    out.volumeStepDone = state.workspace->model()->isStepDone(QStringLiteral("volume"));
    out.solid = topologyOf(working());
    if (road == Road::Helmet ? !validateAndExportHelmet(state, window, seats, out, why)
                             : band && !validateAndExportLocks(state, window, out, why))
        fail(why);
    done();
}

// The hole and volume steps after the crop: the preview laid out holes and Apply cut each of
// them through the helmet; the wall makes closed shells in which every opening the cut left
// still goes through the wall (a handle of the surface): none became a blind dimple.
void expectHolesStayOpenThroughTheWall(const Outcome& out)
{
    ASSERT_EQ(out.previews.size(), 1u);
    const int holes = out.previews.front().holeCount;
    EXPECT_TRUE(out.previews.front().ok) << out.previews.front().statusKey;
    ASSERT_GT(holes, 0) << "the helmet has room for vent holes";
    ASSERT_EQ(out.applied.size(), 1u);
    EXPECT_TRUE(out.applied.front().ok) << out.applied.front().statusKey;
    EXPECT_GE(out.holed.openings(), holes) << "every hole laid out is cut through the helmet";
    if (out.holed.openings() != holes || out.holed.shells != out.lidded.shells)
        std::cout << "[ note ] " << holes << " holes laid out, " << out.holed.openings() << " openings cut, "
                  << out.holed.shells << " pieces\n";

    EXPECT_TRUE(out.volumeMarked) << out.volumeText.toStdString();
    EXPECT_EQ(out.solid.edges.boundary, 0);
    EXPECT_EQ(out.solid.edges.nonManifold, 0);
    EXPECT_EQ(out.solid.euler % 2, 0);
    EXPECT_EQ(out.solid.handles(), out.holed.openings()) << "one handle per opening";
    EXPECT_GT(out.viewChangedByVolume, 0.002) << "the shell shows in the view";
}

// Writes a noisy dome scan from the seed, runs the program on it and drives it: by the crown
// circle, or with band by the helmet trim line.
::testing::AssertionResult runOnNoisyDome(unsigned seed, const std::string& email, Road road, Outcome& out)
{
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("noisy_head_dome.ply"));
    if (!fendral::test::writeNoisyDomeScan(scanPath, seed))
        return ::testing::AssertionFailure() << "the scan could not be written";
    return fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath, road); }, out.failures);
}

// Both lock files read back, by the test's own reader, as the lock's three printed parts:
// closed, consistently wound, outward and without a crossing pair; the export gate found
// nothing to ask about them.
void expectLockFilesAreCleanSolids(const Outcome& out)
{
    ASSERT_EQ(out.lockFiles.size(), 2u) << out.locksStatus.toStdString();
    EXPECT_TRUE(out.lockQuestions.isEmpty()) << out.lockQuestions.join(QStringLiteral(" | ")).toStdString();
    for (std::size_t i = 0; i < out.lockSolids.size(); ++i) {
        const fendral::test::StlSolidCounts& lock = out.lockSolids[i];
        EXPECT_TRUE(lock.read);
        EXPECT_EQ(lock.openEdges, 0) << lock.text();
        EXPECT_EQ(lock.nonManifoldEdges, 0) << lock.text();
        EXPECT_EQ(lock.wronglyWoundEdges, 0) << lock.text();
        EXPECT_EQ(lock.pieces, tools::volume::kLockPrintedParts) << lock.text();
        EXPECT_GT(lock.volumeMm3, 0.0) << lock.text();
        EXPECT_EQ(out.lockFiles[i].edges.boundary, 0);
        EXPECT_EQ(out.lockCrossingPairs[i], 0) << "lock file " << i;
    }
}

} // namespace

TEST(HelmetCropHoleVolumeEndToEnd, CrownCircleKeepsTheCrownAndItsCutHolesStayOpenThroughTheWall)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    Outcome out;
    ASSERT_TRUE(runOnNoisyDome(38u, "helmet-crop-holes-volume-e2e@clinic.test", Road::CrownCircle, out));

    // Alignment: three landmarks by clicks, and Align moves the scan into their frame; the
    // step is done by the Align, not by the landmarks.
    EXPECT_EQ(out.landmarksPlaced, 3);
    EXPECT_TRUE(out.aligned);
    EXPECT_FALSE(out.alignDoneWithLandmarksOnly) << "placing the landmarks marked the alignment done";
    EXPECT_TRUE(out.alignDoneAfterAlign);

    // Crop: two pieces, the crown kept, cut near the clicked circle.
    fendral::test::expectCrownKeptAlongTheCircle(out.crop);
    EXPECT_EQ(out.cropped.shells, 1);
    EXPECT_EQ(out.cropped.euler, 1) << "the kept crown is one disc";

    // Lid: its split goes on a band cut at its top and its bottom; on the crown cap, which a
    // circle alone cut, Create Locks says so on the page, Apply Cut stays off and the cap is
    // left as it was.
    ASSERT_EQ(out.lidPreviews.size(), 1u);
    EXPECT_FALSE(out.lidPreviews.front().ok);
    EXPECT_EQ(out.lidPreviews.front().statusKey, "hsd_hinge_status_auto_need_band");
    EXPECT_TRUE(out.lidText.contains(core::Lang::s("hsd_hinge_status_auto_need_band"))) << out.lidText.toStdString();
    EXPECT_FALSE(out.lidApplyEnabled);
    EXPECT_EQ(out.lidded.shells, out.cropped.shells);
    EXPECT_EQ(out.lidded.euler, out.cropped.euler);
    EXPECT_EQ(out.lidded.boundaryLoops, out.cropped.boundaryLoops);

    // Volume: Cancel once the build is under way gives the page back with the cancelled
    // text, the holed crown exactly as it was and the step not done; the next Apply builds.
    EXPECT_GE(out.percentAtCancel, 20);
    EXPECT_LT(out.percentAtCancel, 100);
    std::cout << "[ note ] volume Cancel at " << out.percentAtCancel << " % answered in " << out.cancelSeconds
              << " s\n";
    EXPECT_GE(out.cancelSeconds, 0.0);
    EXPECT_EQ(out.cancelledText, core::Lang::s("status_cancelled_fmt").arg(core::Lang::s("tool_volume")));
    EXPECT_TRUE(out.cancelButtonGone);
    EXPECT_TRUE(out.cancelLeftTheCropAsItWas) << "every point of the holed crown as it was";
    EXPECT_FALSE(out.cancelMarkedVolume);
    EXPECT_FALSE(out.cancelGreenedTheStep) << "a cancelled volume step is not done";
    // Once its build finished the step is done, unless the page said the wall is no sound
    // solid (then it is failed with that text).
    const bool unsound =
        out.volumeText.startsWith(core::Lang::s("volume_status_built_unsound_fmt").section(QLatin1Char('%'), 0, 0));
    if (unsound)
        std::cout << "[ note ] " << out.volumeText.toStdString() << "\n";
    EXPECT_EQ(out.volumeStepDone, !unsound) << out.volumeText.toStdString();

    expectHolesStayOpenThroughTheWall(out);
    EXPECT_EQ(out.solid.shells, out.holed.shells) << "one closed shell per piece";
}

TEST(HelmetCropHoleVolumeEndToEnd, TrimLineBandGetsItsLidCutAndItsHolesStayOpenThroughTheWall)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    Outcome out;
    ASSERT_TRUE(runOnNoisyDome(39u, "helmet-band-lid-e2e@clinic.test", Road::TrimLineBand, out));

    EXPECT_EQ(out.landmarksPlaced, 3);
    EXPECT_TRUE(out.aligned);

    // Crop: the trim line and its crown circle leave two pieces; the band kept is one ring.
    EXPECT_EQ(out.bandPieces, 2);
    EXPECT_EQ(out.cropped.shells, 1);
    EXPECT_EQ(out.cropped.euler, 0);
    EXPECT_EQ(out.cropped.boundaryLoops, 2) << "the band's top and bottom edges";

    // Lid: Create Locks finds the seam and its locks, Apply Cut parts the band in two halves
    // with one rim each, opening nothing else.
    ASSERT_EQ(out.lidPreviews.size(), 1u);
    EXPECT_TRUE(out.lidPreviews.front().ok) << out.lidPreviews.front().statusKey;
    ASSERT_EQ(out.lidCuts.size(), 1u);
    EXPECT_TRUE(out.lidCuts.front().ok) << out.lidCuts.front().statusKey;
    EXPECT_EQ(out.lidded.shells, 2);
    EXPECT_EQ(out.lidded.euler, 2);
    EXPECT_EQ(out.lidded.openings(), 0);

    expectHolesStayOpenThroughTheWall(out);
    // The lock parts come as bodies of their own beside the two halves.
    EXPECT_GT(out.solid.shells, out.holed.shells);

    // Validate: without a helmet target the design is blocked, the helmet export is refused
    // with the list, the approval names the signed-in user and both locks are written closed.
    EXPECT_NE(out.validateBanner, core::Lang::s("hsd_validate_ready"));
    EXPECT_TRUE(out.exportRefusal.contains(QStringLiteral("• ") + core::Lang::s("hel_blk_no_target")))
        << out.exportRefusal.toStdString();
    EXPECT_FALSE(out.approvedById.empty());
    EXPECT_FALSE(out.approvedByText.isEmpty());
    EXPECT_FALSE(out.approvedByText.contains(QStringLiteral("—"))) << out.approvedByText.toStdString();
    expectLockFilesAreCleanSolids(out);
}

// The helmet road to its end: with a committed target, the two halves, their lock parts and
// pin tabs are one exact union (neither the wall nor a lock part crosses itself), the page
// finds nothing that blocks, and the helmet and both locks are written closed; the helmet
// file reads back without a crossing pair and with its 4 mm wall at the crown. The page's report
// button then prints the design report with the wall the page shows.
TEST(HelmetCropHoleVolumeEndToEnd, HelmetTargetBuiltAndConfirmedLeadsToAnApprovedHelmetWrittenClosed)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    Outcome out;
    ASSERT_TRUE(runOnNoisyDome(40u, "helmet-target-export-e2e@clinic.test", Road::Helmet, out));

    EXPECT_EQ(out.landmarksPlaced, 3);
    EXPECT_TRUE(out.aligned);
    EXPECT_EQ(out.stepAfterDeformity, QStringLiteral("hsd_cranial"));
    ASSERT_TRUE(out.targetCommitted);
    std::cout << "[ note ] deformity group " << out.deformityGroup << ", band pieces " << out.bandPieces << ", lid cut "
              << out.lidCuts.size() << ", main parts " << out.mainParts << " + locks " << out.lockParts << ", wall "
              << out.measuredWallMm << " mm, crown wall " << out.helmetFile.crownWallMm << " mm ("
              << out.helmetFile.crownWallSamples << " samples), crossing pairs in the file "
              << out.helmetFileCrossingPairs << "\n";
    for (const QString& blocker : out.blockersLeft)
        std::cout << "[ note ] blocker: " << blocker.toStdString() << "\n";

    // Validate: the shell is measured by itself after the volume step, in its two halves, and
    // the page says so.
    ASSERT_TRUE(out.railMeasured) << "no measurement reached the design after the volume step";
    EXPECT_EQ(out.mainParts, 2) << out.partsText.toStdString();
    EXPECT_TRUE(out.partsText.startsWith(core::Lang::s("hsd_validate_parts_value").arg(2)))
        << out.partsText.toStdString();
    EXPECT_GT(out.measuredWallMm, 0.0);
    EXPECT_FALSE(out.approvedById.empty());
    EXPECT_FALSE(out.approvedByText.contains(QStringLiteral("—"))) << out.approvedByText.toStdString();
    ASSERT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(out.validateBanner, core::Lang::s("hsd_validate_ready"));

    // The helmet file: every body closed and manifold, walls of at least 3 mm and the 4 mm asked
    // for at the crown, and the volume of the shell the page measured. Rounding the exact union
    // to the file's floats still leaves a pair or two of crossing triangles in some runs (out
    // of 1.7 million): at most a few, and the export gate's list, when it asks, names those
    // and nothing else.
    ASSERT_TRUE(out.helmetWritten) << out.helmetStatus.toStdString();
    EXPECT_EQ(out.helmetFile.topology.edges.boundary, 0);
    EXPECT_EQ(out.helmetFile.topology.edges.nonManifold, 0);
    EXPECT_GE(out.helmetFile.topology.shells, 2);
    EXPECT_GE(out.helmetFileCrossingPairs, 0);
    EXPECT_LE(out.helmetFileCrossingPairs, 4);
    ASSERT_LE(out.helmetQuestions.size(), 1);
    if (out.helmetFileCrossingPairs == 0)
        EXPECT_TRUE(out.helmetQuestions.isEmpty()) << out.helmetQuestions.join(QStringLiteral(" | ")).toStdString();
    for (const QString& asked : out.helmetQuestions) {
        QStringList listed;
        for (const QString& line : asked.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("• ")))
                listed << line;
        EXPECT_EQ(listed, QStringList{QStringLiteral("• ") +
                                      core::Lang::counted("export_gate_fail_crossings_fmt", out.helmetFileCrossingPairs)
                                          .arg(out.helmetFileCrossingPairs)})
            << asked.toStdString();
    }
    // The frames are part of the wall: the keys are the only loose lock parts.
    EXPECT_EQ(out.lockParts, 2) << out.partsText.toStdString();
    EXPECT_TRUE(out.helmetFile.wallValid);
    EXPECT_GE(out.helmetFile.wallMm, 3.0);
    EXPECT_GE(out.helmetFile.crownWallSamples, 100);
    EXPECT_NEAR(out.helmetFile.crownWallMm, 4.0, 0.2);
    ASSERT_GT(out.helmetShellVolumeCc, 0.0);
    EXPECT_NEAR(out.helmetFile.volumeCc, out.helmetShellVolumeCc, 0.001 * out.helmetShellVolumeCc);
    expectLockFilesAreCleanSolids(out);

    // The report button: the three-page PDF is written and named on the page; it holds the
    // patient typed into the form and the thinnest wall the page shows, and no text key.
    ASSERT_TRUE(out.reportProgressShown) << out.reportStatus.toStdString();
    ASSERT_TRUE(out.reportWritten) << out.reportStatus.toStdString();
    EXPECT_TRUE(out.reportStatus.startsWith(core::Lang::s("hsd_validate_report_written").section('%', 0, 0)))
        << out.reportStatus.toStdString();
    EXPECT_EQ(out.reportPages, 3);
    EXPECT_EQ(out.reportPagesRendered, out.reportPages);
    ASSERT_FALSE(out.wallShown.isEmpty());
    EXPECT_TRUE(out.reportText.contains(out.wallShown)) << out.wallShown.toStdString();
    EXPECT_TRUE(out.reportText.contains(QStringLiteral("Deniz Kaya")));
    // The cranial table holds the scan's measures, and the sex the form stored in Turkish is
    // printed in the report's English.
    EXPECT_TRUE(out.scanMeasured);
    EXPECT_TRUE(out.reportText.contains(QString::number(out.scanCephalicIndex, 'f', 1) + QStringLiteral(" %")))
        << out.scanCephalicIndex;
    EXPECT_TRUE(out.reportText.contains(QStringLiteral("Male")));
    EXPECT_FALSE(out.reportText.contains(QStringLiteral("Erkek")));
    for (const char* key : {"hcr_", "hrl_", "hrg_", "%1"})
        EXPECT_FALSE(out.reportText.contains(QLatin1String(key))) << key;
}

} // namespace helmet_crop_hole_volume_e2e
