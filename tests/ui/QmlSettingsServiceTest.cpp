/*
 * Exercises QmlSettingsService against a fresh QSettings store: what a load yields, which inputs a
 * setter clamps or replaces, when it writes and when it signals. A service takes its values from
 * the store while it is constructed, so the cases prepare the store first and build the service
 * afterwards. Results are compared twice, through the getter and through a separately built
 * QSettings, because a value can be held without being stored. The case that looks at open widgets
 * needs a QApplication and therefore stands outside the fixture.
 */
#include "ui/QmlSettingsService.h"

#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QWidget>

#include <functional>

using namespace fendral;
using namespace fendral::ui;

namespace {

class SettingsServiceTest : public ::testing::Test {
protected:
    // The application object comes first and the fresh store second, both before a test builds its
    // service. A reset after construction would leave the service holding values read from the old
    // store.
    void SetUp() override
    {
        fendral::test::coreApp();
        fendral::test::useFreshSettings();
    }
};

} // namespace

TEST_F(SettingsServiceTest, LoadsDefaultsWithoutWritingAnythingButTheLightingMigration)
{
    QmlSettingsService service;
    EXPECT_FALSE(service.darkMode());
    EXPECT_TRUE(service.viewportDarkPlane());
    EXPECT_EQ(service.viewportCursor(), "arrow");
    EXPECT_EQ(service.ambient(), 30);
    EXPECT_EQ(service.antiAliasing(), "fxaa");
    EXPECT_TRUE(service.updateCheckOnLaunch());
    EXPECT_EQ(service.exportFormat(), "ply-bin");
    EXPECT_EQ(service.cacheLimitGb(), 8);
    EXPECT_EQ(service.uiScaleApplied(), 100);

    // These two checks separate a default that is merely held from one that is written. darkMode
    // reads false yet has no key, while ambient has its 30 in the store although no setter was
    // called.
    QSettings store;
    EXPECT_FALSE(store.contains("ui/darkMode"));
    EXPECT_EQ(store.value("render/ambient").toInt(), 30) << "every lighting value is written under render/";
}

TEST_F(SettingsServiceTest, SettingTheHeldValueWritesAndEmitsNothing)
{
    QmlSettingsService service;
    QSignalSpy dark(&service, &QmlSettingsService::darkModeChanged);
    QSignalSpy accent(&service, &QmlSettingsService::accentColorChanged);

    service.setDarkMode(false);
    service.setAccentColor("ROSE"); // normalises to the held "blue"
    service.setAccentColor("blue");
    EXPECT_EQ(dark.count(), 0);
    EXPECT_EQ(accent.count(), 0);
    // This object is built before setDarkMode(true) below and still sees that write, because
    // QSettings objects for the same store share their data within one process.
    QSettings store;
    EXPECT_FALSE(store.contains("ui/darkMode"));
    EXPECT_FALSE(store.contains("ui/accentColor"));

    service.setDarkMode(true);
    // An ASSERT, since reading at(0) from an empty spy would be out of range.
    ASSERT_EQ(dark.count(), 1);
    EXPECT_TRUE(dark.at(0).at(0).toBool());
    EXPECT_TRUE(store.value("ui/darkMode").toBool());
}

TEST_F(SettingsServiceTest, SettersClampAndWhitelist)
{
    // The std::function members hold pointers to member functions and take the service as first
    // argument, so one loop can drive setters and getters of different settings.
    struct TextCase {
        std::function<void(QmlSettingsService&, const QString&)> set;
        std::function<QString(const QmlSettingsService&)> get;
        const char* key;
        const char* given;
        const char* stored;
    };
    const TextCase texts[] = {
        {&QmlSettingsService::setViewportCursor, &QmlSettingsService::viewportCursor, "ui/viewportCursor", "crosshair",
         "crosshair"},
        {&QmlSettingsService::setViewportCursor, &QmlSettingsService::viewportCursor, "ui/viewportCursor", "Hand",
         "arrow"},
        {&QmlSettingsService::setExportFormat, &QmlSettingsService::exportFormat, "data/exportFormat", "obj", "obj"},
        {&QmlSettingsService::setExportFormat, &QmlSettingsService::exportFormat, "data/exportFormat", "stl",
         "ply-bin"},
        {&QmlSettingsService::setAntiAliasing, &QmlSettingsService::antiAliasing, "render/antialias", "off", "off"},
        {&QmlSettingsService::setAntiAliasing, &QmlSettingsService::antiAliasing, "render/antialias", "msaa", "fxaa"},
        {&QmlSettingsService::setLogLevel, &QmlSettingsService::logLevel, "log/level", "debug", "debug"},
        {&QmlSettingsService::setLogLevel, &QmlSettingsService::logLevel, "log/level", "Info", "warn"},
        {&QmlSettingsService::setAccentColor, &QmlSettingsService::accentColor, "ui/accentColor", "teal", "teal"},
        {&QmlSettingsService::setUiDensity, &QmlSettingsService::uiDensity, "ui/density", "compact", "compact"},
        {&QmlSettingsService::setInputDevice, &QmlSettingsService::inputDevice, "input/device", "trackpad", "trackpad"},
        {&QmlSettingsService::setInputDevice, &QmlSettingsService::inputDevice, "input/device", "pen", "mouse"},
        {&QmlSettingsService::setMeasurementUnit, &QmlSettingsService::measurementUnit, "app/measurementUnit", "in",
         "in"},
        {&QmlSettingsService::setMeasurementUnit, &QmlSettingsService::measurementUnit, "app/measurementUnit", "inch",
         "mm"},
    };
    for (const TextCase& c : texts) {
        // Each row starts from a fresh store and a new service. Without the reset, the "Hand" row
        // would load the "crosshair" written by the row before it.
        fendral::test::useFreshSettings();
        QmlSettingsService service;
        c.set(service, QString::fromLatin1(c.given));
        EXPECT_EQ(c.get(service), c.stored) << c.key << " given " << c.given;
        // A value normalised to the held default writes nothing, so absence reads as that value.
        EXPECT_EQ(QSettings().value(c.key, c.stored).toString(), c.stored) << c.key;
    }

    // The same scheme for whole numbers. An input outside the range ends at the nearest limit: for
    // ui/scale 200 becomes 130 and 10 becomes 90, while 15 autosave minutes pass unchanged.
    struct IntCase {
        std::function<void(QmlSettingsService&, int)> set;
        std::function<int(const QmlSettingsService&)> get;
        const char* key;
        int given;
        int stored;
    };
    const IntCase numbers[] = {
        {&QmlSettingsService::setUiScale, &QmlSettingsService::uiScale, "ui/scale", 200, 130},
        {&QmlSettingsService::setUiScale, &QmlSettingsService::uiScale, "ui/scale", 10, 90},
        {&QmlSettingsService::setOrbitSensitivity, &QmlSettingsService::orbitSensitivity, "input/orbitSensitivity", 5,
         20},
        {&QmlSettingsService::setZoomSensitivity, &QmlSettingsService::zoomSensitivity, "input/zoomSensitivity", 500,
         200},
        {&QmlSettingsService::setCacheLimitGb, &QmlSettingsService::cacheLimitGb, "data/cacheLimitGb", 0, 1},
        {&QmlSettingsService::setCacheLimitGb, &QmlSettingsService::cacheLimitGb, "data/cacheLimitGb", 50, 20},
        {&QmlSettingsService::setAutosaveMinutes, &QmlSettingsService::autosaveMinutes, "data/autosaveMinutes", -3, 0},
        {&QmlSettingsService::setAutosaveMinutes, &QmlSettingsService::autosaveMinutes, "data/autosaveMinutes", 15, 15},
        {&QmlSettingsService::setLightIntensity, &QmlSettingsService::lightIntensity, "render/lightIntensity", 140,
         140},
    };
    for (const IntCase& c : numbers) {
        fendral::test::useFreshSettings();
        QmlSettingsService service;
        c.set(service, c.given);
        EXPECT_EQ(c.get(service), c.stored) << c.key << " given " << c.given;
        EXPECT_EQ(QSettings().value(c.key, c.stored).toInt(), c.stored) << c.key;
    }
}

// Loading follows other rules than setting. "Hand" and -7 come through a load as they are,
// although the setters turn them into "arrow" and 0. Scale and log level are corrected in memory
// only: the getters give 130 and "warn", and the store keeps 150 and "verbose".
TEST_F(SettingsServiceTest, LoadRulesKeepCursorAndAutosaveButClampTheScale)
{
    QSettings store;
    store.setValue("ui/viewportCursor", "Hand");
    store.setValue("data/autosaveMinutes", -7);
    store.setValue("ui/scale", 150);
    store.setValue("log/level", "verbose");
    QmlSettingsService service;
    EXPECT_EQ(service.viewportCursor(), "Hand");
    EXPECT_EQ(service.autosaveMinutes(), -7);
    EXPECT_EQ(service.uiScale(), 130);
    EXPECT_EQ(store.value("ui/scale").toInt(), 150) << "a clamped load is not rewritten";
    EXPECT_EQ(service.logLevel(), "warn");
    EXPECT_EQ(store.value("log/level").toString(), "verbose");
}

// Covers the three situations a lighting value can be in. ambient has only the old key, so 55 is
// copied to render/. warmth has both, so 65 is kept and the old 10 is left alone. diffuse has
// neither, so its default of 70 is written under the new key.
TEST_F(SettingsServiceTest, OldLightingKeysAreCopiedForwardOnce)
{
    QSettings store;
    store.setValue("RenderSettings/ambient", 55);
    store.setValue("RenderSettings/warmth", 10);
    store.setValue("render/warmth", 65);
    QmlSettingsService service;

    EXPECT_EQ(service.ambient(), 55);
    EXPECT_EQ(store.value("render/ambient").toInt(), 55);
    EXPECT_TRUE(store.contains("RenderSettings/ambient")) << "the old key stays";
    EXPECT_EQ(service.warmth(), 65) << "the new key wins";
    EXPECT_EQ(store.value("RenderSettings/warmth").toInt(), 10);
    EXPECT_EQ(service.diffuse(), 70);
    EXPECT_EQ(store.value("render/diffuse").toInt(), 70);
}

TEST_F(SettingsServiceTest, LanguageIsNormalisedAndItsLocaleAppliedBeforeTheSignal)
{
    QmlSettingsService service;
    // Turkish writes a decimal comma, so a point seen by the slot later proves that the English
    // locale was already in force when the signal went out.
    service.setLanguage("tr");
    QString separatorSeenBySlot;
    // Sender and slot live on one thread, so the lambda runs inside the emit and records the
    // default locale of that very moment.
    QObject::connect(&service, &QmlSettingsService::languageChanged,
                     [&separatorSeenBySlot]() { separatorSeenBySlot = QLocale().decimalPoint(); });
    QSignalSpy spy(&service, &QmlSettingsService::languageChanged);

    // Surrounding blanks and upper case are normalised away before the comparison, which makes
    // this a change from "tr" to "en" and gives one signal.
    service.setLanguage("  EN ");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "en");
    EXPECT_EQ(separatorSeenBySlot, ".");
    EXPECT_EQ(QSettings().value("ui/language").toString(), "en");

    // A language that is not accepted does not leave the held one in place: "en" is replaced by
    // "tr", and that is stored too.
    service.setLanguage("de");
    EXPECT_EQ(service.language(), "tr");
    EXPECT_EQ(QSettings().value("ui/language").toString(), "tr");
}

TEST(SettingsServiceLanguage, AChangeReachesEveryOpenWindowAndWhatItsFieldsShow)
{
    // A process can have only one application object. If an earlier test created one that is not a
    // QApplication, the cast gives null and no widget may be built.
    auto* app = qobject_cast<QApplication*>(fendral::test::guiApp());
    if (!app)
        GTEST_SKIP() << "needs a widget application; an earlier test of this process made another";
    fendral::test::useFreshSettings();
    QmlSettingsService service;
    service.setLanguage("en");

    QWidget window;
    auto* field = new QDoubleSpinBox(&window);
    field->setDecimals(1);
    field->setValue(2.5);
    window.show();
    // A second top-level window shows that the new locale is applied to more than one window.
    QWidget secondWindow;
    secondWindow.show();

    // The order matters: two comma languages come first, then English, so the last row also proves
    // that the separator changes back.
    const struct {
        const char* language;
        QLocale::Language expected;
        QLocale::Territory territory;
        const char* shown;
    } cases[] = {{"it", QLocale::Italian, QLocale::Italy, "2,5"},
                 {"tr", QLocale::Turkish, QLocale::Turkey, "2,5"},
                 {"en", QLocale::English, QLocale::UnitedStates, "2.5"}};
    for (const auto& c : cases) {
        service.setLanguage(c.language);
        for (const QWidget* widget : {&window, &secondWindow}) {
            EXPECT_EQ(widget->locale().language(), c.expected) << c.language;
            EXPECT_EQ(widget->locale().territory(), c.territory) << c.language;
        }
        // The value is not set again after the language change, so the new text shows that the
        // field redrew its 2.5 by itself.
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.language;
    }
}

// The flag goes to a store of its own, named by organisation and application, so the default store
// stays without the key. The service built in the last line proves that a load reads it back from
// there.
TEST_F(SettingsServiceTest, ReduceMotionLivesInTheTutorialStore)
{
    QmlSettingsService service;
    service.setReduceMotion(true);
    EXPECT_TRUE(QSettings("Fendral", "Tutorial").value("ui/reduceMotion").toBool());
    EXPECT_FALSE(QSettings().contains("ui/reduceMotion"));
    EXPECT_TRUE(QmlSettingsService().reduceMotion());
}

// The applied scale starts at 100, so the first call changes nothing, the second moves it to 115
// and the third repeats it: one signal for three calls.
TEST_F(SettingsServiceTest, AppliedScaleIsNotStoredAndSignalsOnlyOnChange)
{
    QmlSettingsService service;
    QSignalSpy spy(&service, &QmlSettingsService::uiScaleAppliedChanged);
    service.setUiScaleApplied(100);
    service.setUiScaleApplied(115);
    service.setUiScaleApplied(115);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(service.uiScaleApplied(), 115);
    EXPECT_FALSE(QSettings().contains("ui/scaleApplied"));
}
