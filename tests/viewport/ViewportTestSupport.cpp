/*
 * Starts the Qt application that the viewport tests share and supplies their common tools: default
 * settings, simple actors, the cube's pixel position, saved pictures and a colour measure. The
 * application and the settings behind QmlBridge outlive a single test, so startViewportApp can be
 * called repeatedly and resetViewportSettings undoes what an earlier test changed.
 */
#include "viewport/ViewportTestSupport.h"

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "viewport/NavCube.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QSurfaceFormat>

#include <vtkActor.h>
#include <vtkCubeSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <cstdlib>

using namespace fendral;
using namespace fendral::viewport;

namespace viewport_test {

bool startViewportApp(bool ownPointer)
{
    if (!std::getenv("DISPLAY")) {
        return false;
    }
    // The X server and the default surface format are chosen before the application exists, since
    // it connects to its display when it is created. On later calls ownPointer therefore has no
    // effect.
    if (!QCoreApplication::instance()) {
        if (ownPointer) {
            fendral::test::usePrivateXServer();
        }
        QSurfaceFormat::setDefaultFormat(VtkOpenGLWidget::defaultFormat());
    }
    fendral::test::guiApp(true);
    return true;
}

std::array<int, 2> navCubeCentre(const NavCube& cube, const QSize& device)
{
    // Viewport fractions count y from the bottom, as VTK display positions do. The default
    // viewport in a 640 x 480 view gives (60, 388) after truncation.
    const std::array<double, 4> viewport = cube.currentViewport();
    return {int((viewport[0] + viewport[2]) / 2 * device.width()), int((viewport[1] + viewport[3]) / 2 * device.height())};
}

void resetViewportSettings()
{
    // A test that changes a setting not listed here would pass its value on to the tests after it.
    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    settings->setViewportDarkPlane(true);
    settings->setInvertOrbitX(false);
    settings->setInvertOrbitY(false);
    settings->setInvertZoom(false);
    settings->setOrbitSensitivity(100);
    settings->setZoomSensitivity(100);
    settings->setInputDevice(QStringLiteral("mouse"));
    settings->setShowNavCube(true);
    settings->setShowCornerAxes(false);
    settings->setViewportCursor(QStringLiteral("arrow"));
    settings->setShowPerfHud(false);
    settings->setLightIntensity(75);
    settings->setFillLightRatio(40);
    settings->setWarmth(50);
    settings->setAmbient(30);
    settings->setDiffuse(70);
    settings->setSpecular(15);
    settings->setSpecularPower(40);
    settings->setSsaoEnabled(false);
    settings->setSsaoRadius(15);
    settings->setAntiAliasing(QStringLiteral("fxaa"));
}

vtkSmartPointer<vtkActor> makeSphereActor(double radius, double cx, double cy, double cz)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(radius);
    sphere->SetCenter(cx, cy, cz);
    sphere->SetThetaResolution(48);
    sphere->SetPhiResolution(48);
    // SetInputData hands over the data without a pipeline connection, so the source has to run
    // first or the mapper would get an empty mesh. The source can then go away: the actor keeps
    // the mapper, and the mapper the data.
    sphere->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(sphere->GetOutput());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

vtkSmartPointer<vtkActor> makeBoxActor(const std::array<double, 6>& bounds)
{
    auto box = vtkSmartPointer<vtkCubeSource>::New();
    box->SetBounds(bounds.data());
    // Run by hand for the same reason as the sphere source.
    box->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(box->GetOutput());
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
    // Straight-line distance in RGB, alpha left out: black to white is sqrt(3 * 255 * 255), about
    // 441.7.
    const double dr = qRed(a) - qRed(b);
    const double dg = qGreen(a) - qGreen(b);
    const double db = qBlue(a) - qBlue(b);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace viewport_test
