#pragma once

#include <QFont>
#include <QString>

class QSettings;
class QSurfaceFormat;

namespace fendral::app {

// The rules start-up applies before the Qt application object exists: the OpenGL surface
// format, the Qt Quick scene graph and render loop, the Quick Controls style and the UI
// scale. The pure rules are separate from the steps that read and write the process
// environment, so each can be checked alone. GUI thread, before QApplication.
namespace startup {

// Wayland: QT_QPA_PLATFORM (trimmed, lower-cased) starts with "wayland" when it is set;
// otherwise WAYLAND_DISPLAY is non-empty or XDG_SESSION_TYPE (trimmed, lower-cased) is
// "wayland".
bool isWaylandSession(const QString& qpaPlatform, const QString& waylandDisplay, const QString& xdgSessionType);
bool isWaylandSession();

// Double buffering, depth 24, stencil 8, swap interval 0 under Wayland and 1 otherwise,
// on top of the 3D view's own default format.
QSurfaceFormat applicationSurfaceFormat(bool wayland);

// The software scene graph: the setting "ui/forceSoftwareSceneGraph" is true, or
// FENDRAL_SCENEGRAPH_BACKEND (trimmed, lower-cased) is "software".
bool useSoftwareSceneGraph(const QString& backendVariable, bool forceSetting);
// Reads both, then selects either the software scene graph or OpenGL with desktop GL.
void applySceneGraphChoice(const QSettings& settings);

// QSG_RENDER_LOOP becomes "basic" when unset or empty.
void applyRenderLoopDefault();

// QT_QUICK_CONTROLS_STYLE and the Quick Controls style and fallback style are "Fusion".
void applyQuickControlsStyle();

// The scale a "ui/scale" value gives: 90..130 inclusive, else 100.
int acceptedUiScale(int settingValue);
// "1.10" for 110.
QString scaleFactorText(int scale);
// Unless QT_SCALE_FACTOR is set, reads "ui/scale" and, when the accepted scale is not 100,
// sets QT_SCALE_FACTOR from it. Returns the applied scale (100 when the variable was set).
int applyUiScaleSetting(const QSettings& settings);

// The application font after a live change of the UI scale, built from the font start-up
// saw: a point size is scaled by newScale / appliedScale, a pixel size likewise, rounded
// and never below 1.
QFont rescaledFont(const QFont& startupFont, int newScale, int appliedScale);

} // namespace startup

} // namespace fendral::app
