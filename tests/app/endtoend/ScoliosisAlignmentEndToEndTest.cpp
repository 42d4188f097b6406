// A clinician opens "Scoliosis", imports a torso scan standing turned and off centre, and on
// the spine alignment step picks C7, ASIS-L and ASIS-R by clicks on the torso: the third pick
// aligns the scan (pelvis level at z = 0, trunk along +Z). The analysis step measures the
// back's curve. The design step shows the automatic brace; a pad dragged on the brace map is
// one history entry and a new preview, and Ctrl+Z brings the automatic brace back. Ctrl+Z on
// the alignment step then puts the scan and the landmarks back.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScoliosisEndToEndSteps.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "scoliosis/torso/CodeBuiltTorso.h"
#include "scoliosis/ui/ScoliosisBraceMapWidget.h"
#include "scoliosis/ui/ScoliosisClinicalPanel.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace scoliosis_alignment_e2e {
namespace {

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;
using namespace fendral::test::scoliosis_e2e;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_alignment_e2e_") + QLatin1String(name));
}

struct Outcome {
    std::vector<std::string> failures;
    bool panelShown = false;
    std::array<bool, 3> aimedByTheHandler{};
    std::array<double, 3> pickError{9, 9, 9};
    bool alignedAfterThirdClick = false;
    std::array<double, 3> alignedLandmarkZ{9, 9, 9};
    double asisYGap = 9;
    bool asisRightHasLargerX = false;
    double trunkUp = 0;
    bool meshMoved = false;
    bool panelSaysAligned = false;
    double cobb = 0;
    int lenke = 0;
    std::size_t curves = 0;
    bool analysisLineShown = false;
    bool lenkeShown = false;
    bool automaticDesignShown = false;
    bool validationListed = false;
    std::size_t entriesPerDrag = 0;
    bool dragMovedThePad = false;
    bool previewUpdated = false;
    bool undoRestoresAutomaticDesign = false;
    bool undoRecomputed = false;
    int previewPixelsChanged = 0;
    bool undoRestoresMesh = false;
    double undoLandmarkError = 9;
    double undoMarkerError = 9;
    bool undoClearsAlignedState = false;
};

// The design steps by clicks: the automatic design, one pad drag on the brace map, Ctrl+Z.
// Leaves the history as it found it, so the alignment can be undone afterwards.
void designByClicks(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                    Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    core::CommandManager& history = *state.commandManager;
    const std::size_t entries = history.undoStack().size();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    out.automaticDesignShown = waitUntil([&] { return handler->designResults().computed(); }, 60000) &&
                               handler->designPreviewActor() && handler->designPreviewActor()->GetVisibility() &&
                               history.undoStack().size() == entries + 1;
    viewport::VtkWidget* view = state.vtkWidget;
    viewFromBehind(view);
    settle(500);
    const QImage automatic = screenshot(shell, "6_automatic_design");
    if (!out.automaticDesignShown)
        return fail("the design step shows no automatic design");
    const sc::BraceDesign automaticDesign = handler->design();
    vtkPolyData* automaticSurface = handler->designResults().mould.surface;

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_pads"), &why))
        return fail(why);
    settle(500);
    sc::ui::ScoliosisBraceMapWidget* map = shownPadsMap(panel);
    if (!map || automaticDesign.pads.empty())
        return fail("the pads step shows no brace map with pads");
    using Map = sc::ui::ScoliosisBraceMapWidget;
    const QPoint grab =
        map->mapToPixel(Map::toMapAngle(automaticDesign.pads[0].angle), handler->designResults().padHeights[0])
            .toPoint();
    if (map->padAt(grab) != 0)
        return fail("the first pad is not under its centre on the map");
    const std::size_t beforeDrag = history.undoStack().size();
    QTest::mousePress(map, Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(map, grab + QPoint(0, -10 * step));
        QTest::qWait(40);
    }
    QTest::mouseRelease(map, Qt::LeftButton, {}, grab + QPoint(0, -40));
    waitUntil([&] { return history.undoStack().size() > beforeDrag; }, 10000);
    settle(1500);
    out.entriesPerDrag = history.undoStack().size() - beforeDrag;
    out.dragMovedThePad = handler->design().pads[0].offsetZ != automaticDesign.pads[0].offsetZ;
    out.previewUpdated = waitUntil(
        [&] {
            return !handler->designJobs().running() && handler->designResults().computed() &&
                   handler->designResults().mould.surface.Get() != automaticSurface;
        },
        60000);
    view->renderWindow()->Render();
    settle(500);
    const QImage dragged = screenshot(shell, "7_pad_dragged");
    out.previewPixelsChanged =
        differingPixels(automatic, dragged, QRect(view->mapTo(shell, QPoint(0, 0)), view->size()));

    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoRestoresAutomaticDesign = waitUntil([&] { return handler->design() == automaticDesign; }, 10000);
    vtkPolyData* draggedSurface = handler->designResults().mould.surface;
    out.undoRecomputed = waitUntil(
        [&] {
            return !handler->designJobs().running() && handler->designResults().computed() &&
                   handler->designResults().mould.surface.Get() != draggedSurface;
        },
        60000);
    settle(500);
    screenshot(shell, "8_drag_undone");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    const double deepest = handler->designResults().mould.deepestPressure;
    const char* pressureKey = deepest > 20.0   ? "scv_compression_error"
                              : deepest > 15.0 ? "scv_compression_warn"
                                               : "scv_compression_ok";
    const QString pressure = core::Lang::s(pressureKey).section('%', 0, 0).trimmed();
    out.validationListed = waitUntil([&] { return listShows(panel, pressure); }, 10000);
    settle(300);
    screenshot(shell, "9_validation");
    // The automatic design too, so that the alignment is next in the history.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return history.undoStack().size() == entries; }, 10000);
    settle(300);
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, vtkPolyData* file,
           const std::array<Vec3, 3>& fileLandmarks)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    OpenedCase opened;
    if (!openScoliosisCase(app, email, scanPath, file, opened, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    sc::ScoliosisHandler* handler = opened.handler;
    Panel* panel = opened.panel;
    const std::vector<double> imported = workingCoordinates(state);
    const fendral::test::RigidMotion& import = opened.import;
    screenshot(shell, "1_imported");
    LandmarkClicks clicks;
    out.alignedAfterThirdClick =
        alignByClicks(state, shell, panel, handler, import, fileLandmarks, clicks, &why, [&](int i) {
            out.panelShown = panel->isVisible();
            if (i < 2)
                out.pickError[std::size_t(i)] =
                    distance(handler->landmarks().points[std::size_t(i)], clicks.scanTargets[std::size_t(i)]);
            if (i == 1)
                screenshot(shell, "2_c7_and_asis_l");
        });
    if (!out.alignedAfterThirdClick)
        return fail(why);
    out.aimedByTheHandler = clicks.aimed;
    const std::array<Vec3, 3>& scanTargets = clicks.scanTargets;
    settle(300);
    const sc::UserLandmarks& lm = handler->landmarks();
    for (int i = 0; i < 3; ++i)
        out.alignedLandmarkZ[std::size_t(i)] = lm.points[std::size_t(i)][2];
    out.asisYGap = std::abs(lm.points[sc::asisL][1] - lm.points[sc::asisR][1]);
    out.asisRightHasLargerX = lm.points[sc::asisR][0] > lm.points[sc::asisL][0];
    const fendral::test::RigidMotion alignment = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    out.trunkUp = alignment.turn({0, 0, 1})[2];
    out.meshMoved = workingCoordinates(state) != imported;
    out.panelSaysAligned = panelShows(panel, core::Lang::s("scg_app_aligned_set_ready"));
    screenshot(shell, "3_aligned");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->analysisReady(); }, 30000))
        return fail("the analysis step did not analyse");
    settle(300);
    out.curves = handler->surfaceCurves().curves.size();
    out.cobb = out.curves ? handler->surfaceCurves().curves[0].cobb : 0.0;
    out.lenke = handler->analysis().lenkeType;
    out.analysisLineShown =
        panelShows(panel, QString::number(handler->analysis().mt.cobb, 'f', 1) + QStringLiteral("°"));
    // The analysis page itself shows the classification the handler reached.
    out.lenkeShown = waitUntil([&] { return panelShows(panel, QStringLiteral("Lenke %1").arg(out.lenke)); }, 10000);
    screenshot(shell, "4_analysis");

    designByClicks(state, shell, panel, handler, out);
    if (!out.failures.empty())
        return;

    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoRestoresMesh = waitUntil([&] { return workingCoordinates(state) == imported; }, 30000);
    double worst = 0;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, distance(handler->landmarks().points[std::size_t(i)], scanTargets[std::size_t(i)]));
    out.undoLandmarkError = worst;
    worst = 0;
    for (int i = 0; i < 3; ++i) {
        vtkActor* marker = handler->landmarkActor(i);
        if (!marker) {
            worst = 1e9;
            break;
        }
        const double* centre = marker->GetCenter();
        worst = std::max(worst, distance({centre[0], centre[1], centre[2]}, scanTargets[std::size_t(i)]));
    }
    out.undoMarkerError = worst;
    out.undoClearsAlignedState = !handler->aligned() && !handler->analysisReady();
    settle(300);
    screenshot(shell, "5_undone");
    shell->close();
}

} // namespace
} // namespace scoliosis_alignment_e2e

using namespace scoliosis_alignment_e2e;

TEST(ScoliosisAlignmentEndToEnd, ThreeClicksAlignTheTorsoTheAnalysisMeasuresItAndCtrlZPutsItBack)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("torso_scan.ply"));
    TurnedTorsoScan turned;
    ASSERT_TRUE(writeTurnedTorsoScan(scanPath, turned));
    vtkSmartPointer<vtkPolyData> scan = turned.scan;
    const std::array<Vec3, 3>& fileLandmarks = turned.landmarks;
    const std::string email = "scoliosis-align-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath, scan, fileLandmarks); }, out.failures));

    EXPECT_TRUE(out.panelShown);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(out.pickError[std::size_t(i)], 3.0) << "the click lands on the landmark " << i;
    EXPECT_TRUE(out.alignedAfterThirdClick);
    EXPECT_NEAR(out.alignedLandmarkZ[1], 0.0, 1e-9);
    EXPECT_NEAR(out.alignedLandmarkZ[2], 0.0, 1e-9);
    EXPECT_GT(out.alignedLandmarkZ[0], 400.0) << "C7 stands above the pelvis";
    EXPECT_LT(out.asisYGap, 1e-9);
    EXPECT_TRUE(out.asisRightHasLargerX);
    EXPECT_GT(out.trunkUp, 0.98) << "the torso stands along +Z (the scan's own up is trusted within a few degrees)";
    EXPECT_TRUE(out.meshMoved);
    EXPECT_TRUE(out.panelSaysAligned);
    EXPECT_EQ(out.curves, 1u);
    EXPECT_NEAR(out.cobb, 2 * std::atan(M_PI * 20 / 450) * 57.29577951308232, 1.5);
    EXPECT_EQ(out.lenke, 1);
    EXPECT_TRUE(out.analysisLineShown);
    EXPECT_TRUE(out.lenkeShown) << "the analysis page names the Lenke type";
    EXPECT_TRUE(out.automaticDesignShown) << "the design step shows the automatic design";
    EXPECT_EQ(out.entriesPerDrag, 1u) << "one pad drag is one history entry";
    EXPECT_TRUE(out.dragMovedThePad);
    EXPECT_TRUE(out.previewUpdated);
    EXPECT_GT(out.previewPixelsChanged, 200) << "the 3D view on the screen shows the new brace";
    EXPECT_TRUE(out.validationListed) << "the validation list is on screen";
    EXPECT_TRUE(out.undoRestoresAutomaticDesign);
    EXPECT_TRUE(out.undoRecomputed) << "Ctrl+Z recomputes the restored design";
    EXPECT_TRUE(out.undoRestoresMesh);
    EXPECT_LT(out.undoLandmarkError, 3.0) << "the landmarks are back on the scan as picked";
    EXPECT_LT(out.undoMarkerError, 3.0) << "the markers sit on the restored scan";
    EXPECT_TRUE(out.undoClearsAlignedState);
    // Reported, not required: whether the automatic camera alone showed each landmark.
    RecordProperty("aimed_c7", out.aimedByTheHandler[0]);
    RecordProperty("aimed_asis_l", out.aimedByTheHandler[1]);
    RecordProperty("aimed_asis_r", out.aimedByTheHandler[2]);
    std::cout << "preview pixels changed by the drag: " << out.previewPixelsChanged << "\n";
    std::cout << "auto camera showed C7/ASIS-L/ASIS-R: " << out.aimedByTheHandler[0] << out.aimedByTheHandler[1]
              << out.aimedByTheHandler[2] << "\n";
}
