/*
 * Takes a scoliosis case from sign-in to the final step by the widgets a clinician would use,
 * waiting on the handler's state after each action instead of trusting a fixed delay.
 * openScoliosisCase() yields the state, handler and panel that designedBraceOnFinalStep() then
 * needs. The clicks are worked out from sineTorso(), so the imported scan must have that same
 * shape. A step that fails ends the run with false and a reason.
 */
#include "BraceReportRoad.h"

#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/ScoliosisToolIds.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::test::brace_report_road {

using core::Vec3;
namespace sc = fendral::scoliosis;

bool openScoliosisCase(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                       OpenedCase& opened, std::string* why)
{
    // When this fails, opened is left untouched; a failure further down leaves it partly filled,
    // so the pointers count only after true.
    if (!openProductWithScan(app, email, kTestPassword, QStringLiteral("Scoliosis"), scanPath, why))
        return false;
    app::WorkspaceState& state = app.workspaceState();
    opened.state = &state;
    opened.handler =
        state.toolContainer ? state.toolContainer->getTool<sc::ScoliosisHandler>(core::ToolScoliosisLandmark) : nullptr;
    opened.panel = app.shellWindow()->findChild<Panel*>();
    if (opened.handler && opened.panel)
        return true;
    if (why)
        *why = "the scoliosis workspace has no handler or no clinical panel";
    return false;
}

sc::fixture::TorsoShape sineTorso()
{
    sc::fixture::TorsoShape shape;
    shape.around = 240;
    shape.rowStep = 3;
    // The sine is zero at z = 110 and z = 560 and peaks halfway: at z = 335 it is sin(pi / 2), so
    // the groove lies at x = 20.
    shape.grooveX = [](double z) { return 20.0 * std::sin(M_PI * (z - 110.0) / 450.0); };
    return shape;
}

// outward is scaled by 900 without being normalised, so a unit vector gives 900 mm and a longer
// one moves the camera further back.
void lookAt(viewport::VtkWidget* view, const Vec3& target, const Vec3& outward, const Vec3& up)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(target.data());
    camera->SetPosition(target[0] + 900 * outward[0], target[1] + 900 * outward[1], target[2] + 900 * outward[2]);
    camera->SetViewUp(up.data());
    // The camera was moved by hand, so the near and far planes still fit the old view and could
    // cut the torso away.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
}

void viewFromBehind(viewport::VtkWidget* view)
{
    // The length 1500 / 900 cancels the factor in lookAt(): the camera stands at y = -1500, far
    // enough back for the whole torso.
    lookAt(view, {0, 0, 250}, {0, -1500.0 / 900.0, 0}, {0, 0, 1});
}

bool designedBraceOnFinalStep(app::WorkspaceState& state, app::AppShellWindow* shell, Panel* panel,
                              sc::ScoliosisHandler* handler, vtkPolyData* file, const Vec3& shift, std::string* why)
{
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Measured before the picks, because the third one aligns the scan and the working mesh then
    // no longer lies where the import put it.
    const RigidMotion import = motionBetween(file, workingMesh(state)->polyData);
    if (!clickStep(state, shell, QStringLiteral("spine_alignment"), why))
        return false;
    settle(300);
    QPushButton* c7Button = panelButton(panel, "tutorial.scoliosis.lmC7");
    if (!c7Button)
        return fail("the landmark page has no C7 button");
    QTest::mouseClick(c7Button, Qt::LeftButton);
    settle(300);
    viewport::VtkWidget* view = state.vtkWidget;
    const sc::UserLandmarks picks = sc::fixture::torsoLandmarks(sineTorso());
    // The C7 button is pressed once; after each placed landmark the handler itself must move on to
    // the next index, which the wait below checks before clicking.
    for (int i = 0; i < 3; ++i) {
        const Vec3& p = picks.points[std::size_t(i)];
        const Vec3 target = import.apply({p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]});
        if (!waitUntil([&] { return handler->pickingLandmark() == i; }, 10000))
            return fail("landmark " + std::to_string(i) + " is not being picked");
        view->renderWindow()->Render();
        settle(200);
        // A visible point 3 mm or more from the target means that something else would take the
        // click. The view then turns to face the landmark, from -y for the first and from +y for
        // the other two, with both directions carried through the import motion.
        if (distance(visibleAt(view, target), target) >= 3.0) {
            lookAt(view, target, import.turn(i == 0 ? Vec3{0, -1, 0} : Vec3{0, 1, 0}), import.turn({0, 0, 1}));
            settle(200);
        }
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, target.data()));
        if (!waitUntil([&] { return handler->landmarks().placed[std::size_t(i)]; }, 30000))
            return fail("the click for landmark " + std::to_string(i) + " placed nothing");
    }
    if (!waitUntil([&] { return handler->aligned(); }, 30000))
        return fail("the third pick did not align the scan");
    if (!clickStep(state, shell, QStringLiteral("scoliosis_analysis"), why))
        return false;
    if (!waitUntil([&] { return handler->analysisReady(); }, 30000))
        return fail("the analysis step did not analyse");
    if (!clickStep(state, shell, QStringLiteral("scoliosis_design"), why))
        return false;
    // Idle jobs alone could also mean that none has started, so a computed result is required as
    // well.
    if (!waitUntil([&] { return !handler->designJobs().running() && handler->designResults().computed(); }, 60000))
        return fail("the design step computed no automatic brace");
    return clickStep(state, shell, QStringLiteral("scoliosis_final"), why);
}

} // namespace fendral::test::brace_report_road
