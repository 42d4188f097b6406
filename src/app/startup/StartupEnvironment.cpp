/*
 * Settles the graphics, style and scale choices that Qt reads while it starts, partly through
 * environment variables and partly through static Qt setters. Functions taking plain values
 * decide, and the apply functions feed them settings and variables and carry out the result. The
 * scale returned at start-up is the base from which a later font change is computed.
 */
#include "app/startup/StartupEnvironment.h"

#include "viewport/VtkOpenGLWidget.h"

#include <QCoreApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace fendral::app {

namespace startup {

bool isWaylandSession(const QString& qpaPlatform, const QString& waylandDisplay, const QString& xdgSessionType)
{
    const QString platform = qpaPlatform.trimmed().toLower();
    // A platform named explicitly decides alone: "xcb" gives false even when WAYLAND_DISPLAY is
    // set.
    if (!platform.isEmpty())
        return platform.startsWith(QLatin1String("wayland"));
    if (!waylandDisplay.isEmpty())
        return true;
    return xdgSessionType.trimmed().toLower() == QLatin1String("wayland");
}

bool isWaylandSession()
{
    return isWaylandSession(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                            qEnvironmentVariable("XDG_SESSION_TYPE"));
}

QSurfaceFormat applicationSurfaceFormat(bool wayland)
{
    QSurfaceFormat format = viewport::VtkOpenGLWidget::defaultFormat();
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // With interval 1 a buffer swap waits for the vertical refresh; with 0 it does not.
    format.setSwapInterval(wayland ? 0 : 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

bool useSoftwareSceneGraph(const QString& backendVariable, bool forceSetting)
{
    return forceSetting || backendVariable.trimmed().toLower() == QLatin1String("software");
}

void applySceneGraphChoice(const QSettings& settings)
{
    const bool force = settings.value(QStringLiteral("ui/forceSoftwareSceneGraph"), false).toBool();
    if (useSoftwareSceneGraph(qEnvironmentVariable("FENDRAL_SCENEGRAPH_BACKEND"), force)) {
        // Qt takes the scene graph choice only before the first QQuickWindow exists; the return
        // leaves the OpenGL settings below untouched.
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
        return;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
}

void applyRenderLoopDefault()
{
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
}

void applyQuickControlsStyle()
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));
}

int acceptedUiScale(int settingValue)
{
    // Values outside the range are not clamped: 140 gives 100, not 130, and so does text that
    // toInt() turns into 0.
    return settingValue >= 90 && settingValue <= 130 ? settingValue : 100;
}

QString scaleFactorText(int scale)
{
    return QString::number(scale / 100.0, 'f', 2);
}

int applyUiScaleSetting(const QSettings& settings)
{
    // A factor from the environment wins over the setting; 100 then means that nothing was applied
    // here.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return 100;
    const int scale = acceptedUiScale(settings.value(QStringLiteral("ui/scale"), 100).toInt());
    if (scale != 100)
        qputenv("QT_SCALE_FACTOR", scaleFactorText(scale).toLatin1());
    return scale;
}

QFont rescaledFont(const QFont& startupFont, int newScale, int appliedScale)
{
    // Starting from the start-up font keeps repeated changes from compounding. Qt already draws at
    // appliedScale, so only the ratio is added: 10 pt with 100 applied and 110 wanted gives 11 pt.
    QFont font = startupFont;
    if (appliedScale <= 0)
        return font;
    const double ratio = double(newScale) / double(appliedScale);
    // QFont reports -1 for the unit it was not set in, so exactly the unit in use is scaled.
    if (startupFont.pointSizeF() > 0.0)
        font.setPointSizeF(startupFont.pointSizeF() * ratio);
    else if (startupFont.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(startupFont.pixelSize() * ratio))));
    return font;
}

} // namespace startup

} // namespace fendral::app
