#pragma once

#include <QImage>
#include <QString>

#include <vtkSmartPointer.h>

#include <array>

class QSize;
class vtkActor;

namespace fendral::viewport {
class NavCube;
} // namespace fendral::viewport

namespace viewport_test {

// The Qt application for viewport tests: the X platform with the 3D view's surface format
// (an X server must be running; the test command starts one). Returns false without
// $DISPLAY, so OpenGL tests skip instead of crashing on the offscreen platform. Tests that
// move the pointer on the X screen ask for a pointer of their own: the process that starts the
// application then runs it on an X server of its own, where tests running beside it do not
// move the pointer.
bool startViewportApp(bool ownPointer = false);

// Puts the viewport settings of QmlBridge back to their defaults (the bridge lives for the
// whole process).
void resetViewportSettings();

// A sphere actor of the radius at the centre.
vtkSmartPointer<vtkActor> makeSphereActor(double radius, double cx = 0.0, double cy = 0.0, double cz = 0.0);

// A box actor filling the bounds (x min, x max, y min, y max, z min, z max).
vtkSmartPointer<vtkActor> makeBoxActor(const std::array<double, 6>& bounds);

// The device pixel at the middle of the navigation cube's viewport in a view of that size.
std::array<int, 2> navCubeCentre(const fendral::viewport::NavCube& cube, const QSize& device);

// Saves the picture as <artifact dir>/<name>.png and returns the path.
QString saveArtifact(const QImage& image, const QString& name);

// Mean colour distance (0..441) between two pixels.
double colourDistance(QRgb a, QRgb b);

} // namespace viewport_test

#define REQUIRE_VIEWPORT_APP()                                                                                         \
    do {                                                                                                               \
        if (!viewport_test::startViewportApp()) {                                                                      \
            GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";                                                 \
        }                                                                                                              \
    } while (false)
