/*
 * Supplies the shared steps that bring an end-to-end test from a generated torso to an aligned and
 * analysed scan. A torso is built upright, moved by a rigid transform, and handed out with
 * landmarks, viewing directions and up vector moved the same way, so the four stay consistent. The
 * click helpers then carry those file coordinates through an import motion to the working mesh,
 * face the camera at each landmark and click where it projects. The larger steps build on the
 * smaller ones: opening, picking, aligning, analysing. Those steps return false at the first
 * failure and pass a reason out through why.
 */
#include "ScoliosisRoad.h"

#include "CranialReportDialogs.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "torso/design/ScoliosisToolIds.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

namespace fendral::test::scoliosis_road {

namespace sc = fendral::scoliosis;

namespace {

// Applies one transform to the scan and to everything that describes it. Points go through
// TransformPoint, directions through TransformVector, which leaves the translation out. Callers
// pass rotations and a translation without scaling, so unit directions stay unit length, which
// faceLandmark relies on for its distance.
TurnedTorsoScan torsoScanTurnedBy(vtkTransform* turn)
{
    sc::fixture::TorsoShape shape;
    shape.around = 240;
    shape.rowStep = 3;
    // The groove leaves the midline by one sideways arch: the offset is 0 at z = 110, sin(π/2) ·
    // 20 = 20 at z = 335, and back to 0 at z = 560.
    shape.grooveX = [](double z) { return 20.0 * std::sin(M_PI * (z - 110.0) / 450.0); };
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(sc::fixture::buildTorso(shape));
    filter->SetTransform(turn);
    // The filter computes nothing until it is updated, so this has to come before its output is
    // taken. The smart pointer in the result then keeps that output alive after the filter is
    // gone.
    filter->Update();
    TurnedTorsoScan out;
    out.scan = filter->GetOutput();
    const sc::UserLandmarks picks = sc::fixture::torsoLandmarks(shape);
    for (int i = 0; i < 3; ++i) {
        double moved[3];
        turn->TransformPoint(picks.points[std::size_t(i)].data(), moved);
        out.landmarks[std::size_t(i)] = {moved[0], moved[1], moved[2]};
        // In the upright torso the back faces -Y and the front +Y, so index 0 (C7) is seen from -Y
        // and the two ASIS points from +Y.
        const double behind[3] = {0, i == 0 ? -1.0 : 1.0, 0};
        double seen[3];
        turn->TransformVector(behind, seen);
        out.seenFrom[std::size_t(i)] = {seen[0], seen[1], seen[2]};
    }
    const double up[3] = {0, 0, 1};
    double turnedUp[3];
    turn->TransformVector(up, turnedUp);
    out.up = {turnedUp[0], turnedUp[1], turnedUp[2]};
    return out;
}

} // namespace

TurnedTorsoScan turnedTorsoScan()
{
    // vtkTransform premultiplies by default, so the call written last acts first: a point is
    // turned about Y, then X, then Z, and moved at the end. The translation is therefore not
    // rotated, and the torso's origin lands exactly at (40, -30, 250).
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Translate(40.0, -30.0, 250.0);
    turn->RotateZ(35.0);
    turn->RotateX(6.0);
    turn->RotateY(-4.0);
    return torsoScanTurnedBy(turn);
}

TurnedTorsoScan upsideDownTorsoScan()
{
    // The 183° about X take the up vector (0, 0, 1) to about (0, 0.05, -1.0): upside down and 3°
    // off. The later turn about Z leaves the height component as it is.
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Translate(-60.0, 20.0, 900.0);
    turn->RotateZ(20.0);
    turn->RotateX(183.0);
    return torsoScanTurnedBy(turn);
}

QPushButton* panelButton(sc::ui::ScoliosisClinicalPanel* panel, const char* tutorialId)
{
    // The search covers nested children too and takes the first match. A button without the
    // property yields an empty string and so does not match a real id. The panel keeps ownership
    // of the result.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
            return button;
    }
    return nullptr;
}

QLabel* shownLabel(sc::ui::ScoliosisClinicalPanel* panel, const QString& part)
{
    // isVisible is also true for a label scrolled out of sight, so a match means shown on the
    // page, not necessarily on the screen. The part must not be empty, since an empty text is
    // contained in any label.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(part))
            return label;
    }
    return nullptr;
}

bool panelShows(sc::ui::ScoliosisClinicalPanel* panel, const QString& part)
{
    return shownLabel(panel, part) != nullptr;
}

QString leadOf(const char* key)
{
    // A text such as "Stage %1 of %2" gives "Stage"; a text without a placeholder comes back
    // whole, apart from the trimming.
    return core::Lang::s(key).section('%', 0, 0).trimmed();
}

bool closeFinishedReport(app::AppShellWindow* shell)
{
    ui::CranialReportProgressDialog* progress = finishedReportProgress(shell, 180000);
    if (!progress)
        return false;
    // Read before the close button is clicked, because the dialog may hide or delete its widgets
    // on closing.
    const bool written = progress->openFileButton()->isVisible();
    progress->closeButton()->click();
    settle(200);
    // Delivers pending deleteLater requests now, so a dialog scheduled for deletion is gone before
    // a caller waits for the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return written;
}

core::Vec3 visibleAt(viewport::VtkWidget* view, const core::Vec3& target)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    // The projection uses the camera as it stands, so the view must already be turned. The result
    // is in VTK display pixels, which the picker takes directly without conversion to widget
    // coordinates.
    renderer->SetWorldPoint(target[0], target[1], target[2], 1.0);
    renderer->WorldToDisplay();
    double display[3];
    renderer->GetDisplayPoint(display);
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    // The tolerance is a fraction of the render window's diagonal: with a 2000 pixel diagonal it
    // is 1 pixel, so a near miss does not count as a hit.
    picker->SetTolerance(0.0005);
    if (!picker->Pick(display[0], display[1], 0, renderer))
        return {1e9, 1e9, 1e9};
    const double* p = picker->GetPickPosition();
    return {p[0], p[1], p[2]};
}

double distance(const core::Vec3& a, const core::Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool openScoliosisWithScan(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                           sc::ScoliosisHandler** handler, sc::ui::ScoliosisClinicalPanel** panel, std::string* why)
{
    if (!openProductWithScan(app, email, kTestPassword, QStringLiteral("Scoliosis"), scanPath, why))
        return false;
    // The handler and panel are looked up after the product has opened, and both must be found.
    // When opening itself fails, the two output pointers are left unwritten, so callers must check
    // the result first.
    app::WorkspaceState& state = app.workspaceState();
    *handler =
        state.toolContainer ? state.toolContainer->getTool<sc::ScoliosisHandler>(core::ToolScoliosisLandmark) : nullptr;
    *panel = app.shellWindow()->findChild<sc::ui::ScoliosisClinicalPanel*>();
    if (!*handler || !*panel) {
        *why = "the scoliosis workspace has no handler or no clinical panel";
        return false;
    }
    return true;
}

void faceLandmark(viewport::VtkWidget* view, const RigidMotion& import, const TurnedTorsoScan& file, int i)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    // The position takes the whole import motion, the directions its rotation alone; a shifted
    // direction would put the camera in the wrong place.
    const core::Vec3 target = import.apply(file.landmarks[std::size_t(i)]);
    const core::Vec3 outward = import.turn(file.seenFrom[std::size_t(i)]);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(target.data());
    camera->SetPosition(target[0] + 900 * outward[0], target[1] + 900 * outward[1], target[2] + 900 * outward[2]);
    camera->SetViewUp(import.turn(file.up).data());
    // The clipping planes still belong to the previous camera pose and could cut the torso away,
    // so they are reset after the move and before rendering.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
    settle(200);
}

bool pickRequiredByClicks(app::WorkspaceState& state, app::AppShellWindow* shell, sc::ui::ScoliosisClinicalPanel* panel,
                          sc::ScoliosisHandler* handler, const TurnedTorsoScan& file, const RigidMotion& import,
                          std::string* why)
{
    const auto fail = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (!clickStep(state, shell, QStringLiteral("spine_alignment"), why))
        return false;
    settle(300);
    QPushButton* c7Button = panelButton(panel, "tutorial.scoliosis.lmC7");
    if (!c7Button)
        return fail("the landmark page has no C7 button");
    // This one click starts the whole series; afterwards the loop just waits for the handler to
    // move on to landmark 0, 1 and 2 by itself.
    QTest::mouseClick(c7Button, Qt::LeftButton);
    viewport::VtkWidget* view = state.vtkWidget;
    for (int i = 0; i < 3; ++i) {
        if (!waitUntil([&] { return handler->pickingLandmark() == i; }, 10000))
            return fail("landmark " + std::to_string(i) + " is not being picked");
        // The view faces the landmark from outside the torso, as the clinician turns it.
        const core::Vec3 target = import.apply(file.landmarks[std::size_t(i)]);
        faceLandmark(view, import, file, i);
        // The widget point is computed after the camera has turned, since the same target projects
        // elsewhere in the earlier view.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, target.data()));
        if (!waitUntil([&] { return handler->landmarks().placed[std::size_t(i)]; }, 30000))
            return fail("the click for landmark " + std::to_string(i) + " placed nothing");
    }
    return true;
}

bool alignByClicks(app::WorkspaceState& state, app::AppShellWindow* shell, sc::ui::ScoliosisClinicalPanel* panel,
                   sc::ScoliosisHandler* handler, const TurnedTorsoScan& file, const RigidMotion& import,
                   std::string* why)
{
    if (!pickRequiredByClicks(state, shell, panel, handler, file, import, why))
        return false;
    // No button is clicked for the alignment: the third landmark sets it off, and this waits for
    // the handler to report it.
    if (!waitUntil([&] { return handler->aligned(); }, 30000)) {
        *why = "the third pick did not align the scan";
        return false;
    }
    return true;
}

bool openAlignAndAnalyse(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                         const TurnedTorsoScan& file, sc::ScoliosisHandler** handler,
                         sc::ui::ScoliosisClinicalPanel** panel, std::string* why)
{
    if (!openScoliosisWithScan(app, email, scanPath, handler, panel, why))
        return false;
    app::WorkspaceState& state = app.workspaceState();
    app::AppShellWindow* shell = app.shellWindow();
    // Compares the scan as written with the mesh as imported. It has to be known before the picks,
    // which use it to find the file's landmarks on the working mesh.
    const RigidMotion import = motionBetween(file.scan, workingMesh(state)->polyData);
    if (!alignByClicks(state, shell, *panel, *handler, file, import, why))
        return false;
    if (!clickStep(state, shell, QStringLiteral("scoliosis_analysis"), why))
        return false;
    if (!waitUntil([&] { return (*handler)->analysisReady(); }, 30000)) {
        *why = "the analysis step did not analyse";
        return false;
    }
    return true;
}

} // namespace fendral::test::scoliosis_road
