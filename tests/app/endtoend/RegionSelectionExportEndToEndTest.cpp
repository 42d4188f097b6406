// A clinician opens the upper-extremity selection product on a scan, clicks its region step,
// outlines two regions of the scan with real clicks on the 3D view (each loop closed by a
// click beside its first point and added with the page's button), and exports the model
// file from the export step: the file holds the two regions and nothing else. A second scan
// then drops the regions: the page says so and the export writes that scan whole. Pictures
// come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "geometry/region/RegionToolIds.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/region/RegionSelectHandler.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/RegionSelectionTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace region_selection_export_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

constexpr double kRadius = 50.0;
constexpr double kPi = 3.14159265358979323846;
// Each region: six clicks on a circle of this radius (along the surface) around its centre.
constexpr double kRing = 15.0;
// The region centres lie this far left and right of the point facing the camera.
constexpr double kOffsetDeg = 25.0;

using Vec = std::array<double, 3>;

Vec add(const Vec& a, const Vec& b, double s = 1.0)
{
    return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a)
{
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// A region on the sphere: its centre direction and two tangent directions there.
struct Region {
    Vec centre{}; // of the sphere
    Vec axis{}, e1{}, e2{};
    Vec at(double angle, double along) const
    {
        const double beta = along / kRadius;
        Vec p = add(centre, axis, kRadius * std::cos(beta));
        p = add(p, e1, kRadius * std::sin(beta) * std::cos(angle));
        return add(p, e2, kRadius * std::sin(beta) * std::sin(angle));
    }
    // Distance along the surface from the region's centre.
    double arc(const double* p) const
    {
        const Vec d = unit({p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]});
        return kRadius * std::acos(std::max(-1.0, std::min(1.0, dot(d, axis))));
    }
};

Vec centroid(vtkPolyData* mesh, vtkIdType cell, vtkIdList* ids)
{
    mesh->GetCellPoints(cell, ids);
    Vec c{0, 0, 0};
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
        c = add(c,
                {mesh->GetPoint(ids->GetId(k))[0], mesh->GetPoint(ids->GetId(k))[1], mesh->GetPoint(ids->GetId(k))[2]},
                1.0 / double(ids->GetNumberOfIds()));
    return c;
}

vtkSmartPointer<vtkPolyData> readVtp(const QString& path)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    vtkPolyData* out = reader->GetOutput();
    return out && out->GetNumberOfCells() > 0 ? vtkSmartPointer<vtkPolyData>(out) : nullptr;
}

struct Outcome {
    std::vector<std::string> failures;
    bool toolActiveOnStep = false;
    int regionsAdded = -1;
    std::size_t selectedCells = 0;
    QString statusText;
    // Read from the written file.
    vtkIdType fileCells = -1;
    int fileCellsOutside = -1; // beyond both loops' reach
    int fileCellsNearA = 0, fileCellsNearB = 0;
    int scanCellsWellInsideA = 0, scanCellsWellInsideB = 0;
    double fileBounds[6] = {0, 0, 0, 0, 0, 0};
    double loopsBounds[6] = {0, 0, 0, 0, 0, 0};
    // After the second scan.
    int regionsAfterSecond = -1;
    QString statusAfterSecond;
    vtkIdType secondScanCells = -1;
    vtkIdType secondFileCells = -1;
};

// Clicks the button and waits for the save dialog to take the path and the file to be written.
bool exportTo(QPushButton* button, const QString& path, std::string* why)
{
    bool answered = false;
    fendral::test::answerNextFileDialog(path, QString(), &answered, 20000);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!answered || !waitUntil([&] { return QFileInfo::exists(path); }, 30000)) {
        *why = "the export did not write " + path.toStdString();
        return false;
    }
    settle(500);
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& secondScanPath, const QString& firstExport, const QString& secondExport)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* page = fendral::test::openScanAtStep<ui::RegionSelectionTool>(app, shell, email, QStringLiteral("Selection"),
                                                                        scanPath, QStringLiteral("region_selection"),
                                                                        fendral::test::StepEntry::Clicked, &why);
    WorkspaceState& state = app.workspaceState();
    if (!page)
        return fail(why);
    auto* handler = state.toolContainer->getTool<tools::RegionSelectHandler>(core::ToolRegionSelect);
    if (!handler)
        return fail("the selection product has no region select handler");
    waitUntil([&] { return handler->isActive(); }, 10000);
    out.toolActiveOnStep = handler->isActive() && state.toolManager->activeTool() == core::ToolRegionSelect;
    QTest::mouseClick(page->button(), Qt::LeftButton);
    settle(300);
    if (!handler->isActive())
        return fail("Enable Region Selection left the region selection off");

    vtkPolyData* surface = fendral::test::workingMesh(state)->polyData;
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    Vec centre{};
    const double* b = surface->GetBounds();
    for (int k = 0; k < 3; ++k)
        centre[k] = (b[2 * k] + b[2 * k + 1]) / 2;
    Vec toCamera{};
    Vec up{};
    renderer->GetActiveCamera()->GetDirectionOfProjection(toCamera.data());
    renderer->GetActiveCamera()->GetViewUp(up.data());
    const Vec front = {-toCamera[0], -toCamera[1], -toCamera[2]};
    const Vec side = unit(cross(toCamera, up));
    const double offset = kOffsetDeg * kPi / 180.0;
    std::array<Region, 2> regions;
    for (int r = 0; r < 2; ++r) {
        Region& region = regions[r];
        region.centre = centre;
        region.axis =
            unit(add(Vec{front[0] * std::cos(offset), front[1] * std::cos(offset), front[2] * std::cos(offset)}, side,
                     (r == 0 ? -1.0 : 1.0) * std::sin(offset)));
        region.e1 = unit(add(up, region.axis, -dot(up, region.axis)));
        region.e2 = cross(region.axis, region.e1);
    }

    // Six clicks round each region, a seventh 6 mm from the first marker (off its 6 mm cube,
    // within 0.6 of the 15 mm spacing) that closes the loop, then the page's add button.
    for (const Region& region : regions) {
        for (int i = 0; i < 7; ++i) {
            const Vec p = region.at(i < 6 ? i * 2.0 * kPi / 6.0 : -6.0 / kRing, kRing);
            QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                              widgetPointOf(state.vtkWidget, p.data()));
            settle(250);
        }
        if (!handler->loopClosed())
            return fail("seven clicks did not close the region's outline");
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        settle(300);
    }
    out.regionsAdded = handler->selectionRegions();
    out.selectedCells = handler->selectionCells().size();
    out.statusText = page->statusLabel()->text();
    fendral::test::grabScreen(shell, QStringLiteral("region_selection_export_e2e_1_two_regions"));

    // What the test expects of the file, from the scan: cells well inside each loop.
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        const Vec c = centroid(surface, cell, ids);
        out.scanCellsWellInsideA += int(regions[0].arc(c.data()) < kRing - 5.0);
        out.scanCellsWellInsideB += int(regions[1].arc(c.data()) < kRing - 5.0);
    }
    for (int k = 0; k < 3; ++k) {
        out.loopsBounds[2 * k] = 1e300;
        out.loopsBounds[2 * k + 1] = -1e300;
    }
    for (const Region& region : regions)
        for (int i = 0; i < 72; ++i) {
            const Vec p = region.at(i * 2.0 * kPi / 72.0, kRing);
            const Vec inner = region.at(0.0, 0.0);
            for (const Vec& q : {p, inner})
                for (int k = 0; k < 3; ++k) {
                    out.loopsBounds[2 * k] = std::min(out.loopsBounds[2 * k], q[k]);
                    out.loopsBounds[2 * k + 1] = std::max(out.loopsBounds[2 * k + 1], q[k]);
                }
        }

    auto* exportPage =
        fendral::test::clickStepPage<ui::ExportVTPTool>(shell, state, QStringLiteral("export_vtp"), &why);
    if (!exportPage)
        return fail(why);
    auto* exportButton = exportPage->findChild<QPushButton*>();
    if (!exportButton || !exportTo(exportButton, firstExport, &why))
        return fail(why.empty() ? "the export page has no button" : why);
    if (vtkSmartPointer<vtkPolyData> written = readVtp(firstExport)) {
        out.fileCells = written->GetNumberOfCells();
        written->GetBounds(out.fileBounds);
        out.fileCellsOutside = 0;
        for (vtkIdType cell = 0; cell < written->GetNumberOfCells(); ++cell) {
            const Vec c = centroid(written, cell, ids);
            // Between the markers the outline follows mesh edges along the chords, up to
            // r (1 - cos 30 deg) = 2 mm inside the circle; 2 mm more covers the edge length.
            const bool nearA = regions[0].arc(c.data()) < kRing + 2.0;
            const bool nearB = regions[1].arc(c.data()) < kRing + 2.0;
            out.fileCellsNearA += int(nearA && regions[0].arc(c.data()) < kRing - 5.0);
            out.fileCellsNearB += int(nearB && regions[1].arc(c.data()) < kRing - 5.0);
            out.fileCellsOutside += int(!nearA && !nearB);
        }
    } else {
        return fail("the written file could not be read back");
    }

    // A second scan: the first one's regions are neither shown nor exported.
    if (!fendral::test::clickStepPage<ui::ImportTool>(shell, state, QStringLiteral("import"), &why) ||
        !fendral::test::importThroughOpenDialog(shell, state, secondScanPath, "the second scan", &why))
        return fail(why);
    waitUntil(
        [&] { return fendral::test::workingMesh(state)->polyData->GetNumberOfCells() != surface->GetNumberOfCells(); },
        20000);
    settle(500);
    out.secondScanCells = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    if (!fendral::test::clickStepPage<ui::RegionSelectionTool>(shell, state, QStringLiteral("region_selection"), &why))
        return fail(why);
    out.regionsAfterSecond = handler->selectionRegions();
    out.statusAfterSecond = page->statusLabel()->text();
    fendral::test::grabScreen(shell, QStringLiteral("region_selection_export_e2e_2_second_scan"));
    if (!fendral::test::clickStepPage<ui::ExportVTPTool>(shell, state, QStringLiteral("export_vtp"), &why))
        return fail(why);
    if (!exportTo(exportButton, secondExport, &why))
        return fail(why);
    if (vtkSmartPointer<vtkPolyData> written = readVtp(secondExport))
        out.secondFileCells = written->GetNumberOfCells();
    shell->close();
}

} // namespace

TEST(RegionSelectionExportEndToEnd, TwoRegionsOutlinedByClicksAreWhatTheExportWritesAndASecondScanDropsThem)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::sphere(kRadius, 90, 180);
    corpus::addScanNoise(scan, 0.1, 0.2, 11);
    auto second = corpus::sphere(40.0, 40, 80);
    const QString secondPath = files.filePath(QStringLiteral("second_scan.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(second, secondPath));
    const QString firstExport = files.filePath(QStringLiteral("regions.vtp"));
    const QString secondExport = files.filePath(QStringLiteral("second.vtp"));
    const std::string email = "region-export-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, secondPath, firstExport, secondExport);
        },
        out.failures));

    EXPECT_TRUE(out.toolActiveOnStep) << "the region step turns the region selection on";
    EXPECT_EQ(out.regionsAdded, 2);
    EXPECT_GT(out.scanCellsWellInsideA, 50);
    EXPECT_GT(out.scanCellsWellInsideB, 50);
    // The file: the cells of the two regions, each cell once, none elsewhere.
    EXPECT_EQ(out.fileCells, static_cast<vtkIdType>(out.selectedCells));
    EXPECT_EQ(out.fileCellsOutside, 0) << "no written cell lies outside both outlines";
    EXPECT_EQ(out.fileCellsNearA, out.scanCellsWellInsideA) << "every cell well inside the first outline is written";
    EXPECT_EQ(out.fileCellsNearB, out.scanCellsWellInsideB) << "and of the second";
    EXPECT_LT(out.fileCells, 180 * 90 * 2 / 4) << "far from the whole scan";
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(out.fileBounds[2 * k], out.loopsBounds[2 * k] - 2.5) << "axis " << k;
        EXPECT_LT(out.fileBounds[2 * k + 1], out.loopsBounds[2 * k + 1] + 2.5) << "axis " << k;
    }
    // The page says what the file holds.
    EXPECT_EQ(out.statusText, QStringLiteral("Selected: 2 regions, %1 triangles. Export Model File writes only these.")
                                  .arg(qulonglong(out.fileCells)));

    EXPECT_EQ(out.regionsAfterSecond, 0);
    EXPECT_EQ(out.statusAfterSecond, core::Lang::s("region_selection_none"));
    EXPECT_GT(out.secondScanCells, 0);
    EXPECT_EQ(out.secondFileCells, out.secondScanCells) << "the second export is the second scan, whole";
}

} // namespace region_selection_export_e2e
