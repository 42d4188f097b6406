// A clinician loads a lower-leg scan, goes to the crop step, picks the reference point just
// below the knee with a real click in the 3D view, fetches the leg trim line, sees it as a
// closed crop loop on the scan and applies the crop. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/trimlines/TrimLineHandler.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLine.h>
#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace trim_line_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// Shared by the code that builds the first scan and the code that aims the click: drive places the
// reference point at the centre's y minus this radius. Change the radius of that tube alone and
// the point leaves the front wall. The second scan is 5 wider, which does no harm because it is
// not clicked.
constexpr double kLegRadius = 45.0;

// The numbered names passed in follow the order of the steps, and the prefix marks the pictures as
// this suite's. The name goes through QLatin1String, so keep it to plain Latin-1 characters.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("trimline_e2e_") + QLatin1String(name));
}

// Orange marker pixels (the reference sphere) within a small square around a window point.
int orangePixelsNear(const QImage& picture, const QPoint& at, int half)
{
    int count = 0;
    // Both ends are included, so a half of 6 looks at 13 by 13, or 169, pixels.
    for (int y = at.y() - half; y <= at.y() + half; ++y) {
        for (int x = at.x() - half; x <= at.x() + half; ++x) {
            // A square that reaches over the picture's edge is clipped here, because pixelColor
            // needs a position inside the image.
            if (!picture.valid(x, y)) {
                continue;
            }
            const QColor c = picture.pixelColor(x, y);
            // Red must be strong, green middling and blue weak. For example (230, 130, 30) counts,
            // while light grey (200, 200, 200) fails on green and blue, and pure red (255, 0, 0)
            // fails on green.
            if (c.red() > 180 && c.green() > 70 && c.green() < 190 && c.blue() < 90) {
                ++count;
            }
        }
    }
    return count;
}

// Filled by drive while the program runs and read by the tests afterwards. It holds copied values
// and no widget or mesh pointers, so the expectations do not depend on the program's objects still
// being alive.
struct Outcome {
    std::vector<std::string> failures;
    bool legSectionShown = false;
    // Starts as the opposite of what the first test expects, so a run that never reaches the
    // reading cannot pass by its default.
    bool generateEnabledBeforePick = true;
    bool generateEnabledAfterPick = false;
    int referenceMarkers = 0;
    int orangeBefore = 0;
    int orangeAfter = 0;
    double pickedHeight = 0.0;
    double expectedHeight = 0.0;
    int cropMarkers = 0;
    bool loopClosed = false;
    QString legStatus;
    int pieces = 0;
    // Confirming a piece: the areas of the pieces and of the surface before and after, the
    // pieces of the result, the page's status, and how far the new rim lies from the loop.
    std::vector<double> pieceAreas;
    std::vector<QString> regionTexts;
    // Index of the region at the lower end of the leg; -1 until one is found.
    int kept = -1;
    double areaBefore = 0.0, areaAfter = 0.0;
    int resultPieces = 0;
    QString confirmedStatus;
    double rimFromLoop = -1.0;
    // After a second scan is opened: the crop page's line status, Auto-Fetch Line, the crop
    // loop's markers and the second scan's open edges against its file's.
    QString lineStatusAfterCut;
    QString lineStatusOnSecondScan;
    bool generateEnabledOnSecondScan = true;
    // Zero is the expected reading, so -1 keeps "not read" apart from "no markers".
    int cropMarkersOnSecondScan = -1;
    bool secondScanWhole = false;
};

// vtkMassProperties measures triangles, so other polygons are split first. Only the area is used,
// which is meaningful for an open tube too: a smooth one of radius 45 and length 400 has about
// 113,100.
double surfaceArea(vtkPolyData* mesh)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetSurfaceArea();
}

// The farthest point of the rim the cut made (the result's open edges that were not open
// before: the scan's ends and holes stay as they were) from the closed polyline through the
// loop points.
double rimDistanceFromLoop(vtkPolyData* after, vtkPolyData* before, const std::vector<core::Vec3>& loop)
{
    // Old rim points are recognised by exactly equal coordinates. This relies on the cut leaving
    // the untouched ends and holes where they were: a shifted end point would count as new rim and
    // report its whole distance to the loop.
    std::set<std::array<double, 3>> oldRim;
    for (const std::array<double, 3>& p : corpus::boundaryPoints(before))
        oldRim.insert(p);
    double farthest = 0.0;
    for (const std::array<double, 3>& p : corpus::boundaryPoints(after)) {
        if (oldRim.count(p))
            continue;
        // Larger than any real distance, so the first segment replaces it. With an empty loop it
        // stays, and the result is far beyond the tests' limit.
        double nearest = 1e18;
        for (std::size_t k = 0; k < loop.size(); ++k) {
            double a[3] = {loop[k][0], loop[k][1], loop[k][2]};
            // The modulo closes the loop: with twelve points, segment 11 runs from point 11 back
            // to point 0.
            const core::Vec3& n = loop[(k + 1) % loop.size()];
            double b[3] = {n[0], n[1], n[2]};
            double t = 0.0, closest[3];
            // DistanceToLine with end points measures to the finite segment and returns the
            // squared distance, hence the root. The parameter t and the closest point are required
            // outputs that are not used here.
            nearest = std::min(nearest, std::sqrt(vtkLine::DistanceToLine(p.data(), a, b, t, closest)));
        }
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// Opens the second scan through the import page's Open dialog and comes back to the crop
// step by its bubble on the step rail.
void openSecondScanAndComeBack(AppShellWindow* shell, WorkspaceState& state, ui::CropTool* page, Outcome& out,
                               const QString& secondScanPath, std::int64_t secondScanOpenEdges)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    // The chain stops at the first step that fails, so the steps after it do not run on a
    // half-changed workspace.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("import"), &why) ||
        !fendral::test::importThroughOpenDialog(shell, state, secondScanPath, "the second leg", &why) ||
        !fendral::test::clickStep(state, shell, QStringLiteral("crop"), &why))
        return fail(why);
    // The page pointer is the one drive found before the second import, so this relies on the page
    // object outliving the change of scan.
    if (!waitUntil([&] { return page->isVisible() && page->legSection()->isVisible(); }, 30000))
        return fail("the crop page does not come back for the second scan");
    settle(300);
    screenshot(shell, "7_second_scan_crop_page");
    out.lineStatusOnSecondScan = page->legStatus()->text();
    out.generateEnabledOnSecondScan = page->legGenerateButton()->isEnabled();
    out.cropMarkersOnSecondScan = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    // The expected number was counted on the mesh that was written to the file, so writing and
    // loading must both keep the open edges as they are.
    out.secondScanWhole = corpus::countEdges(workingMesh(state)->polyData).boundary == secondScanOpenEdges;
}

// With the defaults the run ends once the pieces are shown. confirmBelow goes on to choose and
// confirm the lower region, and the second scan is opened inside that branch, so a second path
// without confirmBelow has no effect.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           bool confirmBelow = false, const QString& secondScanPath = {}, std::int64_t secondScanOpenEdges = 0)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();

    if (!fendral::test::goToStep(state, QStringLiteral("crop"), &why))
        return fail(why);
    ui::CropTool* page = nullptr;
    if (!waitUntil(
            [&] {
                // Looked up anew on each poll, because findChild returns null until the page
                // exists.
                page = shell->findChild<ui::CropTool*>();
                return page && page->isVisible() && page->legSection()->isVisible();
            },
            30000))
        return fail("the crop page does not show the leg trim-line section");
    out.legSectionShown = true;
    out.generateEnabledBeforePick = page->legGenerateButton()->isEnabled();
    auto* trimLines = state.toolContainer
                          ? state.toolContainer->getTool<tools::trimlines::TrimLineHandler>(core::ToolTrimLine)
                          : nullptr;
    auto* crop = state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!trimLines || !crop)
        return fail("the trim-line or crop handler was not made");

    // Look at the leg from the front (-y towards +y), upright.
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    // VTK orders bounds as x min, x max, y min, y max, z min, z max. Here z runs up the leg.
    const double* bounds = workingMesh(state)->polyData->GetBounds();
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1] - 1000.0, centre[2]);
    camera->SetViewUp(0.0, 0.0, 1.0);
    // ResetCamera keeps the viewing direction and changes the distance to fit the scene, so the
    // 1000 above sets only the side the leg is seen from. The camera must be final before the
    // point is projected below, or the click would land elsewhere.
    renderer->ResetCamera();
    state.vtkWidget->renderWindow()->Render();
    settle(300);

    // The reference point: on the front of the leg, 75 % of the way up.
    const double reference[3] = {centre[0], centre[1] - kLegRadius, bounds[4] + 0.75 * (bounds[5] - bounds[4])};
    // Index 2 is the height. On a scan 400 high the point lies 300 above its lower end.
    out.expectedHeight = reference[2];
    // One point in two coordinate systems: this one is relative to the 3D view and serves the
    // click, the next is relative to the whole window and serves the search in the screenshot.
    const QPoint at = widgetPointOf(state.vtkWidget, reference);
    const QPoint inWindow = state.vtkWidget->mapTo(shell, at);
    // Taken with the same camera and the same square as the count after the pick, so the
    // difference between the two comes from the pick.
    out.orangeBefore = orangePixelsNear(screenshot(shell, "1_leg_section"), inWindow, 6);

    // The page's button has to come before the click in the view, and the pause lets its effect
    // take hold first.
    QTest::mouseClick(page->legPickButton(), Qt::LeftButton);
    settle(200);
    QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
    if (!waitUntil([&] { return !trimLines->referencePoints().empty(); }, 30000))
        return fail("the click on the leg picked no reference point");
    // front() needs a non-empty list, which the wait above has just established.
    out.pickedHeight = trimLines->referencePoints().front()[2];
    out.referenceMarkers = static_cast<int>(trimLines->referenceMarkers().size());
    out.generateEnabledAfterPick = page->legGenerateButton()->isEnabled();
    settle(300);
    out.orangeAfter = orangePixelsNear(screenshot(shell, "2_reference_picked"), inWindow, 6);

    // Clicking a disabled button does nothing, so going on would only use up the 30 seconds of the
    // next wait and report a misleading reason.
    if (!page->legGenerateButton()->isEnabled())
        return fail("Auto-Fetch Line is not enabled after the pick");
    QTest::mouseClick(page->legGenerateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return crop->loopClosed(); }, 30000))
        return fail("the fetched line did not become a closed crop loop");
    out.cropMarkers = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    out.loopClosed = crop->loopClosed();
    out.legStatus = page->legStatus()->text();
    settle(300);
    screenshot(shell, "3_line_fetched");

    if (!fendral::test::applyCrop(page, &why))
        return fail(why);
    out.pieces = crop->pieceCount();
    settle(300);
    screenshot(shell, "4_pieces");
    if (confirmBelow) {
        // Step through the regions by the page's button, reading what each one says it keeps;
        // stop at the one below the line (the lower leg) and confirm it.
        auto before = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy, because Confirm changes the working surface, and the old area, bounds and
        // open edges are still needed for comparison afterwards.
        before->DeepCopy(workingMesh(state)->polyData);
        const std::vector<double> coordinatesBefore = workingCoordinates(state);
        out.areaBefore = surfaceArea(before);
        double b[6];
        before->GetBounds(b);
        std::vector<core::Vec3> loop;
        // The points are taken in the container's iteration order and later joined in that order,
        // so the measured polyline follows the drawn loop only if the order goes round the leg.
        for (const auto& entry : state.meshModule->markerHandler()->markers) {
            double q[3];
            if (mesh::markerWorldPosition(entry.second.get(), q))
                loop.push_back({q[0], q[1], q[2]});
        }
        for (int k = 0; k < out.pieces; ++k)
            out.pieceAreas.push_back(surfaceArea(crop->piece(k)));
        // Takes the first push button found under the selection page. Another button placed ahead
        // of it there would be clicked instead.
        QPushButton* toggle = page->selectionPage()->findChildren<QPushButton*>().value(0);
        out.regionTexts.resize(static_cast<std::size_t>(out.pieces));
        for (int k = 0; k < out.pieces; ++k) {
            const int shown = crop->selectedIndex();
            // Stored under the region's own index rather than the click count, so the starting
            // region does not matter. If region 1 is shown first, the first pass fills slot 1 and
            // the second fills slot 0.
            out.regionTexts[static_cast<std::size_t>(shown)] = page->selectionStatusText();
            double pb[6];
            crop->piece(shown)->GetBounds(pb);
            // The chosen region must reach within 1 of the scan's lowest point. With a scan from 0
            // to 400 cut near 300, the lower piece starts at 0 and matches, the upper starts near
            // 300 and does not. The first match is kept.
            if (pb[4] < b[4] + 1.0 && out.kept < 0)
                out.kept = shown;
            QTest::mouseClick(toggle, Qt::LeftButton);
            settle(200);
        }
        // Bounded by the number of pieces, so it ends even when no region matched; that case is
        // reported just below.
        for (int k = 0; k < out.pieces && crop->selectedIndex() != out.kept; ++k) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            settle(200);
        }
        if (out.kept < 0)
            return fail("no region holds the lower end of the leg");
        screenshot(shell, "5_region_below_chosen");
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
                          Qt::LeftButton);
        // Both conditions are needed: the selection closing does not by itself show that the
        // surface changed. Comparing coordinates catches a replacement whether or not the mesh
        // object stays the same.
        if (!waitUntil([&] { return !page->selectionShown() && workingCoordinates(state) != coordinatesBefore; },
                       60000))
            return fail("Confirm did not replace the surface");
        settle(300);
        screenshot(shell, "6_confirmed");
        // Fetched again rather than reused, since the working mesh may be a different object after
        // Confirm.
        vtkPolyData* after = workingMesh(state)->polyData;
        out.areaAfter = surfaceArea(after);
        out.resultPieces = corpus::countShells(after);
        out.confirmedStatus = page->selectionStatusText();
        out.rimFromLoop = rimDistanceFromLoop(after, before.Get(), loop);
        // Read before the second scan is opened, because that scan is expected to change this
        // text.
        out.lineStatusAfterCut = page->legStatus()->text();
        if (!secondScanPath.isEmpty())
            openSecondScanAndComeBack(shell, state, page, out, secondScanPath, secondScanOpenEdges);
    }
    shell->close();
}

} // namespace

TEST(TrimLineEndToEnd, PickBelowTheKneeFetchTheLegLineAndCropAlongIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, 400.0, 200, 96);
    corpus::addScanNoise(leg, 0.2, 0.3, 17);
    const std::string email = "trimline-e2e@clinic.test";
    Outcome out;
    // The callback captures by reference, so out, email and files must outlive the run; as locals
    // of the test they do.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.legSectionShown);
    EXPECT_FALSE(out.generateEnabledBeforePick) << "no line without the reference point";
    EXPECT_TRUE(out.generateEnabledAfterPick);
    EXPECT_EQ(out.referenceMarkers, 1);
    EXPECT_NEAR(out.pickedHeight, out.expectedHeight, 3.0) << "the pick lands where the click was";
    // Without a zero here, orange found after the pick would not prove that the marker appeared.
    EXPECT_EQ(out.orangeBefore, 0);
    EXPECT_GT(out.orangeAfter, 4) << "the orange reference sphere shows on the screen";
    EXPECT_EQ(out.cropMarkers, 12) << "the leg line's twelve points become the crop loop";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.legStatus.toStdString(), core::Lang::s("leg_lines_status_ready").toStdString());
    EXPECT_EQ(out.pieces, 2) << "the loop around the leg cuts it in two";
}

// About 290k triangles with scanner noise, slivers and small holes (some on the line), cut
// along the fetched line: each region the page offers is a real part of the leg and says what
// it keeps, and after Confirm the surface left is the region chosen, cut where the loop was
// drawn, as the page says.
namespace {

// Tests fill this by position: {60, 23, 5, 7} means 60 holes, noise seed 23, hole seed 5 and
// sliver seed 7. Reordering the fields would silently change the scans.
struct ScanLikeLeg {
    int holes;
    std::uint32_t noiseSeed, holeSeed, sliverSeed;
};

// A failed ASSERT returns from this helper, not from the test calling it. The tests call it as
// their last statement, so nothing runs on after a failure.
void cutAScanLikeLegWithSmallHoles(const ScanLikeLeg& scan)
{
    const int holes = scan.holes;
    QTemporaryDir files;
    // 760 by 192 cells of two triangles each make 291,840 triangles before the holes and slivers.
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(kLegRadius, 400.0, 760, 192);
    corpus::addScanNoise(tube, 0.2, 0.3, scan.noiseSeed);
    vtkSmartPointer<vtkPolyData> leg = corpus::punchHoles(tube, {holes, 2, 0}, scan.holeSeed).mesh;
    leg = corpus::withSliversAndNeedles(leg, 40, scan.sliverSeed);
    const std::string email = "trimline-holes-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, true); },
        out.failures));

    EXPECT_TRUE(out.loopClosed);
    // Must stop the helper on a mismatch, because the lines below index pieces 0 and 1 directly.
    ASSERT_EQ(out.pieces, 2) << "the loop around the leg cuts it in two";
    // Together the pieces must cover the old surface to within one percent, so neither a lost part
    // nor one counted twice goes unnoticed.
    EXPECT_NEAR(out.pieceAreas[0] + out.pieceAreas[1], out.areaBefore, 0.01 * out.areaBefore);
    for (const double area : out.pieceAreas)
        EXPECT_GT(area, 0.1 * out.areaBefore) << "each region is a real part of the leg";
    // Each region's text names what it keeps: the share of the surface the test measures.
    ASSERT_EQ(out.regionTexts.size(), out.pieceAreas.size());
    for (std::size_t k = 0; k < out.regionTexts.size(); ++k) {
        // The share is taken of the two pieces' sum, not of the area before the cut, and rounded
        // to a whole percent: pieces of 70,400 and 29,600 give 70 and 30.
        const QString keeps =
            core::Lang::s("crop_region_keeps_fmt")
                .arg(std::lround(100.0 * out.pieceAreas[k] / (out.pieceAreas[0] + out.pieceAreas[1])));
        EXPECT_TRUE(out.regionTexts[k].contains(keeps)) << out.regionTexts[k].toStdString();
    }
    // Guards the cast below, where -1 would become a huge index.
    ASSERT_GE(out.kept, 0);
    EXPECT_NEAR(out.areaAfter, out.pieceAreas[static_cast<std::size_t>(out.kept)], 0.005 * out.areaBefore)
        << "the confirmed surface is the region chosen";
    EXPECT_LT(out.areaAfter, 0.9 * out.areaBefore);
    EXPECT_EQ(out.resultPieces, 1);
    // The distance is measured to straight chords, while the cut follows a curve. Twelve even
    // points on a circle of radius 45 leave a sag of 45 × (1 − cos 15°), about 1.5, and the limit
    // leaves room for noise above that.
    EXPECT_LT(out.rimFromLoop, 4.0) << "the new rim lies on the drawn loop (its curve sags 1.5 mm from the chords)";
    EXPECT_EQ(out.lineStatusAfterCut.toStdString(),
              core::Lang::s(tools::trimlines::TrimLineHandler::kCutStatusKey).toStdString())
        << "the page says the cut was made, and the surface above shows it was";
    std::printf("%d holes: areas before %.0f after %.0f pieces %.0f / %.0f, rim from loop %.2f mm, status '%s'\n",
                holes, out.areaBefore, out.areaAfter, out.pieceAreas[0], out.pieceAreas[1], out.rimFromLoop,
                out.lineStatusAfterCut.toStdString().c_str());
}

} // namespace

TEST(TrimLineEndToEnd, TheLegLineCutsAScanLikeLegWithSmallHolesWhereItIsDrawn)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    cutAScanLikeLegWithSmallHoles({60, 23, 5, 7});
}

// Fewer holes and different seeds throughout, so the noise, holes and slivers fall elsewhere than
// in the test above.
TEST(TrimLineEndToEnd, TheLegLineCutsAScanLikeLegWithTwentySmallHolesWhereItIsDrawn)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    cutAScanLikeLegWithSmallHoles({20, 43, 44, 45});
}

TEST(TrimLineEndToEnd, ASecondScanOpenedAfterTheCutIsNotSaidToBeCut)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, 400.0, 200, 96);
    corpus::addScanNoise(leg, 0.2, 0.3, 31);
    // Radius 50 and height 380 set this leg apart from the first one.
    vtkSmartPointer<vtkPolyData> second = corpus::openCylinder(kLegRadius + 5.0, 380.0, 190, 96);
    corpus::addScanNoise(second, 0.2, 0.3, 37);
    const QString secondPath = files.filePath(QStringLiteral("second_leg_scan.ply"));
    // The file must exist before the program starts, because drive only opens it. It lives in the
    // same temporary folder as the first scan and goes with it at the end of the test.
    ASSERT_TRUE(fendral::test::writeScanFile(second, secondPath));
    const std::int64_t secondOpenEdges = corpus::countEdges(second).boundary;
    const std::string email = "trimline-second-scan-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, true, secondPath, secondOpenEdges);
        },
        out.failures));

    ASSERT_EQ(out.pieces, 2);
    // Establishes that a cut took place; otherwise the second scan's missing cut message would
    // prove nothing.
    EXPECT_LT(out.areaAfter, 0.9 * out.areaBefore) << "the first scan was cut";
    const std::string cutText = core::Lang::s(tools::trimlines::TrimLineHandler::kCutStatusKey).toStdString();
    EXPECT_EQ(out.lineStatusAfterCut.toStdString(), cutText) << "the page says the first scan was cut";
    EXPECT_TRUE(out.secondScanWhole) << "the second scan comes in uncut";
    EXPECT_NE(out.lineStatusOnSecondScan.toStdString(), cutText) << "the page says the uncut second scan was cut";
    // Pins down the text shown, where the check above only rules out the cut message.
    EXPECT_EQ(out.lineStatusOnSecondScan.toStdString(), core::Lang::s("leg_lines_status_cleared").toStdString());
    EXPECT_FALSE(out.generateEnabledOnSecondScan) << "the first scan's reference point fetches no line";
    EXPECT_EQ(out.cropMarkersOnSecondScan, 0) << "no loop of the first scan on the second";
}

} // namespace trim_line_e2e
