// A clinician aligns and analyses a turned torso scan by clicks, then on the pads step arms
// the first pad with "Place in 3D" and clicks on the patient's left of the torso: the pad
// moves there as one history entry and the brace is recomputed with it. Escape stops an armed
// placement without closing the workspace. On the design step the design is saved as a
// clinic template; after Ctrl+Z the template is chosen in the template box and generated,
// which brings the saved design back. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/ScoliosisToolIds.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

namespace scoliosis_pad_template_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

namespace sc = fendral::scoliosis;
using namespace fendral::test::scoliosis_road;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingMesh;

// The common prefix keeps these pictures apart from those of the other end-to-end tests. The image
// is also returned, so that two of them can be compared.
QImage picture(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_pad_template_e2e_") + QLatin1String(name));
}

// Pixels (every second row and column) inside the area that differ between two pictures.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    // Pictures of different sizes cannot be compared point by point, so the whole area counts as
    // changed. That is the full pixel count, about four times what the sampled loop could reach:
    // 20000 for a 200 by 100 area, against 5000.
    if (a.size() != b.size())
        return area.width() * area.height();
    // The area is cut to the picture because pixel() must not be asked for a point outside it.
    // When nothing is left, the loop does not run and the result is 0.
    const QRect inside = area.intersected(a.rect());
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= and
    // not <.
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2)
            count += int(a.pixel(x, y) != b.pixel(x, y));
    }
    return count;
}

// Only a widget that is visible now is returned, so the step that shows it must be opened first; a
// widget on a hidden page counts as absent. Null when there is none.
template <typename Widget> Widget* shownWithTutorialId(Panel* panel, const char* tutorialId)
{
    for (Widget* widget : panel->findChildren<Widget*>()) {
        if (widget->isVisible() && widget->property("tutorialId").toString() == QLatin1String(tutorialId))
            return widget;
    }
    return nullptr;
}

// Filled by the two parts of the run and checked at the end of the test. The starting values fail
// their checks: an angle of 0 is below the 170 wanted and a height error of 99 is above the 3
// allowed.
struct Outcome {
    std::vector<std::string> failures;
    bool armedByTheButton = false;
    bool escapeDisarmed = false;
    bool workspaceKeptAfterEscape = false;
    double placedAngle = 0;
    double placedHeightError = 99;
    std::size_t entriesPerPlacement = 0;
    bool panelSelectedThePad = false;
    bool placedLineShown = false;
    int previewPixelsChanged = 0;
    bool templateListed = false;
    bool savedLineShown = false;
    bool undoChangedTheDesign = false;
    bool templateBroughtBack = false;
    bool templateRecomputed = false;
};

// The view looking at the aligned torso from the patient's left (-X), level with height z.
void viewFromTheLeft(viewport::VtkWidget* view, double z)
{
    // The camera stands 1500 mm out on the -X side and looks at the Z axis at its own height, so
    // the line of sight is horizontal. Because it is moved directly, the clipping range has to be
    // reset or parts of the torso could be cut away. The render at the end puts the new view in
    // place before a click is aimed through it.
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0, 0, z);
    camera->SetPosition(-1500, 0, z);
    camera->SetViewUp(0, 0, 1);
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
}

// Moves the first pad by one click and leaves that move as the newest history entry, which
// saveAndReloadTemplate() relies on when it presses Ctrl+Z. It needs an aligned and analysed
// torso. A failure is recorded and ends the function.
void placePadByClick(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                     Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    core::CommandManager& history = *state.commandManager;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_pads"), &why))
        return fail(why);
    // The pad heights and the brace surface read further down come from the computed results, so
    // nothing goes on before they exist.
    if (!waitUntil([&] { return handler->designResults().computed(); }, 60000))
        return fail("no computed design on the pads step");
    settle(500);
    auto* list = shownWithTutorialId<QListWidget>(panel, "tutorial.scoliosis.padList");
    if (!list || list->count() == 0)
        return fail("the pads step lists no pads");
    // Mouse events of an item view go to its viewport, and visualItemRect() is in viewport
    // coordinates. Selecting the row first makes the first pad, number 0, the one the place button
    // arms.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    settle(200);
    auto* place = shownWithTutorialId<QPushButton>(panel, "tutorial.scoliosis.padPlaceButton");
    if (!place)
        return fail("the pad editor has no place button");

    // Escape stops an armed placement and leaves the workspace open.
    QTest::mouseClick(place, Qt::LeftButton);
    // placingPad() gives the number of the armed pad, with -1 for none.
    out.armedByTheButton = waitUntil([&] { return handler->placingPad() == 0; }, 5000);
    QTest::keyClick(shell, Qt::Key_Escape);
    settle(300);
    out.escapeDisarmed = handler->placingPad() == -1;
    // The handler must be the very same object as before, so a workspace that was closed and
    // opened again would not count as kept.
    out.workspaceKeptAfterEscape =
        state.toolContainer &&
        state.toolContainer->getTool<sc::ScoliosisHandler>(core::ToolScoliosisLandmark) == handler &&
        panel->isVisible();
    if (!out.workspaceKeptAfterEscape)
        return fail("Escape closed the workspace");

    // The target lies 40 mm above the pad's present centre, so the pad has to change its height as
    // well as its angle. A pad that did not move would show a height error of 40.
    const double z = handler->designResults().padHeights[0] + 40.0;
    viewport::VtkWidget* view = state.vtkWidget;
    viewFromTheLeft(view, z);
    settle(500);
    // Taken before the button is pressed but after the camera is turned. The later picture uses
    // the same camera, so a changed view does not add to the pixel difference.
    const QImage armed = picture(shell, "1_before_placement");
    QTest::mouseClick(place, Qt::LeftButton);
    if (!waitUntil([&] { return handler->placingPad() == 0; }, 5000))
        return fail("the place button armed no pad");
    // Counted after arming and just before the click, so that the difference covers the placement
    // alone.
    const std::size_t entries = history.undoStack().size();
    // The patient's left side of the brace, at z, straight in front of the camera.
    vtkPolyData* brace = handler->designResults().mould.surface;
    double bounds[6];
    brace->GetBounds(bounds);
    // bounds[0] is the smallest X, the patient's left. With Y at 0 and height z the point lies on
    // the camera's line of sight, so the click goes to the brace's near side and not to its far
    // one.
    const Vec3 target{bounds[0], 0.0, z};
    vtkPolyData* surfaceBefore = brace;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, target.data()));
    if (!waitUntil([&] { return history.undoStack().size() > entries; }, 10000))
        return fail("the click on the torso placed no pad");
    out.entriesPerPlacement = history.undoStack().size() - entries;
    out.placedAngle = handler->design().pads[0].angle;
    out.panelSelectedThePad = waitUntil([&] { return panel->selectedPad() == 0; }, 5000);
    out.placedLineShown = waitUntil([&] { return panelShows(panel, core::Lang::s("scs_pad_placed")); }, 5000);
    // Right after the click the old results may still be in place and no job started, so the first
    // two conditions could hold too early. Asking for another surface object than the one before
    // the click makes the wait last until new results arrive.
    if (!waitUntil(
            [&] {
                return !handler->designJobs().running() && handler->designResults().computed() &&
                       handler->designResults().mould.surface.Get() != surfaceBefore;
            },
            60000))
        return fail("the placed pad was not recomputed");
    out.placedHeightError = std::abs(handler->designResults().padHeights[0] - z);
    view->renderWindow()->Render();
    settle(500);
    const QImage placed = picture(shell, "2_pad_placed");
    // The view's rectangle is mapped into the shell's coordinates because the pictures show the
    // shell. Changes in the side panel, such as the placed line, are thus left out.
    out.previewPixelsChanged = changedPixels(armed, placed, QRect(view->mapTo(shell, QPoint(0, 0)), view->size()));
}

// Saves the design with the moved pad, undoes the move and then generates from the template. The
// undo is what gives the last step something to prove: without it the design would already equal
// the saved one.
void saveAndReloadTemplate(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                           Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    settle(500);
    auto* name = shownWithTutorialId<QLineEdit>(panel, "tutorial.scoliosis.templateName");
    auto* save = shownWithTutorialId<QPushButton>(panel, "tutorial.scoliosis.templateSaveButton");
    auto* templates = shownWithTutorialId<QComboBox>(panel, "tutorial.scoliosis.templateCombo");
    auto* generate = shownWithTutorialId<QPushButton>(panel, "tutorial.scoliosis.generateButton");
    if (!name || !save || !templates || !generate)
        return fail("the design step has no template controls");
    // A copy, taken before the undo, to compare the later designs with.
    const sc::BraceDesign saved = handler->design();
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("Left pad moved"));
    QTest::mouseClick(save, Qt::LeftButton);
    // The box stores a clinic template under "user:" followed by the name typed above, so the two
    // texts must stay in step. findData() gives -1 while the entry is missing.
    const QString id = QStringLiteral("user:Left pad moved");
    out.templateListed = waitUntil([&] { return templates->findData(id) >= 0; }, 5000);
    out.savedLineShown = panelShows(panel, core::Lang::s("scs_template_saved").arg(QStringLiteral("Left pad moved")));
    settle(300);
    picture(shell, "3_template_saved");
    if (!out.templateListed)
        return fail("the saved template is not offered");

    // Ctrl+Z takes the pad move back; the template still holds it.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoChangedTheDesign = waitUntil([&] { return !(handler->design() == saved); }, 10000);
    // The undo starts its own recomputation. Letting it finish here keeps its new surface from
    // being taken for the template's result further down.
    waitUntil([&] { return !handler->designJobs().running(); }, 60000);

    QTest::mouseClick(templates, Qt::LeftButton);
    QAbstractItemView* popup = templates->view();
    if (!waitUntil([&] { return popup->isVisible(); }, 5000))
        return fail("the template box did not open");
    settle(300);
    // The clinic templates follow the built-in ones: the last row, chosen with the keys.
    QTest::keyClick(popup, Qt::Key_End);
    QTest::keyClick(popup, Qt::Key_Return);
    waitUntil([&] { return !popup->isVisible(); }, 5000);
    // The End key picks whatever stands last, so the chosen id is checked before generating;
    // another template in that row would otherwise lead to a misleading failure later.
    if (templates->currentData().toString() != id)
        return fail("the template could not be chosen");
    vtkPolyData* undoneSurface = handler->designResults().mould.surface;
    QTest::mouseClick(generate, Qt::LeftButton);
    sc::BraceDesign expected = saved;
    // Generating writes the template's id into the design, so this one field is set by hand.
    // Everything else, the moved pad included, must equal the saved design.
    expected.templateId = id.toStdString();
    out.templateBroughtBack = waitUntil([&] { return handler->design() == expected; }, 10000);
    // The design can match before its brace is computed, so the new surface is waited for
    // separately, as after the placement.
    out.templateRecomputed = waitUntil(
        [&] {
            return !handler->designJobs().running() && handler->designResults().computed() &&
                   handler->designResults().mould.surface.Get() != undoneSurface;
        },
        60000);
    viewFromTheLeft(state.vtkWidget, handler->designResults().padHeights[0]);
    settle(500);
    picture(shell, "4_template_generated");
}

// Goes through the steps in the order the workspace needs: alignment, analysis, automatic design,
// then pads and template. Each step waits for its result before the next is clicked.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const TurnedTorsoScan& turned)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!openScoliosisWithScan(app, email, scanPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // The landmarks in turned are in the scan's own coordinates, while the clicks are aimed at the
    // imported working mesh. This motion carries the one onto the other.
    const fendral::test::RigidMotion import = fendral::test::motionBetween(turned.scan, workingMesh(state)->polyData);
    if (!alignByClicks(state, shell, panel, handler, turned, import, &why))
        return fail(why);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->analysisReady(); }, 30000))
        return fail("the analysis step did not analyse");
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->designResults().computed(); }, 60000))
        return fail("the design step made no automatic design");

    placePadByClick(state, shell, panel, handler, out);
    // The template part undoes the pad move, so it makes sense only when the placement succeeded.
    // The shell is closed in either case.
    if (out.failures.empty())
        saveAndReloadTemplate(state, shell, panel, handler, out);
    shell->close();
}

} // namespace

TEST(ScoliosisPadAndTemplateEndToEnd, APadIsPlacedByAClickOnTheTorsoAndASavedClinicTemplateBringsTheDesignBack)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const TurnedTorsoScan turned = turnedTorsoScan();
    const std::string email = "scoliosis-pads-e2e@clinic.test";
    Outcome out;
    // The scan and its landmarks come from the same object: the mesh goes to the program as a
    // file, while drive() keeps the landmarks to aim its clicks.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), turned.scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, turned); },
        out.failures));

    EXPECT_TRUE(out.armedByTheButton);
    EXPECT_TRUE(out.escapeDisarmed) << "Escape stops the armed placement";
    EXPECT_TRUE(out.workspaceKeptAfterEscape);
    EXPECT_EQ(out.entriesPerPlacement, 1u) << "the placement is one history entry";
    // The patient's left lies where the angle wraps round, so 178 and -178 are both close to it;
    // the absolute value accepts either sign.
    EXPECT_GT(std::abs(out.placedAngle), 170.0) << "the pad moved to the patient's left: " << out.placedAngle;
    EXPECT_LT(out.placedHeightError, 3.0) << "the recomputed pad centre is at the clicked height";
    EXPECT_TRUE(out.panelSelectedThePad);
    EXPECT_TRUE(out.placedLineShown);
    // One pixel in four is sampled, so a count of 200 stands for roughly 800 changed pixels on the
    // screen.
    EXPECT_GT(out.previewPixelsChanged, 200) << "the 3D view on the screen shows the moved pad";
    EXPECT_TRUE(out.templateListed) << "the saved template is offered in the template box";
    EXPECT_TRUE(out.savedLineShown);
    EXPECT_TRUE(out.undoChangedTheDesign);
    EXPECT_TRUE(out.templateBroughtBack) << "generating from the clinic template restores the saved design";
    EXPECT_TRUE(out.templateRecomputed);
    // The measured values are printed on a passing run too, which shows how close they come to the
    // limits above.
    std::cout << "placed pad angle " << out.placedAngle << ", height error " << out.placedHeightError
              << " mm, preview pixels changed " << out.previewPixelsChanged << "\n";
}

} // namespace scoliosis_pad_template_e2e
