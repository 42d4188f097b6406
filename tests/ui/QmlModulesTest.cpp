#include "ui/QmlModules.h"

#include "core/i18n/Lang.h"
#include "services/QmlUpdateService.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

QStringList& g_moduleMessages = fendral::test::collectedQtMessages();

// A screen that binds to the service singletons and writes through them.
const char* const kScreen = R"(
    import QtQuick
    import FendralBridge
    QtObject {
        property bool dark: SettingsService.darkMode
        property int warmth: SettingsService.warmth
        property int cacheLimit: SettingsService.cacheLimitGb
        property string unit: SettingsService.measurementUnit
        property int appliedScale: SettingsService.uiScaleApplied
        property string version: _langBridge.getVersion()
        property var updateReasons: []
        property string patientsError: ""

        function write(name, value) { SettingsService[name] = value }
        function checkForUpdate(now) { if (now) UpdateService.checkForUpdateNow(); else UpdateService.checkForUpdate() }
        function askRecentPatients() { PatientService.getRecentPatients(20) }

        property Connections updates: Connections {
            target: UpdateService
            function onUpdateCheckFinished(hasUpdate, reason) { updateReasons = updateReasons.concat([reason]) }
        }
        property Connections patients: Connections {
            target: PatientService
            function onRecentPatientsError(error) { patientsError = error }
        }
    }
)";

class QmlModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        settings = QmlBridge::instance()->settingsService();
        settings->setDarkMode(false);
        settings->setWarmth(50);
        settings->setMeasurementUnit("mm");
        settings->setUpdateCheckOnLaunch(true);
        settings->setCacheLimitGb(8);
        g_moduleMessages.clear();
        previous = qInstallMessageHandler(fendral::test::collectQtMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_moduleMessages.isEmpty()) << g_moduleMessages.join("\n").toStdString();
    }

    static std::unique_ptr<QObject> load(QQmlEngine& engine)
    {
        fendral::ui::installQmlContext(&engine);
        QQmlComponent component(&engine);
        component.setData(kScreen, QUrl("qrc:/test/Screen.qml"));
        std::unique_ptr<QObject> screen(component.create());
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        return screen;
    }

    static void write(QObject* screen, const char* name, const QVariant& value)
    {
        QMetaObject::invokeMethod(screen, "write", Q_ARG(QVariant, QString::fromLatin1(name)), Q_ARG(QVariant, value));
    }

    QmlSettingsService* settings = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(QmlModulesTest, SettingsWrittenInQmlReachTheServiceAndItsStore)
{
    QQmlEngine engine;
    auto screen = load(engine);
    ASSERT_NE(screen, nullptr);

    write(screen.get(), "darkMode", true);
    write(screen.get(), "warmth", 80);
    write(screen.get(), "measurementUnit", "in");
    EXPECT_TRUE(settings->darkMode());
    EXPECT_EQ(settings->warmth(), 80);
    EXPECT_EQ(settings->measurementUnit(), "in");
    EXPECT_TRUE(QSettings().value("ui/darkMode").toBool());
    EXPECT_EQ(QSettings().value("render/warmth").toInt(), 80);

    write(screen.get(), "cacheLimitGb", 500);
    EXPECT_EQ(settings->cacheLimitGb(), 20) << "the service's own rules still apply";
    EXPECT_EQ(screen->property("cacheLimit").toInt(), 20) << "and the binding reads the kept value back";
}

TEST_F(QmlModulesTest, ServiceChangesReachBindingsInEveryEngine)
{
    QQmlEngine shellEngine;
    auto shell = load(shellEngine);
    auto overlay = std::make_unique<QQmlEngine>();
    auto chrome = load(*overlay);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(chrome, nullptr);

    settings->setDarkMode(true);
    settings->setWarmth(20);
    settings->setUiScaleApplied(125);
    for (QObject* screen : {shell.get(), chrome.get()}) {
        EXPECT_TRUE(screen->property("dark").toBool());
        EXPECT_EQ(screen->property("warmth").toInt(), 20);
        EXPECT_EQ(screen->property("appliedScale").toInt(), 125);
    }
    settings->setUiScaleApplied(100);

    chrome.reset();
    overlay.reset();
    settings->setMeasurementUnit("in");
    EXPECT_EQ(shell->property("unit").toString(), "in") << "an engine that goes takes no service with it";
    QQmlEngine laterEngine;
    auto later = load(laterEngine);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->property("unit").toString(), "in");
}

TEST_F(QmlModulesTest, UpdateAndPatientServicesAnswerQml)
{
    QQmlEngine engine;
    auto screen = load(engine);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->property("version").toString(), services::QmlUpdateService::currentVersion());

    write(screen.get(), "updateCheckOnLaunch", false);
    QMetaObject::invokeMethod(screen.get(), "checkForUpdate", Q_ARG(QVariant, false));
    QMetaObject::invokeMethod(screen.get(), "checkForUpdate", Q_ARG(QVariant, true));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return screen->property("updateReasons").toStringList().size() == 2; }));
    const QStringList reasons = screen->property("updateReasons").toStringList();
    EXPECT_EQ(reasons.value(0), "disabled");
    EXPECT_NE(reasons.value(1), "disabled")
        << "the launch preference stops the automatic check, not the one the user asks for";

    QMetaObject::invokeMethod(screen.get(), "askRecentPatients");
    EXPECT_EQ(screen->property("patientsError").toString(), core::Lang::s("patients_unavailable"));
}
