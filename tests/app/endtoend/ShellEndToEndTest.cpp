/*
 * Walks the application shell through a clinician's session and also starts and closes the built
 * binary. In the first test, runProgram hands the running application to drive(), which goes from
 * sign-in to the close and writes what it saw into an Outcome; the expectations read that record
 * after the loop has returned. The steps build on each other, so drive() returns early when
 * sign-in, opening the product or loading the scan fails. Checks on the picture compare grabs of
 * the X screen, with the empty workspace as the baseline. The second test shares no state with the
 * first and sees the program only through its window, exit code, log and dump folder.
 */
#include "ChildProcess.h"
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/TranslateMeshCommand.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QuickItemSearch.h"
#include "viewport/NavCube.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSTLWriter.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cstdlib>

namespace shell_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::findQuickItem;
using fendral::test::waitUntil;

// Pixels of the 3D view's central box that differ clearly between two grabs of the window.
double changedShareOfViewCentre(const QImage& before, const QImage& after, const QRect& view)
{
    // The box spans 30% to 70% of the view in both directions: a 1000 by 800 view at the origin
    // gives x 300 to 699 and y 240 to 559. Multiplying before dividing keeps the integer
    // arithmetic from rounding the share down to zero.
    const QRect box(view.x() + view.width() * 3 / 10, view.y() + view.height() * 3 / 10, view.width() * 2 / 5,
                    view.height() * 2 / 5);
    int changed = 0;
    int total = 0;
    // Every second pixel in both directions is sampled, a quarter of the box. QRect's bottom() and
    // right() are inclusive, hence the <=.
    for (int y = box.top(); y <= box.bottom(); y += 2) {
        for (int x = box.left(); x <= box.right(); x += 2) {
            // The same coordinates are read from both pictures, so the window must keep its size
            // and the view its place between the two grabs.
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            ++total;
            // The three channel differences are summed: going from (100,100,100) to (110,110,110)
            // gives 30 and does not count, one step more in any channel does.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 30)
                ++changed;
        }
    }
    // An empty view rectangle yields no samples and reports 0, which reads as "nothing changed".
    return total ? double(changed) / total : 0.0;
}

// The window as the X server shows it; the widget's own rendering is kept beside it as an
// artefact for comparison, never used for a check.
QImage grabWindow(AppShellWindow* shell, const char* artefact)
{
    QCoreApplication::processEvents();
    const QString name = QLatin1String(artefact);
    shell->grab().toImage().save(fendral::test::artifactDir() + QStringLiteral("/shell_e2e_grab_") + name +
                                 QStringLiteral(".png"));
    return fendral::test::screenPictureOf(shell, QStringLiteral("shell_e2e_screen_") + name);
}

// A scan-like leg: an elongated, slightly bent tessellated surface written as an STL file.
QString writeGeneratedLegScan()
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetThetaResolution(48);
    sphere->SetPhiResolution(64);
    sphere->SetRadius(50.0);
    auto shape = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform premultiplies by default, so the scaling stated last acts on the points first
    // and the tilt follows. The sphere becomes 100 by 400 by 90, and its point (0, 50, 0) goes to
    // (0, 200, 0) and then to about (-14, 199.5, 0).
    shape->RotateZ(4.0);
    shape->Scale(1.0, 4.0, 0.9);
    auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    transform->SetInputConnection(sphere->GetOutputPort());
    transform->SetTransform(shape);
    const QString path = QDir(fendral::test::artifactDir()).filePath(QStringLiteral("e2e_generated_leg.stl"));
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetInputConnection(transform->GetOutputPort());
    writer->SetFileName(path.toStdString().c_str());
    writer->SetFileTypeToBinary();
    // Write() pulls the whole pipeline, so no Update() is needed before it. An empty path tells
    // the caller that writing failed.
    return writer->Write() == 1 ? path : QString();
}

// X of the first point of the "default" mesh, which is enough to follow a pure translation.
// Without a mesh it returns 0, the same as a point that really lies at 0.
double firstPointX(WorkspaceState& state)
{
    double p[3] = {0, 0, 0};
    if (mesh::Mesh* mesh = state.meshModule ? state.meshModule->meshHandler()->getMesh("default") : nullptr)
        mesh->polyData->GetPoint(0, p);
    return p[0];
}

// Filled by drive() inside the event loop and read by the test afterwards. If drive() stops early,
// the remaining fields keep these defaults: the flags and shares then fail their checks, and
// redoneX fails because 0 is not 30 more than loadedX.
struct Outcome {
    std::vector<std::string> failures;
    bool signedIn = false;
    bool workspaceBuilt = false;
    QString gradientWhy = QStringLiteral("not looked at");
    bool gradientOnScreen = false;
    double cubeShare = 0.0;
    bool stepRailShown = false;
    double meshShare = 0.0;
    double undoneX = 0.0;
    double redoneX = 0.0;
    double loadedX = 0.0;
    bool backAtWelcome = false;
    bool closingShown = false;
    bool quitCommitted = false;
};

// The clinician's road through the running application, driven from inside its event loop.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    ui::QmlBridge* bridge = ui::QmlBridge::instance();

    std::string why;
    out.signedIn = fendral::test::signInToWelcome(shell, email, password, &why);
    if (!out.signedIn)
        return fail(why);
    QQuickItem* root = shell->shellView()->rootObject();
    grabWindow(shell, "2_welcome");
    out.workspaceBuilt = fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why);
    if (!out.workspaceBuilt)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    QImage empty;
    QRect view;
    // Each poll takes a new picture and works out the view's rectangle again, since the layout may
    // still be moving. A timeout does not end the run; gradientWhy keeps the reason from the last
    // poll.
    out.gradientOnScreen = waitUntil(
        [&] {
            empty = fendral::test::screenPictureOf(shell);
            view = fendral::test::deviceRectIn(empty, state.vtkWidget);
            return fendral::test::showsVerticalGradient(empty, view, &out.gradientWhy);
        },
        30000);
    // This picture is the baseline for the cube and scan checks. The rectangle in view still comes
    // from the last poll, so the layout has to stay put from here on.
    empty = grabWindow(shell, "3_workspace_empty");
    // The viewport holds fractions as xmin, ymin, xmax, ymax with y counted from the bottom, while
    // the picture counts from the top, so ymax gives the upper edge. In a 1000 by 800 view at the
    // origin, {0, 0.75, 0.25, 1} becomes x 0 to 249 and y 0 to 199; the -1 is there because
    // QRect's corner points are inclusive.
    const std::array<double, 4> cubeViewport = state.vtkWidget->navCube()->currentViewport();
    const QRect cube(
        QPoint(view.x() + int(cubeViewport[0] * view.width()), view.y() + int((1.0 - cubeViewport[3]) * view.height())),
        QPoint(view.x() + int(cubeViewport[2] * view.width()) - 1,
               view.y() + int((1.0 - cubeViewport[1]) * view.height()) - 1));
    // A cube centred outside the left quarter or the upper half is not measured, so cubeShare
    // stays 0 and fails the test.
    if (cube.center().x() < view.x() + view.width() / 4 && cube.center().y() < view.y() + view.height() / 2)
        out.cubeShare = fendral::test::shareUnlikeBackground(empty, cube, cube.right() + cube.width() / 2);
    // Height is checked as well as visibility, because a QML item can be visible and still take up
    // no room.
    if (QQuickWidget* chrome = state.vtkWidget->chromeOverlay()) {
        QQuickItem* rail = findQuickItem(chrome->rootObject(), QStringLiteral("tutorial.workspace.stepRail"));
        out.stepRailShown = chrome->isVisible() && rail && rail->isVisible() && rail->height() > 0;
    }

    const QString scan = writeGeneratedLegScan();
    if (scan.isEmpty() || !state.meshFileLoader->loadMesh(scan.toStdString(), "dev", "scan").value)
        return fail("the generated scan did not load");
    QImage loaded;
    // The result is ignored because meshShare keeps the last measured value, and the test compares
    // it with the same limit of 0.2.
    waitUntil(
        [&] {
            loaded = fendral::test::screenPictureOf(shell);
            out.meshShare = changedShareOfViewCentre(empty, loaded, view);
            return out.meshShare > 0.2;
        },
        30000);
    loaded = grabWindow(shell, "4_scan_loaded");
    out.loadedX = firstPointX(state);

    // Moving the mesh through the command manager gives undo and redo something to act on. The
    // shift of 30 in x is the number the test expects back after the redo.
    state.commandManager->executeCommand(std::make_unique<mesh::TranslateMeshCommand>(
        state.meshModule.get(), state.vtkWidget->sceneView(), &state.vtkWidget->bodyPreview(), 30.0, 0.0, 0.0));
    // The coordinate is read on the very next line without waiting, so the undo must be complete
    // when the request returns. The same holds for the redo.
    state.workspace->model()->requestUndo();
    out.undoneX = firstPointX(state);
    grabWindow(shell, "5_after_undo");
    state.workspace->model()->requestRedo();
    out.redoneX = firstPointX(state);
    grabWindow(shell, "6_after_redo");

    // The model's signal is emitted directly instead of clicking the rail. All three conditions
    // must hold at once: the bridge reports no active workspace, the workspace object is gone and
    // the QML root shows the welcome screen.
    emit state.workspace->model()->welcomeRequested();
    out.backAtWelcome = waitUntil([&] {
        return !bridge->workspaceActive() && state.workspace.isNull() &&
               root->property("screen").toString() == QLatin1String("welcome");
    });
    grabWindow(shell, "7_back_at_welcome");

    shell->close();
    // Both values are read as soon as close() returns, so the shell object has to outlive its own
    // closing.
    out.closingShown = shell->closingOverlay() != nullptr;
    out.quitCommitted = shell->isQuitCommitted();
}

// The backend is started before the program and, as a local of the test, outlives it. The Outcome
// is captured by reference and must likewise exist until runProgram returns.
TEST(ShellEndToEnd, SignInOpenAWorkspaceSeeTheScanUndoRedoAndClose)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "e2e@clinic.test";
    const std::string password = "a-long-test-password-42";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "E2E Klinik", &why)) << why;
    fendral::test::usePrivateXServer();

    Outcome out;
    const int loopResult =
        fendral::test::runProgram([&](ApplicationManager& app) { drive(app, out, email, password); });

    // Reported first, so the step that stopped the run appears above the expectations that fail
    // because of it.
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(out.signedIn);
    EXPECT_TRUE(out.workspaceBuilt);
    EXPECT_TRUE(out.gradientOnScreen) << "the view's background on the screen: " << out.gradientWhy.toStdString();
    EXPECT_GT(out.cubeShare, 0.08) << "the orientation cube in the view's top-left corner on the screen";
    EXPECT_TRUE(out.stepRailShown) << "the step rail over the view";
    EXPECT_GT(out.meshShare, 0.2) << "the scan should cover the middle of the 3D view on the screen";
    // The points are single precision: 1e-4 mm is well above their rounding at this size.
    EXPECT_NEAR(out.undoneX, out.loadedX, 1e-4);
    EXPECT_NEAR(out.redoneX, out.loadedX + 30.0, 1e-4);
    EXPECT_TRUE(out.backAtWelcome) << "the step rail's way back leads to the product choice";
    EXPECT_TRUE(out.closingShown) << "the close goes through the before-quit work";
    EXPECT_TRUE(out.quitCommitted);
    EXPECT_EQ(loopResult, 0);
}

// The built program, closed the way a window manager closes it, ends with exit code 0 and
// leaves no crash dump.
TEST(ShellEndToEnd, TheProgramStartsAndQuitsCleanlyWhenItsWindowIsClosed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the program needs an X display";
    const std::string program = fendral::test::buildProgramDir() + "/QFendralApp";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(program))) << program;
    // A display of its own: the window looked for is the program's, and nothing of another
    // test's stacks over it. The program inherits $DISPLAY.
    fendral::test::usePrivateXServer();
    ASSERT_TRUE(fendral::test::waitForDisplay()) << "the X display accepts no connection";

    const std::string log = fendral::test::artifactDir().toStdString() + "/shell_e2e_program.log";
    const pid_t pid = fendral::test::startProgram({program, "-ni"},
                                                  {{"QT_QPA_PLATFORM", "xcb"},
                                                   {"FENDRAL_BACKEND_URL", "http://127.0.0.1:9"},
                                                   {"FENDRAL_BACKEND_ANON_KEY", "none"}},
                                                  {}, log);
    ASSERT_GT(pid, 0);
    // A loaded machine takes a while to show the first window of a program with software OpenGL.
    const bool closed = fendral::test::closeXWindowOf(pid, 90000);
    // The exit is awaited even if no window was found, and a process still running after that is
    // killed so that it does not outlive the test. The code stays -1 then and fails the check
    // below.
    const int code = fendral::test::waitForExit(pid, 60000);
    if (code == -1)
        fendral::test::killProgram(pid);
    QFile output(QString::fromStdString(log));
    // Read after the process has ended, and cut to the last 4000 bytes to keep failure messages
    // short.
    const QString printed =
        output.open(QIODevice::ReadOnly) ? QString::fromUtf8(output.readAll().right(4000)) : QString();
    EXPECT_TRUE(closed) << "the shell window never appeared\n" << printed.toStdString();
    EXPECT_EQ(code, 0) << printed.toStdString();
    // Other tests run the program beside this one: only a dump of this process counts.
    const QDir feedback(QString::fromStdString(fendral::test::buildProgramDir() + "/feedback"));
    // The underscore after the number keeps process 432 from matching a dump of process 4321. A
    // missing folder lists nothing and passes.
    EXPECT_TRUE(feedback.entryList({QStringLiteral("crash_*_pid%1_*.dmp").arg(pid)}, QDir::Files).isEmpty());
}

} // namespace

} // namespace shell_e2e
