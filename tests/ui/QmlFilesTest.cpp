#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

QStringList& g_messages = fendral::test::collectedQtMessages();

// Stands in for the dialog object the faces bind to.
class DialogBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString confirmText MEMBER confirmText CONSTANT)
    Q_PROPERTY(QString cancelText MEMBER cancelText CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
public:
    Q_INVOKABLE void confirm() { }
    Q_INVOKABLE void cancel() { }
    Q_INVOKABLE void requestClose() { }
    QString title = "Title";
    QString message = "Message";
    QString confirmText = "Yes";
    QString cancelText = "No";
    QString type = "info";
};

class QmlFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        engine = std::make_unique<QQmlEngine>();
        fendral::ui::installQmlContext(engine.get());
        engine->rootContext()->setContextProperty("backend", &backend);
        g_messages.clear();
        previous = qInstallMessageHandler(fendral::test::collectQtMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    std::unique_ptr<QObject> load(const QUrl& url)
    {
        QQmlComponent component(engine.get(), url);
        std::unique_ptr<QObject> object(component.create());
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        return object;
    }

    std::unique_ptr<QObject> loadInline(const QByteArray& source)
    {
        QQmlComponent component(engine.get());
        component.setData(source, QUrl("qrc:/test/Inline.qml"));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        return object;
    }

    DialogBackend backend;
    std::unique_ptr<QQmlEngine> engine;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(QmlFilesTest, DialogFacesLoadWithoutWarnings)
{
    for (const char* file :
         {"qrc:/src/ui/components/dialogs/AppConfirmDialog.qml", "qrc:/src/ui/components/dialogs/AppAlertDialog.qml"}) {
        auto object = load(QUrl(file));
        EXPECT_NE(object, nullptr) << file;
    }
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
}

TEST_F(QmlFilesTest, LangAndThemeModulesServeTheScreens)
{
    QmlBridge::instance()->settingsService()->setLanguage("en");
    auto object = loadInline(R"(
        import QtQuick
        import FendralLang
        import FendralTheme
        QtObject {
            property string ok: Lang.ok
            property string missing: Lang.t("no_such_key")
            property string number: Lang.num(3.14159, 2)
            property string length: Lang.lenText(25.4)
            property string kind: Lang.patientIdKind
            property bool dark: Colors.darkMode
            property color background: Colors.background
            Component.onCompleted: { Theme.setDarkMode(true); Theme.setAccent("teal"); Theme.setDensity("compact") }
        }
    )");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->property("ok").toString(), "OK");
    EXPECT_EQ(object->property("missing").toString(), "") << "QML answers the empty text for a missing key";
    EXPECT_EQ(object->property("number").toString(), "3.14");
    EXPECT_EQ(object->property("length").toString(), "25.4 mm");
    EXPECT_EQ(object->property("kind").toString(), "free");
    EXPECT_TRUE(object->property("dark").toBool());
    EXPECT_EQ(object->property("background").value<QColor>(), QColor("#0f172a"));
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
}

TEST_F(QmlFilesTest, QmlAndCppFillPlaceholdersAlike)
{
    const QStringList samples = {
        "{len:3}",  "{len:2}",       "{lenv:1.5}", "{len:0,42}", "{len:0}",
        "{len:-5}", "{lencmv:43.5}", "{lencm:60}", "{len:+1}",   "a {mm2} b {cm3} c {mm} {cm}"};
    for (const QString unit : {"mm", "in"}) {
        QmlBridge::instance()->settingsService()->setMeasurementUnit(unit);
        fendral::test::setMeasurementUnit(unit);
        auto object = loadInline(R"(
            import QtQuick
            import FendralLang
            QtObject { function fill(text) { return Lang._withUnits(text) } }
        )");
        ASSERT_NE(object, nullptr);
        for (const QString& sample : samples) {
            QVariant filled;
            QMetaObject::invokeMethod(object.get(), "fill", Q_RETURN_ARG(QVariant, filled), Q_ARG(QVariant, sample));
            EXPECT_EQ(filled.toString(), fendral::core::measure::withUnits(sample))
                << unit.toStdString() << " " << sample.toStdString();
        }
    }
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
}

TEST_F(QmlFilesTest, LengthsAndNumbersInInchesAndInTurkish)
{
    QmlBridge::instance()->settingsService()->setLanguage("tr");
    QmlBridge::instance()->settingsService()->setMeasurementUnit("in");
    auto object = loadInline(R"(
        import QtQuick
        import FendralLang
        QtObject {
            property string length: Lang.lenText(25.4)
            property real back: Lang.lenToMm(2)
            property string number: Lang.num(0.5)
            property int maxLength: Lang.patientIdMaxLength
            property bool invalidShown: Lang.patientIdShowInvalid("10000000147")
            property bool shortNotShown: Lang.patientIdShowInvalid("1000")
        }
    )");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->property("length").toString(), "1,00 in");
    EXPECT_DOUBLE_EQ(object->property("back").toDouble(), 50.8);
    EXPECT_EQ(object->property("number").toString(), "0,5");
    EXPECT_EQ(object->property("maxLength").toInt(), 11);
    EXPECT_TRUE(object->property("invalidShown").toBool());
    EXPECT_FALSE(object->property("shortNotShown").toBool());
}

#include "QmlFilesTest.moc"
