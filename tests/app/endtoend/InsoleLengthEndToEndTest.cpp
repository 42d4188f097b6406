// A clinician sets the insole's length on the crop page's length box: on a scan-like foot
// (noise on a dense sole, forty small holes, two pairs of holes touching at a vertex) the heel and the metatarsal heads
// are clicked and the foot aligned; then for full, 3/4 and sulcus in turn the length is picked on the box with the
// mouse, the sole cut to the outline it gives, closed into a shell and exported, and the cut and the shell taken back
// with Ctrl+Z, after which the crop page no longer says the crop was applied (the 3/4 cut takes the metatarsal heads
// off; the undo gives them back for the sulcus outline). Every written file is read by the test's own reader: its reach
// along the foot axis and past the metatarsal line is compared with the foot's outline cut where the chosen length
// says. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "geometry/crop/CropToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/FootTestMeshes.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkDelaunay2D.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace insole_length_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// The corpus foot's landmarks on its sole (heel at y = 0, toes towards +y, 250 mm long).
const Vec3 kHeel = insoletest::FootSlab{}.heel;
const Vec3 kFirstMetatarsal = insoletest::FootSlab{}.firstMetatarsal;
const Vec3 kFifthMetatarsal = insoletest::FootSlab{}.fifthMetatarsal;
// The crop page's defaults: the outline 2 mm inside the footprint, 3/4 ending 5 mm behind the
// metatarsal line, sulcus 15 mm ahead of it.
constexpr double kAllowance = 2.0;
constexpr double kSetback = 5.0;
constexpr double kSulcusForward = 15.0;

// The rows of the length box.
enum LengthRow { ThreeQuarter = 0, Sulcus = 1, Full = 2 };

const char* rowName(int row)
{
    return row == ThreeQuarter ? "3/4" : row == Sulcus ? "sulcus" : "full";
}

using P2 = std::array<double, 2>;

// Unit normal of the line through the two heads, pointing towards the toes (+y on the sole).
P2 metatarsalNormal(const P2& first, const P2& fifth)
{
    const double dx = fifth[0] - first[0];
    const double dy = fifth[1] - first[1];
    const double len = std::hypot(dx, dy);
    P2 n{-dy / len, dx / len};
    if (n[1] < 0.0)
        n = {-n[0], -n[1]};
    return n;
}

// The part of the polygon where (p - point) . normal <= 0.
std::vector<P2> clippedBehind(const std::vector<P2>& polygon, const P2& point, const P2& normal)
{
    const auto side = [&](const P2& p) { return (p[0] - point[0]) * normal[0] + (p[1] - point[1]) * normal[1]; };
    std::vector<P2> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const P2& a = polygon[i];
        const P2& b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a);
        const double sb = side(b);
        if (sa <= 0.0)
            out.push_back(a);
        if ((sa < 0.0) != (sb < 0.0) && sa != sb) {
            const double t = sa / (sa - sb);
            out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return out;
}

bool inside(const std::vector<P2>& polygon, const P2& p)
{
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const P2& a = polygon[i];
        const P2& b = polygon[j];
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
    }
    return in;
}

double distanceToBoundary(const std::vector<P2>& polygon, const P2& p)
{
    double best = 1e300;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const P2& a = polygon[i];
        const P2& b = polygon[(i + 1) % polygon.size()];
        const double ex = b[0] - a[0];
        const double ey = b[1] - a[1];
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0.0 ? std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p[0] - a[0] - t * ex, p[1] - a[1] - t * ey));
    }
    return best;
}

// Where an insole reaches, along the foot axis from the heel landmark (u) and past the
// metatarsal line towards the toes (s).
struct Reach {
    double back = 1e9, front = -1e9;
    double pastLine = -1e9;
    double length() const { return front - back; }
};

// By construction: the foot's outline, cut where the row says (full: not at all) and shrunk
// by the allowance, sampled every 0.25 mm.
Reach expectedReach(int row)
{
    std::vector<P2> outline;
    for (const auto& p : corpus::footOutline(400))
        outline.push_back({p[0], p[1]});
    const P2 first{kFirstMetatarsal[0], kFirstMetatarsal[1]};
    const P2 n = metatarsalNormal(first, {kFifthMetatarsal[0], kFifthMetatarsal[1]});
    if (row != Full) {
        const double shift = row == Sulcus ? kSulcusForward : -kSetback;
        outline = clippedBehind(outline, {first[0] + shift * n[0], first[1] + shift * n[1]}, n);
    }
    Reach r;
    for (double y = -1.0; y <= 251.0; y += 0.25) {
        for (double x = -50.0; x <= 50.0; x += 0.25) {
            const P2 p{x, y};
            if (!inside(outline, p) || distanceToBoundary(outline, p) < kAllowance)
                continue;
            r.back = std::min(r.back, y - kHeel[1]);
            r.front = std::max(r.front, y - kHeel[1]);
            r.pastLine = std::max(r.pastLine, (x - first[0]) * n[0] + (y - first[1]) * n[1]);
        }
    }
    return r;
}

// The foot's landmarks where the aligned working mesh holds them.
struct AlignedFoot {
    Vec3 heel{}, first{}, fifth{};
};

// Measured from the written file's corners in the aligned frame.
Reach reachOfFile(const std::string& path, const AlignedFoot& foot)
{
    std::ifstream file(path, std::ios::binary);
    bool ok = false;
    const auto soup = test::stl_reading::parseStl(test::stl_reading::wholeFile(file), ok);
    Reach r;
    if (!ok)
        return r;
    Vec3 forward = (foot.first + foot.fifth) * 0.5 - foot.heel;
    forward[2] = 0.0;
    forward = core::normalized(forward);
    const P2 n = metatarsalNormal({foot.first[0], foot.first[1]}, {foot.fifth[0], foot.fifth[1]});
    const P2 nForward = n[0] * forward[0] + n[1] * forward[1] >= 0.0 ? n : P2{-n[0], -n[1]};
    for (const auto& triangle : soup) {
        for (const auto& c : triangle) {
            const double u = (c[0] - foot.heel[0]) * forward[0] + (c[1] - foot.heel[1]) * forward[1];
            r.back = std::min(r.back, u);
            r.front = std::max(r.front, u);
            r.pastLine =
                std::max(r.pastLine, (c[0] - foot.first[0]) * nForward[0] + (c[1] - foot.first[1]) * nForward[1]);
        }
    }
    return r;
}

// The corpus foot as a closed slab 60 mm tall whose sole and roof are triangulated over a
// grid `step` mm apart inside the outline (not a fan), its walls in rows `step` mm high; sole
// facing down, everything facing out.
vtkSmartPointer<vtkPolyData> denseFootSlab(double step)
{
    const std::vector<std::array<double, 2>> outline = corpus::footOutline(static_cast<int>(250.0 / step));
    std::vector<P2> ring;
    for (const auto& p : outline)
        ring.push_back({p[0], p[1]});
    auto plane = vtkSmartPointer<vtkPoints>::New();
    plane->SetDataTypeToDouble();
    for (const P2& p : ring)
        plane->InsertNextPoint(p[0], p[1], 0.0);
    for (double y = step / 2.0; y < 250.0; y += step) {
        for (double x = -50.0; x <= 50.0; x += step) {
            if (inside(ring, {x, y}) && distanceToBoundary(ring, {x, y}) > 0.5 * step)
                plane->InsertNextPoint(x, y, 0.0);
        }
    }
    auto boundary = vtkSmartPointer<vtkPolyData>::New();
    boundary->SetPoints(plane);
    auto loop = vtkSmartPointer<vtkCellArray>::New();
    loop->InsertNextCell(static_cast<vtkIdType>(ring.size()));
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(ring.size()); ++i)
        loop->InsertCellPoint(i);
    boundary->SetPolys(loop);
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(plane);
    auto delaunay = vtkSmartPointer<vtkDelaunay2D>::New();
    delaunay->SetInputData(input);
    delaunay->SetSourceData(boundary);
    delaunay->Update();
    vtkPolyData* sole = delaunay->GetOutput();

    const vtkIdType n = plane->GetNumberOfPoints();
    const vtkIdType m = static_cast<vtkIdType>(ring.size());
    const int rows = static_cast<int>(std::lround(60.0 / step));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < n; ++i) { // the sole: ids 0..n-1, its rim first
        const double* p = plane->GetPoint(i);
        points->InsertNextPoint(p[0], p[1], 0.0);
    }
    for (vtkIdType i = 0; i < n; ++i) { // the roof: ids n..2n-1
        const double* p = plane->GetPoint(i);
        points->InsertNextPoint(p[0], p[1], 60.0);
    }
    for (int r = 1; r < rows; ++r) { // the walls' inner rows
        for (vtkIdType i = 0; i < m; ++i) {
            const double* p = plane->GetPoint(i);
            points->InsertNextPoint(p[0], p[1], 60.0 * r / rows);
        }
    }
    const auto wallId = [&](int r, vtkIdType i) {
        i %= m;
        return r == 0 ? i : r == rows ? n + i : 2 * n + (r - 1) * m + i;
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < sole->GetNumberOfCells(); ++c) {
        vtkIdType t[3];
        const vtkIdType* ids = sole->GetCell(c)->GetPointIds()->GetPointer(0);
        std::copy(ids, ids + 3, t);
        double a[3], b[3], d[3];
        plane->GetPoint(t[0], a);
        plane->GetPoint(t[1], b);
        plane->GetPoint(t[2], d);
        if ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]) > 0.0)
            std::swap(t[1], t[2]); // the sole faces down
        polys->InsertNextCell(3, t);
        const vtkIdType roof[3] = {n + t[0], n + t[2], n + t[1]};
        polys->InsertNextCell(3, roof);
    }
    for (int r = 0; r < rows; ++r) {
        for (vtkIdType i = 0; i < m; ++i) {
            const vtkIdType a[3] = {wallId(r, i), wallId(r, i + 1), wallId(r + 1, i + 1)};
            const vtkIdType b[3] = {wallId(r, i), wallId(r + 1, i + 1), wallId(r + 1, i)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// The dense slab with a scanner's noise (0.3 mm along the normal, a fifth of an edge along
// the surface), forty small holes where the scanner saw nothing and two pairs of holes touching
// at one vertex.
vtkSmartPointer<vtkPolyData> scanLikeFoot()
{
    vtkSmartPointer<vtkPolyData> foot = denseFootSlab(2.0);
    corpus::addScanNoise(foot, 0.2, 0.3, 109);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    return corpus::punchHoles(foot, layout, 110).mesh;
}

struct Export {
    int row = Full;
    QString outlineStatus;
    int pieces = 0;
    double soleHeight = 1e9; // the top of the piece kept, over the aligned sole
    bool cropped = false;
    QString shellResult;
    QString question;
    test::StlSolidCounts solid;
    std::int64_t crossings = -1;
    Reach reach;
    bool shellUndone = false, cropUndone = false;
    QString statusAfterUndo; // the crop page's insole status once the crop was taken back
};

struct Outcome {
    std::vector<std::string> failures;
    double landmarkMiss = 1e9; // the farthest a clicked landmark lies from where it was aimed
    bool aligned = false;
    AlignedFoot foot;
    std::vector<Export> exports;
};

// Opens the box's list with a click and clicks the row in it.
bool chooseLength(QComboBox* box, int row, std::string& why)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    if (!waitUntil([&] { return list->isVisible(); }, 10000)) {
        why = "the length box did not open";
        return false;
    }
    settle(400);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseMove(list->viewport(), at);
    settle(100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (!waitUntil([&] { return !list->isVisible() && box->currentIndex() == row; }, 10000)) {
        why = std::string("the length box did not take ") + rowName(row);
        return false;
    }
    return true;
}

QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// On the crop step: Clear the line, pick the length on the box (the outline follows), Apply
// Crop, keep the piece that lies on the sole (the lowest), Confirm.
bool cropToLength(WorkspaceState& state, AppShellWindow* shell, int row, Export& out, std::string& why)
{
    auto* crop = fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why);
    auto* handler =
        state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!crop || !handler) {
        why = crop ? "the crop handler was not made" : why;
        return false;
    }
    settle(300);
    if (!waitUntil([&] { return crop->insoleSection()->isVisible() && crop->insoleGenerateButton()->isEnabled(); },
                   30000)) {
        why = "the crop page offers no insole outline";
        return false;
    }
    QPushButton* clear = buttonWithText(crop->insoleSection(), core::Lang::s("insole_outline_clear"));
    if (!clear) {
        why = "the insole section has no Clear";
        return false;
    }
    QTest::mouseClick(clear, Qt::LeftButton);
    settle(300);
    const QString ready = core::Lang::s("insole_outline_status_ready");
    if (!chooseLength(crop->insoleLengthBox(), row, why))
        return false;
    if (!waitUntil([&] { return crop->insoleStatus()->text().startsWith(ready.left(8)) && handler->loopClosed(); },
                   30000)) {
        why =
            std::string("choosing ") + rowName(row) + " drew no outline: " + crop->insoleStatus()->text().toStdString();
        return false;
    }
    out.outlineStatus = crop->insoleStatus()->text();
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("insole_length_e2e_%1_1_outline").arg(row));
    const std::vector<double> before = workingCoordinates(state);
    if (!fendral::test::applyCrop(crop, &why))
        return false;
    out.pieces = handler->pieceCount();
    // The sole inside the outline is the piece whose highest point is lowest.
    int sole = 0;
    double soleTop = 1e9;
    for (int k = 0; k < out.pieces; ++k) {
        vtkPolyData* piece = handler->piece(k);
        if (!piece || piece->GetNumberOfPoints() < 100)
            continue;
        double b[6];
        piece->GetBounds(b);
        if (b[5] < soleTop) {
            soleTop = b[5];
            sole = k;
        }
    }
    out.soleHeight = soleTop;
    if (soleTop > 10.0) {
        why = "the outline did not cut the sole from the foot: the lowest piece reaches " + std::to_string(soleTop) +
              " mm";
        return false;
    }
    QPushButton* toggle = crop->selectionPage()->findChildren<QPushButton*>().value(0);
    for (int k = 0; k < out.pieces && handler->selectedIndex() != sole; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    if (handler->selectedIndex() != sole) {
        why = "the piece on the sole could not be chosen";
        return false;
    }
    fendral::test::grabScreen(shell, QStringLiteral("insole_length_e2e_%1_2_piece").arg(row));
    QTest::mouseClick(crop->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
                      Qt::LeftButton);
    out.cropped = waitUntil([&] { return !crop->selectionShown() && workingCoordinates(state) != before; }, 30000);
    settle(300);
    return out.cropped || (why = "Confirm did not cut the sole", false);
}

// Shell, export, and both taken back with Ctrl+Z on their steps.
bool shellExportAndUndo(WorkspaceState& state, AppShellWindow* shell, const std::vector<double>& uncut,
                        const QString& path, Export& out, std::string& why)
{
    auto* shellPage =
        fendral::test::clickStepPage<ui::InsolesShellTool>(shell, state, QStringLiteral("insoles_shell"), &why);
    if (!shellPage)
        return false;
    QTest::mouseClick(shellPage->applyButton(), Qt::LeftButton);
    waitUntil([&] { return shellPage->resultLabel()->text() == core::Lang::s("ins_shell_done"); }, 60000);
    out.shellResult = shellPage->resultLabel()->text();
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("insole_length_e2e_%1_3_shell").arg(out.row));

    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return false;
    bool answered = false;
    if (!fendral::test::exportFromPage(exportPage, path, {Qt::Key_Return, 20000, 20000, 60000, 500}, &out.question,
                                       &answered)) {
        why = std::string("nothing was exported for ") + rowName(out.row) +
              (out.question.isEmpty() ? std::string() : ": asked " + out.question.toStdString());
        return false;
    }
    fendral::test::grabScreen(shell, QStringLiteral("insole_length_e2e_%1_4_exported").arg(out.row));
    out.solid = test::readStlSolid(path.toStdString());
    out.crossings = test::countStlCrossings(path.toStdString());

    shell->activateWindow();
    if (!waitUntil([&] { return shell->isActiveWindow() && !state.commandManager->isBusy(); }, 10000)) {
        why = "the window did not take the keys back after the export";
        return false;
    }
    if (!fendral::test::clickStepPage<ui::InsolesShellTool>(shell, state, QStringLiteral("insoles_shell"), &why))
        return false;
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.shellUndone = waitUntil(
        [&] {
            mesh::Mesh* m = state.meshModule->meshHandler()->getMesh("insoles_shell");
            return !m || !m->polyData || m->polyData->GetNumberOfPoints() == 0;
        },
        30000);
    auto* crop = fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why);
    if (!crop)
        return false;
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.cropUndone = waitUntil([&] { return workingCoordinates(state) == uncut; }, 30000);
    settle(300);
    out.statusAfterUndo = crop->insoleStatus()->text();
    return out.shellUndone && out.cropUndone;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QTemporaryDir& files, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Insoles"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const fendral::test::RigidMotion motion = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    auto* store =
        state.toolContainer ? state.toolContainer->ownedHandler<tools::insoles::FootLandmarkStore>() : nullptr;
    if (!store)
        return fail("the insole workspace has no landmark store");

    auto* align =
        fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!align)
        return fail(why);
    const Vec3 targets[3] = {motion.apply(kHeel), motion.apply(kFirstMetatarsal), motion.apply(kFifthMetatarsal)};
    fendral::test::lookAt(state, (targets[0] + targets[1] + targets[2]) * (1.0 / 3.0),
                          core::normalized(motion.turn({0.0, 0.0, -1.0})), core::normalized(motion.turn({0, 1, 0})),
                          800.0, 300);
    QTest::mouseClick(align->chip(0), Qt::LeftButton);
    settle(200);
    out.landmarkMiss = 0.0;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                          widgetPointOf(state.vtkWidget, targets[i].data()));
        if (!waitUntil([&] { return store->hasLandmark(i); }, 30000))
            return fail("click " + std::to_string(i) + " on the sole placed no landmark");
        out.landmarkMiss = std::max(out.landmarkMiss, core::distance(*store->landmarkPosition(i), targets[i]));
        settle(150);
    }
    QTest::mouseClick(align->alignButton(), Qt::LeftButton);
    out.aligned = waitUntil([&] { return store->footPose().aligned; }, 30000);
    if (!out.aligned)
        return fail("Align did not align the foot");
    settle(300);
    out.foot = {*store->landmarkPosition(0), *store->landmarkPosition(1), *store->landmarkPosition(2)};
    const std::vector<double> uncut = workingCoordinates(state);

    for (const int row : {Full, ThreeQuarter, Sulcus}) {
        Export e;
        e.row = row;
        const bool done =
            cropToLength(state, shell, row, e, why) &&
            shellExportAndUndo(state, shell, uncut, files.filePath(QStringLiteral("insole_%1.stl").arg(row)), e, why);
        e.reach = reachOfFile(files.filePath(QStringLiteral("insole_%1.stl").arg(row)).toStdString(), out.foot);
        out.exports.push_back(e);
        if (!done)
            return fail(why);
    }
    shell->close();
}

} // namespace

TEST(InsoleLengthEndToEnd, LengthChosenOnTheBoxShapesTheExportedInsole)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> foot = scanLikeFoot();
    const std::string email = "insole-length-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("foot_scan.ply"), insoletest::tiltedLikeAScan(foot), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, files, foot); },
        out.failures));

    EXPECT_LT(out.landmarkMiss, 2.5) << "the clicks landed where they were aimed";
    EXPECT_TRUE(out.aligned);
    ASSERT_EQ(out.exports.size(), 3u);
    for (const Export& e : out.exports) {
        SCOPED_TRACE(rowName(e.row));
        const Reach want = expectedReach(e.row);
        EXPECT_EQ(e.outlineStatus, core::Lang::s("insole_outline_status_ready"));
        EXPECT_GE(e.pieces, 2) << "the outline cut the foot";
        EXPECT_TRUE(e.cropped);
        EXPECT_EQ(e.shellResult, core::Lang::s("ins_shell_done"));
        EXPECT_TRUE(e.question.isEmpty()) << e.question.toStdString();
        EXPECT_TRUE(e.solid.oneClosedSolid()) << e.solid.text();
        EXPECT_EQ(e.crossings, 0);
        EXPECT_NEAR(e.reach.length(), want.length(), 3.0)
            << "file " << e.reach.back << ".." << e.reach.front << " mm, outline " << want.back << ".." << want.front;
        EXPECT_NEAR(e.reach.back, want.back, 2.0) << "the heel end";
        EXPECT_NEAR(e.reach.pastLine, want.pastLine, 3.0) << "how far the insole reaches past the metatarsal line";
        EXPECT_TRUE(e.shellUndone);
        EXPECT_TRUE(e.cropUndone) << "Ctrl+Z on the crop step gives the uncut foot back exactly";
        EXPECT_EQ(e.statusAfterUndo, core::Lang::s("insole_outline_status_cleared"))
            << "the status no longer says the crop was applied once it is undone";
    }
    // The three files differ as the choice says: full is the longest, 3/4 the shortest, by what
    // the outlines differ.
    const Reach full = out.exports[0].reach, threeQuarter = out.exports[1].reach, sulcus = out.exports[2].reach;
    EXPECT_NEAR(full.length() - threeQuarter.length(),
                expectedReach(Full).length() - expectedReach(ThreeQuarter).length(), 4.0);
    EXPECT_NEAR(sulcus.pastLine - threeQuarter.pastLine, kSulcusForward + kSetback, 3.0);
    EXPECT_GT(out.exports[0].solid.volumeMm3, out.exports[2].solid.volumeMm3);
    EXPECT_GT(out.exports[2].solid.volumeMm3, out.exports[1].solid.volumeMm3);
}

} // namespace insole_length_e2e
