#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>

using namespace fendral;
using namespace fendral::app;

namespace {

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

class ShellQmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        g_warnings.clear();
        previous = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    QtMessageHandler previous = nullptr;
};

TEST_F(ShellQmlTest, EveryShellFileLoadsWithoutWarnings)
{
    // The "FendralBridge" singletons belong to one engine: the shell page's.
    AppShellWindow shell;
    shell.setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
    QQmlEngine& engine = *shell.shellView()->engine();
    g_warnings.clear();
    for (const char* file :
         {"shell/AppShell.qml", "shell/WindowTooSmallOverlay.qml", "shell/ClosingOverlay.qml", "shell/LoginScreen.qml",
          "shell/WelcomeScreen.qml", "shell/PatientRegistryScreen.qml", "windows/IntroWindowModern.qml"}) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml_ui/") + QString::fromLatin1(file)));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << file << component.errorString().toStdString();
        EXPECT_NE(object, nullptr) << file;
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

class ShellPageTest : public ShellQmlTest {
protected:
    void SetUp() override
    {
        ShellQmlTest::SetUp();
        shell = std::make_unique<AppShellWindow>();
        shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
        root = shell->shellView()->rootObject();
        ASSERT_NE(root, nullptr);
    }

    QString screen() const { return root->property("screen").toString(); }
    // Delegates of a Repeater hang in the item tree only, not among the QObject children.
    QObject* find(const char* name) const { return fendral::test::findQuickItem(root, QString::fromLatin1(name)); }

    std::unique_ptr<AppShellWindow> shell;
    QQuickItem* root = nullptr;
};

TEST_F(ShellPageTest, SignInFailureIsShownAndSuccessLeadsToTheProductChoice)
{
    EXPECT_EQ(screen(), QStringLiteral("login"));
    emit ui::QmlBridge::instance()->loginFailed(QStringLiteral("Invalid login credentials"));
    ASSERT_NE(find("loginError"), nullptr);
    EXPECT_EQ(find("loginError")->property("text").toString(), QStringLiteral("Invalid login credentials"));

    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    EXPECT_EQ(screen(), QStringLiteral("welcome"));
    EXPECT_EQ(find("currentUserText")->property("text").toString(), QStringLiteral("ot@clinic.test"));
}

TEST_F(ShellPageTest, AProductButtonAsksForItsWorkspaceAndMode)
{
    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    QSignalSpy requests(ui::QmlBridge::instance(), &ui::QmlBridge::widgetWorkspaceRequested);
    QObject* cnc = find("product:Lower Extremity:cnc");
    ASSERT_NE(cnc, nullptr);
    QMetaObject::invokeMethod(cnc, "clicked");
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("Lower Extremity"));
    EXPECT_EQ(requests.at(0).at(1).toString(), QString());
    EXPECT_EQ(requests.at(0).at(2).toString(), QStringLiteral("cnc"));
}

// In a small window the product cards scroll: the last card, cut off at first, comes fully
// into view, and no card is ever cut off for good.
TEST_F(ShellPageTest, TheProductCardsScrollInASmallWindow)
{
    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    root->setSize(QSizeF(960, 620));
    QCoreApplication::processEvents();
    auto* scroll = qobject_cast<QQuickItem*>(find("productScroll"));
    auto* last = qobject_cast<QQuickItem*>(find("productCard:Compare Models"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(last, nullptr);
    auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flickable, nullptr);
    const auto bottomInView = [&] { return last->mapToItem(scroll, QPointF(0, last->height())).y(); };
    EXPECT_GT(bottomInView(), scroll->height()) << "at 960 x 620 the last card starts below the fold";
    // Before any scrolling the scroll bar says there is more below.
    auto* bar = scroll->property("ScrollBar.vertical").value<QQuickItem*>();
    if (!bar) {
        for (QQuickItem* child : scroll->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).contains(QLatin1String("ScrollBar")) &&
                child->property("orientation").toInt() == Qt::Vertical)
                bar = child;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("policy").toInt(), 2) << "ScrollBar.AlwaysOn while cards are out of view";
    EXPECT_GT(bar->opacity(), 0.5) << "the scroll bar is drawn, not faded out";

    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    ASSERT_GT(end, 0);
    flickable->setProperty("contentY", end);
    QCoreApplication::processEvents();
    EXPECT_LE(bottomInView(), scroll->height() + 0.5) << "scrolled to the end it is fully shown";
    EXPECT_GE(last->mapToItem(scroll, QPointF(0, 0)).y(), 0);
}

// The settings dialog lies over the shell's screens: the settings request and the welcome
// screen's button open it, and the screen underneath stays as it was.
TEST_F(ShellPageTest, TheSettingsDialogOpensOverTheCurrentScreen)
{
    QObject* dialog = find("settingsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("opened").toBool());
    ui::QmlBridge::instance()->requestOpenSettings();
    EXPECT_TRUE(dialog->property("opened").toBool());
    EXPECT_EQ(screen(), QStringLiteral("login"));
    QMetaObject::invokeMethod(dialog, "close");

    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    QObject* button = find("settingsButton");
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_TRUE(dialog->property("opened").toBool());
    EXPECT_EQ(screen(), QStringLiteral("welcome"));
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

// Without a patient service nothing was asked of any server: the screen says plainly that
// patient records are not available, offers no form that could silently do nothing, and
// never reports a network error.
TEST_F(ShellPageTest, ThePatientScreenSaysPlainlyThatPatientsAreNotAvailable)
{
    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    QMetaObject::invokeMethod(find("patientsButton"), "clicked");
    EXPECT_EQ(screen(), QStringLiteral("patients"));
    QCoreApplication::processEvents();
    EXPECT_EQ(find("patientStatus")->property("text").toString(), core::Lang::s("patients_unavailable"));
    EXPECT_TRUE(find("patientStatusCard")->property("visible").toBool());
    EXPECT_FALSE(find("newPatientForm")->property("visible").toBool());
    EXPECT_FALSE(find("patientSearch")->property("visible").toBool());

    ui::QmlBridge::instance()->patientService()->createPatient("Ayşe Yılmaz", "");
    QCoreApplication::processEvents();
    EXPECT_EQ(find("patientStatus")->property("text").toString(), core::Lang::s("patients_unavailable"))
        << "no network error replaces the notice";
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

} // namespace

namespace {

QRectF sceneArea(const QObject* object)
{
    const auto* item = qobject_cast<const QQuickItem*>(object);
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// An empty list's word stands below the header at every window size, never over the Back button.
TEST_F(ShellPageTest, TheEmptyPatientListLeavesTheBackButtonClear)
{
    ui::QmlBridge::instance()->handleLoginSuccess(QStringLiteral("ot@clinic.test"));
    QMetaObject::invokeMethod(find("patientsButton"), "clicked");
    ASSERT_EQ(screen(), QStringLiteral("patients"));
    shell->show();
    for (const QSizeF size : {QSizeF(1280, 720), QSizeF(960, 620), QSizeF(1920, 1080), QSizeF(2560, 1440)}) {
        root->setSize(size);
        emit ui::QmlBridge::instance()->patientService()->patientSearchResults({}, false);
        // Layouts settle when the scene is polished for its next frame.
        shell->shellView()->quickWindow()->update();
        fendral::test::waitUntil([] { return false; }, 300);
        ASSERT_EQ(find("patientStatus")->property("text").toString(), core::Lang::s("shell_patients_none"));
        const QRectF status = sceneArea(find("patientStatus"));
        const QRectF back = sceneArea(find("patientsBackButton"));
        EXPECT_FALSE(status.isEmpty()) << size.width() << " x " << size.height();
        EXPECT_FALSE(back.isEmpty());
        EXPECT_FALSE(status.intersects(back)) << size.width() << " x " << size.height() << ": status at "
                                              << status.y() << ", Back button " << back.y() << "-" << back.bottom();
    }
}

} // namespace
