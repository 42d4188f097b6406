#include "app/controllers/ControllerHub.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace fendral;
using namespace fendral::app;

namespace {

class SetupQmlEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        ui::QmlBridge::instance()->settingsService()->setDarkMode(false);
        shell = std::make_unique<AppShellWindow>();
        shell->setWorkspaceFactory([this](const QString& name, const QString&) -> workspace::WorkspaceTemplate* {
            opened.append(name);
            return nullptr;
        });
    }

    std::unique_ptr<AppShellWindow> shell;
    QStringList opened;
};

TEST_F(SetupQmlEngineTest, TheShellPageIsBuiltAndTheIntroWindowShowsFirst)
{
    shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shell->shellView(), nullptr);
    ASSERT_NE(shell->shellView()->rootObject(), nullptr) << "AppShell.qml did not load";
    EXPECT_EQ(shell->shellView()->rootObject()->objectName(), QStringLiteral("appShell"));
    ASSERT_NE(shell->introEngine(), nullptr);
    ASSERT_FALSE(shell->introEngine()->rootObjects().isEmpty());
    EXPECT_FALSE(shell->isVisible()) << "the shell waits for the intro";

    auto* intro = qobject_cast<QQuickWindow*>(shell->introEngine()->rootObjects().first());
    ASSERT_NE(intro, nullptr);
    QMetaObject::invokeMethod(intro, "introFinished");
    EXPECT_TRUE(shell->isVisible());
    EXPECT_TRUE(shell->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(intro->isVisible());
    EXPECT_EQ(shell->introEngine(), nullptr);
}

TEST_F(SetupQmlEngineTest, TheIntroEndsByItselfAfterItsAnimation)
{
    shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fendral::test::waitUntil([&] { return shell->isVisible(); }, 30000));
}

TEST_F(SetupQmlEngineTest, WithoutAHubDarkModeAndWorkspaceRequestsStillArrive)
{
    shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    QSignalSpy shellDark(shell.get(), &AppShellWindow::shellDarkModeChanged);
    ui::QmlBridge::instance()->settingsService()->setDarkMode(true);
    EXPECT_TRUE(shell->isDarkModeEnabled());
    ui::QmlBridge::instance()->settingsService()->setDarkMode(true);
    EXPECT_EQ(shellDark.count(), 1);

    ui::QmlBridge::instance()->openWidgetWorkspace(QStringLiteral("Splint"), QStringLiteral("p-1"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("Splint")});
}

TEST_F(SetupQmlEngineTest, TheHubsLoginResultsReachTheBridgeAfterTheCurrentEvent)
{
    ControllerHub hub(nullptr);
    shell->setupQmlEngine(nullptr, nullptr, nullptr, &hub, nullptr);
    QSignalSpy failed(ui::QmlBridge::instance(), &ui::QmlBridge::loginFailed);
    emit hub.loginFailed(QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(failed.count(), 0) << "queued";
    ASSERT_TRUE(fendral::test::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Invalid login credentials"));

    emit hub.loginSucceeded(QStringLiteral("ot@clinic.test"));
    ASSERT_TRUE(fendral::test::waitUntil([] { return ui::QmlBridge::instance()->isAuthenticated(); }));
    EXPECT_EQ(ui::QmlBridge::instance()->currentUser(), QStringLiteral("ot@clinic.test"));
}

TEST_F(SetupQmlEngineTest, TheHubsWorkspaceDarkModeReachesTheBridge)
{
    ControllerHub hub(nullptr);
    shell->setupQmlEngine(nullptr, nullptr, nullptr, &hub, nullptr);
    emit hub.workspaceDarkModeChanged(true);
    EXPECT_TRUE(ui::QmlBridge::instance()->settingsService()->darkMode());
    EXPECT_TRUE(shell->isDarkModeEnabled());
}

// "-ni" skips the intro: the test builds its own application object with that argument.
TEST(SetupQmlEngineNoIntro, TheWindowIsMaximisedAtOnceWithoutAnIntroEngine)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 2;
    char arg0[] = "fendral-test";
    char arg1[] = "-ni";
    char* argv[] = {arg0, arg1, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    fendral::test::useFreshSettings();
    {
        AppShellWindow shell;
        shell.setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(shell.introEngine(), nullptr);
        EXPECT_TRUE(shell.isVisible());
        EXPECT_TRUE(shell.windowState() & Qt::WindowMaximized);
    }
    app.reset();
}

} // namespace
