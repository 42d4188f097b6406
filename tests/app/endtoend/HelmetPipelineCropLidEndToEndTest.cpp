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
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ScreenPicture.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "support/WrittenStl.h"
#include "tools/crop/CropHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdLidTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCleanPolyData.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

constexpr int kWorkMs = 240000;

struct Outcome {
    std::vector<std::string> failures;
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
    fendral::test::StlSolidCounts helmetFile;
    std::vector<fendral::test::StlSolidCounts> helmetPieces;
    std::vector<double> pieceCentreY;
    double helmetFileLowest = 0.0;
};

QImage screenshot(AppShellWindow* window, const char* name)
{
    return fendral::test::grabScreen(window, QStringLiteral("helmet_pipeline_crop_lid_e2e_") + QLatin1String(name));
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

// The cranial step by clicks: Build makes the helmet target (not confirmed: the zones, liner
// and shell steps build the shell from it).
bool buildTarget(WorkspaceState& state, AppShellWindow* window, std::string& why)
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
    return true;
}

bool applyZones(WorkspaceState& state, AppShellWindow* window, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetZonesTool>(window, state, QStringLiteral("hsd_zones"), &why);
    if (!page)
        return false;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::helmetDesign(state).zonesApplied; }, kWorkMs)) {
        why = "the zones were not applied: " + page->statusLabel()->text().toStdString();
        return false;
    }
    settle(300);
    return true;
}

bool offsetAndBuild(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetShellTool>(window, state, QStringLiteral("hsd_shell"), &why);
    if (!page)
        return false;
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
    screenshot(window, "2_shell_built");
    mesh::Mesh* shell = namedMesh(state, "helmetShell");
    if (!shell) {
        why = "no helmet shell after the build";
        return false;
    }
    out.shellLowestBeforeCrop = shell->polyData->GetBounds()[4];
    return true;
}

// The crop page's automatic helmet lines, applied; the band (the piece reaching highest, the
// crown being gone) is kept; then the shell is built again from it.
bool cropTheBand(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    fendral::test::CropStep step;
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
    screenshot(window, "3_helmet_lines");
    if (!fendral::test::applyCrop(step.page, &why))
        return false;
    out.cropPieces = step.handler->pieceCount();
    out.cropTarget = step.handler->meshName();
    int band = 0;
    for (int k = 0; k < out.cropPieces; ++k) {
        if (step.handler->piece(k)->GetBounds()[5] > step.handler->piece(band)->GetBounds()[5])
            band = k;
    }
    if (out.cropPieces < 2) {
        why = "the helmet lines cut nothing: " + std::to_string(out.cropPieces) + " piece";
        return false;
    }
    out.bandLowest = step.handler->piece(band)->GetBounds()[4];
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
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

bool cutTheLid(WorkspaceState& state, AppShellWindow* window, Outcome& out, std::string& why)
{
    // The step's own lid page (the assembly step holds another one in a tab).
    ui::HsdLidTool* page = state.workspace->toolbox() ? state.workspace->toolbox()->hsdLidTool() : nullptr;
    if (!fendral::test::clickStep(state, window, QStringLiteral("hsd_lid"), &why))
        return false;
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
        why = "the lid step does not show its page";
        return false;
    }
    settle(300);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.lidPreviews.empty(); }, kWorkMs)) {
        why = "Create Locks was not answered";
        return false;
    }
    settle(300);
    screenshot(window, "5_lid_preview");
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
    screenshot(window, "6_lid_cut");
    if (mesh::Mesh* shell = namedMesh(state, "helmetShell"))
        out.shellPiecesAfterLid = piecesOf(shell->polyData);
    out.afterLid = fendral::test::helmetDesign(state);
    out.lidMarked = state.workspace->model()->isStepDone(QStringLiteral("hsd_lid"));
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
bool validateAndExport(WorkspaceState& state, AppShellWindow* window, const QTemporaryDir& folder, Outcome& out,
                       std::string& why)
{
    auto* page = fendral::test::clickStepPage<ui::HelmetValidateExportTool>(
        window, state, QStringLiteral("hsd_validate_export"), &why);
    if (!page)
        return false;
    settle(300);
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
    for (int k = 0; k < 6; ++k) {
        QCheckBox* box = page->checklistBox(k);
        if (box->isEnabled() && !box->isChecked()) {
            QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(box), Qt::LeftButton);
            settle(150);
        }
    }
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->sutureBox()), Qt::LeftButton);
    settle(200);
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox()), Qt::LeftButton);
    settle(400);
    screenshot(window, "8_approved");
    const auto approved = fendral::test::helmetDesign(state);
    out.exportReady = approved.isExportReady();
    out.blockersLeft = approved.blockerTexts();

    const QString helmetPath = folder.filePath(QStringLiteral("kask.stl"));
    if (out.exportReady) {
        bool answered = false;
        fendral::test::answerNextFileDialog(helmetPath, QStringLiteral("STL"), &answered);
        QPointer<QTimer> gateWatch =
            fendral::test::answerQuestionsInTurn({QMessageBox::Yes}, &out.helmetQuestions, 60000);
        QTest::mouseClick(page->exportHelmetButton(), Qt::LeftButton);
        delete gateWatch.data();
        settle(500);
        out.helmetWritten = answered && QFileInfo::exists(helmetPath);
    } else {
        QString asked;
        fendral::test::answerNextQuestion(Qt::Key_Return, &asked);
        QTest::mouseClick(page->exportHelmetButton(), Qt::LeftButton);
        out.exportRefusal = asked;
    }
    screenshot(window, "9_exported");
    if (!out.helmetWritten)
        return true;
    out.helmetFile = fendral::test::readStlSolid(helmetPath.toStdString());
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(helmetPath.toLocal8Bit().constData());
    reader->Update();
    out.helmetFileLowest = reader->GetOutput()->GetBounds()[4];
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
    }
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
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
    const bool done = buildTarget(state, window, why) && applyZones(state, window, why) &&
                      offsetAndBuild(state, window, out, why) && cropTheBand(state, window, out, why) &&
                      cutTheLid(state, window, out, why) && addTheLocks(state, window, out, why) &&
                      validateAndExport(state, window, folder, out, why);
    if (!done)
        out.failures.push_back(why);
    for (std::uint64_t id : subscriptions)
        bus->unsubscribe(id);
    window->close();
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

    // Export: nothing blocks; the file read back is the front and the back (its two largest
    // pieces) with the locks' keys, each piece closed, manifold and wound outwards, none of it
    // below the cut.
    EXPECT_TRUE(out.exportReady) << out.blockersLeft.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(out.helmetWritten) << out.exportRefusal.toStdString();
    EXPECT_EQ(out.helmetFile.openEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.nonManifoldEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.wronglyWoundEdges, 0) << out.helmetFile.text();
    EXPECT_EQ(out.helmetFile.pieces, out.shellPiecesAfterVolume) << out.helmetFile.text();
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
}
