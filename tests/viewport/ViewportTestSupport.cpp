#include "viewport/ViewportTestSupport.h"

#include "infrastructure/diagnostics/VtkErrorFunnel.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <cstdlib>

namespace {

// Every viewport test fails on any VTK error or warning; the text still reaches the log.
class FailingVtkOutputWindow : public infrastructure::diagnostics::VtkErrorFunnel {
public:
    static FailingVtkOutputWindow* New();
    vtkTypeMacro(FailingVtkOutputWindow, infrastructure::diagnostics::VtkErrorFunnel);

    void DisplayErrorText(const char* text) override
    {
        ADD_FAILURE() << "VTK error: " << (text ? text : "");
        VtkErrorFunnel::DisplayErrorText(text);
    }
    void DisplayWarningText(const char* text) override
    {
        ADD_FAILURE() << "VTK warning: " << (text ? text : "");
        VtkErrorFunnel::DisplayWarningText(text);
    }
    void DisplayGenericWarningText(const char* text) override
    {
        ADD_FAILURE() << "VTK warning: " << (text ? text : "");
        VtkErrorFunnel::DisplayGenericWarningText(text);
    }
};

vtkStandardNewMacro(FailingVtkOutputWindow);

const bool g_vtkOutputGuarded = []() {
    FailingVtkOutputWindow* window = FailingVtkOutputWindow::New();
    vtkOutputWindow::SetInstance(window);
    window->Delete();
    return true;
}();

} // namespace

namespace viewport_test {

bool startViewportApp()
{
    if (!std::getenv("DISPLAY")) {
        return false;
    }
    if (!QCoreApplication::instance()) {
        QSurfaceFormat::setDefaultFormat(VtkOpenGLWidget::defaultFormat());
    }
    fendral::test::guiApp(true);
    return true;
}

void resetViewportSettings()
{
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setViewportDarkPlane(true);
    bridge->setInvertOrbitX(false);
    bridge->setInvertOrbitY(false);
    bridge->setInvertZoom(false);
    bridge->setOrbitSensitivity(100);
    bridge->setZoomSensitivity(100);
    bridge->setInputDevice(QStringLiteral("mouse"));
    bridge->setShowNavCube(true);
    bridge->setShowCornerAxes(false);
    bridge->setViewportCursor(QStringLiteral("arrow"));
    bridge->setShowPerfHud(false);
    bridge->setLightIntensity(75);
    bridge->setFillLightRatio(40);
    bridge->setWarmth(50);
    bridge->setAmbient(30);
    bridge->setDiffuse(70);
    bridge->setSpecular(15);
    bridge->setSpecularPower(40);
    bridge->setSsaoEnabled(false);
    bridge->setSsaoRadius(15);
    bridge->setAntiAliasing(QStringLiteral("fxaa"));
}

vtkSmartPointer<vtkActor> makeSphereActor(double radius, double cx, double cy, double cz)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(radius);
    sphere->SetCenter(cx, cy, cz);
    sphere->SetThetaResolution(48);
    sphere->SetPhiResolution(48);
    sphere->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(sphere->GetOutput());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

QString saveArtifact(const QImage& image, const QString& name)
{
    const QString path = QDir(fendral::test::artifactDir()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

double colourDistance(QRgb a, QRgb b)
{
    const double dr = qRed(a) - qRed(b);
    const double dg = qGreen(a) - qGreen(b);
    const double db = qBlue(a) - qBlue(b);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace viewport_test
