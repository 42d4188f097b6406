// A clinician opens "AFO" (3D print), imports a foot scan, aligns it by clicking the first and
// fifth metatarsal heads and the heel on the AFO alignment page, moves on to the toe cap step
// (the points come over from the alignment and the box preview shows), applies the toe cap,
// and takes both back with Ctrl+Z. On a scan of a leg and its foot cropped below the knee, the
// toe cap is in the exported solid: the file differs from the one written without it where the
// toes were. Pictures come from the X screen.
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/Mesh.h"
#include "support/ScanCorpus.h"
#include "support/ScanLikeBodies.h"
#include "support/ScreenPicture.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/insoles/AfoAlignmentHandler.h"
#include "tools/toecap/ToeCapHandler.h"
#include "ui/panels/AfoAlignTool.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ToeCapTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace afo_toecap_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// A foot-sized egg (90 x 250 x 60 mm) whose bottom is cut flat at z = -20: a dense flat sole
// on which the landmarks lie.
constexpr double kSoleZ = -20.0;
// The landmarks are given in the coordinates of the upright foot, with the toes towards +y. They
// must lie inside the flat part. At z = -20 the egg's half axes shrink by sqrt(1 - 400/900), about
// 0.745, to about 33 and 93 mm, so (-20, 40) and (0, -70) are both well inside the sole.
const Vec3 kFirstMetatarsal{-20.0, 40.0, kSoleZ};
const Vec3 kFifthMetatarsal{20.0, 32.0, kSoleZ};
const Vec3 kHeel{0.0, -70.0, kSoleZ};

vtkSmartPointer<vtkPolyData> flatSoledFoot()
{
    vtkSmartPointer<vtkPolyData> egg = corpus::ellipsoid(45.0, 125.0, 30.0, 100, 160);
    vtkPoints* points = egg->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // Points below the sole's height are lifted onto it and none are removed. The triangles
        // therefore stay connected as they were and the body stays closed, with its lowest 10 mm
        // pressed flat.
        p[2] = std::max(p[2], kSoleZ);
        points->SetPoint(i, p);
    }
    return egg;
}

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("afo_toecap_e2e_") + QLatin1String(name));
}

Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    const double* p = mesh->GetPoint(id);
    return {p[0], p[1], p[2]};
}

using fendral::test::motionBetween;
using fendral::test::RigidMotion;

// The starting values fail their checks, for example heights of 9 against a limit of 0.5 and -1
// corners against 0, so a step that was not reached cannot pass unnoticed.
struct Outcome {
    std::vector<std::string> failures;
    bool afoPageShown = false;
    bool genericPageHidden = false;
    int placedAfterClicks = 0;
    std::array<double, 3> alignedHeights{9, 9, 9};
    double soleFlatness = 1e9;
    QString alignNote;
    int footCornersOutsideView = -1; // of the aligned foot's bounding box, after Align
    double footShareOfView = 0.0; // the larger share of the view's width or height it covers
    double viewFromSide = 0.0; // how nearly the view looks along -y, as the alignment sets it
    int prefilled = 0;
    bool prefillNoteShown = false;
    bool previewShown = false;
    bool metricsShown = false;
    // The page's help under the box shape, shown whole: every wrapped line of it.
    bool dimsHintWhole = false;
    QString applyStatus;
    bool toesReplaced = false;
    bool firstUndoRestoresAlignment = false;
    bool secondUndoRestoresScan = false;
    std::string undoPath;
};

void lookAt(WorkspaceState& state, const Vec3& focus, const Vec3& outward, const Vec3& up)
{
    fendral::test::lookAt(state, focus, outward, up, 800.0, 300);
}

// The AFO product open on the scan, its alignment page shown, and how the import moved the
// file's points.
struct AfoAlignment {
    // The handlers and the page belong to the open workspace. These pointers are borrowed and must
    // not be used after it closes.
    tools::insoles::AfoAlignmentHandler* handler = nullptr;
    tools::toecap::ToeCapHandler* toeCap = nullptr;
    ui::AfoAlignTool* page = nullptr;
    std::vector<double> imported;
    RigidMotion import;
};

// Fills afo in a fixed order: the handlers, the coordinates as imported, the motion from file to
// workspace, and then the alignment page. The coordinates and the motion have to be taken before
// Align is pressed, because later steps compare against the unaligned scan. On failure it returns
// false with the reason in why.
bool openOnTheAlignmentPage(ApplicationManager& app, const std::string& email, const QString& scanPath,
                            vtkPolyData* file, AfoAlignment& afo, std::string& why)
{
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("AFO"), scanPath,
                                            &why))
        return false;
    WorkspaceState& state = app.workspaceState();
    if (state.toolContainer) {
        afo.handler = state.toolContainer->getTool<tools::insoles::AfoAlignmentHandler>(core::ToolAfoAlign);
        afo.toeCap = state.toolContainer->getTool<tools::toecap::ToeCapHandler>(core::ToolToeCap);
    }
    if (!afo.handler || !afo.toeCap) {
        why = "the AFO workspace has no alignment or toe cap handler";
        return false;
    }
    afo.imported = workingCoordinates(state);
    afo.import = motionBetween(file, workingMesh(state)->polyData);
    afo.page =
        fendral::test::clickStepPage<ui::AfoAlignTool>(app.shellWindow(), state, QStringLiteral("alignment"), &why);
    return afo.page != nullptr;
}

// Looks at the sole from below and clicks the first and fifth metatarsal heads and the heel,
// given where the file has them.
bool clickSoleLandmarks(WorkspaceState& state, const AfoAlignment& afo, const std::array<Vec3, 3>& inFile,
                        std::string& why)
{
    std::array<Vec3, 3> targets{};
    Vec3 middle{0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        // The landmarks are known in file coordinates, so each one is carried through the import's
        // motion to where it now lies in the workspace. The middle is the mean of the three.
        targets[i] = afo.import.apply(inFile[i]);
        middle = middle + targets[i] * (1.0 / 3.0);
    }
    // Directions are only turned, while points are also shifted. The file's -z points out of the
    // sole, which puts the camera below the foot, and its +y, towards the toes, becomes up in the
    // view.
    lookAt(state, middle, core::normalized(afo.import.turn({0.0, 0.0, -1.0})),
           core::normalized(afo.import.turn({0, 1, 0})));
    // The page's button is pressed once, for the first point. The clicks on the view must then
    // follow in the order first head, fifth head, heel, because the tool moves on to the next
    // point by itself.
    QTest::mouseClick(afo.page->firstMetatarsalButton(), Qt::LeftButton);
    settle(200);
    for (int i = 0; i < 3; ++i) {
        const QPoint at = widgetPointOf(state.vtkWidget, targets[static_cast<std::size_t>(i)].data());
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        // Each click waits until its own point is counted: after the second click the count must
        // be 2. Without the wait, a click could arrive before the previous one was handled, and
        // the failure could not be tied to one landmark.
        if (!waitUntil([&] { return afo.handler->placedCount() == i + 1; }, 30000)) {
            why = "click " + std::to_string(i) + " on the sole placed no point";
            return false;
        }
        settle(150);
    }
    return true;
}

// Align, and the wait until it moved the scan.
bool alignByThePage(WorkspaceState& state, const AfoAlignment& afo, std::string& why)
{
    QTest::mouseClick(afo.page->alignButton(), Qt::LeftButton);
    // The coordinates are compared exactly with those at import, so any movement of the scan ends
    // the wait. Whether the movement was right is judged later, from the heights of the landmarks.
    if (!waitUntil([&] { return workingCoordinates(state) != afo.imported; }, 30000)) {
        why = "Align did not move the scan";
        return false;
    }
    settle(300);
    return true;
}

// Walks through alignment, toe cap and undo on the egg-shaped foot and writes what it sees into
// the outcome, which the test judges afterwards. Steps that later ones cannot do without end the
// walk through fail. Others only leave their value in the outcome, so one run can show several
// faults.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    AfoAlignment afo;
    if (!openOnTheAlignmentPage(app, email, scanPath, file, afo, why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    tools::toecap::ToeCapHandler* toeCap = afo.toeCap;
    ui::AfoAlignTool* page = afo.page;
    const std::vector<double>& imported = afo.imported;
    workspace::Toolbox* toolbox = state.workspace ? state.workspace->toolbox() : nullptr;
    out.afoPageShown = page->isVisible();
    // A missing toolbox or generic page counts as not hidden, so the check cannot pass merely
    // because there was nothing to look at.
    out.genericPageHidden = toolbox && toolbox->alignTool() && !toolbox->alignTool()->isVisible();

    if (!clickSoleLandmarks(state, afo, {kFirstMetatarsal, kFifthMetatarsal, kHeel}, why))
        return fail(why);
    out.placedAfterClicks = afo.handler->placedCount();
    settle(300);
    screenshot(shell, "1_points");
    if (!alignByThePage(state, afo, why))
        return fail(why);
    out.alignNote = page->pointsLabel()->text();
    {
        // The view after Align shows the whole foot, neither cut off nor lost in the distance.
        vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
        const int* size = renderer->GetRenderWindow()->GetSize();
        double b[6];
        workingMesh(state)->polyData->GetBounds(b);
        double low[2] = {1e9, 1e9};
        double high[2] = {-1e9, -1e9};
        out.footCornersOutsideView = 0;
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the corner number choose between the low and high bound on x, y
            // and z. Corner 5, binary 101, takes b[1], b[2] and b[5]: high x, low y, high z.
            renderer->SetWorldPoint(b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)], 1.0);
            renderer->WorldToDisplay();
            const double* d = renderer->GetDisplayPoint();
            // A corner counts once, even if it lies outside on two sides at a time.
            out.footCornersOutsideView += int(d[0] < 0 || d[1] < 0 || d[0] > size[0] || d[1] > size[1]);
            for (int k = 0; k < 2; ++k) {
                low[k] = std::min(low[k], d[k]);
                high[k] = std::max(high[k], d[k]);
            }
        }
        // The larger of the two shares is kept, because a long foot may fill the width of the view
        // and still cover little of its height.
        out.footShareOfView = std::max((high[0] - low[0]) / size[0], (high[1] - low[1]) / size[1]);
        double direction[3];
        renderer->GetActiveCamera()->GetDirectionOfProjection(direction);
        // For a view exactly along -y this is 1. The test asks for more than 0.99, which allows a
        // deviation of about 8 degrees.
        out.viewFromSide = -direction[1];
    }
    // The aligned state is kept before the toe cap changes the mesh. The first undo has to restore
    // exactly these coordinates.
    const std::vector<double> aligned = workingCoordinates(state);
    // This motion leads from the file straight to the aligned scan, import and Align taken
    // together, so the landmarks can be used in the coordinates they were defined in.
    const RigidMotion alignment = motionBetween(file, workingMesh(state)->polyData);
    const Vec3 landmarks[3] = {kFirstMetatarsal, kFifthMetatarsal, kHeel};
    for (int i = 0; i < 3; ++i)
        out.alignedHeights[static_cast<std::size_t>(i)] = alignment.apply(landmarks[i])[2];
    double worst = 0.0;
    // Every seventh point is enough for the check. The same id is read from both meshes, which
    // relies on import and Align keeping the order of the points. Points on the file's sole must
    // lie at a height of 0 after Align, and the largest distance from it is kept.
    for (vtkIdType i = 0; i < file->GetNumberOfPoints(); i += 7) {
        if (pointOf(file, i)[2] <= kSoleZ + 1e-9)
            worst = std::max(worst, std::abs(pointOf(workingMesh(state)->polyData, i)[2]));
    }
    out.soleFlatness = worst;
    screenshot(shell, "2_aligned");

    auto* cap = fendral::test::clickStepPage<ui::ToeCapTool>(shell, state, QStringLiteral("toe_cap"), &why);
    if (!cap)
        return fail(why);
    // The result of the wait is not used here. If no preview appears, the walk goes on, and
    // previewShown records the failure a few lines further down.
    waitUntil([&] { return toeCap->boxPreview() != nullptr; }, 30000);
    settle(400);
    out.prefilled = toeCap->pointCount();
    out.prefillNoteShown = cap->prefillLabel()->isVisible();
    out.previewShown = toeCap->boxPreview() != nullptr;
    // Only the first six characters of the translated text are looked for, so the check does not
    // depend on what follows them. They are escaped for HTML because the label's text holds
    // markup.
    out.metricsShown =
        cap->metricsLabel()->text().contains(core::Lang::s("ort_toecap_metrics").left(6).toHtmlEscaped());
    for (QLabel* label : cap->findChildren<QLabel*>()) {
        // The label is found by its text, and the flag stays false if no label has it.
        // heightForWidth gives the height the wrapped text needs. The label must be that tall, and
        // so must its visible region, which shrinks when a parent such as a scroll area cuts the
        // label off.
        if (label->text() == core::Lang::s("ort_toecap_dims_hint"))
            out.dimsHintWhole = label->isVisible() && label->wordWrap() &&
                                label->height() >= label->heightForWidth(label->width()) &&
                                label->visibleRegion().boundingRect().height() >= label->heightForWidth(label->width());
    }
    const Vec3 up{0.0, 0.0, 1.0};
    lookAt(state, {0.0, 60.0, 20.0}, core::normalized(Vec3{1.0, 0.4, 0.6}), up);
    screenshot(shell, "3_toe_cap_preview");
    // A changed number of points is taken as the sign that the cap replaced the toes, so the count
    // has to be read before Apply.
    const vtkIdType pointsBefore = workingMesh(state)->polyData->GetNumberOfPoints();
    QTest::mouseClick(cap->applyButton(), Qt::LeftButton);
    // Any text in the status label ends the wait, including a refusal. The test then compares the
    // text with the one for success.
    waitUntil([&] { return !cap->statusLabel()->text().isEmpty(); }, 60000);
    settle(300);
    out.applyStatus = cap->statusLabel()->text();
    out.toesReplaced = workingMesh(state)->polyData->GetNumberOfPoints() != pointsBefore;
    screenshot(shell, "4_toe_cap_applied");

    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return workingCoordinates(state) == aligned; }, 30000);
    out.firstUndoRestoresAlignment = workingCoordinates(state) == aligned;
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // In a passing run this wait runs out after its ten seconds, because the toe cap step's undo
    // must not touch the alignment. The walk then returns to the alignment page, and undoPath
    // records which of the two ways brought the scan back.
    if (waitUntil([&] { return workingCoordinates(state) == imported; }, 10000)) {
        out.undoPath = "both on the toe cap step";
    } else if (fendral::test::clickStepPage<ui::AfoAlignTool>(shell, state, QStringLiteral("alignment"), &why)) {
        QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
        waitUntil([&] { return workingCoordinates(state) == imported; }, 30000);
        out.undoPath = "the second on the alignment step";
    }
    out.secondUndoRestoresScan = workingCoordinates(state) == imported;
    settle(300);
    screenshot(shell, "5_undone");
    shell->close();
}

// The road on a scan of a lower leg and its foot (open at the knee, the toes closed by the
// scanner's fan, noise and slivers): aligned by three clicks on the sole, cropped below the knee
// by a loop clicked round the leg, walled and exported; the wall undone, the toe cap applied,
// walled and exported again.
struct CappedRoad {
    // Holds the readings of the longer walk. What concerns the solid without the cap is kept apart
    // from what concerns the capped one, because the test compares the two.
    std::vector<std::string> failures;
    int placed = 0;
    int cropMarkers = 0;
    int cropPieces = 0;
    double cutHeight = 0.0;
    double keptTop = 0.0;
    QString caplessStatus;
    fendral::test::StlSolidCounts capless;
    QString applyStatus;
    std::array<Vec3, 3> capPoints{};
    QString cappedVolumeStatus;
    bool exported = false;
    QString exportQuestion;
    bool dialogAnswered = false;
};

// The lowest point of the mesh within 3 mm (across) of the vertical line through (x, y).
Vec3 lowestUnder(vtkPolyData* mesh, double x, double y)
{
    // If no point lies within 3 mm, the height stays at 1e300, so the given x and y must be under
    // the scan. The point returned is one of the mesh's own and may be up to 3 mm to the side of
    // the line.
    Vec3 lowest{x, y, 1e300};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const Vec3 p = pointOf(mesh, i);
        if (std::hypot(p[0] - x, p[1] - y) < 3.0 && p[2] < lowest[2])
            lowest = p;
    }
    return lowest;
}

// Exports the same cropped leg twice, first without and then with the toe cap, so that the cap is
// the only step that differs between the two files. The wall of the first export has to be undone
// before the cap is applied, because the cap belongs on the unwalled scan.
void driveCappedRoad(ApplicationManager& app, CappedRoad& out, const std::string& email, const QString& scanPath,
                     vtkPolyData* file, const QString& caplessPath, const QString& cappedPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    AfoAlignment afo;
    if (!openOnTheAlignmentPage(app, email, scanPath, file, afo, why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    tools::toecap::ToeCapHandler* toeCap = afo.toeCap;
    // The metatarsal heads and the heel on the sole, as the file has them.
    if (!clickSoleLandmarks(
            state, afo, {lowestUnder(file, -18.0, 160.0), lowestUnder(file, 20.0, 145.0), lowestUnder(file, 0.0, 35.0)},
            why))
        return fail(why);
    out.placed = afo.handler->placedCount();
    if (!alignByThePage(state, afo, why))
        return fail(why);

    double bounds[6];
    workingMesh(state)->polyData->GetBounds(bounds);
    // The cut lies 90 mm below the highest point of the aligned scan. It is measured after Align
    // because only then does z run up the leg: with a top at 400 the cut is at 310.
    out.cutHeight = bounds[5] - 90.0;
    fendral::test::LegCrop crop;
    const bool cropped = fendral::test::cropLegAt(state, shell, out.cutHeight, true,
                                                  QStringLiteral("afo_toecap_e2e_road_1_"), crop, why);
    // The crop's readings are copied before its result is checked, so that they reach the test
    // even when the crop failed.
    out.cropMarkers = crop.markersPlaced;
    out.cropPieces = crop.pieces;
    out.keptTop = crop.keptHigh;
    if (!cropped)
        return fail(why);
    if (!fendral::test::wallExportAndUndo(shell, state, caplessPath, &out.capless, &out.caplessStatus, &why))
        return fail(why);

    auto* cap = fendral::test::clickStepPage<ui::ToeCapTool>(shell, state, QStringLiteral("toe_cap"), &why);
    if (!cap)
        return fail(why);
    // Unlike in the shorter walk, a missing box ends this one, since capping without the aligned
    // points would make the second export pointless.
    if (!waitUntil([&] { return toeCap->boxPreview() != nullptr; }, 30000))
        return fail("the toe cap shows no box from the aligned points");
    settle(300);
    // The points are read before Apply. The test later uses them as its measure in both files,
    // which works because the exported coordinates are those of the workspace.
    out.capPoints = toeCap->points();
    QTest::mouseClick(cap->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !cap->statusLabel()->text().isEmpty(); }, 60000);
    settle(300);
    out.applyStatus = cap->statusLabel()->text();
    screenshot(shell, "road_3_capped");
    // The wall is built again over the capped foot. Its status text is kept because it must name
    // the toe cap, which the first one must not do.
    if (!fendral::test::wallByTheVolumePage(shell, state, 300000, &out.cappedVolumeStatus, &why))
        return fail(why);
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return fail(why);
    out.exported = fendral::test::exportFromPage(exportPage, cappedPath, {Qt::Key_Escape, 20000, 20000, 180000, 500},
                                                 &out.exportQuestion, &out.dialogAnswered);
    screenshot(shell, "road_4_exported");
    shell->close();
}

// The file's triangles whose centres lie beyond `from` along the unit direction, and how far
// beyond the farthest corner reaches.
struct Reach {
    // The farthest value starts far below any real distance, so a file without triangles gives 0
    // and -1e300.
    int triangles = 0;
    double farthest = -1e300;
};
// Projects each corner onto the direction, which must have length 1 for the result to be in
// millimetres. Corners at -6, 1 and 2 have their centre at -1, so that triangle is not counted,
// yet its corner at 2 still counts for the farthest reach.
Reach reachBeyond(const QString& path, const Vec3& from, const Vec3& direction)
{
    std::ifstream stream(path.toStdString(), std::ios::binary);
    bool ok = false;
    const auto triangles = fendral::test::stl_reading::parseStl(fendral::test::stl_reading::wholeFile(stream), ok);
    Reach reach;
    for (const auto& t : triangles) {
        double centre = 0.0;
        for (const auto& c : t) {
            const double along =
                (c[0] - from[0]) * direction[0] + (c[1] - from[1]) * direction[1] + (c[2] - from[2]) * direction[2];
            centre += along / 3.0;
            reach.farthest = std::max(reach.farthest, along);
        }
        reach.triangles += centre > 0.0;
    }
    return reach;
}

} // namespace

TEST(AfoToeCapEndToEnd, AlignByClicksThenCapTheToesAndUndoBoth)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> foot = flatSoledFoot();
    auto tilt = vtkSmartPointer<vtkTransform>::New();
    // VTK applies the step added last to the points first: the foot is turned about z, then about
    // x, and only then shifted. The scan therefore arrives tilted, and Align has real work to do.
    tilt->Translate(15.0, -10.0, 40.0);
    tilt->RotateX(20.0);
    tilt->RotateZ(25.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(foot);
    filter->SetTransform(tilt);
    filter->Update();
    const std::string email = "afo-toecap-e2e@clinic.test";
    Outcome out;
    // The program imports the tilted mesh, but drive gets the upright foot. Its motions are worked
    // out from the upright foot to the working mesh, tilt included, so the landmarks can stay in
    // their simple coordinates.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("afo_foot_scan.ply"), filter->GetOutput(), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, foot); },
        out.failures));

    EXPECT_TRUE(out.afoPageShown);
    EXPECT_TRUE(out.genericPageHidden) << "AFO shows its own alignment page, not the generic one";
    EXPECT_EQ(out.placedAfterClicks, 3);
    // Align has to bring all three landmarks onto z = 0. The sole check after it covers the rest
    // of the flat bottom, which three points alone would not show.
    for (const double h : out.alignedHeights)
        EXPECT_NEAR(h, 0.0, 0.5);
    EXPECT_LT(out.soleFlatness, 0.5) << "the generated sole lies on z = 0";
    EXPECT_TRUE(out.alignNote.contains(core::Lang::s("ort_afo_align_done"))) << out.alignNote.toStdString();
    EXPECT_EQ(out.footCornersOutsideView, 0) << "Align leaves the whole foot in view";
    EXPECT_GT(out.footShareOfView, 0.15) << "and not lost in the distance";
    EXPECT_GT(out.viewFromSide, 0.99) << "seen from the side the alignment turns the view to";
    EXPECT_EQ(out.prefilled, 3) << "the aligned points come over to the toe cap";
    EXPECT_TRUE(out.prefillNoteShown);
    EXPECT_TRUE(out.previewShown);
    EXPECT_TRUE(out.metricsShown);
    EXPECT_TRUE(out.dimsHintWhole) << "the help on the automatic values is shown to its end";
    EXPECT_EQ(out.applyStatus, core::Lang::s("ort_toecap_applied"));
    EXPECT_TRUE(out.toesReplaced);
    EXPECT_TRUE(out.firstUndoRestoresAlignment);
    EXPECT_TRUE(out.secondUndoRestoresScan) << out.undoPath;
    // Histories are kept per step: the toe cap step's Ctrl+Z takes back only the toe cap, the
    // alignment is taken back on its own step.
    EXPECT_EQ(out.undoPath, "the second on the alignment step");
}

TEST(AfoToeCapEndToEnd, TheToeCapOfACroppedLegAndFootIsInTheExportedSolid)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString caplessPath = files.filePath(QStringLiteral("afo_without_toe_cap.stl"));
    const QString cappedPath = files.filePath(QStringLiteral("afo_with_toe_cap.stl"));
    vtkSmartPointer<vtkPolyData> scan =
        fendral::test::bodies::asScanned(fendral::test::bodies::legAndFoot(2.5), 0.2, 0, 12, 31u);
    const std::string email = "afo-toecap-road-e2e@clinic.test";
    CappedRoad out;
    // Here the same mesh is both the imported scan and the reference for the landmarks, so drive's
    // counterpart can look up the lowest points directly in it.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("afo_leg_and_foot.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveCappedRoad(app, out, email, scanPath, scan, caplessPath, cappedPath);
        },
        out.failures));

    EXPECT_EQ(out.placed, 3);
    EXPECT_EQ(out.cropMarkers, 8) << "the ninth click closes the loop on the first point";
    // The later steps rest on the cut having split the leg in exactly two, so the test stops here
    // if it did not.
    ASSERT_EQ(out.cropPieces, 2);
    EXPECT_LT(out.keptTop, out.cutHeight + 6.0) << "the knee is cropped off";
    // The solid without the cap is the yardstick for the comparisons below. If it were not one
    // closed solid, its volume would say nothing, so the test ends here.
    ASSERT_TRUE(out.capless.oneClosedSolid()) << out.capless.text() << "\n" << out.caplessStatus.toStdString();
    EXPECT_EQ(out.applyStatus, core::Lang::s("ort_toecap_applied"));
    EXPECT_TRUE(out.dialogAnswered);
    ASSERT_TRUE(out.exported) << "the gate's question: " << out.exportQuestion.toStdString();
    const fendral::test::StlSolidCounts capped = fendral::test::readStlSolid(cappedPath.toStdString());
    EXPECT_TRUE(capped.oneClosedSolid()) << capped.text();
    EXPECT_EQ(capped.collapsedTriangles, 0);
    EXPECT_EQ(fendral::test::countStlCrossings(cappedPath.toStdString()), 0) << "crossing pairs in the file";
    // The volume page says the shell holds the toe cap, and did not before it was applied.
    const QString capHeld = core::Lang::s("volume_elements_held_fmt").arg(core::Lang::s("volume_element_toe_cap"));
    EXPECT_TRUE(out.cappedVolumeStatus.contains(capHeld)) << out.cappedVolumeStatus.toStdString();
    EXPECT_FALSE(out.caplessStatus.contains(core::Lang::s("volume_element_toe_cap")))
        << out.caplessStatus.toStdString();
    // The toe box is in the file: the solid differs where the toes were and nowhere is it the
    // capless file again.
    EXPECT_NE(capped.triangles, out.capless.triangles);
    // The volumes must differ by more than one percent: for a shell of 200000 mm3 that is more
    // than 2000 mm3. The sign is left open, since the box may add or take away material.
    EXPECT_GT(std::abs(capped.volumeMm3 - out.capless.volumeMm3), 0.01 * out.capless.volumeMm3)
        << capped.volumeMm3 << " mm3 against " << out.capless.volumeMm3;
    // The points keep the order of the clicks, with the two metatarsal heads first and the heel
    // last. The line from the heel to the middle between the heads gives the direction of the
    // toes, and distances are measured from that middle.
    const Vec3 metatarsals = (out.capPoints[0] + out.capPoints[1]) * 0.5;
    const Vec3 forwards = core::normalized(metatarsals - out.capPoints[2]);
    const Reach cappedToes = reachBeyond(cappedPath, metatarsals, forwards);
    const Reach caplessToes = reachBeyond(caplessPath, metatarsals, forwards);
    std::cout << "[ note ] without the toe cap: " << out.capless.text() << ", " << caplessToes.triangles
              << " triangles beyond the metatarsal heads, reaching " << caplessToes.farthest
              << " mm; with it: " << capped.text() << ", " << cappedToes.triangles << " reaching "
              << cappedToes.farthest << " mm\n";
    EXPECT_GT(cappedToes.triangles, 0);
    EXPECT_NE(cappedToes.triangles, caplessToes.triangles) << "the toes' triangles are the box's";
    // The box may end before or after the natural toes, so only the size of the difference counts,
    // and it must exceed 1 mm.
    EXPECT_GT(std::abs(cappedToes.farthest - caplessToes.farthest), 1.0)
        << "the box reaches " << cappedToes.farthest << " mm beyond the metatarsal heads, the toes "
        << caplessToes.farthest;
}

} // namespace afo_toecap_e2e
