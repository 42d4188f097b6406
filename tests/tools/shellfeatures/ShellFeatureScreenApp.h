#pragma once

// Start-up of the helmet shell feature tests that take pictures of a real 3D view from the
// X screen.

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <cstdlib>

namespace fendral::test {

// False without an X display (the caller skips); otherwise the GUI application runs on a
// private X server with the 3D view's surface format.
inline bool startShellFeatureScreenApp()
{
    if (!std::getenv("DISPLAY")) {
        return false;
    }
    if (!QCoreApplication::instance()) {
        usePrivateXServer();
        QSurfaceFormat::setDefaultFormat(viewport::VtkOpenGLWidget::defaultFormat());
    }
    guiApp(true);
    return true;
}

} // namespace fendral::test
