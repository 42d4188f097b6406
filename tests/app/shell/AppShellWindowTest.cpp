/*
 * Drives a real AppShellWindow through Qt's event loop and checks its page switching, closing,
 * saved state and workspace openings. The fixture starts each test with fresh settings and no
 * training case; its helpers build on one another, from a bare shell to one with its QML page and
 * then one showing a design. Quit tests read the loop's exit code, where 0 is the program's own
 * quit and other values come from test timers. A derived fixture records what an opening asks of
 * the factory and announces on the bus, while signal spies catch the hand-over to the backend.
 */
#include "app/shell/AppShellWindow.h"

#include "app/controllers/ControllerHub.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace fendral;
using namespace fendral::app;

namespace {

// Runs the event loop until the application quits; the result, or -1 when it took longer
// than the shell's own 3 s fallback would.
int runUntilQuit()
{
    // The 5 s timer keeps a shell that does not quit from hanging the test. Elapsed time decides:
    // a quit after 200 ms returns its code, one at 3000 ms gives -1, and so does this timer's own
    // exit at 5000 ms.
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(5000, [] { QCoreApplication::exit(-2); });
    const int code = QCoreApplication::exec();
    return clock.elapsed() < 2500 ? code : -1;
}

// True once the widget has been destroyed, which clears the QPointer. Deferred deletes normally
// wait for the event loop, so they are delivered by hand on each try. With a short timeout, a
// false result serves as proof that the widget was kept.
bool deletedLater(const QPointer<QWidget>& widget, int timeoutMs = 5000)
{
    return fendral::test::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return widget.isNull();
        },
        timeoutMs);
}

class AppShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, since Qt needs its application object before a widget can be built.
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        // The training case is state of the whole process, so one left by an earlier test would
        // show up in isTrainingMode() here.
        tutorial::endTrainingCase();
    }

    // A shell whose minimum size does not hide the too-small page (a small screen can
    // impose the same).
    std::unique_ptr<AppShellWindow> makeShell()
    {
        auto shell = std::make_unique<AppShellWindow>();
        shell->setMinimumSize(0, 0);
        return shell;
    }

    // Such a shell with its QML page, shown past the intro.
    std::unique_ptr<AppShellWindow> shellWithQml(core::EventBus& bus)
    {
        // The engine is set up before the intro is reported finished. The bus is passed by
        // address, so callers declare it before the shell and it is destroyed after it.
        auto shell = makeShell();
        shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, &bus);
        shell->onIntroFinished();
        return shell;
    }

    // That shell showing a design workspace (handed back in design), its window active.
    std::unique_ptr<AppShellWindow> shellShowingADesign(core::EventBus& bus, workspace::WorkspaceTemplate*& design)
    {
        auto shell = shellWithQml(bus);
        // The tests do not delete the design; it is handed to the shell, and the returned pointer
        // is for use while the shell shows it.
        design = new workspace::WorkspaceTemplate(&bus);
        shell->showWorkspaceWidget(design);
        // EXPECT and not ASSERT, because a gtest ASSERT cannot stand in a function that returns a
        // value. Key presses in the tests need the active window for their shortcuts to fire.
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get(), 30000));
        return shell;
    }
};

// Width makes the difference: the page shows at 900 x 700 and goes at 1000 x 650, although the
// height has shrunk. The content is hidden while the page is up.
TEST_F(AppShellWindowTest, TheTooSmallPageReplacesTheContentAndGoesWhenTheWindowGrows)
{
    auto shell = makeShell();
    shell->resize(900, 700);
    shell->show();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return shell->tooSmallOverlay()->isVisible(); }));
    EXPECT_TRUE(shell->centralWidget()->isHidden());
    QQuickItem* root = shell->tooSmallOverlay()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("currentWidth").toInt(), 900);
    EXPECT_EQ(root->property("currentHeight").toInt(), 700);
    EXPECT_FALSE(root->property("titleText").toString().isEmpty());

    shell->resize(1000, 650);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !shell->tooSmallOverlay()->isVisible(); }));
    EXPECT_FALSE(shell->centralWidget()->isHidden());
}

// close() returns true when the close event was accepted, so there is no waiting phase and no
// closing page is made.
TEST_F(AppShellWindowTest, WithoutABeforeQuitHandlerTheWindowClosesAtOnce)
{
    auto shell = makeShell();
    shell->show();
    EXPECT_TRUE(shell->close());
    EXPECT_EQ(shell->closingOverlay(), nullptr);
}

TEST_F(AppShellWindowTest, TheFirstCloseRunsTheHandlerBehindTheClosingPage)
{
    auto shell = makeShell();
    shell->resize(1200, 800);
    shell->show();
    std::function<void()> completion;
    int handlerCalls = 0;
    // Keeps the completion instead of calling it. That holds the shell in its waiting phase, so
    // the closing page can be examined before the test lets the quit go on.
    shell->setBeforeQuitHandler([&](std::function<void()> done) {
        ++handlerCalls;
        completion = std::move(done);
    });

    // The close event is refused while the handler's work is pending, so the window stays up
    // behind the closing page.
    EXPECT_FALSE(shell->close());
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(shell->isClosing());
    ASSERT_NE(shell->closingOverlay(), nullptr);
    EXPECT_TRUE(shell->closingOverlay()->isVisible());
    EXPECT_EQ(shell->closingOverlay()->geometry(), QRect(QPoint(0, 0), shell->size()));
    QQuickItem* root = shell->closingOverlay()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->property("closeNowText").toString().isEmpty());

    // Resizing while closing keeps the closing page over everything, never the too-small page.
    shell->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->closingOverlay()->geometry(), QRect(QPoint(0, 0), shell->size()));
    EXPECT_FALSE(shell->tooSmallOverlay()->isVisible());

    // Calling the completion commits the quit at once, but the window goes away in the event loop
    // run below. The handler count must still be 1 afterwards: the final close does not start the
    // handler again.
    completion();
    EXPECT_TRUE(shell->isQuitCommitted());
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_FALSE(shell->isVisible());
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(AppShellWindowTest, ASecondCloseOrCloseNowEndsTheWaitAtOnce)
{
    for (const bool viaButton : {false, true}) {
        auto shell = makeShell();
        shell->show();
        // Drops its completion, so the wait cannot end by itself and the second request must be
        // what ends it.
        shell->setBeforeQuitHandler([](std::function<void()>) {});
        EXPECT_FALSE(shell->close());
        ASSERT_FALSE(shell->isQuitCommitted());
        if (viaButton) {
            // Invoked by name on the QML root, standing in for a click on the page's button.
            QMetaObject::invokeMethod(shell->closingOverlay()->rootObject(), "closeNowRequested");
        } else {
            shell->close();
        }
        EXPECT_TRUE(shell->isQuitCommitted()) << viaButton;
        // 0 means the quit arrived within 2.5 s, ahead of the shell's 3 s fallback.
        EXPECT_EQ(runUntilQuit(), 0) << viaButton;
        EXPECT_FALSE(shell->isVisible()) << viaButton;
    }
}

TEST_F(AppShellWindowTest, ACompletionAfterTheWindowIsGoneDoesNothing)
{
    // Declared outside the inner block, so the completion outlives the shell destroyed at its end,
    // as slow work finishing late would.
    std::function<void()> completion;
    {
        auto shell = makeShell();
        shell->setBeforeQuitHandler([&](std::function<void()> done) { completion = std::move(done); });
        shell->show();
        shell->close();
    }
    ASSERT_TRUE(completion);
    completion();
    // A quit asked by the late completion would end the loop before the timer does.
    QTimer::singleShot(300, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the application was asked to quit by a window that is gone";
}

TEST_F(AppShellWindowTest, MovesAndResizesAreSavedOnceAfterTheyStop)
{
    auto shell = makeShell();
    shell->show();
    QCoreApplication::processEvents();
    // Showing the window can store its geometry too, so the key is removed after those events and
    // what follows starts from none.
    QSettings().remove(QStringLiteral("ui/appShellGeometry"));
    for (int i = 0; i < 10; ++i) {
        shell->move(10 + i, 20 + i);
        QCoreApplication::processEvents();
    }
    // Ten moves in quick succession have stored nothing yet. The save comes after a pause, and the
    // comparison below shows that it holds the final geometry, not one from along the way.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("ui/appShellGeometry")));
    ASSERT_TRUE(
        fendral::test::waitUntil([] { return QSettings().contains(QStringLiteral("ui/appShellGeometry")); }, 30000));
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/appShellGeometry")).toByteArray(), shell->saveGeometry());
}

TEST_F(AppShellWindowTest, AMinimisedWindowSavesNothing)
{
    auto shell = makeShell();
    shell->show();
    QCoreApplication::processEvents();
    shell->showMinimized();
    QCoreApplication::processEvents();
    // Removed after minimising, so a key found at the end could come just from the move and resize
    // below. The 400 ms wait leaves a delayed save time to happen.
    QSettings().remove(QStringLiteral("ui/appShellGeometry"));
    shell->move(40, 40);
    shell->resize(1300, 900);
    QTest::qWait(400);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("ui/appShellGeometry")));
}

TEST_F(AppShellWindowTest, DarkModeChangesRestyleAndSignalOnlyOnAChange)
{
    auto shell = makeShell();
    QSignalSpy changes(shell.get(), &AppShellWindow::shellDarkModeChanged);
    const QString light = shell->styleSheet();
    // A new shell is light, so this asks for the state it already has. Counts run 0, 1, 1: the one
    // call that changes something signals.
    shell->setDarkMode(false);
    EXPECT_EQ(changes.count(), 0);
    shell->setDarkMode(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NE(shell->styleSheet(), light);
    shell->setDarkMode(true);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(AppShellWindowTest, CtrlDTogglesTheDarkModeEverywhere)
{
    auto shell = makeShell();
    shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    shell->onIntroFinished();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get(), 30000));
    // Read first instead of assumed. Afterwards the shared settings service and the shell must
    // both hold the opposite value, so neither is toggled alone.
    const bool before = ui::QmlBridge::instance()->settingsService()->darkMode();
    QTest::keyClick(shell.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_NE(ui::QmlBridge::instance()->settingsService()->darkMode(), before);
    EXPECT_EQ(shell->isDarkModeEnabled(), !before);
}

// Ctrl+Q asks with the program's own question dialog (themed like every other), and "No"
// keeps the program running.
TEST_F(AppShellWindowTest, CtrlQAsksWithTheProgramsOwnDialogAndNoKeepsRunning)
{
    auto shell = makeShell();
    shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    shell->onIntroFinished();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get(), 30000));
    bool asked = false;
    QString title;
    QString message;
    bool otherBox = false;
    // The dialog is modal and holds up the key press below until it is answered. A timer still
    // fires in the dialog's own event loop, so it is the one that can answer.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stops at the first modal window, so one question gets one answer.
        poll.stop();
        otherBox = qobject_cast<QMessageBox*>(modal) != nullptr;
        if (auto* question = qobject_cast<ui::AppConfirmDialog*>(modal)) {
            asked = true;
            title = question->title();
            message = question->message();
            question->cancel();
        } else {
            // A modal window of another kind is recorded as a failure and closed, so the test
            // fails instead of hanging.
            ADD_FAILURE() << "asked with " << modal->metaObject()->className();
            modal->close();
        }
    });
    poll.start();
    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    QTest::keyClick(shell.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(otherBox) << "no standard message box";
    EXPECT_TRUE(asked) << "the program's own question dialog";
    EXPECT_EQ(title, core::Lang::s("confirm_title"));
    EXPECT_EQ(message, core::Lang::s("app_uygulamadan_cikmak_istiyor_musunuz"));
    QCoreApplication::processEvents();
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_TRUE(shell->isVisible());
}

// Answers every program question with yes or no while it lives, counting them and keeping
// the last message.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(bool yes)
    {
        // Polls every 20 ms, also inside a modal dialog's loop. A modal window of another type is
        // left alone. A question still active at the next tick would be counted again, so a count
        // of 1 also relies on it closing when answered.
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this, yes] {
            auto* question = qobject_cast<ui::AppConfirmDialog*>(QApplication::activeModalWidget());
            if (!question)
                return;
            ++count;
            message = question->message();
            if (yes)
                question->confirm();
            else
                question->cancel();
        });
        poll_.start();
    }
    int count = 0;
    QString message;

private:
    QTimer poll_;
};

// The program's own close (a finished run, the quit after Ctrl+Q was answered) asks nothing,
// design or not: only the window manager's close asks (tested end to end with a real one).
TEST_F(AppShellWindowTest, TheProgramsOwnCloseAsksNothingWithADesignShown)
{
    core::EventBus bus;
    workspace::WorkspaceTemplate* design = nullptr;
    auto shell = shellShowingADesign(bus, design);
    // Would answer No, so a question asked by mistake is counted instead of blocking the test.
    QuestionAnswerer none(false);
    EXPECT_TRUE(shell->close());
    EXPECT_EQ(none.count, 0);
}

// Ctrl+Q with a design shown asks the workspace's question (the one its back button asks), once:
// the quit it starts reaches the close, which does not ask again, and the program ends.
TEST_F(AppShellWindowTest, CtrlQWithADesignShownAsksOnceAndQuits)
{
    core::EventBus bus;
    workspace::WorkspaceTemplate* design = nullptr;
    auto shell = shellShowingADesign(bus, design);
    QuestionAnswerer yes(true);
    // Posted to run once exec() is going: a quit requested before the loop starts has no effect,
    // and the key press itself waits for the question to be answered.
    QTimer::singleShot(0, [&] { QTest::keyClick(shell.get(), Qt::Key_Q, Qt::ControlModifier); });
    // The question's face loads first, which a loaded machine makes slow: a generous guard.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(-2); });
    // 0 is the program's own quit; the guard above would give -2.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(yes.count, 1);
    EXPECT_EQ(yes.message, design->closeConfirmationText(workspace::WorkspaceTemplate::Leaving::Quitting));
}

// The restart the appearance settings offer, with a design shown, asks the workspace's question
// first; No keeps the program running with the design (no new copy is started).
TEST_F(AppShellWindowTest, ARestartWithADesignShownAsksFirstAndNoKeepsTheProgram)
{
    core::EventBus bus;
    workspace::WorkspaceTemplate* design = nullptr;
    auto shell = shellShowingADesign(bus, design);
    QuestionAnswerer no(false);
    QTimer::singleShot(0, [] {
        // As the panel's button calls it.
        QMetaObject::invokeMethod(ui::QmlBridge::instance(), "restartApplication");
        // The invocation is a direct call on the same thread, so this runs after the question has
        // been answered. Getting 7 back shows that the loop was still the test's to end.
        QCoreApplication::exit(7);
    });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(-2); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(no.count, 1);
    EXPECT_EQ(no.message, design->closeConfirmationText(workspace::WorkspaceTemplate::Leaving::Quitting));
    EXPECT_TRUE(shell->isVisible());
}

TEST_F(AppShellWindowTest, TheStoredDarkModeIsApplied)
{
    // SetUp cleared the settings, so this key is what the shell has to pick up.
    QSettings().setValue(QStringLiteral("ui/darkMode"), true);
    auto shell = makeShell();
    shell->applyStoredDarkMode();
    EXPECT_TRUE(shell->isDarkModeEnabled());
}

// Opens workspaces by product name and patient id. The factory stands in for the program's: it
// notes each request and returns a plain workspace, or null for "Unknown" to play a product it
// cannot make.
class WorkspaceOpeningTest : public AppShellWindowTest {
protected:
    void SetUp() override
    {
        // The base part first: it provides the application and the cleared state that the shell is
        // built on.
        AppShellWindowTest::SetUp();
        shell = makeShell();
        shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, &bus);
        bus.subscribe<mesh::CurrentPatientChangedEvent>(
            [this](mesh::CurrentPatientChangedEvent& event) { announced.push_back(event.patientId); },
            core::SubscriptionLifetime::Application);
        shell->setWorkspaceFactory([this](const QString& name, const QString& mode) -> workspace::WorkspaceTemplate* {
            requests.push_back({name, mode});
            return name == QLatin1String("Unknown") ? nullptr : new workspace::WorkspaceTemplate(&bus);
        });
    }

    // Declared before the shell, so it is destroyed after it; the shell and the workspaces made by
    // the factory were given its address.
    core::EventBus bus;
    std::unique_ptr<AppShellWindow> shell;
    std::vector<std::string> announced;
    std::vector<std::pair<QString, QString>> requests;
};

TEST_F(WorkspaceOpeningTest, ATrainingCaseOpensWithItsModeAndTheTrainingPatient)
{
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    // The prefix is split off: "training-cnc" reaches the factory as mode "cnc". The id "p-9" is
    // not announced; "training" takes its place.
    shell->onOpenWidgetWorkspace(QStringLiteral("Lower Extremity"), QStringLiteral("p-9"),
                                 QStringLiteral("training-cnc"));

    ASSERT_EQ(backend.count(), 1);
    EXPECT_EQ(backend.at(0).at(1).toString(), QStringLiteral("Lower Extremity"));
    // The signal carries the new workspace as its first argument. No backend is connected here to
    // take it over, so the test deletes it, as the other opening tests do.
    delete backend.at(0).at(0).value<workspace::WorkspaceTemplate*>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].second, QStringLiteral("cnc"));
    EXPECT_TRUE(tutorial::isTrainingMode());
    EXPECT_EQ(announced, std::vector<std::string>{"training"});
}

TEST_F(WorkspaceOpeningTest, TheDeveloperIdTouchesNoPatient)
{
    QSignalSpy registryChanges(ui::QmlPatientRegistry::instance(), &ui::QmlPatientRegistry::currentPatientChanged);
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    // "DEV" still opens a workspace, but the announcement carries an empty id and the registry's
    // current patient is left as it was.
    shell->onOpenWidgetWorkspace(QStringLiteral("Insoles"), QStringLiteral("DEV"));
    ASSERT_EQ(backend.count(), 1);
    delete backend.at(0).at(0).value<workspace::WorkspaceTemplate*>();
    EXPECT_EQ(registryChanges.count(), 0);
    EXPECT_EQ(announced, std::vector<std::string>{""});
    EXPECT_FALSE(tutorial::isTrainingMode());
}

TEST_F(WorkspaceOpeningTest, ARealPatientBecomesTheRegistrysCurrentPatient)
{
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    shell->onOpenWidgetWorkspace(QStringLiteral("Insoles"), QStringLiteral("p-3"));
    ASSERT_EQ(backend.count(), 1);
    delete backend.at(0).at(0).value<workspace::WorkspaceTemplate*>();
    // The id goes both ways: into the registry that QML reads and out on the bus.
    EXPECT_EQ(ui::QmlPatientRegistry::instance()->currentPatient().value("id").toString(), QStringLiteral("p-3"));
    EXPECT_EQ(announced, std::vector<std::string>{"p-3"});
}

TEST_F(WorkspaceOpeningTest, AnUnknownProductOpensNothing)
{
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    // A null from the factory stops the opening before the patient is announced, so the rest of
    // the program does not switch patient for a page that is not there.
    shell->onOpenWidgetWorkspace(QStringLiteral("Unknown"), QStringLiteral("p-1"));
    EXPECT_EQ(backend.count(), 0);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(shell->workspaceWidget(), nullptr);
}

TEST_F(WorkspaceOpeningTest, AnotherOpeningEndsThePreviousTrainingCase)
{
    // Registers a training file by hand. Its kind reads 0 once the ordinary opening below has
    // ended the case.
    tutorial::setTrainingSample("/t/sample.ply", "[x]");
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    shell->onOpenWidgetWorkspace(QStringLiteral("Insoles"), QStringLiteral("p-1"));
    delete backend.at(0).at(0).value<workspace::WorkspaceTemplate*>();
    EXPECT_EQ(tutorial::trainingFileKind("/t/sample.ply"), 0);
}

TEST_F(WorkspaceOpeningTest, OpeningCompareModelsAgainReplacesTheFirstPage)
{
    QSignalSpy backend(shell.get(), &AppShellWindow::setupBackendRequested);
    shell->onOpenWidgetWorkspace(QStringLiteral("Compare Models"), QStringLiteral("p-1"));
    // QPointer, so the test can see the page destroyed without holding it alive.
    QPointer<QWidget> first = shell->workspaceWidget();
    ASSERT_TRUE(first);
    shell->onOpenWidgetWorkspace(QStringLiteral("Compare Models"), QStringLiteral("p-1"));
    QPointer<QWidget> second = shell->workspaceWidget();
    EXPECT_NE(first, second);
    EXPECT_TRUE(deletedLater(first));
    // This page is shown by the shell itself: it neither goes to the backend nor announces a
    // patient.
    EXPECT_EQ(backend.count(), 0);
    EXPECT_TRUE(announced.empty());

    // Passes in the page already on show. Replacing it like a different page would delete the very
    // widget being shown.
    shell->showWorkspaceWidget(second);
    EXPECT_FALSE(deletedLater(second, 300)) << "showing the same page again keeps it";
}

TEST_F(WorkspaceOpeningTest, TheWelcomeScreenBringsBackTheShellPage)
{
    auto* page = new QWidget();
    // Makes the bridge report an active workspace first, so the false after the welcome screen is
    // a real change.
    shell->showWorkspaceWidget(page);
    EXPECT_TRUE(ui::QmlBridge::instance()->workspaceActive());
    QSignalSpy welcome(ui::QmlBridge::instance(), &ui::QmlBridge::navigateToWelcomeRequested);
    shell->showWelcomeScreen();
    EXPECT_EQ(welcome.count(), 1);
    EXPECT_FALSE(ui::QmlBridge::instance()->workspaceActive());
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("Fendral Labs"));
}

} // namespace
