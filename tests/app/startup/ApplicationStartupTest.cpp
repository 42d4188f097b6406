/*
 * Runs the whole application inside the test process, observes it from timers while it is alive,
 * and closes its window so that it can end. runApplication copies what it sees into an Observed
 * record, and the tests check that record and the environment variables once the
 * ApplicationManager is gone. Environment variables and settings belong to the process and outlive
 * a test, so a test sets or clears what it depends on before the application starts. An event loop
 * result of 0 is the expected end; the watchdog timers leave with 7, so a stuck run fails instead
 * of hanging.
 */
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QRawFont>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace fendral;
using namespace fendral::app;

namespace {

struct Observed {
    bool restoreEnded = false;
    int appliedScale = 0;
    double fontBefore = 0.0;
    double fontAfter = 0.0;
    bool maximised = false;
    QString fontFamily; // the face the application font resolves to
    QString boldFontStyle; // and its bold
};

// Starts the application without a backend to reach, observes it from inside its event loop
// and closes its window; returns the event loop's result.
int runApplication(Observed& seen, const std::function<void(ApplicationManager&)>& inside = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FENDRAL_BACKEND_URL", "http://127.0.0.1:9");
    qputenv("FENDRAL_BACKEND_ANON_KEY", "none");
    // Qt keeps referring to argc and argv, so they are declared before the ApplicationManager and
    // outlive it.
    int argc = 2;
    char arg0[] = "QFendralApp";
    char arg1[] = "-ni";
    char* argv[] = {arg0, arg1, nullptr};
    ApplicationManager app(argc, argv, [&](ApplicationManager& started) {
        QTimer::singleShot(60000, [] { QCoreApplication::exit(7); });
        QTimer::singleShot(0, [&]() {
            ui::QmlBridge* bridge = ui::QmlBridge::instance();
            // Gives the restore up to 20 s, well inside the 60 s watchdog; a timeout is stored as
            // false and does not stop the run.
            seen.restoreEnded = fendral::test::waitUntil([&] { return !bridge->sessionRestorePending(); }, 20000);
            seen.appliedScale = ui::QmlBridge::instance()->settingsService()->uiScaleApplied();
            seen.maximised = started.shellWindow()->windowState() & Qt::WindowMaximized;
            // QFont::family() would only repeat the requested name; QRawFont tells which face was
            // really found.
            seen.fontFamily = QRawFont::fromFont(QApplication::font()).familyName();
            QFont bold = QApplication::font();
            bold.setWeight(QFont::Bold);
            seen.boldFontStyle = QRawFont::fromFont(bold).styleName();
            if (inside)
                inside(started);
            // Closing comes last, so the inside callback still has an open window and a running
            // application.
            started.shellWindow()->close();
        });
    });
    return app.eventLoopResult();
}

TEST(ApplicationStartup, TheSessionRestoreEndsAndTheQuitGoesThroughTheCloseProtocol)
{
    qputenv("QT_SCALE_FACTOR", "1.5");
    Observed seen;
    bool welcomeAfterLogout = false;
    EXPECT_EQ(runApplication(seen,
                             [&](ApplicationManager& started) {
                                 // The spy must exist before the event is published. A count of 0
                                 // straight after publish and 1 later shows that the navigation is
                                 // deferred, not done within the publish call.
                                 QSignalSpy welcome(ui::QmlBridge::instance(),
                                                    &ui::QmlBridge::navigateToWelcomeRequested);
                                 started.bus()->publish(services::LogoutRequestedEvent{});
                                 welcomeAfterLogout = welcome.count() == 0 &&
                                                      fendral::test::waitUntil([&] { return welcome.count() == 1; });
                             }),
              0);
    EXPECT_TRUE(welcomeAfterLogout) << "a sign-out returns the shell to its first page, after the current event";
    EXPECT_TRUE(seen.restoreEnded) << "the sign-in screen must not wait for ever";
    EXPECT_EQ(seen.appliedScale, 100) << "QT_SCALE_FACTOR was set, so \"ui/scale\" is not read";
    EXPECT_TRUE(seen.maximised);
    // The program's own face, whatever the machine's default sans is.
    EXPECT_EQ(seen.fontFamily.toStdString(), "Inter");
    EXPECT_EQ(seen.boldFontStyle.toStdString(), "Bold");
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5"));
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), QByteArray("basic"));
    EXPECT_EQ(qgetenv("QT_QUICK_CONTROLS_STYLE"), QByteArray("Fusion"));
}

TEST(ApplicationStartup, TheStoredScaleBecomesTheScaleFactorAndFontsFollowLiveChanges)
{
    // An earlier test may have left a factor in the environment, and a factor that is set keeps
    // the stored scale from being read.
    qunsetenv("QT_SCALE_FACTOR");
    // A default-constructed QSettings picks its storage by these two names, so they come before
    // the write.
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    QCoreApplication::setApplicationName(QStringLiteral("Fendral"));
    QSettings().setValue(QStringLiteral("ui/scale"), 110);
    Observed seen;
    const int result = runApplication(seen, [&](ApplicationManager&) {
        seen.fontBefore = QApplication::font().pointSizeF();
        // Emitting the signal directly tests the font's reaction alone. Going from 110 to 120, an
        // 11 pt font would become 12 pt.
        emit ui::QmlBridge::instance()->settingsService()->uiScaleChanged(120);
        seen.fontAfter = QApplication::font().pointSizeF();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.appliedScale, 110);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.10"));
    // With a size of 0 the next comparison would hold for 0 and prove nothing.
    ASSERT_GT(seen.fontBefore, 0.0);
    EXPECT_NEAR(seen.fontAfter, seen.fontBefore * 120.0 / 110.0, 1e-6) << "scaled from the font start-up saw";
}

// A blocking call of the credential store can process events before the main loop runs;
// a window close handled there must still end the application.
TEST(ApplicationStartup, AWindowClosedBeforeTheMainLoopRunsStillEndsTheApplication)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FENDRAL_BACKEND_URL", "http://127.0.0.1:9");
    int argc = 2;
    char arg0[] = "QFendralApp";
    char arg1[] = "-ni";
    char* argv[] = {arg0, arg1, nullptr};
    bool closedEarly = false;
    {
        ApplicationManager app(argc, argv, [&](ApplicationManager& started) {
            // The waits below take at most 3.3 s plus 6 s, so 10 s leaves them room to finish.
            QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
            started.shellWindow()->close();
            // As long as a keyring prompt: longer than the shell's own 3 s fallback.
            fendral::test::waitUntil([] { return false; }, 3300);
            closedEarly = fendral::test::waitUntil([&] { return started.shellWindow()->isQuitCommitted(); }, 6000);
        });
        EXPECT_EQ(app.eventLoopResult(), 0);
    }
    EXPECT_TRUE(closedEarly);
}

} // namespace
