// A clinician opens "Insoles", imports a foot scan, marks the heel and the first and fifth
// metatarsal heads with real clicks on the scan, aligns the foot onto the plantar plane,
// reads the metatarsal width on the measurement page, fetches the insole outline from the
// landmarks, and takes the alignment back with Ctrl+Z. On an arched sole the arch is filled
// from the suggested boundary and the sole closed into a shell, each step taken back in turn.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/insoles/InsoleShell.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ArchTestMeshes.h"
#include "support/FootTestMeshes.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillHandler.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkCamera.h>
#include <vtkCellLocator.h>
#include <vtkFeatureEdges.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace insoles_landmarks_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// Where the generated foot's landmarks lie on its sole (z = 0 before the scan is tilted).
const Vec3 kHeel{0.0, 25.0, 0.0};
// The first metatarsal head lies on -x here and 10 mm further towards the toes than the fifth.
// From (-30, 175) to (30, 165) is hypot(60, 10) = 60.8 mm, the figure the landmark test expects
// between the two clicks. runSoleAlignPage mirrors x to get the other foot.
const Vec3 kFirstMetatarsal{-30.0, 175.0, 0.0};
const Vec3 kFifthMetatarsal{30.0, 165.0, 0.0};

// Hands the grabbed picture back so that drive can count coloured pixels in it; the prefix keeps
// these pictures apart from those of the arch run.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("insoles_landmarks_e2e_") + QLatin1String(name));
}

// The rigid motion the import gave the scan, from corresponding points of the file and the
// working mesh: x -> origin' + R (x - origin).
struct ImportMotion {
    // origin and movedOrigin are one and the same vertex before and after the import, and from and
    // to are orthonormal axes built on the same three vertices in both meshes. A point 5 mm along
    // from[0] from origin therefore lands 5 mm along to[0] from movedOrigin.
    Vec3 origin{}, movedOrigin{};
    std::array<Vec3, 3> from{}, to{};
    Vec3 apply(const Vec3& p) const
    {
        // The dot products give the coordinates of p in the from axes, which works without
        // inverting a matrix only because basisOf makes the axes unit length and perpendicular.
        const Vec3 d = p - origin;
        const double c[3] = {core::dot(d, from[0]), core::dot(d, from[1]), core::dot(d, from[2])};
        return movedOrigin + to[0] * c[0] + to[1] * c[1] + to[2] * c[2];
    }
    // For directions: apply adds the shift to movedOrigin, and subtracting movedOrigin takes it
    // off again, so only the rotation is left. Passing a direction to apply directly would give a
    // point instead.
    Vec3 turn(const Vec3& v) const { return apply(origin + v) - movedOrigin; }
};

// Builds right-handed orthonormal axes from three points, which must not lie on one line, or e2
// has no direction to normalize. As both meshes get right-handed axes, a mirrored mesh cannot be
// matched by them and shows up as a distance error in importMotion.
std::array<Vec3, 3> basisOf(const Vec3& o, const Vec3& a, const Vec3& b)
{
    const Vec3 e1 = core::normalized(a - o);
    Vec3 e2 = b - o;
    // Removes from e2 its part along e1. With o at the origin, a = (2, 0, 0) and b = (3, 4, 0), e1
    // is (1, 0, 0), e2 goes from (3, 4, 0) to (0, 4, 0) and then (0, 1, 0), and the cross product
    // is (0, 0, 1).
    e2 = core::normalized(e2 - e1 * core::dot(e2, e1));
    return {e1, e2, core::cross(e1, e2)};
}

Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    const double* p = mesh->GetPoint(id);
    return {p[0], p[1], p[2]};
}

// Fills motion from matching point ids and then proves it on a sample of the points. The callers
// pass the untilted generated mesh as file while the scan on disk is its tilted copy, so the
// motion found covers the tilt and the import together.
bool importMotion(vtkPolyData* file, vtkPolyData* loaded, ImportMotion& motion, std::string* why)
{
    // Point i of one mesh is taken to be point i of the other. With different counts that pairing
    // means nothing, so this is checked before a point is read.
    if (file->GetNumberOfPoints() != loaded->GetNumberOfPoints()) {
        *why = "the import changed the scan's points";
        return false;
    }
    const vtkIdType n = file->GetNumberOfPoints();
    // The three vertices are taken a third of the point list apart, for 3000 points the ids 0,
    // 1000 and 2000, since close neighbours would give short edges and axes with a large angular
    // error.
    const vtkIdType a = 0, b = n / 3, c = (2 * n) / 3;
    motion.origin = pointOf(file, a);
    motion.movedOrigin = pointOf(loaded, a);
    motion.from = basisOf(pointOf(file, a), pointOf(file, b), pointOf(file, c));
    motion.to = basisOf(pointOf(loaded, a), pointOf(loaded, b), pointOf(loaded, c));
    // Every 97th point must land within 0.001 mm of its loaded position. Besides a wrong rotation,
    // this catches scaling, mirroring and a changed point order, any of which would send the later
    // clicks to the wrong places.
    for (vtkIdType i = 0; i < n; i += 97) {
        if (core::distance(motion.apply(pointOf(file, i)), pointOf(loaded, i)) > 1e-3) {
            *why = "the import did not move the scan rigidly";
            return false;
        }
    }
    return true;
}

double millimetresIn(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(-?[0-9]+[.,][0-9]+)")).match(text);
    return m.hasMatch() ? m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : -1.0;
}

// Counts the pixels close to a colour in a square of 2 * half + 1 pixels a side, so half = 6 looks
// at 13 x 13 = 169 of them. The position is in picture pixels, not widget units, and pixels beyond
// the picture's edge are skipped.
int pixelsNear(const QImage& picture, const QPoint& at, int half, const QColor& colour)
{
    int count = 0;
    for (int y = at.y() - half; y <= at.y() + half; ++y) {
        for (int x = at.x() - half; x <= at.x() + half; ++x) {
            if (picture.valid(x, y) && fendral::test::pixelDistance(picture.pixel(x, y), colour.rgb()) < 60.0) {
                ++count;
            }
        }
    }
    return count;
}

// What drive saw while the program ran, judged by the test afterwards. The numbers start at values
// that fail their checks (heights of 9 against a tolerance of 0.5, a width of -1), so a step that
// was not reached cannot pass for a good one. chipsMoved and doneBeforeMeasure start in their
// passing state, and an early stop is told by failures.
struct Outcome {
    std::vector<std::string> failures;
    int placedAfterClicks = 0;
    int greenAtHeel = 0;
    bool alignEnabled = false;
    std::array<double, 3> alignedHeights{9, 9, 9};
    QString alignStatus;
    bool alignStatusShown = false;
    bool rearfootShownAfterAlign = false;
    double expectedWidth = 0.0; // between the clicked heads
    double shownWidth = -1.0;
    int overlayPixels = 0;
    QString outlineStatus;
    bool meshRestored = false;
    bool poseRestored = false;
    double heelMovedBack = 1e9;
    bool rearfootHiddenAfterUndo = false;
    // The done steps just before and just after the measurement page is opened: insoles_measure
    // has to be absent from the first text and present in the second.
    std::string doneBeforeMeasure;
    std::string doneOnMeasure;
    double measureGreenOnScreen = -1.0;
    std::vector<std::string> chipsMoved;
};

// soleOutward points out of the sole, away from the foot. In the generated foot's frame that is
// -z, so before alignment the callers pass it turned by the import's motion.
void lookAtSole(WorkspaceState& state, const Vec3& focus, const Vec3& soleOutward, const Vec3& up)
{
    fendral::test::lookAt(state, focus, soleOutward, up, 800.0, 300);
}

// Signs in, opens "Insoles" with the scan and finds how the import moved it; the landmark
// store of the workspace, or nullptr with the reason.
tools::insoles::FootLandmarkStore* openInsolesScan(ApplicationManager& app, const std::string& email,
                                                   const QString& scanPath, vtkPolyData* file, ImportMotion& motion,
                                                   std::string* why)
{
    // The order matters: a working mesh to compare with exists only once the scan is open, and the
    // motion has to be measured before a step such as Align moves that mesh.
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Insoles"),
                                            scanPath, why))
        return nullptr;
    WorkspaceState& state = app.workspaceState();
    if (!importMotion(file, workingMesh(state)->polyData, motion, why))
        return nullptr;
    auto* store =
        state.toolContainer ? state.toolContainer->ownedHandler<tools::insoles::FootLandmarkStore>() : nullptr;
    // A missing store leaves its reason in why, as the two returns above do, so callers need to
    // test only the pointer.
    if (!store)
        *why = "the insole workspace has no landmark store";
    return store;
}

// Plays the whole session in order and only records what it sees; the judging is left to the test.
// A step that the rest depends on stores its reason and returns, which leaves the later fields of
// out at their starting values.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, vtkPolyData* file)
{
    // Returns void, so that "return fail(...)" both records the reason and leaves drive in one
    // statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ImportMotion motion;
    tools::insoles::FootLandmarkStore* store = openInsolesScan(app, email, scanPath, file, motion, &why);
    if (!store)
        return fail(why);
    WorkspaceState& state = app.workspaceState();

    auto* page =
        fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!page)
        return fail(why);
    // The scan lies tilted in the file; look at its sole from below, toes up.
    const Vec3 heel = motion.apply(kHeel);
    // The landmarks are known only in the generated foot's frame; the motion takes them to where
    // they lie in the loaded scan, and there they are projected to the screen for the clicks.
    const Vec3 first = motion.apply(kFirstMetatarsal);
    const Vec3 fifth = motion.apply(kFifthMetatarsal);
    const Vec3 soleOutward = core::normalized(motion.turn({0.0, 0.0, -1.0}));
    lookAtSole(state, (heel + first + fifth) * (1.0 / 3.0), soleOutward, core::normalized(motion.turn({0, 1, 0})));

    // Heel chip, then three clicks: each pick arms the next landmark. The chips stay where
    // they were on the screen, so the pointer aimed at one still finds it after a pick.
    const auto chipPlaces = [page] {
        // Takes global positions together with the sizes, so a chip that is pushed aside by a
        // layout change elsewhere on the page counts as moved, as does one that merely grows.
        std::vector<QRect> places;
        for (int id = 0; id < 9; ++id)
            places.emplace_back(page->chip(id)->mapToGlobal(QPoint(0, 0)), page->chip(id)->size());
        return places;
    };
    // The toggle is clicked before the reference places are taken, because a layout change caused
    // by it would otherwise be reported as chips moving after a pick.
    QTest::mouseClick(page->optionalToggle(), Qt::LeftButton);
    settle(200);
    const std::vector<QRect> chipsBefore = chipPlaces();
    QTest::mouseClick(page->chip(0), Qt::LeftButton);
    settle(200);
    const Vec3 targets[3] = {heel, first, fifth};
    for (int i = 0; i < 3; ++i) {
        // The target is projected through the camera as it stands now, so lookAtSole has to come
        // before this loop.
        const QPoint at = widgetPointOf(state.vtkWidget, targets[i].data());
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        // Landmark ids follow the targets: 0 heel, 1 first head, 2 fifth head. The wait keeps
        // clicks and landmarks in step, since a click sent before the previous pick was taken
        // could be counted for the wrong landmark.
        if (!waitUntil([&] { return store->hasLandmark(i); }, 30000))
            return fail("click " + std::to_string(i) + " on the sole placed no landmark");
        settle(150);
        const std::vector<QRect> chipsNow = chipPlaces();
        // Compared with the places before the first pick rather than after the previous one, so a
        // chip that shifted and stayed there is reported again after each later pick.
        for (std::size_t c = 0; c < chipsNow.size(); ++c) {
            if (chipsNow[c] != chipsBefore[c]) {
                const QRect& a = chipsBefore[c];
                const QRect& b = chipsNow[c];
                out.chipsMoved.push_back("chip " + std::to_string(c) + " after pick " + std::to_string(i) + ": " +
                                         std::to_string(a.x()) + "," + std::to_string(a.y()) + " " +
                                         std::to_string(a.width()) + "x" + std::to_string(a.height()) + " -> " +
                                         std::to_string(b.x()) + "," + std::to_string(b.y()) + " " +
                                         std::to_string(b.width()) + "x" + std::to_string(b.height()));
            }
        }
    }
    out.placedAfterClicks = store->requiredLandmarkCount();
    out.alignEnabled = page->alignButton()->isEnabled();
    settle(300);
    const QImage marked = screenshot(shell, "1_landmarks");
    // The marker is looked for where the heel was aimed at: from the 3D point to the 3D view, from
    // there to the window, then to picture pixels. At a device pixel ratio of 2 the window point
    // (400, 300) is pixel (800, 600) of the grabbed picture.
    const QPoint heelInWindow = state.vtkWidget->mapTo(shell, widgetPointOf(state.vtkWidget, heel.data()));
    const double ratio = shell->devicePixelRatioF();
    out.greenAtHeel = pixelsNear(marked, heelInWindow * ratio, 6, QColor::fromRgbF(0.25, 0.85, 0.35));

    // Coordinates and heel are copied before Align, as the state that Ctrl+Z must bring back at
    // the end.
    const std::vector<double> scanBefore = workingCoordinates(state);
    const Vec3 heelBefore = *store->landmarkPosition(0);
    // Shows how well the clicks hit the heads. It is not what the measurement page is expected to
    // show; the test compares that with the foot's ball width.
    out.expectedWidth = core::distance(*store->landmarkPosition(1), *store->landmarkPosition(2));
    QTest::mouseClick(page->alignButton(), Qt::LeftButton);
    if (!waitUntil([&] { return store->footPose().aligned; }, 30000))
        return fail("Align did not align the foot");
    // The plantar plane is z = 0 once the foot is aligned, so the z of each of the three landmarks
    // is its distance from the plane and should be close to 0.
    for (int i = 0; i < 3; ++i)
        out.alignedHeights[static_cast<std::size_t>(i)] = (*store->landmarkPosition(i))[2];
    settle(300);
    out.alignStatus = page->statusLabel()->text();
    out.alignStatusShown = page->statusLabel()->isVisible();
    out.rearfootShownAfterAlign = page->rearfootSection()->isVisible();
    screenshot(shell, "2_aligned");

    workspace::WorkspaceModel* model = state.workspace->model();
    // Has to be read before the click on the measurement step, because opening that page is what
    // is expected to mark the step as done.
    out.doneBeforeMeasure = fendral::test::doneSteps(*model);
    auto* measure =
        fendral::test::clickStepPage<ui::InsolesMeasureTool>(shell, state, QStringLiteral("insoles_measure"), &why);
    if (!measure)
        return fail(why);
    settle(300);
    out.doneOnMeasure = fendral::test::doneSteps(*model);
    out.shownWidth = millimetresIn(measure->valueLabel(ui::InsolesMeasureTool::MetatarsalWidth)->text());
    // The reference picture with the measurement lines still off; orange that belongs to the rest
    // of the view is subtracted with its help below.
    const QImage before = screenshot(shell, "3_measurements");
    QTest::mouseClick(measure->overlayToggle(), Qt::LeftButton);
    settle(500);
    const QImage lines = screenshot(shell, "4_measurement_lines");
    // The view's rectangle in picture pixels: its place in the window and its size are both
    // multiplied by the device pixel ratio.
    const QRect view(state.vtkWidget->mapTo(shell, QPoint(0, 0)) * ratio, state.vtkWidget->size() * ratio);
    // shareOfColour gives a fraction, which times the area becomes a pixel count. In a view of
    // 1000 x 800 pixels, shares of 0.0010 with lines and 0.0002 without give 800 - 160 = 640
    // pixels added by the lines.
    out.overlayPixels =
        static_cast<int>(fendral::test::shareOfColour(lines, view, QColor::fromRgbF(0.96, 0.62, 0.04), 50.0) *
                         view.width() * view.height()) -
        static_cast<int>(fendral::test::shareOfColour(before, view, QColor::fromRgbF(0.96, 0.62, 0.04), 50.0) *
                         view.width() * view.height());

    auto* crop = fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why);
    if (!crop)
        return fail(why);
    settle(300);
    // The bubble is checked from the crop step, when measuring is no longer the step shown, so the
    // colour seen is that of a finished step.
    out.measureGreenOnScreen =
        fendral::test::stepBubbleShare(screenshot(shell, "4b_measure_done"), shell, model,
                                       QStringLiteral("insoles_measure"), fendral::test::kStepDoneGreen);
    if (!waitUntil([&] { return crop->insoleSection()->isVisible() && crop->insoleGenerateButton()->isEnabled(); },
                   30000))
        return fail("the crop page offers no insole outline");
    QTest::mouseClick(crop->insoleGenerateButton(), Qt::LeftButton);
    // The wait compares only the first eight characters and its result is not used: whatever
    // status stands there in the end is recorded, and the test compares the full text. A status
    // that starts alike but ends differently is thus reported with its own words.
    waitUntil(
        [&] { return crop->insoleStatus()->text().startsWith(core::Lang::s("insole_outline_status_ready").left(8)); },
        30000);
    out.outlineStatus = crop->insoleStatus()->text();
    screenshot(shell, "5_outline");

    page = fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!page)
        return fail(why);
    // Sent with the align step open, the key is expected to reach the alignment although the
    // outline was drawn after it.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return !store->footPose().aligned; }, 30000);
    settle(300);
    out.poseRestored = !store->footPose().aligned;
    // An exact comparison of the coordinates. Turning the points back by an inverse rotation would
    // leave rounding differences and fail here; the undo has to bring back the very same numbers.
    out.meshRestored = workingCoordinates(state) == scanBefore;
    // The landmarks must return along with the mesh, or they would float beside the scan they were
    // clicked on.
    out.heelMovedBack = core::distance(*store->landmarkPosition(0), heelBefore);
    out.rearfootHiddenAfterUndo = !page->rearfootSection()->isVisible();
    screenshot(shell, "6_undone");
    shell->close();
}

// Landmarks on the arched sole (file frame): the heel, the first metatarsal head on the
// medial (+x) side, the fifth on the lateral side. The arch rises to 10 mm over
// x in [12, 28], y in [70, 120].
const Vec3 kArchHeel{0.0, 5.0, 0.0};
// On this sole the first head lies on +x, the opposite side from the slab's constants above, so
// the two sets of landmarks cannot be exchanged.
const Vec3 kArchFirstMetatarsal{25.0, 170.0, 0.0};
const Vec3 kArchFifthMetatarsal{-25.0, 160.0, 0.0};
// Half the arch's height of 10 mm, so the plateau comes down clearly but stays above the floor.
// The test's limits follow from it: the highest drop 4.5 to 5.5 mm, the lowest in the core over
// 2.5 mm.
constexpr double kFillAmount = 5.0;

QImage archScreenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("insoles_arch_shell_e2e_") + QLatin1String(name));
}

// Counts the edges that belong to a single polygon. The filter's other edge kinds are switched
// off, so each line of its output is one open edge: 0 for a closed surface, the length of the rim
// in edges for an open sheet.
vtkIdType openEdgeCount(vtkPolyData* mesh)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfLines();
}

// Finds a button by its exact text, for buttons the page gives no accessor to. Callers pass the
// translated text, so the search works in whichever language the program runs; no match gives
// nullptr.
QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Hidden labels are passed over, because a message that is set but not visible tells the user
// nothing. Only the beginning is compared, so a text may go on with something else after it.
bool labelStartsWith(QWidget* page, const QString& prefix)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().startsWith(prefix))
            return true;
    }
    return false;
}

// Looks at every second pixel in both directions, so the count is about a quarter of the area that
// changed: a patch of 40 x 40 pixels gives about 400. The area is in picture pixels, and points
// outside either picture are not counted.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (a.valid(x, y) && b.valid(x, y) && fendral::test::pixelDistance(a.pixel(x, y), b.pixel(x, y)) > 40.0)
                ++count;
        }
    }
    return count;
}

// What driveArch measured, read by the test after the program has ended. As in Outcome, values
// such as -1 and 1e9 stand for "not measured"; for the edge counts this matters because 0 is the
// result hoped for.
struct ArchOutcome {
    std::vector<std::string> failures;
    bool aligned = false;
    bool suggestedShown = false;
    // Boundary editing by mouse: the handle pressed, where it ended after the drag (pixels
    // from the release point), and a click on the curve between two handles.
    int handlesShown = 0;
    // Starts at -2 because -1 is what the handler gives when no handle is selected, so a press
    // that hit nothing can be told from a press that was never made.
    int pressedHandle = -2;
    double dragMissPixels = 1e9;
    bool selectionClearedByRelease = false;
    std::size_t pointsBeforeInsert = 0, pointsAfterInsert = 0;
    int insertedIndex = -1;
    bool insertedBetween = false;
    int previewPixels = 0;
    bool appliedShown = false;
    // Over the plateau's core (file frame x in [17, 23], y in [85, 105]).
    double coreLowestDrop = 1e9, coreHighestDrop = -1e9;
    double largestDrop = 0.0;
    int coreCount = 0;
    // Set to 0 only when the comparison of points begins, so a 0 in the test means that points
    // were compared and none had moved.
    int outsideMoved = -1;
    int outsideCount = 0;
    // The crop to the insole outline, and the STL file the export step wrote.
    QString outlineStatus;
    int cropPieces = 0;
    bool cropped = false;
    bool cropUndone = false;
    bool exportDialogAnswered = false;
    QString exportQuestion;
    vtkIdType exportedTriangles = 0, topTriangles = 0;
    std::int64_t exportedOpenEdges = -1, exportedNonManifoldEdges = -1;
    double exportedBaseZ = 1e9, topLowestZ = 1e9;
    // Along the aligned foot's forward axis (y): the footprint band of the sole before the
    // crop (up to 30 mm over its floor) and the exported insole.
    double footprintLength = -1.0, exportedLength = -1.0;
    double topFarthestFromFile = 1e9;
    QString shellResult;
    vtkIdType shellPoints = 0;
    vtkIdType solidOpenEdges = -1;
    vtkIdType topOpenEdges = -1;
    bool topUntouchedByShell = false;
    bool shellGoneAfterUndo = false;
    bool topKeptByShellUndo = false;
    bool fillUndone = false;
    bool alignUndone = false;
};

QPoint screenPointOf(viewport::VtkWidget* view, const Vec3& p)
{
    return widgetPointOf(view, p.data());
}

// Edit on; press the third medial handle and drag it outward over the sole; release; click
// the drawn curve between the fifth and sixth handle; edit off.
bool editBoundaryByMouse(WorkspaceState& state, AppShellWindow* shell, ui::InsolesArchFillTool* arch, ArchOutcome& out,
                         std::string& why)
{
    // The handler is used only to read the state; the edits themselves go through mouse events on
    // the view. False is returned when the rest cannot go on, while a poor drag or a failed
    // insertion is merely recorded in out.
    auto* handler = state.toolContainer->getTool<tools::insoles::InsolesArchFillHandler>(core::ToolInsolesArchFill);
    if (!handler) {
        why = "the workspace has no arch fill tool";
        return false;
    }
    viewport::VtkWidget* view = state.vtkWidget;
    QTest::mouseClick(arch->editToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return handler->boundaryEditing() && !handler->handleSets().empty(); }, 10000)) {
        why = "Edit did not start boundary editing";
        return false;
    }
    settle(400);
    archScreenshot(shell, "2a_handles");
    // These positions serve only to aim the first press. After the drag and after the insertion
    // the handles are fetched again, because both edits change them.
    const tools::insoles::ArchHandleSet& medial = handler->handleSets()[0];
    out.handlesShown = static_cast<int>(medial.positions.size());
    // The insertion below uses the fifth and sixth handles, indexes 4 and 5.
    if (out.handlesShown < 6) {
        why = "fewer than six medial handles are shown";
        return false;
    }
    // The mean of the handles lies inside the boundary, so the direction from it to a handle,
    // taken on the screen, leads out of the region.
    Vec3 centre{0.0, 0.0, 0.0};
    for (const Vec3& p : medial.positions)
        centre = centre + p * (1.0 / static_cast<double>(medial.positions.size()));
    const QPoint grip = screenPointOf(view, medial.positions[2]);
    const QPoint middle = screenPointOf(view, centre);
    // Moves the handle outward by 15 % of its distance from the centre: with the grip at (400,
    // 300) and the middle at (500, 300) the target is (385, 300).
    const QPoint outward = grip + (grip - middle) * 0.15;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, grip);
    settle(200);
    // Read while the button is down, since the release is expected to clear the selection. Handles
    // count from 0, so the third one reports 2.
    out.pressedHandle = handler->selectedHandle();
    // The pointer travels in five equal steps, at 20, 40, 60, 80 and 100 % of the way, as a hand
    // would move it. The last step reaches the release point, so the release adds no jump of its
    // own.
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(view, grip + (outward - grip) * (step / 5.0));
        settle(80);
    }
    archScreenshot(shell, "2b_dragging");
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, outward);
    settle(300);
    out.selectionClearedByRelease = handler->selectedHandle() == -1;
    // The handle moves over the sole in 3D, but the promise to the user is that it stays under the
    // pointer, so its new position is projected back and the miss is measured in pixels.
    const QPoint landed = screenPointOf(view, handler->handleSets()[0].positions[2]);
    out.dragMissPixels = std::hypot(landed.x() - outward.x(), landed.y() - outward.y());

    // The curve sample nearest to the middle of the fifth and sixth handles, on the screen.
    const std::vector<Vec3> handles = handler->handleSets()[0].positions;
    // Takes the drawn curve from the first overlay actor. The straight midpoint between two
    // handles can lie beside a bent curve, and a click there might miss it; a sample of the curve
    // itself lies on the line.
    vtkDataSet* curve = handler->overlayActors()[0]->GetMapper()->GetInput();
    const Vec3 between = (handles[4] + handles[5]) * 0.5;
    // Starts at the fifth handle and gives way to any sample nearer to the midpoint.
    Vec3 onCurve = handles[4];
    for (vtkIdType i = 0; i < curve->GetNumberOfPoints(); ++i) {
        const double* q = curve->GetPoint(i);
        if (core::distance(Vec3{q[0], q[1], q[2]}, between) < core::distance(onCurve, between))
            onCurve = {q[0], q[1], q[2]};
    }
    out.pointsBeforeInsert = handler->region(ui::ArchMedial).boundary.size();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, screenPointOf(view, onCurve));
    settle(200);
    // As with the drag, the index is read before the release. A point put between indexes 4 and 5
    // takes index 5.
    out.insertedIndex = handler->selectedHandle();
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, screenPointOf(view, onCurve));
    settle(300);
    out.pointsAfterInsert = handler->region(ui::ArchMedial).boundary.size();
    const std::vector<Vec3> after = handler->handleSets()[0].positions;
    // One more handle, with the former handle 4 still at 4 and the former 5 now at 6, both at
    // unchanged coordinates: the new point lies between them and its neighbours did not move.
    out.insertedBetween = after.size() == handles.size() + 1 && after[4] == handles[4] && after[6] == handles[5];
    archScreenshot(shell, "2c_inserted");
    QTest::mouseClick(arch->editToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return !handler->boundaryEditing(); }, 10000)) {
        why = "Edit did not end boundary editing";
        return false;
    }
    settle(300);
    return true;
}

// On the crop step: the insole outline from the landmarks, Apply Crop, keep the largest piece
// (the sole inside the outline), Confirm.
bool cropToTheInsoleOutline(WorkspaceState& state, AppShellWindow* shell, ArchOutcome& out, std::string& why)
{
    auto* crop = fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why);
    // The page is driven with the mouse, while the handler tells about the pieces and the
    // selection, which the test needs in order to choose the right one.
    auto* handler =
        state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!crop || !handler) {
        // With no page, why already holds the reason given by clickStepPage and is kept.
        why = crop ? "the crop handler was not made" : why;
        return false;
    }
    // The page readies the crop tool once it is shown; the outline comes after that.
    settle(300);
    if (!waitUntil([&] { return crop->insoleSection()->isVisible() && crop->insoleGenerateButton()->isEnabled(); },
                   30000)) {
        why = "the crop page offers no insole outline";
        return false;
    }
    QTest::mouseClick(crop->insoleGenerateButton(), Qt::LeftButton);
    waitUntil(
        [&] { return crop->insoleStatus()->text().startsWith(core::Lang::s("insole_outline_status_ready").left(8)); },
        30000);
    out.outlineStatus = crop->insoleStatus()->text();
    settle(300);
    archScreenshot(shell, "4a_outline");
    // Kept so that the wait after Confirm can tell when the working mesh has really changed.
    const std::vector<double> before = workingCoordinates(state);
    if (!fendral::test::applyCrop(crop, &why))
        return false;
    out.cropPieces = handler->pieceCount();
    // The sole is an open sheet here, so the part inside the outline is the piece with the most
    // points and the margin cut off around it has fewer. With equal counts the first piece is
    // kept.
    int largest = 0;
    for (int k = 0; k < out.cropPieces; ++k) {
        if (handler->piece(k)->GetNumberOfPoints() > handler->piece(largest)->GetNumberOfPoints())
            largest = k;
    }
    QPushButton* toggle = crop->selectionPage()->findChildren<QPushButton*>().value(0);
    // Clicks the first button of the selection page until the wanted piece is selected. The number
    // of pieces limits the clicks, so a button that does not lead there cannot keep the loop
    // running forever.
    for (int k = 0; k < out.cropPieces && handler->selectedIndex() != largest; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    archScreenshot(shell, "4b_piece_chosen");
    QTest::mouseClick(crop->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
                      Qt::LeftButton);
    // Two signs are asked for together: the piece selection has closed and the working coordinates
    // differ from those before. A crop that misses them does not end the run here; the test
    // reports it through out.cropped.
    out.cropped = waitUntil([&] { return !crop->selectionShown() && workingCoordinates(state) != before; }, 30000);
    settle(300);
    archScreenshot(shell, "4c_cropped");
    return true;
}

// The export step's button, Qt's save dialog answered by keys (STL type, the path); the file
// is read back and compared with the top and the shell.
bool exportAndReadBack(WorkspaceState& state, AppShellWindow* shell, ArchOutcome& out, const QString& path,
                       std::string& why)
{
    if (!fendral::test::clickStep(state, shell, QStringLiteral("export"), &why))
        return false;
    ui::ExportTool* page = nullptr;
    waitUntil(
        [&] {
            // Looked up again on every poll, as the page may come into being only after the step
            // is clicked.
            page = shell->findChild<ui::ExportTool*>();
            return page && page->isVisible();
        },
        30000);
    QPushButton* button = nullptr;
    // Recognized by its tutorialId property, which does not depend on the language or on the
    // button's text.
    for (QPushButton* candidate : page ? page->findChildren<QPushButton*>() : QList<QPushButton*>()) {
        if (candidate->property("tutorialId").toString() == QLatin1String("tutorial.export.fileButton"))
            button = candidate;
    }
    if (!button) {
        why = "the export page has no export button";
        return false;
    }
    // The answers to the save dialog and to a possible question are both set up before the click,
    // because a modal dialog opened by the click would hold up the code that follows it.
    fendral::test::answerNextFileDialog(path, QStringLiteral("STL"), &out.exportDialogAnswered, 20000);
    // A question (the export gate's list of what the file fails) is confirmed, so the rest of
    // the road is still checked; that it was asked at all is reported below.
    QStringList asked;
    fendral::test::answerQuestionsInTurn({QMessageBox::Yes}, &asked, 20000);
    // The file appears when its temporary copy is renamed into place; the export is over (its
    // read-back compared, the busy card gone) when the store announces it.
    QSignalSpy announced(state.meshFileStore.get(), &mesh::MeshFileStore::fileSaved);
    QTest::mouseClick(button, Qt::LeftButton);
    // Both signs are needed: the store has announced a save and the chosen path holds more than
    // 1000 bytes. A binary STL takes 84 bytes plus 50 per triangle, so that size means at least 19
    // triangles and not just a header.
    const bool written = waitUntil([&] { return !announced.isEmpty() && QFile(path).size() > 1000; }, 120000);
    out.exportQuestion = asked.join(QLatin1Char('\n'));
    if (!written) {
        why = "nothing was exported to the chosen file";
        return false;
    }
    settle(500);
    archScreenshot(shell, "5a_exported");
    // The reader merges corners with equal coordinates. STL stores three separate corners per
    // triangle, and without merging no two triangles would share an edge, so each edge would count
    // as open below.
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    vtkPolyData* solid = reader->GetOutput();
    out.exportedTriangles = solid->GetNumberOfPolys();
    const corpus::EdgeCounts edges = corpus::countEdges(solid);
    out.exportedOpenEdges = edges.boundary;
    out.exportedNonManifoldEdges = edges.nonManifold;
    double b[6];
    solid->GetBounds(b);
    // Bounds come as x min, x max, y min, y max, z min, z max: the base is the lowest z, and the
    // length is the extent in y, the foot axis after alignment.
    out.exportedBaseZ = b[4];
    out.exportedLength = b[3] - b[2];
    // Every point of the top lies on the exported surface (STL keeps floats).
    vtkPolyData* top = workingMesh(state)->polyData;
    // The working mesh holds only the cropped sole, since the shell is a mesh of its own. The file
    // is expected to have more triangles than this because it holds both.
    out.topTriangles = top->GetNumberOfPolys();
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(solid);
    locator->BuildLocator();
    out.topFarthestFromFile = 0.0;
    // Checks every seventh point against the nearest place on the exported surface, not the
    // nearest vertex, so the file may be triangulated differently. The lowest height comes from
    // the same sample, which is enough for a sole that lies flat at its lowest height.
    for (vtkIdType i = 0; i < top->GetNumberOfPoints(); i += 7) {
        double p[3], closest[3], d2 = 0.0;
        top->GetPoint(i, p);
        out.topLowestZ = std::min(out.topLowestZ, p[2]);
        vtkIdType cell = -1;
        int sub = 0;
        locator->FindClosestPoint(p, closest, cell, sub, d2);
        // The locator gives the squared distance, so the root is taken to compare in millimetres.
        out.topFarthestFromFile = std::max(out.topFarthestFromFile, std::sqrt(d2));
    }
    return true;
}

// Goes forward through align, fill, crop, shell and export, then takes the steps back in reverse.
// The coordinates are copied before each step that changes the working mesh, and each undo is
// compared with the copy taken before its own step, so these copies must stay in this order.
void driveArch(ApplicationManager& app, ArchOutcome& out, const std::string& email, const QString& scanPath,
               const QString& exportPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ImportMotion motion;
    tools::insoles::FootLandmarkStore* store = openInsolesScan(app, email, scanPath, file, motion, &why);
    if (!store)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const std::vector<double> scanBefore = workingCoordinates(state);

    auto* align =
        fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!align)
        return fail(why);
    const Vec3 targets[3] = {motion.apply(kArchHeel), motion.apply(kArchFirstMetatarsal),
                             motion.apply(kArchFifthMetatarsal)};
    lookAtSole(state, (targets[0] + targets[1] + targets[2]) * (1.0 / 3.0),
               core::normalized(motion.turn({0.0, 0.0, -1.0})), core::normalized(motion.turn({0, 1, 0})));
    QTest::mouseClick(align->chip(0), Qt::LeftButton);
    settle(200);
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                          widgetPointOf(state.vtkWidget, targets[i].data()));
        if (!waitUntil([&] { return store->hasLandmark(i); }, 30000))
            return fail("click " + std::to_string(i) + " on the arched sole placed no landmark");
        settle(150);
    }
    QTest::mouseClick(align->alignButton(), Qt::LeftButton);
    out.aligned = waitUntil([&] { return store->footPose().aligned; }, 30000);
    if (!out.aligned)
        return fail("Align did not align the arched foot");
    settle(300);
    archScreenshot(shell, "1_aligned");
    // Used three times: to show that the preview changes nothing, as the "before" of the fill, and
    // as the state its undo must return to.
    const std::vector<double> alignedPoints = workingCoordinates(state);

    auto* arch =
        fendral::test::clickStepPage<ui::InsolesArchFillTool>(shell, state, QStringLiteral("insoles_arch_fill"), &why);
    if (!arch)
        return fail(why);
    QPushButton* suggest = buttonWithText(arch, core::Lang::s("ins_arch_suggest"));
    if (!suggest)
        return fail("the arch page has no Suggest button");
    QTest::mouseClick(suggest, Qt::LeftButton);
    out.suggestedShown =
        waitUntil([&] { return labelStartsWith(arch, core::Lang::s("ins_arch_suggested").left(12)); }, 30000);
    // The aligned foot stands on z = 0: look at its sole from below, toes up.
    const Vec3 heel = *store->landmarkPosition(0);
    // From Align on, positions come from the landmark store: motion describes where the import put
    // the scan and no longer fits the aligned mesh.
    const Vec3 toes = (*store->landmarkPosition(1) + *store->landmarkPosition(2)) * 0.5;
    lookAtSole(state, (heel + toes) * 0.5, {0.0, 0.0, -1.0}, core::normalized(toes - heel));
    if (!editBoundaryByMouse(state, shell, arch, out, why))
        return fail(why);
    // Taken after the boundary editing and before the preview, as the picture the preview is
    // compared with.
    const QImage boundary = archScreenshot(shell, "2_boundary");

    QDoubleSpinBox* amount = arch->amountSpinBox(ui::ArchMedial);
    if (!amount)
        return fail("the arch page has no medial amount");
    amount->setFocus();
    // Selecting the old value makes the typed "5" replace it instead of adding a digit to it;
    // Return then commits the number.
    amount->selectAll();
    QTest::keyClicks(amount, QString::number(kFillAmount, 'f', 0));
    QTest::keyClick(amount, Qt::Key_Return);
    settle(300);
    QTest::mouseClick(arch->previewToggle(), Qt::LeftButton);
    // The first preview of the scan is shown once its surface is prepared in the background.
    auto* handler = state.toolContainer->getTool<tools::insoles::InsolesArchFillHandler>(core::ToolInsolesArchFill);
    if (!handler || !waitUntil([&] { return handler->previewVisible(); }, 30000))
        return fail("the preview did not appear");
    settle(1500);
    const QImage preview = archScreenshot(shell, "3_preview");
    const double ratio = shell->devicePixelRatioF();
    const QRect view(state.vtkWidget->mapTo(shell, QPoint(0, 0)) * ratio, state.vtkWidget->size() * ratio);
    out.previewPixels = changedPixels(boundary, preview, view);
    // A preview may only be drawn. Had it moved the working points, the wait after Apply would
    // succeed at once, without a fill.
    if (workingCoordinates(state) != alignedPoints)
        return fail("the preview changed the working surface");

    QTest::mouseClick(arch->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return workingCoordinates(state) != alignedPoints; }, 30000))
        return fail("Apply did not fill the arch");
    out.appliedShown =
        waitUntil([&] { return labelStartsWith(arch, core::Lang::s("ins_arch_applied").left(12)); }, 10000);
    settle(300);
    archScreenshot(shell, "4_filled");
    const std::vector<double> filledPoints = workingCoordinates(state);
    out.outsideMoved = 0;
    // Point id of the generated mesh has its coordinates at 3 * id in the copies, so point 10 is
    // at 30, 31 and 32. This holds because the fill moves points but neither adds nor reorders
    // them. Regions are chosen in the file's frame, where the arch's place is known, and movements
    // are measured in the aligned frame.
    for (vtkIdType id = 0; id < file->GetNumberOfPoints(); ++id) {
        const double* p = file->GetPoint(id);
        const std::size_t i = static_cast<std::size_t>(id) * 3;
        const Vec3 before{alignedPoints[i], alignedPoints[i + 1], alignedPoints[i + 2]};
        const Vec3 after{filledPoints[i], filledPoints[i + 1], filledPoints[i + 2]};
        // Down in the aligned frame is -z: the fill lowers the arch towards the plantar plane.
        const double drop = before[2] - after[2];
        // The full 3D distance, so a point pushed sideways or upwards counts too, which drop alone
        // would not show.
        out.largestDrop = std::max(out.largestDrop, core::distance(before, after));
        // The core keeps 5 mm from the arch's borders in x (17 to 23 within 12 to 28) and 15 mm in
        // y (85 to 105 within 70 to 120), so the fall-off towards the boundary does not enter the
        // lowest drop.
        if (p[0] >= 17.0 && p[0] <= 23.0 && p[1] >= 85.0 && p[1] <= 105.0) {
            ++out.coreCount;
            out.coreLowestDrop = std::min(out.coreLowestDrop, drop);
            out.coreHighestDrop = std::max(out.coreHighestDrop, drop);
        }
        // Well away from the arch on the other half of the sole, at the heel and at the toes. A
        // single changed coordinate counts as a moved point. The strip between here and the core
        // is judged only by largestDrop.
        if (p[0] < 0.0 || p[1] < 25.0 || p[1] > 185.0) {
            ++out.outsideCount;
            out.outsideMoved += before != after;
        }
    }

    {
        // The outline's footprint: points up to 30 mm over the sole's floor, its 1st
        // percentile of heights.
        std::vector<double> heights;
        for (std::size_t i = 2; i < filledPoints.size(); i += 3)
            heights.push_back(filledPoints[i]);
        // Partly sorts the heights until the one at a hundredth of the list is in place, index 200
        // of 20000. Unlike the minimum, this floor is not set by a few stray low points.
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 100, heights.end());
        const double floor = heights[heights.size() / 100];
        double low = 1e9;
        double high = -1e9;
        // Finds the extent in y of the points in the footprint band. It has to be measured before
        // the crop, which cuts the edge of that footprint away.
        for (std::size_t i = 0; i + 2 < filledPoints.size(); i += 3) {
            if (filledPoints[i + 2] <= floor + 30.0) {
                low = std::min(low, filledPoints[i + 1]);
                high = std::max(high, filledPoints[i + 1]);
            }
        }
        out.footprintLength = high - low;
    }
    if (!cropToTheInsoleOutline(state, shell, out, why))
        return fail(why);
    const std::vector<double> croppedPoints = workingCoordinates(state);

    auto* shellPage =
        fendral::test::clickStepPage<ui::InsolesShellTool>(shell, state, QStringLiteral("insoles_shell"), &why);
    if (!shellPage)
        return fail(why);
    QTest::mouseClick(shellPage->applyButton(), Qt::LeftButton);
    // The outcome of the wait is not used: a shell that fails leaves its own message on the label,
    // which is recorded and compared by the test.
    waitUntil([&] { return shellPage->resultLabel()->text() == core::Lang::s("ins_shell_done"); }, 60000);
    out.shellResult = shellPage->resultLabel()->text();
    settle(500);
    archScreenshot(shell, "5_shell");
    mesh::Mesh* shellMesh = state.meshModule->meshHandler()->getMesh("insoles_shell");
    if (!shellMesh || !shellMesh->polyData)
        return fail("no insoles_shell after Apply");
    out.shellPoints = shellMesh->polyData->GetNumberOfPoints();
    // The shell is built beside the sole as the mesh insoles_shell, so the working surface must be
    // the same, number for number, as after the crop.
    out.topUntouchedByShell = workingCoordinates(state) == croppedPoints;
    out.topOpenEdges = openEdgeCount(workingMesh(state)->polyData);
    // Joins sole and shell in memory and looks for a gap between them. The same question is asked
    // of the exported file later, so a gap can be traced either to the shell or to the export.
    out.solidOpenEdges =
        openEdgeCount(geometry::insoles::mergeInsoleSolid(workingMesh(state)->polyData, shellMesh->polyData, 1));

    if (!exportAndReadBack(state, shell, out, exportPath, why))
        return fail(why);

    // The export's question closed: the program's window takes the keys again before Ctrl+Z.
    shell->activateWindow();
    // Ctrl+Z goes out only when the window is active again and no command is running, so the key
    // is neither lost to a closing dialog nor sent into unfinished work.
    if (!waitUntil([&] { return shell->isActiveWindow() && !state.commandManager->isBusy(); }, 10000))
        return fail("the window did not take the keys back after the export");
    shellPage = fendral::test::clickStepPage<ui::InsolesShellTool>(shell, state, QStringLiteral("insoles_shell"), &why);
    if (!shellPage)
        return fail(why);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // The shell counts as gone when the mesh is missing, has no data or has no points. It is
    // fetched again on every poll, since the undo may remove it in between.
    out.shellGoneAfterUndo = waitUntil(
        [&] {
            mesh::Mesh* m = state.meshModule->meshHandler()->getMesh("insoles_shell");
            return !m || !m->polyData || m->polyData->GetNumberOfPoints() == 0;
        },
        30000);
    out.topKeptByShellUndo = workingCoordinates(state) == croppedPoints;
    settle(300);
    archScreenshot(shell, "6_shell_undone");

    if (!fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why))
        return fail(why);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // The wait is for the filled surface, not the aligned one: the undo on the crop step must take
    // back the crop alone and leave the fill in place.
    out.cropUndone = waitUntil([&] { return workingCoordinates(state) == filledPoints; }, 30000);
    settle(300);

    arch =
        fendral::test::clickStepPage<ui::InsolesArchFillTool>(shell, state, QStringLiteral("insoles_arch_fill"), &why);
    if (!arch)
        return fail(why);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.fillUndone = waitUntil([&] { return workingCoordinates(state) == alignedPoints; }, 30000);
    settle(300);
    archScreenshot(shell, "7_fill_undone");

    align = fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!align)
        return fail(why);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.alignUndone = waitUntil([&] { return workingCoordinates(state) == scanBefore; }, 30000);
    settle(300);
    archScreenshot(shell, "8_align_undone");
    shell->close();
}

// What the sole alignment page did, with starting values that fail the checks: heights of 9, a
// centroid at 0 and a direction of 0.
struct SoleAlignOutcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    std::array<double, 3> markerHeights{9, 9, 9};
    double centroidHeight = 0.0;
    // The y part of the unit vector from heel to forefoot, -1 when it runs exactly along -y. The
    // test's limit of -0.95 allows about 18 degrees of turn.
    double heelToForefootY = 0.0;
    bool undone = false;
};

// The plain mean of the vertices, not weighted by area, which is enough to tell on which side of
// the plane the foot stands. The divisor is at least 1, so an empty mesh gives the origin instead
// of a division by zero.
Vec3 centroidOf(vtkPolyData* mesh)
{
    Vec3 sum{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        sum = sum + pointOf(mesh, i);
    return sum * (1.0 / static_cast<double>(std::max<vtkIdType>(1, mesh->GetNumberOfPoints())));
}

// The sole alignment step: its bubble on the step strip brings the page up; pick each region's
// marker by a radio click and a click on the sole, and Apply.
void driveSoleAlignPage(ApplicationManager& app, SoleAlignOutcome& out, const std::string& email,
                        const QString& scanPath, vtkPolyData* file, const std::array<Vec3, 3>& marks)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ImportMotion motion;
    // The landmark store itself is not needed on this page; the call is made to open the scan and
    // measure its motion, and the pointer only tells whether that worked.
    if (!openInsolesScan(app, email, scanPath, file, motion, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto* handler = state.toolContainer ? state.toolContainer->getTool<tools::insoles::InsolesRegionSelectionHandler>(
                                              core::ToolInsolesRegionSelection)
                                        : nullptr;
    if (!handler)
        return fail("the workspace has no region tool");
    // The sole alignment step's bubble on the step strip brings the page up.
    auto* page = fendral::test::clickStepPage<ui::InsolesRegionSelectionTool>(shell, state,
                                                                              QStringLiteral("insoles_region"), &why);
    if (!page)
        return fail(why);
    const std::array<Vec3, 3> targets{motion.apply(marks[0]), motion.apply(marks[1]), motion.apply(marks[2])};
    lookAtSole(state, (targets[0] + targets[1] + targets[2]) * (1.0 / 3.0),
               core::normalized(motion.turn({0.0, 0.0, -1.0})), core::normalized(motion.turn({0, 1, 0})));
    const std::vector<double> before = workingCoordinates(state);
    // The page's radios are first metatarsal, fifth metatarsal, heel; the marks heel, first, fifth.
    const int radioOf[3] = {2, 0, 1};
    // The marks are heel, first, fifth and radioOf translates them: mark 0 is clicked with radio 2
    // chosen, mark 1 with radio 0, mark 2 with radio 1.
    for (int i = 0; i < 3; ++i) {
        // Clicked near the top left corner, where the radio's indicator and text begin. The middle
        // of a wide button can lie beyond its text, where a click does not select it.
        QTest::mouseClick(page->regionButton(radioOf[i]), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        settle(200);
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                          widgetPointOf(state.vtkWidget, targets[static_cast<std::size_t>(i)].data()));
        settle(300);
    }
    // A region whose markerId is negative has no marker yet; the comparison adds 1 for each region
    // that has one.
    for (const tools::insoles::InsolesRegionMarker& r : handler->regions())
        out.markersPlaced += r.markerId >= 0;
    fendral::test::grabScreen(shell, QStringLiteral("insoles_sole_align_page_e2e_1_markers"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return workingCoordinates(state) != before; }, 30000))
        return fail("Apply did not align the sole");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("insoles_sole_align_page_e2e_2_aligned"));
    vtkPolyData* aligned = workingMesh(state)->polyData;
    // Read from the handler after Apply, so the markers must have moved along with the mesh. The
    // order of the regions does not matter here, as the same height is expected of the three.
    for (std::size_t i = 0; i < 3; ++i)
        out.markerHeights[i] = handler->regions()[i].position[2];
    out.centroidHeight = centroidOf(aligned)[2];
    // Heel and forefoot from where the file's marks went.
    const auto markAfter = [&](const std::string& region) {
        // Searched by name, as the order of the handler's regions differs from the order of the
        // marks.
        for (const tools::insoles::InsolesRegionMarker& r : handler->regions()) {
            if (r.region == region)
                return Vec3{r.position[0], r.position[1], r.position[2]};
        }
        return Vec3{0.0, 0.0, 0.0};
    };
    // From the heel to the midpoint between the two heads; after normalizing only the direction is
    // left, so the size of the foot plays no part.
    Vec3 along = (markAfter("firstMetatarsal") + markAfter("fifthMetatarsal")) * 0.5 - markAfter("heel");
    out.heelToForefootY = core::normalized(along)[1];
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undone = waitUntil([&] { return workingCoordinates(state) == before; }, 30000);
    shell->close();
}

// Runs the page on the generated slab, a left foot, or on its mirror image. The assertions of the
// two tests live here; a failed ASSERT leaves only this function, which is why the callers do
// nothing after it.
void runSoleAlignPage(bool right)
{
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("foot_scan.ply"));
    vtkSmartPointer<vtkPolyData> slab = corpus::closedPrism(corpus::footOutline(80), 60.0, 30);
    std::array<Vec3, 3> marks{kHeel, kFirstMetatarsal, kFifthMetatarsal};
    if (right) {
        // The mirror image: the first metatarsal head on the other side.
        auto mirror = vtkSmartPointer<vtkTransform>::New();
        mirror->Scale(-1.0, 1.0, 1.0);
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(slab);
        filter->SetTransform(mirror);
        filter->Update();
        // The smart pointer holds its own reference to the output, so the mesh outlives the
        // filter, which goes at the end of this block.
        slab = filter->GetOutput();
        // The marks take the same change of sign as the mesh, so the first head goes from (-30,
        // 175) to (30, 175) and still lies on the foot.
        for (Vec3& m : marks)
            m[0] = -m[0];
    }
    // The file gets the tilted copy while the driver gets the untilted slab, in whose frame the
    // marks are given; importMotion finds the way from one to the other.
    ASSERT_TRUE(fendral::test::writeScanFile(insoletest::tiltedLikeAScan(slab), scanPath));
    const std::string email = right ? "insoles-sole-right-e2e@clinic.test" : "insoles-sole-left-e2e@clinic.test";
    SoleAlignOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveSoleAlignPage(app, out, email, scanPath, slab, marks); },
        out.failures));
    EXPECT_EQ(out.markersPlaced, 3);
    // The heights alone would also be right for a foot lying upside down below the plane; the
    // centroid check after them rules that out.
    for (const double h : out.markerHeights)
        EXPECT_NEAR(h, 0.0, 0.5) << "the three markers lie on the plane";
    EXPECT_GT(out.centroidHeight, 10.0) << "the foot stands on the plane, not under it";
    EXPECT_LT(out.heelToForefootY, -0.95) << "heel to forefoot along -y";
    EXPECT_TRUE(out.undone) << "Ctrl+Z puts the scan back exactly";
}

} // namespace

TEST(InsolesLandmarksEndToEnd, SoleAlignmentPageByClicksOnALeftFoot)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    runSoleAlignPage(false);
}

TEST(InsolesLandmarksEndToEnd, SoleAlignmentPageByClicksOnARightFoot)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    runSoleAlignPage(true);
}

TEST(InsolesLandmarksEndToEnd, ClickLandmarksAlignMeasureOutlineAndUndo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> slab = corpus::closedPrism(corpus::footOutline(80), 60.0, 30);
    // Landmarks are given on the untilted slab; the file holds the tilted one.
    vtkSmartPointer<vtkPolyData> fileFrame = slab;
    const std::string email = "insoles-landmarks-e2e@clinic.test";
    Outcome out;
    // The driver runs inside this call and writes to out by reference, so the checks start only
    // after the program has ended.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("foot_scan.ply"), insoletest::tiltedLikeAScan(slab), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, fileFrame); },
        out.failures));

    EXPECT_EQ(out.placedAfterClicks, 3);
    // Each moved chip becomes a failure of its own, with its place before and after, and the
    // remaining checks still run.
    for (const std::string& moved : out.chipsMoved)
        ADD_FAILURE() << moved;
    EXPECT_TRUE(out.alignEnabled);
    EXPECT_GT(out.greenAtHeel, 4) << "the green heel marker shows on the screen";
    for (const double h : out.alignedHeights)
        EXPECT_NEAR(h, 0.0, 0.5);
    EXPECT_TRUE(out.alignStatusShown);
    EXPECT_TRUE(out.alignStatus.startsWith(core::Lang::s("ins_lm_aligned"))) << out.alignStatus.toStdString();
    EXPECT_TRUE(out.rearfootShownAfterAlign);
    EXPECT_NEAR(out.expectedWidth, std::hypot(60.0, 10.0), 0.5) << "the clicks landed on the heads";
    // The page reads the forefoot's width on the outline through the heads (95 mm), as a foot
    // gauge does, not the 61 mm between the clicks.
    const double ball = insoletest::footSlab().ballWidth();
    // Three percent of 95 mm is just under 3 mm, so a page that showed the 61 mm between the
    // clicked heads would fail.
    EXPECT_NEAR(out.shownWidth, ball, 0.03 * ball);
    EXPECT_GT(out.overlayPixels, 30) << "the orange measurement lines show on the screen";
    EXPECT_EQ(out.outlineStatus, core::Lang::s("insole_outline_status_ready"))
        << "the outline uses the landmarks, not estimated axes";
    EXPECT_TRUE(out.poseRestored);
    EXPECT_TRUE(out.meshRestored);
    EXPECT_LT(out.heelMovedBack, 1e-6);
    EXPECT_TRUE(out.rearfootHiddenAfterUndo) << "flip and rearfoot are no longer offered";
    EXPECT_EQ(out.doneBeforeMeasure.find("insoles_measure"), std::string::npos) << out.doneBeforeMeasure;
    EXPECT_NE(out.doneOnMeasure.find("insoles_measure"), std::string::npos) << out.doneOnMeasure;
    EXPECT_GT(out.measureGreenOnScreen, 0.2) << "the measuring step's bubble is done-green on the X screen";
}

TEST(InsolesLandmarksEndToEnd, ArchedSoleFillShellAndUndoEachStep)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString exportPath = files.filePath(QStringLiteral("insole.stl"));
    // An open plantar sheet, as a cropped sole scan is: the shell closes its rim.
    vtkSmartPointer<vtkPolyData> sole = archtest::archFoot(2.0);
    const std::string email = "insoles-arch-e2e@clinic.test";
    ArchOutcome out;
    // sole is handed to the driver untilted and with its point order intact: driveArch uses it
    // both to place the clicks and to sort the points into core and outside by id.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("arched_sole.ply"), insoletest::tiltedLikeAScan(sole), email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveArch(app, out, email, scanPath, exportPath, sole);
        },
        out.failures));

    EXPECT_TRUE(out.aligned);
    EXPECT_TRUE(out.suggestedShown) << "Suggest laid the medial boundary from the landmarks";
    EXPECT_GE(out.handlesShown, 6);
    EXPECT_EQ(out.pressedHandle, 2) << "the press took the third medial handle";
    EXPECT_LT(out.dragMissPixels, 3.0) << "the handle followed the pointer over the sole";
    EXPECT_TRUE(out.selectionClearedByRelease);
    EXPECT_EQ(out.pointsAfterInsert, out.pointsBeforeInsert + 1) << "a click on the curve inserted a point";
    EXPECT_EQ(out.insertedIndex, 5) << "between the fifth and the sixth point";
    EXPECT_TRUE(out.insertedBetween);
    EXPECT_GT(out.previewPixels, 200) << "the heat map shows on the screen";
    EXPECT_TRUE(out.appliedShown);
    // An assertion and not an expectation: with no point in the core the lowest drop would still
    // be 1e9 and pass its check below.
    ASSERT_GT(out.coreCount, 20);
    EXPECT_NEAR(out.coreHighestDrop, kFillAmount, 0.5) << "the arch's top came down by the amount";
    EXPECT_GT(out.coreLowestDrop, 0.5 * kFillAmount) << "the whole plateau came down";
    EXPECT_LT(out.largestDrop, kFillAmount + 0.5);
    // Makes sure that the next check speaks about a large part of the sole; zero moved points out
    // of none would prove nothing.
    EXPECT_GT(out.outsideCount, 1000);
    EXPECT_EQ(out.outsideMoved, 0) << "points outside the region did not move";
    EXPECT_EQ(out.outlineStatus, core::Lang::s("insole_outline_status_ready"));
    EXPECT_GE(out.cropPieces, 2) << "the outline cut the sole";
    EXPECT_TRUE(out.cropped);
    EXPECT_EQ(out.shellResult, core::Lang::s("ins_shell_done"));
    EXPECT_GT(out.shellPoints, 0);
    EXPECT_TRUE(out.topUntouchedByShell);
    EXPECT_GT(out.topOpenEdges, 0) << "the sole alone is open";
    EXPECT_EQ(out.solidOpenEdges, 0) << "sole and shell close into one solid";
    EXPECT_TRUE(out.exportDialogAnswered);
    // The filled sole and its shell do not cross: the export gate passes the file without a
    // question.
    EXPECT_TRUE(out.exportQuestion.isEmpty()) << out.exportQuestion.toStdString();
    EXPECT_GT(out.exportedTriangles, out.topTriangles) << "the top and the shell";
    EXPECT_EQ(out.exportedOpenEdges, 0) << "the file holds one closed solid";
    EXPECT_EQ(out.exportedNonManifoldEdges, 0);
    EXPECT_LT(out.topFarthestFromFile, 1e-3) << "the top is in the file";
    // The outline keeps the full footprint length (the default) 2 mm inside its edge (the
    // default allowance): the insole is 4 mm shorter than the footprint. The measure page's
    // suggested insole length (foot length + 5 mm) is a reference it never applies.
    EXPECT_NEAR(out.exportedLength, out.footprintLength - 4.0, 2.0)
        << "footprint " << out.footprintLength << " mm, insole " << out.exportedLength << " mm";
    EXPECT_NEAR(out.exportedBaseZ, out.topLowestZ - 1.0, 1e-3)
        << "the filled sole lies flat at its lowest height: the base is a millimetre under it";
    EXPECT_TRUE(out.shellGoneAfterUndo);
    EXPECT_TRUE(out.topKeptByShellUndo);
    EXPECT_TRUE(out.cropUndone) << "Ctrl+Z on the crop step restores the filled surface exactly";
    EXPECT_TRUE(out.fillUndone) << "Ctrl+Z on the arch step restores the aligned surface exactly";
    EXPECT_TRUE(out.alignUndone) << "Ctrl+Z on the align step restores the imported surface exactly";
}

} // namespace insoles_landmarks_e2e
