#include "workspace/view/ViewTestSupport.h"

#include "support/TestEnvironment.h"
#include "support/VtkMessageWatch.h"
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
    if (!QCoreApplication::instance()) {
        QSurfaceFormat::setDefaultFormat(viewport::VtkOpenGLWidget::defaultFormat());
    }
    // A view test fails on VTK's warnings as well as its errors, for the rest of the program.
    static const fendral::test::VtkWarningsFail warningsFail;
    fendral::test::guiApp(true);
    return true;
}
