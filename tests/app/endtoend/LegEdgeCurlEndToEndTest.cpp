// A clinician opens the lower-extremity product, imports a leg scan that is already cut open
// at the thigh (closed at the foot, scanner noise) through the import page's open dialog and
// goes to the leg edge curl step by its bubble. Dragging the blue arrow 60 px outwards with
// the mouse on the 3D view curls the rim outwards while the angle read-out follows. Typing
// 100° into the angle box folds the strip over: Apply then asks first (Return answers No and
// keeps the surface as it was), a Yes keeps the curl and the page says how many triangles the
// kept surface has folded; Ctrl+Z flattens the rim back to the imported surface. A second drag is
// dropped by the first Escape and the second drops the segments; the workspace stays in the step.
// On a scan of a leg and its foot cropped below the knee, a curl dragged to about 30° folds no
// triangle, not even the scan's slivers, and is in the exported solid: the file differs from the
// one written without it at the rim.
// Clicks, drags and keys are real events; pictures come from the X screen.
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/limb/legedge/LegEdgeTestShells.h"
#include "mesh/Mesh.h"
#include "support/ScanLikeBodies.h"
#include "support/ScreenPicture.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace leg_edge_curl_e2e {

using namespace fendral;
using namespace fendral::app;
using fendral::core::Vec3;
using fendral::tools::legedge::LegEdgeCurlHandler;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// A leg 300 mm long, 45 mm round at the ankle and 55 mm at the open thigh rim, closed by a
// fan at the foot, with scanner noise: what a crop just below the thigh leaves.
vtkSmartPointer<vtkPolyData> openLeg()
{
    legedgetest::LegShellShape shellShape;
    shellShape.footRadius = 45.0;
    shellShape.rimRadius = 55.0;
    shellShape.length = 300.0;
    shellShape.rings = 150;
    shellShape.sides = 96;
    auto leg = legedgetest::legShell(shellShape);
    corpus::addScanNoise(leg, 0.1, 0.1, 57);
    return leg;
}

QImage screenshot(AppShellWindow* shell, const char* name)
{
    settle(400);
    return fendral::test::grabScreen(shell, QStringLiteral("leg_edge_curl_e2e_") + QLatin1String(name));
}

// Pixels of the arrow's blue around a widget point of the view, on the grabbed window.
int bluePixelsAround(const QImage& picture, viewport::VtkWidget* view, AppShellWindow* shell, const QPoint& at)
{
    const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    const QPoint centre = (view->mapTo(shell, at) * ratio);
    int count = 0;
    for (int y = centre.y() - 30; y <= centre.y() + 30; ++y)
        for (int x = centre.x() - 30; x <= centre.x() + 30; ++x) {
            if (!picture.rect().contains(x, y))
                continue;
            const QColor c = picture.pixelColor(x, y);
            count += c.blue() > 150 && c.blue() > c.red() + 60 && c.blue() > c.green() + 25;
        }
    return count;
}

// Mean distance of the rim's points from the leg axis (the z line through the centre).
double meanRimDistance(const std::vector<double>& coordinates, const std::vector<int>& rim, double cx, double cy)
{
    double sum = 0.0;
    for (int v : rim)
        sum += std::hypot(coordinates[3 * v] - cx, coordinates[3 * v + 1] - cy);
    return rim.empty() ? -1.0 : sum / double(rim.size());
}

// The number in the view's read-out ("Angle 12.3°  ..."), NaN when none shows.
double readoutAngle(const LegEdgeCurlHandler& curl)
{
    vtkTextActor* label = curl.overlay().labelActor();
    if (!label || !label->GetVisibility() || !label->GetInput())
        return std::nan("");
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("(-?\\d+(?:[.,]\\d+)?)\\s*°")).match(QString::fromUtf8(label->GetInput()));
    return match.hasMatch() ? match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : std::nan("");
}

// Triangles of the surface whose normal points against the same triangle's normal on the
// imported points (degenerate ones on either side left out).
int foldedTriangles(vtkPolyData* surface, const std::vector<double>& before)
{
    int folded = 0;
    vtkCellArray* polys = surface ? surface->GetPolys() : nullptr;
    if (!polys || before.size() != std::size_t(3 * surface->GetNumberOfPoints()))
        return -1;
    const auto normal = [](const double* a, const double* b, const double* c, double n[3]) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
        return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    };
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        if (size != 3)
            continue;
        double a[3], b[3], c[3], was[3], now[3];
        surface->GetPoint(ids[0], a);
        surface->GetPoint(ids[1], b);
        surface->GetPoint(ids[2], c);
        const double lengthNow = normal(a, b, c, now);
        const double lengthWas = normal(&before[3 * ids[0]], &before[3 * ids[1]], &before[3 * ids[2]], was);
        if (lengthNow > 1e-12 && lengthWas > 1e-12)
            folded += was[0] * now[0] + was[1] * now[1] + was[2] * now[2] < 0.0;
    }
    return folded;
}

struct Outcome {
    std::vector<std::string> failures;
    std::vector<double> imported;
    std::size_t openEdges = 0;
    int blueAtGrip = -1;
    double arrowPixelsPer10mm = -1.0;
    double readoutMidway = std::nan("");
    double angleMidway = -1.0;
    double angleAfter = -1.0;
    double dragPixels = -1.0;
    double pageAngle = -1.0;
    double rimBefore = -1.0;
    double rimCurled = -1.0;
    int rimPointsOutward = 0;
    int rimPoints = 0;
    int changedPixels = -1;
    int foldedReported = -1;
    QString foldedQuestion;
    int questionContrast = -1;
    bool declinedKeptSurface = false;
    int foldedKept = -1;
    QString appliedHint;
    bool appliedHintShown = false;
    bool applied = false;
    bool appliedKept = false;
    bool undoneFlat = false;
    double rimUndone = -1.0;
    bool secondCurl = false;
    bool escapeDroppedCurl = false;
    bool secondEscapeKeptByTool = false;
    bool workspaceKept = false;
    bool flatAtEnd = false;
};

LegEdgeCurlHandler* curlHandler(WorkspaceState& state)
{
    return state.toolContainer ? state.toolContainer->getTool<LegEdgeCurlHandler>(core::ToolLegEdgeCurl) : nullptr;
}

// Looks at the segment's arrow from outside the rim and above, so the arrow shows from the side.
void lookAtArrow(viewport::VtkWidget* view, const Vec3& base, double cx, double cy)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    const double rx = base[0] - cx, ry = base[1] - cy, r = std::hypot(rx, ry);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(cx, cy, base[2] - 60.0);
    camera->SetPosition(cx + 420.0 * rx / r, cy + 420.0 * ry / r, base[2] + 180.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
    settle(400);
}

// Presses on the arrow's grip and drags 60 px along the arrow in six steps, reading the
// read-out halfway.
void dragArrow(viewport::VtkWidget* view, const LegEdgeCurlHandler& curl, const QPointF& grip, const QPointF& along,
               Outcome* out)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, grip.toPoint());
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(view, (grip + along * (10.0 * step)).toPoint());
        settle(60);
        if (out && step == 3) {
            out->readoutMidway = readoutAngle(curl);
            out->angleMidway = curl.edgeStates()[0].segments[0].angle;
        }
    }
    const QPoint release = (grip + along * 60.0).toPoint();
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, release);
    if (out)
        out->dragPixels = std::hypot(release.x() - grip.toPoint().x(), release.y() - grip.toPoint().y());
    settle(300);
}

// Window shortcuts (Ctrl+Z, Escape) need the shell to be the active window; without a window
// manager a dialog shown earlier can leave no window active.
void focusView(AppShellWindow* shell, viewport::VtkWidget* view)
{
    shell->activateWindow();
    QApplication::setActiveWindow(shell);
    view->setFocus();
    waitUntil([&] { return QApplication::activeWindow() == shell && view->hasFocus(); }, 5000);
}

// The curl step entered by its bubble with its one rim's arrow in view: where the arrow's grip
// shows and the unit screen direction along it.
struct ArrowInView {
    ui::LegEdgeCurlTool* page = nullptr;
    LegEdgeCurlHandler* curl = nullptr;
    std::size_t openEdges = 0;
    std::vector<int> rim;
    double cx = 0.0, cy = 0.0; // the rim's centre on the given coordinates
    QPointF grip, along;
    double pixelsPer10mm = 0.0;
};

bool enterCurlStepAtTheArrow(AppShellWindow* shell, WorkspaceState& state, const std::vector<double>& coordinates,
                             ArrowInView& arrow, std::string& why)
{
    arrow.page = fendral::test::clickStepPage<ui::LegEdgeCurlTool>(shell, state, QStringLiteral("leg_edge_curl"), &why);
    arrow.curl = curlHandler(state);
    if (!arrow.page || !arrow.curl) {
        if (why.empty())
            why = "no leg edge curl tool";
        return false;
    }
    LegEdgeCurlHandler* curl = arrow.curl;
    waitUntil([&] { return curl->isActive() && !curl->openEdges().empty(); }, 30000);
    arrow.openEdges = curl->openEdges().size();
    Vec3 base, direction;
    if (arrow.openEdges != 1 || !curl->handleGeometry(0, 0, base, direction)) {
        why = "the curl step found no arrow on the rim";
        return false;
    }
    arrow.rim = curl->openEdges()[0].vertices;
    for (int v : arrow.rim) {
        arrow.cx += coordinates[3 * v] / double(arrow.rim.size());
        arrow.cy += coordinates[3 * v + 1] / double(arrow.rim.size());
    }
    viewport::VtkWidget* view = state.vtkWidget;
    lookAtArrow(view, base, arrow.cx, arrow.cy);
    const auto widgetPoint = [view](const Vec3& world) {
        const double p[3] = {world[0], world[1], world[2]};
        return QPointF(fendral::test::widgetPointOf(view, p));
    };
    // The grip sits 1.6 arrow sizes (7.2 mm) out from the arrow's base.
    arrow.grip = widgetPoint(base + direction * (7.2 * 1.6));
    const QPointF ahead = widgetPoint(base + direction * 10.0) - widgetPoint(base);
    arrow.pixelsPer10mm = std::hypot(ahead.x(), ahead.y());
    if (arrow.pixelsPer10mm < 2.0) {
        why = "the arrow is seen end-on";
        return false;
    }
    arrow.along = ahead / arrow.pixelsPer10mm;
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductInWindow(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);

    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the leg", &why))
        return fail(why);
    settle(500);
    out.imported = fendral::test::workingCoordinates(state);
    screenshot(shell, "1_imported");

    ArrowInView arrow;
    const bool arrowShown = enterCurlStepAtTheArrow(shell, state, out.imported, arrow, why);
    out.openEdges = arrow.openEdges;
    if (!arrowShown)
        return fail(why);
    ui::LegEdgeCurlTool* page = arrow.page;
    LegEdgeCurlHandler* curl = arrow.curl;
    const std::vector<int>& rim = arrow.rim;
    const double cx = arrow.cx, cy = arrow.cy;
    out.rimBefore = meanRimDistance(out.imported, rim, cx, cy);
    viewport::VtkWidget* view = state.vtkWidget;
    const auto widgetPoint = [view](const Vec3& world) {
        const double p[3] = {world[0], world[1], world[2]};
        return QPointF(fendral::test::widgetPointOf(view, p));
    };
    const QPointF grip = arrow.grip;
    const QPointF along = arrow.along;
    out.arrowPixelsPer10mm = arrow.pixelsPer10mm;
    const QImage entered = screenshot(shell, "2_step_entered");
    out.blueAtGrip = bluePixelsAround(entered, view, shell, grip.toPoint());

    dragArrow(view, *curl, grip, along, &out);
    out.angleAfter = curl->edgeStates()[0].segments[0].angle;
    if (!page->rows().empty())
        out.pageAngle = page->rows()[0].angleBox->value();
    const std::vector<double> curled = fendral::test::workingCoordinates(state);
    out.rimCurled = meanRimDistance(curled, rim, cx, cy);
    out.rimPoints = int(rim.size());
    for (int v : rim)
        out.rimPointsOutward += std::hypot(curled[3 * v] - cx, curled[3 * v + 1] - cy) >
                                std::hypot(out.imported[3 * v] - cx, out.imported[3 * v + 1] - cy) + 0.1;
    const QImage dragged = screenshot(shell, "3_dragged_60px");
    out.changedPixels = 0;
    for (int y = 0; y < std::min(entered.height(), dragged.height()); y += 2)
        for (int x = 0; x < std::min(entered.width(), dragged.width()); x += 2)
            out.changedPixels += QColor(entered.pixel(x, y)) != QColor(dragged.pixel(x, y));

    // Folding the strip over by typing the angle into the page.
    if (page->rows().empty() || !page->rows()[0].angleBox->isVisible())
        return fail("no angle box for the curled segment");
    QLineEdit* angleEdit = page->rows()[0].angleBox->findChild<QLineEdit*>();
    QTest::mouseClick(angleEdit, Qt::LeftButton);
    QTest::keyClick(angleEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(angleEdit, QStringLiteral("100"));
    QTest::keyClick(angleEdit, Qt::Key_Return);
    waitUntil([&] { return std::abs(curl->edgeStates()[0].segments[0].angle - 100.0) < 0.05; }, 30000);
    settle(300);
    out.foldedReported = curl->quality().foldedCount;
    const std::vector<double> folded = fendral::test::workingCoordinates(state);
    screenshot(shell, "4_folded_100");
    if (out.foldedReported <= 0)
        return fail("the typed angle folds no triangle");

    // Return takes the question's default: nothing is applied. Before it is answered the
    // question's text is read off the X screen: its darkest and lightest pixels.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &out]() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            out.foldedQuestion = box->windowTitle() + QLatin1Char('\n') + box->text();
            const QImage picture =
                fendral::test::settledScreenPictureOf(box, QStringLiteral("leg_edge_curl_e2e_4b_question"));
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                const double ratio = box->devicePixelRatioF();
                const QRect area(text->mapTo(box, QPoint(0, 0)) * ratio, text->size() * ratio);
                out.questionContrast = fendral::test::lightnessRange(picture, area);
            }
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
    });
    poll->start(100);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    settle(300);
    out.declinedKeptSurface = !curl->applied() && curl->hasCurl() && fendral::test::workingCoordinates(state) == folded;

    QStringList asked;
    fendral::test::answerQuestionsInTurn({QMessageBox::Yes}, &asked);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    out.applied = waitUntil([&] { return curl->applied(); }, 30000);
    settle(300);
    out.appliedKept = fendral::test::workingCoordinates(state) == folded;
    mesh::Mesh* kept = fendral::test::workingMesh(state);
    out.foldedKept = foldedTriangles(kept ? kept->polyData.Get() : nullptr, out.imported);
    out.appliedHint = page->hintLabel()->text();
    out.appliedHintShown = page->hintLabel()->isVisible();
    screenshot(shell, "5_applied");

    focusView(shell, view);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    out.undoneFlat = waitUntil([&] { return fendral::test::workingCoordinates(state) == out.imported; }, 30000);
    out.rimUndone = meanRimDistance(fendral::test::workingCoordinates(state), rim, cx, cy);
    screenshot(shell, "6_undone");

    // An uncommitted curl, then Escape twice: the curl, then the segments.
    Vec3 base, direction;
    if (curl->handleGeometry(0, 0, base, direction)) {
        lookAtArrow(view, base, cx, cy);
        const QPointF grip2 = widgetPoint(base + direction * (7.2 * 1.6));
        const QPointF ahead2 = widgetPoint(base + direction * 10.0) - widgetPoint(base);
        const double length2 = std::hypot(ahead2.x(), ahead2.y());
        if (length2 > 2.0)
            dragArrow(view, *curl, grip2, ahead2 / length2, nullptr);
    }
    out.secondCurl = curl->hasCurl() && fendral::test::workingCoordinates(state) != out.imported;
    screenshot(shell, "7_second_drag");
    // An Escape the tool does not take asks to close the workspace in a modal question, which
    // would stop the run: each Escape is pressed only while the tool has something to drop.
    if (!out.secondCurl)
        return fail("the second drag left no curl to drop");
    const auto escape = [&] {
        focusView(shell, view);
        QTest::keyClick(view, Qt::Key_Escape);
        settle(300);
    };
    escape();
    out.escapeDroppedCurl = !curl->hasCurl() && fendral::test::workingCoordinates(state) == out.imported;
    screenshot(shell, "8_escape_1");
    // Nothing is left for the tool to drop (one unsplit segment): a further Escape belongs to
    // the workspace, which asks in a modal question whether to close.
    out.secondEscapeKeptByTool =
        curl->isActive() && !curl->hasCurl() && !curl->edgeStates().empty() && !curl->edgeStates()[0].hasSplits();
    workspace::WorkspaceModel* model = state.workspace ? state.workspace->model() : nullptr;
    out.workspaceKept = state.workspace && state.workspace->isVisible() && model &&
                        model->currentStepKey() == QLatin1String("leg_edge_curl");
    out.flatAtEnd = fendral::test::workingCoordinates(state) == out.imported;
    screenshot(shell, "9_after_escapes");
    shell->close();
}

// The road on a scan of a lower leg and its foot (open at the knee, the toes closed by the
// scanner's fan, noise and slivers) in the lower-extremity product: cropped below the knee by a
// loop clicked round the leg, walled and exported; the wall undone, the rim curled outwards by
// a drag of its arrow and applied, walled and exported again.
struct CurledRoad {
    std::vector<std::string> failures;
    int cropPieces = 0;
    double cutHeight = 0.0;
    bool kneeAtTop = true;
    double kneeSideKept = 1e9; // how far the kept piece reaches beyond the cut towards the knee
    QString curllessStatus;
    fendral::test::StlSolidCounts curlless;
    std::size_t openEdges = 0;
    double angle = 0.0;
    int folded = -1;
    QString applyQuestion;
    bool applied = false;
    int foldedKept = -1;
    QString curledVolumeStatus;
    bool exported = false;
    QString exportQuestion;
    bool dialogAnswered = false;
};

void driveCurledRoad(ApplicationManager& app, CurledRoad& out, const std::string& email, const QString& scanPath,
                     vtkPolyData* file, const QString& curllessPath, const QString& curledPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // The import stands the leg along its main axis, which the foot tilts a little, and may stand
    // it on its knee: the crop is made across, 90 mm from the knee's end.
    const double kneeUp =
        fendral::test::motionBetween(file, fendral::test::workingMesh(state)->polyData).turn({0, 0, 1})[2];
    if (std::abs(kneeUp) < 0.9)
        return fail("the imported leg does not stand along z: " + std::to_string(kneeUp));
    out.kneeAtTop = kneeUp > 0.0;
    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    out.cutHeight = out.kneeAtTop ? bounds[5] - 90.0 : bounds[4] + 90.0;
    fendral::test::LegCrop crop;
    const bool cropped = fendral::test::cropLegAt(state, shell, out.cutHeight, out.kneeAtTop,
                                                  QStringLiteral("leg_edge_curl_e2e_road_1_"), crop, why);
    out.cropPieces = crop.pieces;
    out.kneeSideKept = out.kneeAtTop ? crop.keptHigh - out.cutHeight : out.cutHeight - crop.keptLow;
    if (!cropped)
        return fail(why);
    if (!fendral::test::wallExportAndUndo(shell, state, curllessPath, &out.curlless, &out.curllessStatus, &why))
        return fail(why);

    const std::vector<double> before = fendral::test::workingCoordinates(state);
    ArrowInView arrow;
    const bool arrowShown = enterCurlStepAtTheArrow(shell, state, before, arrow, why);
    out.openEdges = arrow.openEdges;
    if (!arrowShown)
        return fail(why);
    LegEdgeCurlHandler* curl = arrow.curl;
    dragArrow(state.vtkWidget, *curl, arrow.grip, arrow.along, nullptr);
    out.angle = curl->edgeStates()[0].segments[0].angle;
    out.folded = curl->quality().foldedCount;
    screenshot(shell, "road_2_curled");

    // A curl that folds nothing is applied without a question; one asked is declined and kept.
    fendral::test::answerNextQuestion(Qt::Key_Escape, &out.applyQuestion, 5000);
    QTest::mouseClick(arrow.page->applyButton(), Qt::LeftButton);
    out.applied = waitUntil([&] { return curl->applied(); }, 30000);
    settle(300);
    mesh::Mesh* kept = fendral::test::workingMesh(state);
    out.foldedKept = foldedTriangles(kept ? kept->polyData.Get() : nullptr, before);
    if (!out.applied)
        return fail("Apply kept no curl");
    if (!fendral::test::wallByTheVolumePage(shell, state, 300000, &out.curledVolumeStatus, &why))
        return fail(why);
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return fail(why);
    out.exported = fendral::test::exportFromPage(exportPage, curledPath, {Qt::Key_Escape, 20000, 20000, 180000, 500},
                                                 &out.exportQuestion, &out.dialogAnswered);
    screenshot(shell, "road_3_exported");
    shell->close();
}

// How far the file reaches out from the leg's axis near its rim at the top (at the bottom with
// atTop false): the axis is the mean of the corners 40 to 60 mm from the rim's end, the reach the
// largest distance from it among the corners within 15 mm of that end.
double rimReach(const QString& path, bool atTop)
{
    std::ifstream stream(path.toStdString(), std::ios::binary);
    bool ok = false;
    const auto triangles = fendral::test::stl_reading::parseStl(fendral::test::stl_reading::wholeFile(stream), ok);
    const double side = atTop ? 1.0 : -1.0;
    double top = -1e300;
    for (const auto& t : triangles)
        for (const auto& c : t)
            top = std::max(top, side * c[2]);
    double cx = 0.0, cy = 0.0;
    int n = 0;
    for (const auto& t : triangles)
        for (const auto& c : t)
            if (side * c[2] < top - 40.0 && side * c[2] > top - 60.0) {
                cx += c[0];
                cy += c[1];
                ++n;
            }
    if (n == 0)
        return -1.0;
    cx /= n;
    cy /= n;
    double reach = 0.0;
    for (const auto& t : triangles)
        for (const auto& c : t)
            if (side * c[2] > top - 15.0)
                reach = std::max(reach, std::hypot(c[0] - cx, c[1] - cy));
    return reach;
}

} // namespace

TEST(LegEdgeCurlEndToEnd, DragTheArrowApplyUndoAndEscapeByClicksOnAnOpenLeg)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "leg-edge-curl-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("open_leg.ply"), openLeg(), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    EXPECT_EQ(out.openEdges, 1u) << "the thigh rim is the one open edge";
    EXPECT_GT(out.blueAtGrip, 20) << "the blue arrow shows on the screen where it is grabbed";

    EXPECT_GT(out.angleMidway, 1.0) << "the angle grows during the drag";
    EXPECT_NEAR(out.readoutMidway, out.angleMidway, 0.051) << "the read-out follows the drag";
    EXPECT_GT(out.angleAfter, out.angleMidway);
    EXPECT_NEAR(out.dragPixels, 60.0, 1.5);
    EXPECT_LE(out.angleAfter, 0.5 * out.dragPixels + 1e-9) << "at most half a degree per pixel";
    EXPECT_NEAR(out.pageAngle, out.angleAfter, 0.051) << "the page's angle box shows the dragged angle";

    EXPECT_GT(out.rimCurled, out.rimBefore + 1.0) << "the rim moves away from the leg axis";
    EXPECT_EQ(out.rimPointsOutward, out.rimPoints) << "every rim point moves outwards";
    EXPECT_GT(out.changedPixels, 200) << "the curled rim shows on the screen";

    EXPECT_GT(out.foldedReported, 0);
    const QString folds = core::Lang::s("leg_edge_curl_folds_fmt").arg(out.foldedReported);
    EXPECT_TRUE(out.foldedQuestion.contains(folds)) << out.foldedQuestion.toStdString();
    EXPECT_GT(out.questionContrast, 120) << "the question's text stands out from its background on the screen";
    EXPECT_TRUE(out.declinedKeptSurface) << "the question's default applies nothing and keeps the preview";
    EXPECT_TRUE(out.applied);
    EXPECT_TRUE(out.appliedKept) << "a Yes keeps the folded surface";
    EXPECT_EQ(out.foldedKept, out.foldedReported) << "the fold count describes the kept surface";
    EXPECT_TRUE(out.appliedHintShown);
    EXPECT_TRUE(out.appliedHint.startsWith(core::Lang::s("leg_edge_curl_applied")));
    EXPECT_TRUE(out.appliedHint.contains(core::Lang::s("leg_edge_curl_folds_fmt").arg(out.foldedKept)))
        << out.appliedHint.toStdString();
    EXPECT_TRUE(out.undoneFlat) << "Ctrl+Z gives back the surface before the curl exactly";
    EXPECT_NEAR(out.rimUndone, out.rimBefore, 1e-9);

    EXPECT_TRUE(out.secondCurl);
    EXPECT_TRUE(out.escapeDroppedCurl) << "the first Escape drops the uncommitted curl";
    EXPECT_TRUE(out.secondEscapeKeptByTool) << "after the first Escape the tool has nothing left to drop";
    EXPECT_TRUE(out.workspaceKept) << "the tool's Escapes leave the workspace in the curl step";
    EXPECT_TRUE(out.flatAtEnd);
}

TEST(LegEdgeCurlEndToEnd, ARimCurledOutwardsWithoutAFoldIsInTheExportedSolidOfACroppedLeg)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString curllessPath = files.filePath(QStringLiteral("leg_without_curl.stl"));
    const QString curledPath = files.filePath(QStringLiteral("leg_with_curl.stl"));
    const std::string email = "leg-edge-curl-road-e2e@clinic.test";
    CurledRoad out;
    vtkSmartPointer<vtkPolyData> scan =
        fendral::test::bodies::asScanned(fendral::test::bodies::legAndFoot(2.5), 0.2, 0, 12, 43u);
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_and_foot.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveCurledRoad(app, out, email, scanPath, scan, curllessPath, curledPath);
        },
        out.failures));

    ASSERT_EQ(out.cropPieces, 2);
    EXPECT_LT(out.kneeSideKept, 6.0) << "the knee is cropped off";
    ASSERT_TRUE(out.curlless.oneClosedSolid()) << out.curlless.text() << "\n" << out.curllessStatus.toStdString();
    EXPECT_EQ(out.openEdges, 1u) << "the cut rim is the one open edge";
    EXPECT_GT(out.angle, 5.0) << "the drag curls the rim";
    EXPECT_EQ(out.folded, 0) << "a curl of " << out.angle << " degrees folds no triangle";
    EXPECT_TRUE(out.applyQuestion.isEmpty()) << out.applyQuestion.toStdString();
    EXPECT_TRUE(out.applied);
    EXPECT_EQ(out.foldedKept, 0) << "the kept surface has no triangle turned over";
    EXPECT_TRUE(out.dialogAnswered);
    ASSERT_TRUE(out.exported) << "the gate's question: " << out.exportQuestion.toStdString();
    const fendral::test::StlSolidCounts curled = fendral::test::readStlSolid(curledPath.toStdString());
    EXPECT_TRUE(curled.oneClosedSolid()) << curled.text();
    EXPECT_EQ(curled.collapsedTriangles, 0);
    EXPECT_EQ(fendral::test::countStlCrossings(curledPath.toStdString()), 0) << "crossing pairs in the file";
    // The volume page says the shell holds the curl, and did not before it was applied.
    const QString curlHeld = core::Lang::s("volume_elements_held_fmt").arg(core::Lang::s("volume_element_edge_curl"));
    EXPECT_TRUE(out.curledVolumeStatus.contains(curlHeld)) << out.curledVolumeStatus.toStdString();
    EXPECT_FALSE(out.curllessStatus.contains(core::Lang::s("volume_element_edge_curl")))
        << out.curllessStatus.toStdString();
    // The curled band is in the file: its rim reaches farther out from the leg's axis, and the
    // solid's volume is another.
    const double curledReach = rimReach(curledPath, out.kneeAtTop);
    const double curllessReach = rimReach(curllessPath, out.kneeAtTop);
    std::cout << "[ note ] without the curl: " << out.curlless.text() << ", rim reach " << curllessReach
              << " mm; with a curl of " << out.angle << " degrees: " << curled.text() << ", rim reach " << curledReach
              << " mm\n";
    // A 30 degree roll of the 12 mm strip moves the rim about 2.5 mm outwards.
    EXPECT_GT(curledReach, curllessReach + 1.0);
    EXPECT_GT(std::abs(curled.volumeMm3 - out.curlless.volumeMm3), 1.0);
}

} // namespace leg_edge_curl_e2e
