#pragma once

// The application the report-view tests render in: a GUI application on a private X server
// with the 3D view's surface format. False without an X display ($DISPLAY).

#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <cstdlib>

namespace fendral::test {

inline bool reportViewTestApp()
{
    if (!std::getenv("DISPLAY"))
        return false;
    if (!QCoreApplication::instance()) {
        usePrivateXServer();
        QSurfaceFormat::setDefaultFormat(viewport::VtkOpenGLWidget::defaultFormat());
    }
    guiApp(true);
    return true;
}

} // namespace fendral::test
