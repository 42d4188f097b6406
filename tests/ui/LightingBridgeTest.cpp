/*
 * Checks the object that holds the lighting values for the settings panel: which signals a change
 * emits, in what order, and what a bulk update carries. A setter emits its own signal and then
 * settingsChanged, while setAll and resetToDefaults announce every lighting value first and
 * settingsChanged once at the end. The last test loads the real QML panel against a bridge and
 * follows values in both directions.
 */
#include "ui/LightingBridge.h"

#include "support/TestEnvironment.h"
#include "ui/QmlModules.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <utility>

using namespace fendral;
using namespace fendral::ui;

namespace {

// The order is part of the expectation: the lists are compared element by element with the
// emission order of a bulk update.
const QStringList kLightingSignals = {"lightIntensityChanged", "fillLightRatioChanged", "warmthChanged",
                                      "ambientChanged",        "diffuseChanged",        "specularChanged",
                                      "specularPowerChanged",  "ssaoEnabledChanged",    "ssaoRadiusChanged"};

// Names of the bridge's argument-less signals in the order they were emitted.
std::shared_ptr<QStringList> recordSignals(LightingBridge& bridge)
{
    // Each connected lambda holds a copy of the pointer, so the list lives as long as the
    // connections do, even if the caller drops its own.
    auto order = std::make_shared<QStringList>();
    // darkModeChanged is recorded although no bulk update is expected to emit it; a stray emission
    // would then show up as an extra name. panelHeightChanged carries an argument and does not fit
    // this pointer type.
    const std::pair<void (LightingBridge::*)(), const char*> all[] = {
        {&LightingBridge::lightIntensityChanged, "lightIntensityChanged"},
        {&LightingBridge::fillLightRatioChanged, "fillLightRatioChanged"},
        {&LightingBridge::warmthChanged, "warmthChanged"},
        {&LightingBridge::ambientChanged, "ambientChanged"},
        {&LightingBridge::diffuseChanged, "diffuseChanged"},
        {&LightingBridge::specularChanged, "specularChanged"},
        {&LightingBridge::specularPowerChanged, "specularPowerChanged"},
        {&LightingBridge::ssaoEnabledChanged, "ssaoEnabledChanged"},
        {&LightingBridge::ssaoRadiusChanged, "ssaoRadiusChanged"},
        {&LightingBridge::darkModeChanged, "darkModeChanged"},
        {&LightingBridge::settingsChanged, "settingsChanged"},
    };
    for (const auto& [signal, name] : all)
        QObject::connect(&bridge, signal, [order, name = QString::fromLatin1(name)] { order->append(name); });
    return order;
}

} // namespace

TEST(LightingBridge, ASetterAnnouncesOnlyARealChangeThenSettingsChanged)
{
    LightingBridge bridge;
    QStringList order;
    QObject::connect(&bridge, &LightingBridge::ambientChanged, [&] { order << "ambient"; });
    QObject::connect(&bridge, &LightingBridge::settingsChanged, [&] { order << "settings"; });

    bridge.setAmbient(30);
    EXPECT_TRUE(order.isEmpty()) << "30 is already held";
    bridge.setAmbient(31);
    EXPECT_EQ(order, (QStringList{"ambient", "settings"}));
    EXPECT_EQ(bridge.ambient(), 31);
}

TEST(LightingBridge, OutOfScaleValuesAreKeptAsGiven)
{
    LightingBridge bridge;
    // The setters do not clamp, so a caller that needs a value within the scale has to limit it
    // itself.
    bridge.setLightIntensity(150);
    bridge.setSsaoRadius(-5);
    EXPECT_EQ(bridge.lightIntensity(), 150);
    EXPECT_EQ(bridge.settings().ssaoRadius, -5);
}

TEST(LightingBridge, ResetAndSetAllAnnounceEveryValueInOrderEvenWithoutChange)
{
    LightingBridge bridge;
    const std::shared_ptr<QStringList> order = recordSignals(bridge);
    const QStringList expected = kLightingSignals + QStringList{"settingsChanged"};

    bridge.resetToDefaults();
    EXPECT_EQ(*order, expected) << "already at the defaults, still announced";

    // Fields not set here keep the record's defaults, which is why ambient is expected back as 30.
    RenderSettings record;
    record.lightIntensity = 10;
    record.ssaoEnabled = true;
    record.specularPower = 99;
    record.reserved = 80;
    // The ten names from the reset above are still in the list.
    order->clear();
    bridge.setAll(record);
    EXPECT_EQ(*order, expected);

    const RenderSettings back = bridge.settings();
    EXPECT_EQ(back.lightIntensity, 10);
    EXPECT_TRUE(back.ssaoEnabled);
    EXPECT_EQ(back.specularPower, 99);
    EXPECT_EQ(back.ambient, 30);
    EXPECT_EQ(back.reserved, 50) << "the tenth field is not carried";

    // Set before the reset so that a reset which touched the theme would switch it back off.
    bridge.setDarkMode(true);
    bridge.resetToDefaults();
    EXPECT_TRUE(bridge.darkMode()) << "reset leaves the theme alone";
    EXPECT_EQ(bridge.settings().lightIntensity, 75);
}

TEST(LightingBridge, ThemeAndHeightNeverReLightTheView)
{
    LightingBridge bridge;
    QSignalSpy settings(&bridge, &LightingBridge::settingsChanged);
    QSignalSpy dark(&bridge, &LightingBridge::darkModeChanged);
    QSignalSpy height(&bridge, &LightingBridge::panelHeightChanged);
    bridge.setDarkMode(true);
    // The repeated call changes nothing and must stay silent, so the spy below counts one signal,
    // not two.
    bridge.setDarkMode(true);
    bridge.notifyPanelHeight(320);
    EXPECT_EQ(dark.count(), 1);
    ASSERT_EQ(height.count(), 1);
    EXPECT_EQ(height.at(0).at(0).toInt(), 320);
    EXPECT_EQ(settings.count(), 0);
}

TEST(LightingBridge, PanelWritesUserMovesAndFollowsTheBridgeWithoutEcho)
{
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    QStringList messages;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it
    // reaches the local list through this static pointer, which is set anew on each run.
    static QStringList* sink = nullptr;
    sink = &messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            // QML binding and type errors arrive as warnings, so everything above debug and info
            // level is collected and must be empty at the end.
            if (type != QtDebugMsg && type != QtInfoMsg)
                sink->append(m);
        });

    // Declaration order matters: locals are destroyed in reverse, so the panel goes first, then
    // the engine, and the bridge they refer to goes last.
    LightingBridge bridge;
    QQmlEngine engine;
    fendral::ui::installQmlContext(&engine);
    // Has to be set before create(), since the panel's bindings look up "backend" while it is
    // being built.
    engine.rootContext()->setContextProperty("backend", &bridge);
    QQmlComponent component(&engine, QUrl("qrc:/src/ui/components/tools/LightingSettingsPanel.qml"));
    std::unique_ptr<QObject> panel(component.create());
    ASSERT_NE(panel, nullptr) << component.errorString().toStdString();

    QSignalSpy settings(&bridge, &LightingBridge::settingsChanged);
    QObject* ambient = panel->findChild<QObject*>("ambientSlider");
    QObject* radius = panel->findChild<QObject*>("ssaoRadiusSlider");
    ASSERT_NE(ambient, nullptr);
    ASSERT_NE(radius, nullptr);
    EXPECT_DOUBLE_EQ(ambient->property("value").toDouble(), 30.0);
    EXPECT_FALSE(radius->property("enabled").toBool()) << "the radius waits for ambient occlusion";

    // Setting the property alone does not count as a user move; emitting moved afterwards stands
    // in for the drag. The bridge then holds the whole number 42.
    ambient->setProperty("value", 42.4);
    QMetaObject::invokeMethod(ambient, "moved");
    EXPECT_EQ(bridge.ambient(), 42);
    EXPECT_EQ(settings.count(), 1);

    bridge.setAll(RenderSettings{});
    EXPECT_DOUBLE_EQ(ambient->property("value").toDouble(), 30.0);
    // One signal came from the move and one from setAll.
    EXPECT_EQ(settings.count(), 2) << "values pushed into the sliders are not written back";

    bridge.setSsaoEnabled(true);
    EXPECT_TRUE(radius->property("enabled").toBool());
    QObject* reset = panel->findChild<QObject*>("resetToDefaultsButton");
    ASSERT_NE(reset, nullptr);
    QMetaObject::invokeMethod(reset, "clicked");
    EXPECT_FALSE(bridge.ssaoEnabled());

    // From here messages go to the previous handler, so anything printed while the panel and
    // engine are destroyed is not collected.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}
