/*
 * Checks the decisions taken from settings and environment variables for the start of the
 * interface: scale, scene graph, render loop, controls style, Wayland detection, surface format
 * and font sizes. Some of the functions only compute a value and are tested with tables of input.
 * Others write state that belongs to the whole process, such as environment variables and Qt
 * Quick's backend, and the tests read that state back. Because a variable outlives the test that
 * set it, each test that depends on one sets or clears it first. Settings are kept in ini files in
 * temporary directories, apart from the user's own.
 */
#include "app/startup/StartupEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::app;

namespace {

// The directory is declared before the settings so that it is destroyed after them: QSettings
// writes pending changes in its destructor and needs the folder to be there still.
void applySceneGraphWithForceSetting(bool force)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ui/forceSoftwareSceneGraph"), force);
    startup::applySceneGraphChoice(settings);
}

TEST(StartupUiScale, TheSettingIsAppliedOnlyWithinItsRange)
{
    struct Case {
        int setting;
        int applied;
        const char* factor; // null: QT_SCALE_FACTOR stays unset
    };
    // The range is 90 to 130, both ends included. A value outside falls back to 100 and is not
    // clamped, so 131 gives 100 and not 130. 100 also leaves the variable unset, and other
    // accepted values are written with two decimals, 90 as "0.90".
    const Case cases[] = {{89, 100, nullptr}, {90, 90, "0.90"},   {100, 100, nullptr},
                          {110, 110, "1.10"}, {130, 130, "1.30"}, {131, 100, nullptr}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // A factor already in the environment wins over the setting, so the "0.90" left by the
        // second case would decide the later ones if it were not cleared.
        qunsetenv("QT_SCALE_FACTOR");
        QSettings settings(dir.filePath(QStringLiteral("scale.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ui/scale"), c.setting);
        EXPECT_EQ(startup::applyUiScaleSetting(settings), c.applied) << c.setting;
        if (c.factor)
            EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray(c.factor)) << c.setting;
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) << c.setting;
    }
}

TEST(StartupUiScale, AScaleFactorFromTheEnvironmentWinsAndTheSettingIsNotRead)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("scale.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ui/scale"), 120);
    // 120 lies within the range, so the 100 returned here comes from the variable being present,
    // and the variable itself keeps its "2".
    EXPECT_EQ(startup::applyUiScaleSetting(settings), 100);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
}

TEST(StartupSceneGraph, SoftwareOnlyForTheWordSoftwareOrTheSetting)
{
    // The word is compared without regard to case or surrounding white space, but as a whole, so
    // "softwarex" does not count. The setting is an independent switch and wins even over
    // "opengl".
    EXPECT_TRUE(startup::useSoftwareSceneGraph(QStringLiteral("software"), false));
    EXPECT_TRUE(startup::useSoftwareSceneGraph(QStringLiteral("  SoftWare \t"), false));
    EXPECT_TRUE(startup::useSoftwareSceneGraph(QString(), true));
    EXPECT_TRUE(startup::useSoftwareSceneGraph(QStringLiteral("opengl"), true));
    EXPECT_FALSE(startup::useSoftwareSceneGraph(QStringLiteral("opengl"), false));
    EXPECT_FALSE(startup::useSoftwareSceneGraph(QStringLiteral("softwarex"), false));
    EXPECT_FALSE(startup::useSoftwareSceneGraph(QString(), false));
}

TEST(StartupSceneGraph, TheVariableSwitchesQtQuickToTheSoftwareBackend)
{
    // The spaces and capitals check that the raw value of the variable goes through the same
    // tolerant comparison.
    qputenv("FENDRAL_SCENEGRAPH_BACKEND", " SOFTWARE ");
    applySceneGraphWithForceSetting(false);
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST(StartupSceneGraph, TheSettingSwitchesQtQuickToTheSoftwareBackend)
{
    // With the variable gone, the setting alone has to bring about the switch.
    qunsetenv("FENDRAL_SCENEGRAPH_BACKEND");
    applySceneGraphWithForceSetting(true);
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST(StartupSceneGraph, OtherwiseQtQuickUsesDesktopOpenGL)
{
    qputenv("FENDRAL_SCENEGRAPH_BACKEND", "opengl");
    applySceneGraphWithForceSetting(false);
    EXPECT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_UseDesktopOpenGL));
    EXPECT_NE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST(StartupRenderLoop, BasicOnlyWhenUnsetOrEmpty)
{
    // A null array stands for a variable that does not exist, an empty one for a variable that
    // exists without a value. Both must get the default, while "threaded" below is left alone.
    for (const QByteArray& before : {QByteArray(), QByteArray("")}) {
        if (before.isNull())
            qunsetenv("QSG_RENDER_LOOP");
        else
            qputenv("QSG_RENDER_LOOP", before);
        startup::applyRenderLoopDefault();
        EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), QByteArray("basic"));
    }
    qputenv("QSG_RENDER_LOOP", "threaded");
    startup::applyRenderLoopDefault();
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), QByteArray("threaded"));
}

TEST(StartupQuickControls, TheStyleIsAlwaysFusion)
{
    // Unlike the render loop, a style already present in the environment is overwritten.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    startup::applyQuickControlsStyle();
    EXPECT_EQ(qgetenv("QT_QUICK_CONTROLS_STYLE"), QByteArray("Fusion"));
}

TEST(StartupWayland, TheSessionTestTable)
{
    struct Case {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    // A platform name, when given, decides alone: "xcb" is not Wayland even with a Wayland session
    // type. Only an empty name lets the display variable or the session type decide.
    const Case cases[] = {
        {"wayland-egl", "", "", true}, {" Wayland ", "", "", true}, {"windows", "wayland-0", "wayland", false},
        {"xcb", "", "wayland", false}, {"", "wayland-0", "", true}, {"", "", " Wayland ", true},
        {"", "", "x11", false},        {"", "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startup::isWaylandSession(QString::fromLatin1(c.platform), QString::fromLatin1(c.waylandDisplay),
                                            QString::fromLatin1(c.sessionType)),
                  c.wayland)
            << c.platform << "|" << c.waylandDisplay << "|" << c.sessionType;
    }
}

TEST(StartupWayland, SwapIntervalZeroUnderWaylandOneOtherwise)
{
    for (const bool wayland : {true, false}) {
        const QSurfaceFormat format = startup::applicationSurfaceFormat(wayland);
        EXPECT_EQ(format.swapInterval(), wayland ? 0 : 1);
        EXPECT_EQ(format.swapBehavior(), QSurfaceFormat::DoubleBuffer);
        EXPECT_EQ(format.depthBufferSize(), 24);
        EXPECT_EQ(format.stencilBufferSize(), 8);
    }
}

TEST(StartupFontRescale, PointAndPixelSizesFollowTheLiveScale)
{
    QFont points;
    points.setPointSizeF(9.0);
    // The new scale comes first and the old one second: 9 * 120 / 100 = 10.8, and 9 * 100 / 120 =
    // 7.5.
    EXPECT_DOUBLE_EQ(startup::rescaledFont(points, 120, 100).pointSizeF(), 10.8);
    EXPECT_DOUBLE_EQ(startup::rescaledFont(points, 100, 120).pointSizeF(), 7.5);

    QFont pixels;
    pixels.setPixelSize(10);
    EXPECT_EQ(startup::rescaledFont(pixels, 130, 100).pixelSize(), 13);
    QFont onePixel;
    onePixel.setPixelSize(1);
    // 1 * 90 / 130 is about 0.69. The result must stay at 1, because QFont does not accept a pixel
    // size of 0.
    EXPECT_EQ(startup::rescaledFont(onePixel, 90, 130).pixelSize(), 1);
}

} // namespace
