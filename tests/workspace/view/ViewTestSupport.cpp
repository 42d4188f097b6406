#include "workspace/view/ViewTestSupport.h"

#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

#include <cstdlib>

using namespace fendral;

namespace {

class FailingOutputWindow : public vtkOutputWindow {
public:
    static FailingOutputWindow* New();
    vtkTypeMacro(FailingOutputWindow, vtkOutputWindow);

    void DisplayErrorText(const char* text) override { ADD_FAILURE() << "VTK error: " << (text ? text : ""); }
    void DisplayWarningText(const char* text) override { ADD_FAILURE() << "VTK warning: " << (text ? text : ""); }
    void DisplayGenericWarningText(const char* text) override
    {
        ADD_FAILURE() << "VTK warning: " << (text ? text : "");
    }
};

vtkStandardNewMacro(FailingOutputWindow);

} // namespace

bool startWorkspaceViewApp()
{
    if (!std::getenv("DISPLAY"))
        return false;
    if (!QCoreApplication::instance()) {
        QSurfaceFormat::setDefaultFormat(viewport::VtkOpenGLWidget::defaultFormat());
        FailingOutputWindow* window = FailingOutputWindow::New();
        vtkOutputWindow::SetInstance(window);
        window->Delete();
    }
    fendral::test::guiApp(true);
    return true;
}
