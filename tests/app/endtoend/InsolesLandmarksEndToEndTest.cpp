// A clinician opens "Insoles", imports a foot scan, marks the heel and the first and fifth
// metatarsal heads with real clicks on the scan, aligns the foot onto the plantar plane,
// reads the metatarsal width on the measurement page, fetches the insole outline from the
// landmarks, and takes the alignment back with Ctrl+Z. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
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

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// Where the generated foot's landmarks lie on its sole (z = 0 before the scan is tilted).
const Vec3 kHeel{0.0, 25.0, 0.0};
const Vec3 kFirstMetatarsal{-30.0, 175.0, 0.0};
const Vec3 kFifthMetatarsal{30.0, 165.0, 0.0};

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("insoles_landmarks_e2e_") + QLatin1String(name));
}

// The rigid motion the import gave the scan, from corresponding points of the file and the
// working mesh: x -> origin' + R (x - origin).
struct ImportMotion {
    Vec3 origin{}, movedOrigin{};
    std::array<Vec3, 3> from{}, to{};
    Vec3 apply(const Vec3& p) const
    {
        const Vec3 d = p - origin;
        const double c[3] = {core::dot(d, from[0]), core::dot(d, from[1]), core::dot(d, from[2])};
        return movedOrigin + to[0] * c[0] + to[1] * c[1] + to[2] * c[2];
    }
    Vec3 turn(const Vec3& v) const { return apply(origin + v) - movedOrigin; }
};

std::array<Vec3, 3> basisOf(const Vec3& o, const Vec3& a, const Vec3& b)
{
    const Vec3 e1 = core::normalized(a - o);
    Vec3 e2 = b - o;
    e2 = core::normalized(e2 - e1 * core::dot(e2, e1));
    return {e1, e2, core::cross(e1, e2)};
}

Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    const double* p = mesh->GetPoint(id);
    return {p[0], p[1], p[2]};
}

bool importMotion(vtkPolyData* file, vtkPolyData* loaded, ImportMotion& motion, std::string* why)
{
    if (file->GetNumberOfPoints() != loaded->GetNumberOfPoints()) {
        *why = "the import changed the scan's points";
        return false;
    }
    const vtkIdType n = file->GetNumberOfPoints();
    const vtkIdType a = 0, b = n / 3, c = (2 * n) / 3;
    motion.origin = pointOf(file, a);
    motion.movedOrigin = pointOf(loaded, a);
    motion.from = basisOf(pointOf(file, a), pointOf(file, b), pointOf(file, c));
    motion.to = basisOf(pointOf(loaded, a), pointOf(loaded, b), pointOf(loaded, c));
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

struct Outcome {
    std::vector<std::string> failures;
    int placedAfterClicks = 0;
    int greenAtHeel = 0;
    bool alignEnabled = false;
    std::array<double, 3> alignedHeights{9, 9, 9};
    QString alignStatus;
    bool alignStatusShown = false;
    bool rearfootShownAfterAlign = false;
    double expectedWidth = 0.0;
    double shownWidth = -1.0;
    int overlayPixels = 0;
    QString outlineStatus;
    bool meshRestored = false;
    bool poseRestored = false;
    double heelMovedBack = 1e9;
    bool rearfootHiddenAfterUndo = false;
};

void lookAtSole(WorkspaceState& state, const Vec3& focus, const Vec3& soleOutward, const Vec3& up)
{
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(focus.data());
    const Vec3 eye = focus + soleOutward * 800.0;
    camera->SetPosition(eye.data());
    camera->SetViewUp(up.data());
    camera->SetViewAngle(30.0);
    renderer->ResetCameraClippingRange();
    state.vtkWidget->renderWindow()->Render();
    settle(300);
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, vtkPolyData* file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Insoles"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    ImportMotion motion;
    if (!importMotion(file, workingMesh(state)->polyData, motion, &why))
        return fail(why);
    auto* store = state.toolContainer ? state.toolContainer->ownedHandler<tools::insoles::FootLandmarkStore>(
                                            workspace::OwnedHandler::FootLandmarkStore)
                                      : nullptr;
    if (!store)
        return fail("the insole workspace has no landmark store");

    auto* page =
        fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!page)
        return fail(why);
    // The scan lies tilted in the file; look at its sole from below, toes up.
    const Vec3 heel = motion.apply(kHeel);
    const Vec3 first = motion.apply(kFirstMetatarsal);
    const Vec3 fifth = motion.apply(kFifthMetatarsal);
    const Vec3 soleOutward = core::normalized(motion.turn({0.0, 0.0, -1.0}));
    lookAtSole(state, (heel + first + fifth) * (1.0 / 3.0), soleOutward, core::normalized(motion.turn({0, 1, 0})));

    // Heel chip, then three clicks: each pick arms the next landmark.
    QTest::mouseClick(page->chip(0), Qt::LeftButton);
    settle(200);
    const Vec3 targets[3] = {heel, first, fifth};
    for (int i = 0; i < 3; ++i) {
        const QPoint at = widgetPointOf(state.vtkWidget, targets[i].data());
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        if (!waitUntil([&] { return store->hasLandmark(i); }, 30000))
            return fail("click " + std::to_string(i) + " on the sole placed no landmark");
        settle(150);
    }
    out.placedAfterClicks = store->requiredLandmarkCount();
    out.alignEnabled = page->alignButton()->isEnabled();
    settle(300);
    const QImage marked = screenshot(shell, "1_landmarks");
    const QPoint heelInWindow = state.vtkWidget->mapTo(shell, widgetPointOf(state.vtkWidget, heel.data()));
    const double ratio = shell->devicePixelRatioF();
    out.greenAtHeel = pixelsNear(marked, heelInWindow * ratio, 6, QColor::fromRgbF(0.25, 0.85, 0.35));

    const std::vector<double> scanBefore = workingCoordinates(state);
    const Vec3 heelBefore = *store->landmarkPosition(0);
    out.expectedWidth = core::distance(*store->landmarkPosition(1), *store->landmarkPosition(2));
    QTest::mouseClick(page->alignButton(), Qt::LeftButton);
    if (!waitUntil([&] { return store->footPose().aligned; }, 30000))
        return fail("Align did not align the foot");
    for (int i = 0; i < 3; ++i)
        out.alignedHeights[static_cast<std::size_t>(i)] = (*store->landmarkPosition(i))[2];
    settle(300);
    out.alignStatus = page->statusLabel()->text();
    out.alignStatusShown = page->statusLabel()->isVisible();
    out.rearfootShownAfterAlign = page->rearfootSection()->isVisible();
    screenshot(shell, "2_aligned");

    auto* measure =
        fendral::test::clickStepPage<ui::InsolesMeasureTool>(shell, state, QStringLiteral("insoles_measure"), &why);
    if (!measure)
        return fail(why);
    settle(300);
    out.shownWidth = millimetresIn(measure->valueLabel(ui::InsolesMeasureTool::MetatarsalWidth)->text());
    const QImage before = screenshot(shell, "3_measurements");
    QTest::mouseClick(measure->overlayToggle(), Qt::LeftButton);
    settle(500);
    const QImage lines = screenshot(shell, "4_measurement_lines");
    const QRect view(state.vtkWidget->mapTo(shell, QPoint(0, 0)) * ratio, state.vtkWidget->size() * ratio);
    out.overlayPixels =
        static_cast<int>(fendral::test::shareOfColour(lines, view, QColor::fromRgbF(0.96, 0.62, 0.04), 50.0) *
                         view.width() * view.height()) -
        static_cast<int>(fendral::test::shareOfColour(before, view, QColor::fromRgbF(0.96, 0.62, 0.04), 50.0) *
                         view.width() * view.height());

    auto* crop = fendral::test::clickStepPage<ui::CropTool>(shell, state, QStringLiteral("crop"), &why);
    if (!crop)
        return fail(why);
    if (!waitUntil([&] { return crop->insoleSection()->isVisible() && crop->insoleGenerateButton()->isEnabled(); },
                   30000))
        return fail("the crop page offers no insole outline");
    QTest::mouseClick(crop->insoleGenerateButton(), Qt::LeftButton);
    waitUntil(
        [&] { return crop->insoleStatus()->text().startsWith(core::Lang::s("insole_outline_status_ready").left(8)); },
        30000);
    out.outlineStatus = crop->insoleStatus()->text();
    screenshot(shell, "5_outline");

    page = fendral::test::clickStepPage<ui::InsolesAlignTool>(shell, state, QStringLiteral("insoles_align"), &why);
    if (!page)
        return fail(why);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return !store->footPose().aligned; }, 30000);
    settle(300);
    out.poseRestored = !store->footPose().aligned;
    out.meshRestored = workingCoordinates(state) == scanBefore;
    out.heelMovedBack = core::distance(*store->landmarkPosition(0), heelBefore);
    out.rearfootHiddenAfterUndo = !page->rearfootSection()->isVisible();
    screenshot(shell, "6_undone");
    shell->close();
}

} // namespace

TEST(InsolesLandmarksEndToEnd, ClickLandmarksAlignMeasureOutlineAndUndo)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("foot_scan.ply"));
    vtkSmartPointer<vtkPolyData> slab = corpus::closedPrism(corpus::footOutline(80), 60.0, 30);
    auto tilt = vtkSmartPointer<vtkTransform>::New();
    tilt->Translate(10.0, 20.0, 30.0);
    tilt->RotateX(25.0);
    tilt->RotateZ(-15.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(slab);
    filter->SetTransform(tilt);
    filter->Update();
    vtkSmartPointer<vtkPolyData> scan = filter->GetOutput();
    ASSERT_TRUE(fendral::test::writeScanFile(scan, scanPath));
    // Landmarks are given on the untilted slab; the file holds the tilted one.
    vtkSmartPointer<vtkPolyData> fileFrame = slab;
    const std::string email = "insoles-landmarks-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath, fileFrame); }, out.failures));

    EXPECT_EQ(out.placedAfterClicks, 3);
    EXPECT_TRUE(out.alignEnabled);
    EXPECT_GT(out.greenAtHeel, 4) << "the green heel marker shows on the screen";
    for (const double h : out.alignedHeights)
        EXPECT_NEAR(h, 0.0, 0.5);
    EXPECT_TRUE(out.alignStatusShown);
    EXPECT_TRUE(out.alignStatus.startsWith(core::Lang::s("ins_lm_aligned"))) << out.alignStatus.toStdString();
    EXPECT_TRUE(out.rearfootShownAfterAlign);
    EXPECT_NEAR(out.shownWidth, out.expectedWidth, 0.5);
    EXPECT_NEAR(out.expectedWidth, std::hypot(60.0, 10.0), 0.5) << "the clicks landed on the heads";
    EXPECT_GT(out.overlayPixels, 30) << "the orange measurement lines show on the screen";
    EXPECT_EQ(out.outlineStatus, core::Lang::s("insole_outline_status_ready"))
        << "the outline uses the landmarks, not estimated axes";
    EXPECT_TRUE(out.poseRestored);
    EXPECT_TRUE(out.meshRestored);
    EXPECT_LT(out.heelMovedBack, 1e-6);
    EXPECT_TRUE(out.rearfootHiddenAfterUndo) << "flip and rearfoot are no longer offered";
}
