/*
 * Starts the Qt application for tests that need a real 3D view, or reports false when DISPLAY is
 * not set.
 */
#include "workspace/view/ViewTestSupport.h"

#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <cstdlib>

using namespace fendral;

bool startWorkspaceViewApp()
{
    if (!std::getenv("DISPLAY"))
        return false;
    // The default surface format has to be set before the application is created.
    if (!QCoreApplication::instance())
        QSurfaceFormat::setDefaultFormat(viewport::VtkOpenGLWidget::defaultFormat());
    fendral::test::guiApp(true);
    return true;
}
