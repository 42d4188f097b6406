/*
 * Builds a known torso scan, turns it out of the upright position and drives the scoliosis page
 * through real clicks on widgets and on the 3D view. The scan's landmarks are turned with it, and
 * opening the case measures the motion the import gave the mesh, so a landmark of the file can be
 * found again on the scan in the view. alignByClicks() needs that motion and therefore comes after
 * openScoliosisCase(). The small lookups read the panel and the view, and tell a missing item by
 * null, false or a far-off point instead of failing the test themselves.
 */
#include "ScoliosisEndToEndSteps.h"

#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "scoliosis/ui/ScoliosisBraceMapWidget.h"
#include "scoliosis/ui/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <QLabel>
#include <QListWidget>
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

namespace fendral::test::scoliosis_e2e {

namespace sc = fendral::scoliosis;
using core::Vec3;

sc::fixture::TorsoShape sineTorso()
{
    sc::fixture::TorsoShape shape;
    shape.around = 240;
    shape.rowStep = 3;
    // The groove swings sideways along the height: 0 at z = 110, 20 at z = 335, and back to 0 at z
    // = 560.
    shape.grooveX = [](double z) { return 20.0 * std::sin(M_PI * (z - 110.0) / 450.0); };
    return shape;
}

// Mesh and landmarks come from the same shape and go through the same transform, so the points
// stay on the surface. out is filled even when writing the file fails; only the return value
// tells.
bool writeTurnedTorsoScan(const QString& path, TurnedTorsoScan& out)
{
    const sc::fixture::TorsoShape shape = sineTorso();
    vtkSmartPointer<vtkPolyData> upright = sc::fixture::buildTorso(shape);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform applies the last call first: a point is turned about Y, then X, then Z, and
    // moved at the end. Reordering these lines gives another pose.
    turn->Translate(40.0, -30.0, 250.0);
    turn->RotateZ(35.0);
    turn->RotateX(6.0);
    turn->RotateY(-4.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(upright);
    filter->SetTransform(turn);
    // The filter's output is empty until it has run.
    filter->Update();
    out.scan = filter->GetOutput();
    const sc::UserLandmarks picks = sc::fixture::torsoLandmarks(shape);
    for (int i = 0; i < 3; ++i) {
        double moved[3];
        turn->TransformPoint(picks.points[std::size_t(i)].data(), moved);
        out.landmarks[std::size_t(i)] = {moved[0], moved[1], moved[2]};
    }
    return writeScanFile(out.scan, path);
}

// file must be the scan stored at scanPath, as it is compared with the mesh the program loaded. On
// failure opened may be filled in part and must not be used.
bool openScoliosisCase(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                       vtkPolyData* file, OpenedCase& opened, std::string* why)
{
    if (!openProductWithScan(app, email, kTestPassword, QStringLiteral("Scoliosis"), scanPath, why))
        return false;
    app::WorkspaceState& state = app.workspaceState();
    opened.handler =
        state.toolContainer ? state.toolContainer->getTool<sc::ScoliosisHandler>(core::ToolScoliosisLandmark) : nullptr;
    opened.panel = app.shellWindow()->findChild<Panel*>();
    if (!opened.handler || !opened.panel) {
        if (why)
            *why = "the scoliosis workspace has no handler or no clinical panel";
        return false;
    }
    // Carries points of the file to their place in the program. Taken right after opening, before
    // an alignment can move the mesh as well.
    opened.import = motionBetween(file, workingMesh(state)->polyData);
    return true;
}

// Hidden buttons are found too, so a caller that needs the button on show has to check that
// itself.
QPushButton* panelButton(Panel* panel, const char* tutorialId)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
            return button;
    }
    return nullptr;
}

bool panelShows(Panel* panel, const QString& part)
{
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(part))
            return true;
    }
    return false;
}

bool listShows(Panel* panel, const QString& part)
{
    for (QListWidget* list : panel->findChildren<QListWidget*>()) {
        if (!list->isVisible())
            continue;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text().contains(part))
                return true;
        }
    }
    return false;
}

// The panel can hold several maps, so both the visibility and the Pads mode are checked.
sc::ui::ScoliosisBraceMapWidget* shownPadsMap(Panel* panel)
{
    for (auto* map : panel->findChildren<sc::ui::ScoliosisBraceMapWidget*>()) {
        if (map->isVisible() && map->mode() == sc::ui::ScoliosisBraceMapWidget::Pads)
            return map;
    }
    return nullptr;
}

// Projects the target to the screen and picks there, giving the surface point that a click would
// hit. It differs from the target when something nearer covers it.
Vec3 visibleAt(viewport::VtkWidget* view, const Vec3& target)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    renderer->SetWorldPoint(target[0], target[1], target[2], 1.0);
    renderer->WorldToDisplay();
    double display[3];
    renderer->GetDisplayPoint(display);
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    // A fraction of the window's diagonal: about half a pixel for a diagonal of 1000 pixels.
    picker->SetTolerance(0.0005);
    // Nothing was hit. The far-off point makes any distance check against a real target fail
    // without a separate flag.
    if (!picker->Pick(display[0], display[1], 0, renderer))
        return {1e9, 1e9, 1e9};
    const double* p = picker->GetPickPosition();
    return {p[0], p[1], p[2]};
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Looks at every second pixel in both directions, so an area of 100 by 100 gives at most 2500.
// Images of different sizes return the full 10000, above any sampled count.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    if (a.size() != b.size())
        return area.width() * area.height();
    // Keeps the reads inside the image; an area wholly outside gives 0.
    const QRect inside = area.intersected(a.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2)
            count += int(a.pixel(x, y) != b.pixel(x, y));
    }
    return count;
}

void viewFromBehind(viewport::VtkWidget* view)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0, 0, 250);
    camera->SetPosition(0, -1500, 250);
    camera->SetViewUp(0, 0, 1);
    // After the camera has moved, the old clipping range could cut the mesh away.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
}

// Presses the C7 button once and then clicks the three landmarks in order, waiting each time for
// the handler to move on to the next by itself. The picks have to follow that order, because the
// index is matched with pickingLandmark().
bool alignByClicks(app::WorkspaceState& state, app::AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                   const RigidMotion& import, const std::array<Vec3, 3>& fileLandmarks, LandmarkClicks& clicks,
                   std::string* why, const std::function<void(int landmark)>& afterClick)
{
    // why may be null; the result is false either way, so callers can return it directly.
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!clickStep(state, shell, QStringLiteral("spine_alignment"), why))
        return false;
    settle(300);
    QPushButton* c7Button = panelButton(panel, "tutorial.scoliosis.lmC7");
    if (!c7Button)
        return fail("the landmark page has no C7 button");
    QTest::mouseClick(c7Button, Qt::LeftButton);
    settle(300);

    viewport::VtkWidget* view = state.vtkWidget;
    for (int i = 0; i < 3; ++i) {
        // The landmarks are given in the file's coordinates, while the click needs them where the
        // import put the scan.
        const Vec3 target = import.apply(fileLandmarks[std::size_t(i)]);
        clicks.scanTargets[std::size_t(i)] = target;
        if (!waitUntil([&] { return handler->pickingLandmark() == i; }, 10000))
            return fail("landmark " + std::to_string(i) + " is not being picked");
        view->renderWindow()->Render();
        settle(200);
        // Records whether the landmark could be hit from the view as it stood, within 3 units. It
        // is not updated after the camera is turned, so false means that the view had to be
        // changed.
        clicks.aimed[std::size_t(i)] = distance(visibleAt(view, target), target) < 3.0;
        if (!clicks.aimed[std::size_t(i)]) {
            // Turn the view to the point, as the clinician would before clicking.
            vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
            vtkCamera* camera = renderer->GetActiveCamera();
            // The first landmark is viewed from the torso's -y side and the other two from +y.
            // These are directions, so they are only turned by the import, while points go through
            // apply().
            const Vec3 outward = i == 0 ? import.turn({0, -1, 0}) : import.turn({0, 1, 0});
            camera->SetFocalPoint(target.data());
            camera->SetPosition(target[0] + 900 * outward[0], target[1] + 900 * outward[1],
                                target[2] + 900 * outward[2]);
            camera->SetViewUp(import.turn({0, 0, 1}).data());
            renderer->ResetCameraClippingRange();
            view->renderWindow()->Render();
            settle(200);
        }
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, target.data()));
        if (!waitUntil([&] { return handler->landmarks().placed[std::size_t(i)]; }, 30000))
            return fail("the click for landmark " + std::to_string(i) + " placed nothing");
        // Called once the landmark is placed, so the caller can look at the state between two
        // picks.
        if (afterClick)
            afterClick(i);
    }
    if (!waitUntil([&] { return handler->aligned(); }, 30000))
        return fail("the third pick did not align the scan");
    return true;
}

} // namespace fendral::test::scoliosis_e2e
