/*
 * Drives the whole application from inside its own event loop, through its windows and dialogs,
 * and reads back the screen, the step model and the working mesh. runProgram builds the
 * application, runs the caller's drive function once the loop turns, and hands back the loop's
 * exit code. A usual road in a drive function is sign-in, product, import through the open dialog,
 * then a step; each stage builds on the one before, and a failing stage puts its reason into why.
 * Modal dialogs block the click that opens them, so the helpers that answer them are timers armed
 * before that click. Most state is read from the application's WorkspaceState.
 */
#include "EndToEndSession.h"

#include "LocalBackendProcess.h"
#include "RegistryRoad.h"
#include "RepaintCounter.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/ViewCoordinates.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tutorial/TutorialBridge.h"
#include "ui/QmlBridge.h"
#include "ui/QuickItemSearch.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/ImportTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJSValue>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace fendral::test {

// An empty result means the test can run. The variables are checked for presence, not content, so
// one that is set to an empty value passes. With both missing, the display is the one reported.
std::string endToEndSkipReason()
{
    if (!std::getenv("DISPLAY"))
        return "the program needs an X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return "sign-in keeps its refresh token in the Secret Service: needs a D-Bus session with an unlocked "
               "keyring (scripts/test.sh provides one)";
    return {};
}

// Has to run before the application is built, because the program learns of the backend through
// the environment set here. On a failed start the environment is left as it was and why comes from
// the backend. The variables stay set for the rest of the process.
bool startBackendForProgram(LocalBackendProcess& backend, const std::string& email, const std::string& password,
                            const std::string& clinic, std::string* why, const std::string& roles)
{
    if (!backend.start(email, password, clinic, why, roles))
        return false;
    qputenv("FENDRAL_BACKEND_URL", QByteArray::fromStdString(backend.url()));
    qputenv("FENDRAL_BACKEND_ANON_KEY", QByteArray::fromStdString(backend.anonKey()));
    // Qt reads its platform choice while the application object is constructed, so setting this
    // later would have no effect.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// The binary form keeps large scans small and quick to write. Write() returns 1 on success, so a
// path that cannot be written gives false.
bool writeScanFile(vtkPolyData* scan, const QString& path)
{
    vtkNew<vtkPLYWriter> writer;
    writer->SetFileName(path.toStdString().c_str());
    writer->SetInputData(scan);
    writer->SetFileTypeToBinary();
    return writer->Write() == 1;
}

::testing::AssertionResult runProgramWithBackend(const std::string& email,
                                                 const std::function<void(app::ApplicationManager&)>& drive,
                                                 const std::vector<std::string>& failures, const std::string& roles)
{
    // A local on this frame, so that it outlives the program run below, which talks to it until
    // its event loop ends.
    LocalBackendProcess backend;
    std::string why;
    if (!startBackendForProgram(backend, email, kTestPassword, "E2E Klinik", &why, roles))
        return ::testing::AssertionFailure() << why;
    runProgram(drive);
    // The drive function fills this vector through its own reference while the program runs, so it
    // can be read only after runProgram has returned. The entries become non-fatal test failures;
    // the returned success tells no more than that the backend came up.
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult runProgramOnScan(const QTemporaryDir& files, const QString& fileName, vtkPolyData* scan,
                                            const std::string& email,
                                            const std::function<void(app::ApplicationManager&, const QString&)>& drive,
                                            const std::vector<std::string>& failures)
{
    // The scan goes to disk before the backend starts, so a write failure is reported without
    // launching anything. The caller keeps the temporary directory alive for the whole run, as its
    // destructor removes the file.
    const QString scanPath = files.filePath(fileName);
    if (!writeScanFile(scan, scanPath))
        return ::testing::AssertionFailure() << "the scan could not be written to " << scanPath.toStdString();
    // Capturing by reference is sound here because the run is over before runProgramWithBackend
    // returns.
    return runProgramWithBackend(
        email, [&](app::ApplicationManager& app) { drive(app, scanPath); }, failures);
}

// Marks each bundled tour as skipped in the settings, keyed by flow id. Has to happen before the
// application starts a workspace, since a tour that has begun would sit over the controls the test
// wants to click.
void skipGuidedTours()
{
    QSettings store(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    const QStringList flows =
        QDir(QStringLiteral(":/src/resources/tutorial")).entryList({QStringLiteral("*-flow.json")}, QDir::Files);
    for (const QString& file : flows) {
        // Only the extension is cut off and the rest stays part of the id: "abc-flow.json" has 13
        // characters, less 5 leaves "abc-flow".
        const QString flowId = file.left(file.size() - int(qstrlen(".json")));
        store.setValue(QStringLiteral("global/tutorial/%1/status").arg(flowId), QStringLiteral("Skipped"));
    }
    // Writes the values out now rather than at some later turn of the event loop.
    store.sync();
}

// Returns a reference to one flag for the whole process, so a test switches it by assignment
// before calling runProgram. The value carries over to later runs in the same process until it is
// assigned again.
bool& guidedToursWanted()
{
    static bool wanted = false;
    return wanted;
}

// Returns 7 when the time ran out, 8 when drive came back without the program having committed to
// quitting, and otherwise whatever the program's own loop ended with. A test of the quit path can
// therefore tell a real quit from a road that merely finished.
int runProgram(const std::function<void(app::ApplicationManager&)>& drive, int timeoutMs)
{
    // A road through a tool meets the first-use tour in every workspace; only the tour's own
    // roads want it.
    if (!guidedToursWanted())
        skipGuidedTours();
    // Tests running side by side would cover each other's windows on a shared display, and
    // the pictures are read back from the screen.
    usePrivateXServer();
    // Qt keeps referring to argc and argv for as long as the application object exists, so they
    // are declared before app and destroyed after it. The closing null pointer is not counted in
    // argc.
    int argc = 2;
    char arg0[] = "QFendralApp";
    char arg1[] = "-ni";
    char* argv[] = {arg0, arg1, nullptr};
    app::ApplicationManager app(argc, argv, [&](app::ApplicationManager& started) {
        countRepaintsIfRequested();
        // Started before drive, so that it also covers a road that hangs. It can fire only while
        // events are being processed, which drive's own waits do.
        QTimer::singleShot(timeoutMs, [] { QCoreApplication::exit(7); });
        // The zero timer puts drive off until the event loop is running; calling it directly would
        // click in windows before the loop had started.
        QTimer::singleShot(0, [&]() {
            drive(started);
            if (!started.shellWindow()->isQuitCommitted())
                QCoreApplication::exit(8);
        });
    });
    return app.eventLoopResult();
}

// Ends at once with true when the welcome screen is already shown, so it can be called again by
// helpers that sign in first. Here why may be null.
bool signInToWelcome(app::AppShellWindow* shell, const std::string& email, const std::string& password,
                     std::string* why)
{
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    // A stored session may still be on its way back when the window appears. Looking at the screen
    // before that is settled could find the login form just as it is being replaced.
    if (!waitUntil([&] { return shell->isVisible() && !bridge->sessionRestorePending(); }, 20000))
        return fail("the shell window did not come up ready for sign-in");
    QQuickItem* root = shell->shellView()->rootObject();
    if (root->property("screen").toString() == QLatin1String("welcome"))
        return true;
    QQuickItem* emailField = findQuickItem(root, QStringLiteral("loginEmail"));
    QQuickItem* passwordField = findQuickItem(root, QStringLiteral("loginPassword"));
    QQuickItem* signIn = findQuickItem(root, QStringLiteral("loginButton"));
    if (!emailField || !passwordField || !signIn)
        return fail("the sign-in form is missing");
    emailField->setProperty("text", QString::fromStdString(email));
    passwordField->setProperty("text", QString::fromStdString(password));
    // Emits the button's signal directly instead of clicking at a position, so sign-in does not
    // depend on layout or focus.
    QMetaObject::invokeMethod(signIn, "clicked");
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }, 20000)) {
        // Read after the wait has failed, so the reason carries the message the form itself shows,
        // if there is one.
        QQuickItem* error = findQuickItem(root, QStringLiteral("loginError"));
        return fail("sign-in did not reach the welcome screen: " +
                    (error ? error->property("text").toString().toStdString() : std::string("no message")));
    }
    return true;
}

// Clicks the product's button and waits for its workspace. True needs two things: the selection
// event named exactly this product, and the workspace state has its backend.
bool openProduct(app::ApplicationManager& app, const QString& product, std::string* why, const QString& variant)
{
    // The subscription writes into this local, so every return from here on goes through finish,
    // which unsubscribes. A handler left behind would write to a dead stack frame at the next
    // selection.
    std::string selected;
    auto subscription = app.bus()->subscribe<workspace::WorkspaceSelectedEvent>(
        [&](workspace::WorkspaceSelectedEvent& e) { selected = e.name; }, core::SubscriptionLifetime::Application);
    const auto finish = [&](bool ok, const std::string& reason) {
        app.bus()->unsubscribe(subscription);
        if (!ok && why)
            *why = reason;
        return ok;
    };
    // The variant's colon is there even without a variant: product "abc" with variant "x" looks
    // for "product:abc:x", with an empty variant for "product:abc:".
    const QString button = QStringLiteral("product:") + product + QLatin1Char(':') + variant;
    // A click that came before the product list took clicks (seen on a loaded machine, right
    // after sign-in) asks the shell for nothing: the button is clicked again until the shell
    // asks for the workspace, and only then is the build waited for.
    int requests = 0;
    // This connection also refers to a local and has no receiver object to end it, so it is cut by
    // hand right after the loop, before any return.
    const QMetaObject::Connection counting = QObject::connect(
        ui::QmlBridge::instance(), &ui::QmlBridge::widgetWorkspaceRequested, [&requests] { ++requests; });
    bool clicked = false;
    bool asked = false;
    for (int attempt = 0; attempt < 20 && !asked; ++attempt) {
        // clickItem stands first on purpose: with the operands swapped, one successful click would
        // short-circuit all later ones and the retry would do nothing.
        clicked = clickItem(app.shellWindow(), button) || clicked;
        // Until a click has found the button the wait is short. With no button at all, 20 attempts
        // of 200 ms give up after about 4 s; with clicks that are not taken, 20 of 2000 ms last
        // about 40 s.
        asked = waitUntil([&] { return requests > 0 || !selected.empty(); }, clicked ? 2000 : 200);
    }
    QObject::disconnect(counting);
    if (!clicked)
        return finish(false, "no " + product.toStdString() + " product button");
    if (!asked)
        return finish(false, "the " + product.toStdString() + " product button took no click");
    app::WorkspaceState& state = app.workspaceState();
    const std::string name = product.toStdString();
    // The event alone does not end the wait, because callers go on to use the workspace state,
    // which has to be filled by then.
    if (waitUntil([&] { return selected == name && state.hasBackend(); }, 80000))
        return finish(true, {});
    return finish(false, "the " + name + " workspace was not built");
}

// Takes the first view that contains the name, whether or not the item is visible. The view
// pointer is written only on a find, so callers preset it to null.
QQuickItem* findInWindow(QWidget* window, const QString& name, QQuickWidget** view)
{
    for (QQuickWidget* candidate : window->findChildren<QQuickWidget*>()) {
        if (QQuickItem* item = findQuickItem(candidate->rootObject(), name)) {
            if (view)
                *view = candidate;
            return item;
        }
    }
    return nullptr;
}

// True means a click was sent, not that anything reacted to it. The search stops at the first item
// of that name, so when that one is hidden the result is false even if another view shows its
// twin; clickShownItem handles that case.
bool clickItem(QWidget* window, const QString& name)
{
    QQuickWidget* view = nullptr;
    QQuickItem* item = findInWindow(window, name, &view);
    if (!item || !item->isVisible())
        return false;
    // Scene coordinates of a QQuickWidget are the widget's own coordinates, so the point can go
    // straight to the view. An 80 by 40 item at scene position (100, 200) is clicked at (140,
    // 220).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The picture is read from the screen, so the window is repainted and pending events are handled
// first; otherwise it could show the state before the last change.
QImage grabScreen(app::AppShellWindow* shell, const QString& artefact)
{
    shell->repaint();
    QCoreApplication::processEvents();
    return screenPictureOf(shell, artefact);
}

namespace {

// Clicks the listed patient's row on the registry screen and waits for the welcome screen.
bool clickPatientRow(app::AppShellWindow* shell, const QString& name, std::string* why)
{
    QQuickItem* root = shell->shellView()->rootObject();
    const QString row = QStringLiteral("patientRow:") + name;
    // The condition does the clicking itself: it is false while the row is missing or hidden, and
    // becomes true with the click that was sent.
    if (!waitUntil([&] { return clickItem(shell, row); }, 30000)) {
        *why = "the row of " + name.toStdString() + " cannot be clicked";
        return false;
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); })) {
        *why = "choosing the patient did not lead back to the products";
        return false;
    }
    return true;
}

} // namespace

// Starts from the welcome screen and ends there again, with the new patient chosen. Choosing is a
// separate click on the row; creating alone does not count as chosen here.
bool createAndChoosePatient(app::AppShellWindow* shell, const QString& name, std::string* why)
{
    QQuickItem* root = shell->shellView()->rootObject();
    const auto fail = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (!clickItem(shell, QStringLiteral("patientsButton")))
        return fail("no patients button on the welcome screen");
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); }))
        return fail("the patient registry screen did not open");
    QQuickItem* nameField = findQuickItem(root, QStringLiteral("newPatientName"));
    if (!nameField)
        return fail("no new-patient form");
    clickItem(shell, QStringLiteral("newPatientName"));
    // Typed keys reach whichever item has the focus, so the field has to hold it before the name
    // is typed.
    waitUntil([&] { return nameField->hasActiveFocus(); }, 30000);
    // Text left from an earlier entry would otherwise become part of the new name.
    nameField->setProperty("text", QString());
    QTest::keyClicks(shell->shellView(), name);
    clickItem(shell, QStringLiteral("createPatientButton"));
    QQuickItem* registry = findQuickItem(root, QStringLiteral("patientRegistryScreen"));
    // Looks the name up afresh at each call, since the list changes when the backend answers. The
    // list is a JavaScript array and is converted to a variant list first. A patient listed
    // earlier under the same name matches as well, so callers need a new name for this check to
    // mean that creation worked.
    const auto listed = [&]() -> QVariantMap {
        for (const QVariant& patient : registry->property("patients").value<QJSValue>().toVariant().toList()) {
            if (patient.toMap().value(QStringLiteral("name")).toString() == name)
                return patient.toMap();
        }
        return {};
    };
    // The null test has to come first, because listed() dereferences registry.
    if (!registry || !waitUntil([&] { return !listed().isEmpty(); }, 20000))
        return fail("the new patient " + name.toStdString() + " did not appear in the list");
    // The list has just grown; the pause lets its rows reach their places before one is clicked by
    // position.
    settle(300);
    return clickPatientRow(shell, name, why);
}

// For a patient that exists already. An unknown name is noticed only when the wait for its row
// runs out.
bool chooseListedPatient(app::AppShellWindow* shell, const QString& name, std::string* why)
{
    QQuickItem* root = shell->shellView()->rootObject();
    if (!clickItem(shell, QStringLiteral("patientsButton"))) {
        *why = "no patients button on the welcome screen";
        return false;
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); })) {
        *why = "the patient registry screen did not open";
        return false;
    }
    return clickPatientRow(shell, name, why);
}

// Chains sign-in, product and import, stopping at the first that fails with that stage's reason in
// why. Starting on the welcome screen is fine, as the sign-in stage then passes at once.
bool openProductWithScan(app::ApplicationManager& app, const std::string& email, const std::string& password,
                         const QString& product, const QString& scanPath, std::string* why, const QString& variant)
{
    app::AppShellWindow* shell = app.shellWindow();
    if (!signInToWelcome(shell, email, password, why) || !openProduct(app, product, why, variant))
        return false;
    app::WorkspaceState& state = app.workspaceState();
    if (!state.vtkWidget || !state.workspace) {
        *why = "the workspace has no view or steps";
        return false;
    }
    return importThroughOpenDialog(shell, state, scanPath, "the scan", why);
}

// Signs in with the common test password and opens the product in its default variant.
bool enterStepOnScan(app::ApplicationManager& app, const std::string& email, const QString& product,
                     const QString& scanPath, const QString& stepKey, StepEntry entry, std::string* why)
{
    if (!openProductWithScan(app, email, kTestPassword, product, scanPath, why))
        return false;
    settle(500);
    app::WorkspaceState& state = app.workspaceState();
    // A clicked entry goes through the step strip, can be refused by the program and is waited
    // for. The other way asks the model directly and returns without checking where the workspace
    // ended up.
    return entry == StepEntry::Clicked ? clickStep(state, app.shellWindow(), stepKey, why)
                                       : goToStep(state, stepKey, why);
}

// True means the step exists and was requested; a caller that depends on having arrived has to
// look at the current step itself.
bool goToStep(app::WorkspaceState& state, const QString& stepKey, std::string* why)
{
    // -1 stands both for a missing workspace and for an unknown key, and both give the same
    // reason. The model takes the position in the key list, not the key.
    const int step = state.workspace ? state.workspace->model()->stepKeys().indexOf(stepKey) : -1;
    if (step < 0) {
        *why = "the product has no " + stepKey.toStdString() + " step";
        return false;
    }
    state.workspace->model()->gotoStep(step);
    return true;
}

void settle(int ms)
{
    // The condition never holds, so the wait runs for its full time by the same means as the other
    // waits.
    waitUntil([] { return false; }, ms);
}

// Succeeds once the page shows the pieces to choose from; choosing one is left to the caller.
bool applyCrop(ui::CropTool* page, std::string* why)
{
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    // A click on a disabled button is silently ignored, so this is caught here instead of showing
    // up as a 30 s wait with a misleading reason.
    if (!apply || !apply->isEnabled()) {
        *why = "Apply Crop is not enabled";
        return false;
    }
    QTest::mouseClick(apply, Qt::LeftButton);
    if (!waitUntil([&] { return page->selectionShown(); }, 30000)) {
        *why = "no pieces were shown after Apply";
        return false;
    }
    return true;
}

// May be null, for instance before a workspace has its mesh module, so callers check the result.
mesh::Mesh* workingMesh(app::WorkspaceState& state)
{
    return state.meshModule ? state.meshModule->meshHandler()->getMesh("default") : nullptr;
}

// Without a design the result is a default-built snapshot, so a caller cannot tell a missing
// design from an untouched one by this value alone.
tools::helmet::session::DesignSnapshot helmetDesign(app::WorkspaceState& state)
{
    const auto design = tools::helmet::helmetDesignOf(state.toolContainer.get());
    return design ? design->snapshot() : tools::helmet::session::DesignSnapshot{};
}

// Gives the window a fixed size, so that positions and pictures are comparable between runs. It
// stops before any import.
bool openProductInWindow(app::ApplicationManager& app, const std::string& email, const std::string& password,
                         const QString& product, std::string* why)
{
    app::AppShellWindow* shell = app.shellWindow();
    if (!signInToWelcome(shell, email, password, why) || !openProduct(app, product, why))
        return false;
    // Leaves a maximised or full-screen state first, in which the size set next would not be the
    // one shown.
    shell->showNormal();
    shell->resize(1600, 1000);
    return true;
}

namespace {

// The import page's Open button the window shows, waiting for it up to timeoutMs; null when
// none is shown and enabled by then (an earlier workspace's page may linger hidden).
QPushButton* shownOpenButton(QWidget* window, int timeoutMs)
{
    QPushButton* shown = nullptr;
    waitUntil(
        [&] {
            // Reset at each poll, so a button that was usable a moment ago but is hidden now is
            // not returned after the timeout.
            shown = nullptr;
            for (ui::ImportTool* page : window->findChildren<ui::ImportTool*>()) {
                auto* open = page->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton"));
                if (open && open->isVisible() && open->isEnabled())
                    shown = open;
            }
            return shown != nullptr;
        },
        timeoutMs);
    return shown;
}

// What typing the path into the open dialog came to.
struct TypedAnswer {
    bool shown = false; // the dialog was the application's active modal window
    bool answered = false; // it closed on the typed path and Return
};

// Waits, polling without blocking the dialog's own loop, until the program's open-model
// dialog is the active modal window; then clicks its file name field, types the path there
// key by key and presses Return, the way a person answers it. At timeoutMs a dialog that
// never became the active modal window is closed unanswered. Delete the returned watch
// (held in a QPointer: it deletes itself once it answered or gave up) to stop it sooner.
QTimer* typeIntoNextOpenDialog(const QString& path, const std::shared_ptr<TypedAnswer>& answer, int timeoutMs)
{
    // Recognised by its object name, so that a different file dialog is not typed into by mistake.
    const auto isOpenDialog = [](QWidget* widget) {
        return widget && widget->isVisible() && widget->objectName() == QLatin1String("importOpenModelDialog");
    };
    // Parented to the application as a last owner, in case neither the handler nor the caller
    // deletes it.
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, path, answer, isOpenDialog]() {
        // Being visible is not enough: input goes to the active modal window, so typing waits
        // until the dialog is that one.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!isOpenDialog(dialog)) {
            if (!deadline.hasExpired())
                return;
            poll->stop();
            poll->deleteLater();
            // The click that opened the dialog is stuck in the dialog's loop. Rejecting a dialog
            // that is visible but not the active modal one lets that click return instead of
            // hanging until the program's time limit.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* stray = qobject_cast<QFileDialog*>(window); isOpenDialog(stray))
                    stray->reject();
            }
            return;
        }
        // Stopped before anything that handles events; the waits below would otherwise let the
        // timer fire again and start a second answer in the same dialog. Deletion is deferred
        // because this code is running from the timer's own signal.
        poll->stop();
        poll->deleteLater();
        answer->shown = true;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The field exists in Qt's own file dialog. Leaving here keeps shown true and answered
        // false, which the caller reports as a path not taken.
        if (!field || !field->isVisible()) {
            dialog->reject();
            return;
        }
        // Without a window manager nothing gives the dialog's window the keyboard, as a click
        // on it would: the dialog treats a field without focus as filled in by its list.
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog, 5000)) {
            dialog->reject();
            return;
        }
        QTest::mouseClick(field, Qt::LeftButton);
        // Selects whatever the field already holds, so the typed path replaces it rather than
        // being added to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, path);
        // The name completion pops up its list of matches while the path is typed; the list
        // is closed (as a click beside it would), so that Return reaches the dialog.
        if (QCompleter* completer = field->completer())
            completer->popup()->hide();
        QTest::keyClick(field, Qt::Key_Return);
        // A dialog that stays open did not accept the path. It is then rejected, since the waiting
        // click cannot return before it closes.
        answer->answered = waitUntil([&] { return !dialog->isVisible(); }, 10000);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start(50);
    return poll;
}

} // namespace

// Picks the scan as a user would, then waits for its load to end and for the working mesh to have
// points. The scan argument is just the wording used in reasons. It needs the import page on show,
// and why must not be null.
bool importThroughOpenDialog(app::AppShellWindow* shell, app::WorkspaceState& state, const QString& scanPath,
                             const std::string& scan, std::string* why)
{
    const auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    mesh::MeshFileLoader* loader = state.context ? state.context->meshFileLoader : nullptr;
    if (!loader)
        return fail("the workspace has no file loader for " + scan);
    QPushButton* open = shownOpenButton(shell, 30000);
    if (!open)
        return fail("the window shows no enabled Open button of the import page for " + scan);
    // The load this pick starts: another mesh may already be the working one.
    bool finished = false;
    bool loaded = false;
    std::string errorKey;
    // Connected before the click, so that a load which finishes quickly is not missed. The handler
    // writes to the locals above, so each later return disconnects first.
    const QMetaObject::Connection done = QObject::connect(loader, &mesh::MeshFileLoader::backgroundLoadFinished,
                                                          [&](const std::string&, bool ok, const std::string& key) {
                                                              finished = true;
                                                              loaded = ok;
                                                              errorKey = key;
                                                          });
    // Remembered because the dialog takes the keyboard focus away from this window.
    QWidget* activeBefore = QApplication::activeWindow();
    const auto answer = std::make_shared<TypedAnswer>();
    // Armed before the click, because the click does not return until the dialog has closed. The
    // answer is shared with the timer and stays valid whichever of the two ends first.
    const QPointer<QTimer> watch = typeIntoNextOpenDialog(scanPath, answer, 20000);
    // The dialog runs its own loop inside the click, answered by the watch; once the click
    // returns, no dialog of this pick is left to answer.
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
    // The pointer is null when the watch has already deleted itself, and deleting null does
    // nothing. A watch still polling would type this path into some later dialog.
    delete watch.data();
    // A window manager gives the keyboard back to the window the dialog came from; here
    // that is done by hand, or the window's shortcuts (undo, Escape) would go unheard.
    if (activeBefore && QApplication::activeWindow() != activeBefore) {
        activeBefore->activateWindow();
        // Not a failure by itself: a road that then needs the keyboard fails on the key it
        // sends, with that key's own message.
        static_cast<void>(QTest::qWaitForWindowActive(activeBefore, 5000));
    }
    if (!answer->shown || !answer->answered) {
        QObject::disconnect(done);
        return fail(answer->shown ? "the open dialog did not take the typed path of " + scan
                                  : "clicking Open showed no open dialog for " + scan);
    }
    // Kept apart from loaded, so the reason can tell a load that failed, with its error key, from
    // one that did not end within a minute.
    const bool ended = waitUntil([&] { return finished; }, 60000);
    QObject::disconnect(done);
    if (!ended || !loaded)
        return fail(scan + (ended ? " did not load: " + errorKey : std::string(" did not finish loading")));
    // The end of the load does not by itself mean the mesh is in place, so its points are waited
    // for. A mesh without points counts as not there.
    if (!waitUntil([&] { return !workingCoordinates(state).empty(); }, 20000))
        return fail(scan + " loaded but is not the working mesh");
    return true;
}

// Needs guidedToursWanted() set to true before runProgram; otherwise the tours are marked as
// skipped and this waits 20 s for nothing.
tutorial::TutorialBootstrap* openProductOnItsTour(app::ApplicationManager& app, const std::string& email,
                                                  const std::string& password, const QString& product, std::string* why)
{
    if (!openProductInWindow(app, email, password, product, why))
        return nullptr;
    tutorial::TutorialBootstrap* tour = nullptr;
    // The tour is looked up again at each poll, since the workspace may create it after it has
    // opened. The assignment inside the condition keeps the last one found for the return.
    if (!waitUntil([&] { return (tour = workspaceTour(app.workspaceState())) && tour->bridge()->active(); }, 20000)) {
        *why = "no tour started for a new user";
        return nullptr;
    }
    return tour;
}

// The tour is found as a child of the workspace and is destroyed with it, so the pointer must not
// be kept across a change of product.
tutorial::TutorialBootstrap* workspaceTour(app::WorkspaceState& state)
{
    return state.workspace ? state.workspace->findChild<tutorial::TutorialBootstrap*>() : nullptr;
}

// Empty when there is no tour or no bridge, so it can be compared with a step id without checks.
std::string tourStepOf(tutorial::TutorialBootstrap* tour)
{
    return tour && tour->bridge() ? tour->bridge()->stepId().toStdString() : std::string();
}

// A flat copy in point order: point i stands at 3 * i to 3 * i + 2, so two points give six values.
// Being a copy, it can be kept and compared with the mesh after an edit. It is empty without a
// mesh.
std::vector<double> workingCoordinates(app::WorkspaceState& state)
{
    std::vector<double> values;
    mesh::Mesh* mesh = workingMesh(state);
    if (!mesh || !mesh->polyData)
        return values;
    for (vtkIdType i = 0; i < mesh->polyData->GetNumberOfPoints(); ++i) {
        const double* p = mesh->polyData->GetPoint(i);
        // Copied at once, because the pointer from GetPoint is valid only until the next call.
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// VTK counts device pixels from the bottom left, Qt logical pixels from the top left. With a ratio
// of 2 and a window 800 pixels high, display (300, 199) becomes x = 300 / 2 = 150 and y = (800 - 1
// - 199) / 2 = 300. The result is not clipped, so a point out of sight can fall outside the
// widget.
QPoint widgetPointOf(viewport::VtkWidget* view, const double world[3])
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    const core::Vec3 display = mesh::worldToDisplay(renderer, world);
    const double ratio = view->devicePixelRatioF() > 0.0 ? view->devicePixelRatioF() : 1.0;
    const int height = renderer->GetRenderWindow()->GetSize()[1];
    return QPoint(int(std::lround(display[0] / ratio)), int(std::lround((height - 1 - display[1]) / ratio)));
}

// Tries the points in order and stops at the first click after which done holds, allowing 1.5 s
// for each. done is not asked before the first click. False also results when all points were
// skipped or none were given.
bool clickPointsUntil(viewport::VtkWidget* view, const std::vector<std::array<double, 3>>& points,
                      const std::function<bool()>& done)
{
    for (const auto& world : points) {
        const QPoint at = widgetPointOf(view, world.data());
        // Points off the view or close to its edge are passed over. In an 800 by 600 view, x from
        // 20 to 779 and y from 20 to 579 are accepted.
        if (!view->rect().adjusted(20, 20, -20, -20).contains(at))
            continue;
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        // Handled between press and release, so the view reacts to the press before the release
        // arrives.
        QCoreApplication::processEvents();
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        if (waitUntil(done, 1500))
            return true;
    }
    return false;
}

// from points from the focus towards the eye and should have unit length, so that distance is in
// world units. Focus (0, 0, 0), from (0, 0, 1) and distance 400 put the eye at (0, 0, 400). up
// must not run parallel to from.
void lookAt(app::WorkspaceState& state, const core::Vec3& focus, const core::Vec3& from, const core::Vec3& up,
            double distance, int settleMs)
{
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(focus.data());
    const core::Vec3 eye = focus + from * distance;
    camera->SetPosition(eye.data());
    camera->SetViewUp(up.data());
    // A fixed angle makes the scale depend on distance alone: at 400 the view spans 2 * 400 *
    // tan(15°), about 214 units, in height.
    camera->SetViewAngle(30.0);
    // Follows the move, because near and far planes computed for the old position could cut the
    // mesh away.
    renderer->ResetCameraClippingRange();
    state.vtkWidget->renderWindow()->Render();
    settle(settleMs);
}

// Looks at the point straight along its normal from 400 units away, which puts it in the middle of
// the view and facing the camera, then clicks it. normal has to have unit length for that
// distance, and the head marker tool has to be ready for clicks.
bool clickHeadLandmark(app::WorkspaceState& state, const double point[3], const double normal[3], const double up[3])
{
    viewport::VtkWidget* view = state.vtkWidget;
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(point);
    camera->SetPosition(point[0] + 400 * normal[0], point[1] + 400 * normal[1], point[2] + 400 * normal[2]);
    camera->SetViewUp(up);
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
    settle(300);
    // Counted before the click. Exactly one more marker is the sign of success, so a click that
    // sets none or two does not pass.
    const size_t before = state.meshModule->headMarkerHandler()->markers.size();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, point));
    return waitUntil([&] { return state.meshModule->headMarkerHandler()->markers.size() == before + 1; }, 30000);
}

} // namespace fendral::test

namespace fendral::test {

namespace {

// Calls answer with the first visible top-level widget of type T, polling every 100 ms
// until timeoutMs has passed.
template <typename T> void whenShown(int timeoutMs, std::function<void(T*)> answer)
{
    // Returns to the caller at once and answers later from the event loop, so whatever the answer
    // writes to has to live until then. If nothing appears in time the answer is not called and
    // outputs keep their old values.
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, answer]() {
        T* shown = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // With several shown at once, the last one in the list is taken.
            if (auto* candidate = qobject_cast<T*>(window); candidate && candidate->isVisible())
                shown = candidate;
        }
        // A widget found on the very tick at which the time runs out is still answered.
        if (!shown && !deadline.hasExpired())
            return;
        // Stopped first, because an answer may run its own waits, during which this timer would
        // fire again.
        poll->stop();
        poll->deleteLater();
        if (shown)
            answer(shown);
    });
    poll->start(100);
}

} // namespace

// Call this before the action that opens the dialog. answered is written when the path has been
// entered and tells whether the dialog closed on it; if the dialog never came or lacked the needed
// parts it stays as the caller set it.
void answerNextFileDialog(const QString& path, const QString& typePrefix, bool* answered, int timeoutMs,
                          QString* openedIn)
{
    whenShown<QFileDialog>(timeoutMs, [path, typePrefix, answered, openedIn](QFileDialog* dialog) {
        // Recorded before anything can go wrong, so the starting folder is known even if answering
        // fails.
        if (openedIn)
            *openedIn = dialog->directory().absolutePath();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept = nullptr;
        for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>()) {
            // Found by role, since the button's label differs between opening and saving.
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton*>(button);
        }
        if (!edit || !accept || (!typePrefix.isEmpty() && !types)) {
            dialog->reject();
            return;
        }
        if (!typePrefix.isEmpty()) {
            types->setFocus();
            // Typing in a combo box selects the entry that begins with the typed text. It is done
            // before the path is set, so the dialog's reaction to a new type cannot alter the
            // path.
            QTest::keyClicks(types, typePrefix);
        }
        edit->setFocus();
        edit->setText(path);
        // The list of matches would take the Return meant for the dialog.
        if (QCompleter* completer = edit->completer(); completer && completer->popup())
            completer->popup()->hide();
        // Return has no effect while the accept button is disabled, and the dialog may need a
        // moment to judge the new path.
        waitUntil([&] { return accept->isEnabled(); }, 30000);
        QTest::keyClick(edit, Qt::Key_Return);
        *answered = waitUntil([&] { return !dialog->isVisible(); }, 30000);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Arm this before the action that asks. The box has to be a QInputDialog with a line edit; one
// without is rejected and answered stays untouched.
void answerNextTextQuestion(const QString& text, bool* answered, int timeoutMs)
{
    whenShown<QInputDialog>(timeoutMs, [text, answered](QInputDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        *answered = waitUntil([&] { return !dialog->isVisible(); }, 30000);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// The answer is a key, so the box's own keyboard handling is exercised: Return takes the default
// button, Escape the cancelling one.
void answerNextQuestion(int key, QString* asked, int timeoutMs)
{
    whenShown<QMessageBox>(timeoutMs, [key, asked](QMessageBox* box) {
        // Title and text are joined by a line break and read before the key, which may close and
        // destroy the box.
        if (asked)
            *asked = box->windowTitle() + QLatin1Char('\n') + box->text();
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
}

// For the program's own alert dialog, which is closed with Escape. If none appears in time,
// message is left as it was, so a caller that starts with an empty string can tell.
void answerNextAlert(QString* message, int timeoutMs)
{
    auto* poll = new QTimer(qApp);
    QElapsedTimer waited;
    waited.start();
    // The elapsed timer is copied in after its start, and the copy counts from the same moment.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, message, timeoutMs]() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<ui::AppAlertDialog*>(window); alert && alert->isVisible()) {
                poll->stop();
                poll->deleteLater();
                *message = alert->message();
                QTest::keyClick(alert, Qt::Key_Escape);
                return;
            }
        }
        if (waited.hasExpired(timeoutMs)) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(100);
}

// Gives the first message box the first button, the second box the second, and so on: with Yes and
// No in the list, box one gets Yes and box two gets No. The time limit covers the whole series,
// not each box. The timer deletes itself when it is done, so a caller who keeps it needs a
// QPointer.
QTimer* answerQuestionsInTurn(const std::vector<int>& buttons, QStringList* asked, int timeoutMs)
{
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    // On the heap, because the handler's captured copies are constant while the position has to
    // advance from tick to tick.
    auto next = std::make_shared<std::size_t>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, buttons, asked, next]() {
        if (*next >= buttons.size() || deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            // A box can remain visible after its answer, for example while its click handler has
            // opened a second question. The mark keeps it from using up another entry of the list.
            if (!box || !box->isVisible() || box->property("answeredByTest").toBool())
                continue;
            // Set before the click, as is the advance of next below, because the click may start a
            // nested loop in which this timer fires again.
            box->setProperty("answeredByTest", true);
            if (asked)
                asked->append(box->windowTitle() + QLatin1Char('\n') + box->text());
            const auto button = static_cast<QMessageBox::StandardButton>(buttons[(*next)++]);
            // A box without the wanted button is rejected instead, and the entry still counts as
            // used.
            if (QAbstractButton* chosen = box->button(button))
                chosen->click();
            else
                box->reject();
            return;
        }
    });
    poll->start(100);
    return poll;
}

namespace {

// The visible QML item showing exactly that text, or null.
QQuickItem* shownItemWithText(QQuickItem* root, const QString& text)
{
    // A hidden item hides its children too, so the whole branch is left out. The search goes depth
    // first and may return the label inside a button; a click on the label's centre still lands on
    // the button.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->property("text").toString() == text)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = shownItemWithText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

// Arm this before the action that asks. The button is found by its label, so the label has to be
// unique among the dialog's shown texts. answered tells that the click was sent, not that the
// dialog has closed.
void answerNextConfirmation(bool confirm, QString* asked, bool* answered, std::function<void()> seen, int timeoutMs)
{
    // Captured by value, because this function has long returned when the dialog appears.
    whenShown<ui::AppConfirmDialog>(timeoutMs, [=](ui::AppConfirmDialog* question) {
        const QString label = confirm ? question->confirmText() : question->cancelText();
        QQuickItem* button = nullptr;
        waitUntil(
            [&] {
                // The QML content may still be loading when the dialog is already visible, and
                // there is no usable root object until it is ready.
                button = question->view()->status() == QQuickWidget::Ready
                             ? shownItemWithText(question->view()->rootObject(), label)
                             : nullptr;
                return button != nullptr;
            },
            30000);
        // Filled before the button is checked, so the wording is known even when no button was
        // found.
        if (asked)
            *asked = question->title() + QLatin1Char('\n') + question->message();
        if (!button)
            return;
        settle(300);
        // Called while the dialog is still up, which is the moment to take its picture.
        if (seen)
            seen();
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(question->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (answered)
            *answered = true;
    });
}

// Skips hidden views and hidden items, unlike clickItem, so a leftover of the same name does not
// get in the way. If several are shown, the last one found is clicked.
bool clickShownItem(QWidget* window, const QString& name)
{
    QQuickWidget* shownView = nullptr;
    QQuickItem* item = nullptr;
    for (QQuickWidget* candidate : window->findChildren<QQuickWidget*>()) {
        QQuickItem* found = candidate->isVisible() ? findQuickItem(candidate->rootObject(), name) : nullptr;
        if (found && found->isVisible()) {
            shownView = candidate;
            item = found;
        }
    }
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(shownView, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Takes the way a user takes, so the program can refuse the step; the refusal's reason is then
// added to why. When the workspace is already at the step, the bubble is clicked all the same.
bool clickStep(app::WorkspaceState& state, QWidget* window, const QString& stepKey, std::string* why)
{
    workspace::WorkspaceModel* model = state.workspace ? state.workspace->model() : nullptr;
    const int index = model ? model->stepKeys().indexOf(stepKey) : -1;
    if (index < 0) {
        *why = "the product has no " + stepKey.toStdString() + " step";
        return false;
    }
    QString blocked;
    // Listens before the click, so a refusal given during it is caught. The handler writes to a
    // local, so both ways out below disconnect it.
    const QMetaObject::Connection refusal = QObject::connect(model, &workspace::WorkspaceModel::stepBlocked,
                                                             [&blocked](const QString& reason) { blocked = reason; });
    // Bubbles are named by position: the step at index 2 is "stepBubble2".
    if (!clickShownItem(window, QStringLiteral("stepBubble") + QString::number(index))) {
        QObject::disconnect(refusal);
        *why = "the step strip shows no bubble for " + stepKey.toStdString();
        return false;
    }
    const bool reached = waitUntil([&] { return model->currentStepKey() == stepKey; }, 30000);
    QObject::disconnect(refusal);
    if (!reached) {
        *why = "clicking the " + stepKey.toStdString() + " bubble left the workspace at " +
               model->currentStepKey().toStdString() +
               (blocked.isEmpty() ? std::string() : " (refused: " + blocked.toStdString() + ")");
        return false;
    }
    return true;
}

// Converts the bubble's place from view coordinates to pixels of the picture. If the view starts
// at (100, 50) in the picture and is 800 pixels wide there but 400 wide as a widget, the ratio is
// 2, and a 20 by 20 bubble at (30, 10) becomes 40 by 40 at (160, 70). The rectangle is null when
// no bubble is shown.
QRect stepBubbleRect(const QImage& picture, QWidget* window, int step)
{
    const QString name = QStringLiteral("stepBubble") + QString::number(step);
    QQuickWidget* view = nullptr;
    QQuickItem* bubble = nullptr;
    for (QQuickWidget* candidate : window->findChildren<QQuickWidget*>()) {
        QQuickItem* found = candidate->isVisible() ? findQuickItem(candidate->rootObject(), name) : nullptr;
        if (found && found->isVisible()) {
            view = candidate;
            bubble = found;
        }
    }
    if (!bubble)
        return {};
    const QRect viewRect = deviceRectIn(picture, view);
    const double ratio = view->width() > 0 ? static_cast<double>(viewRect.width()) / view->width() : 1.0;
    const QRectF inView = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
    return QRectF(viewRect.left() + inView.left() * ratio, viewRect.top() + inView.top() * ratio,
                  inView.width() * ratio, inView.height() * ratio)
        .toRect();
}

// The place comes from the live window and the colour from the picture, so the layout must not
// have changed since the picture was taken.
double stepBubbleShare(const QImage& picture, QWidget* window, workspace::WorkspaceModel* model, const QString& stepKey,
                       const QColor& colour)
{
    return shareOfColour(picture, stepBubbleRect(picture, window, model->stepKeys().indexOf(stepKey)), colour, 30.0);
}

// Coordinates are the view's own. A single point gives a press and a release in the same place,
// which is a plain click.
void dragThrough(QWidget* view, const std::vector<QPoint>& points)
{
    if (points.empty())
        return;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        QTest::mouseMove(view, points[i]);
        // Handled after each move, so the view works through the path point by point.
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, points.back());
    QCoreApplication::processEvents();
}

void altDragThrough(QWidget* view, const std::vector<QPoint>& points)
{
    if (points.empty())
        return;
    QTest::mousePress(view, Qt::LeftButton, Qt::AltModifier, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        // QTest::mouseMove takes no modifiers, so the event is built by hand to carry Alt and the
        // held left button. A move has no button of its own, hence NoButton in the first place.
        QMouseEvent move(QEvent::MouseMove, points[i], view->mapToGlobal(points[i]), Qt::NoButton, Qt::LeftButton,
                         Qt::AltModifier);
        QApplication::sendEvent(view, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, points.back());
    QCoreApplication::processEvents();
}

// Measures the span from the first to the last crossing of the ray, or gives -1 with fewer than
// two crossings. direction needs unit length for the result to be in world units. Crossings at 12
// and 15 give 3; if the ray goes on through a far wall at 40 and 43 the result is 31, so reach has
// to end before that wall when a single one is meant.
double wallAlongRay(vtkPolyData* surface, const double from[3], const double direction[3], double reach)
{
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(surface);
    tree->BuildLocator();
    double to[3];
    for (int k = 0; k < 3; ++k)
        to[k] = from[k] + reach * direction[k];
    vtkNew<vtkPoints> hits;
    tree->IntersectWithLine(from, to, hits, nullptr);
    if (hits->GetNumberOfPoints() < 2)
        return -1.0;
    // Starting values from the opposite ends of the ray, so the first crossing replaces both.
    double nearest = reach;
    double farthest = 0.0;
    for (vtkIdType h = 0; h < hits->GetNumberOfPoints(); ++h) {
        const double* p = hits->GetPoint(h);
        const double along =
            (p[0] - from[0]) * direction[0] + (p[1] - from[1]) * direction[1] + (p[2] - from[2]) * direction[2];
        nearest = std::min(nearest, along);
        farthest = std::max(farthest, along);
    }
    return farthest - nearest;
}

// Null when there is no view, no overlay, no property of that name, or a property that is not a
// QObject.
QObject* chromeObject(viewport::VtkWidget* view, const char* name)
{
    QQuickWidget* chrome = view ? view->chromeOverlay() : nullptr;
    return chrome ? chrome->rootContext()->contextProperty(QLatin1String(name)).value<QObject*>() : nullptr;
}

// Works on one given overlay, which may be null, instead of searching a window. Like clickItem, it
// reports that a click was sent.
bool clickChromeItem(QQuickWidget* chrome, const QString& name)
{
    QQuickItem* item = chrome ? findQuickItem(chrome->rootObject(), name) : nullptr;
    if (!item || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Tells a drawn widget from a blank one: a uniformly filled area counts 1, and 0 means no picture
// or a widget that is not shown. The picture has to be one of the given window, as the widget's
// place is measured from that window's corner.
int coloursOnScreen(const QImage& screen, QWidget* window, QWidget* widget)
{
    if (screen.isNull() || !widget || !widget->isVisible())
        return 0;
    const qreal scale = screen.devicePixelRatio() > 0 ? screen.devicePixelRatio() : 1.0;
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * scale, widget->size() * scale);
    std::set<QRgb> colours;
    // Clamped, because a widget may reach beyond the picture. QRect's bottom and right are
    // inclusive: a top of 10 and a height of 20 cover rows 10 to 29.
    for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x)
            colours.insert(screen.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

namespace {

// Returns a copy, because VTK may reuse the memory behind the pointer at the next GetPoint, and
// callers fetch several points within one expression.
core::Vec3 pointAt(vtkPolyData* mesh, vtkIdType id)
{
    const double* p = mesh->GetPoint(id);
    return {p[0], p[1], p[2]};
}

// Builds a right-handed orthonormal frame: the first axis towards a, the second towards b without
// its share along the first, the third square to both. For o (0, 0, 0), a (2, 0, 0) and b (3, 4,
// 0) the second is (3, 4, 0) - (3, 0, 0) = (0, 4, 0), scaled to (0, 1, 0). The three points must
// not lie on one line, or there is no second direction.
std::array<core::Vec3, 3> basisOf(const core::Vec3& o, const core::Vec3& a, const core::Vec3& b)
{
    const core::Vec3 e1 = core::normalized(a - o);
    core::Vec3 e2 = b - o;
    e2 = core::normalized(e2 - e1 * core::dot(e2, e1));
    return {e1, e2, core::cross(e1, e2)};
}

} // namespace

// Reads the point's coordinates in the old frame and rebuilds it from them in the new one. With
// equal axes, origin (1, 0, 0) and movedOrigin (1, 0, 5), the point (3, 0, 0) has the offset (2,
// 0, 0) and lands at (3, 0, 5).
core::Vec3 RigidMotion::apply(const core::Vec3& p) const
{
    const core::Vec3 d = p - origin;
    const double c[3] = {core::dot(d, from[0]), core::dot(d, from[1]), core::dot(d, from[2])};
    return movedOrigin + to[0] * c[0] + to[1] * c[1] + to[2] * c[2];
}

// Recovers the motion from three points, so both meshes need the same points in the same order.
// Both frames are right-handed and of unit length, so the result is a pure rotation and shift;
// scaling, mirroring or bending between the meshes does not show in it.
RigidMotion motionBetween(vtkPolyData* from, vtkPolyData* to)
{
    const vtkIdType n = from->GetNumberOfPoints();
    // Spread over the id range to get points that are likely to be far apart: 42 points give ids
    // 6, 21 and 35. Very small meshes make ids coincide, for example 0, 1 and 1 with two points,
    // and then no frame can be built.
    const vtkIdType a = n / 7, b = n / 2, c = (5 * n) / 6;
    RigidMotion m;
    m.origin = pointAt(from, a);
    m.movedOrigin = pointAt(to, a);
    m.from = basisOf(pointAt(from, a), pointAt(from, b), pointAt(from, c));
    m.to = basisOf(pointAt(to, a), pointAt(to, b), pointAt(to, c));
    return m;
}

} // namespace fendral::test
