#pragma once

// A scan-like ball in a real 3D view, for tests that move the pointer over it on the X screen.

#include "core/geometry/Vec3.h"
#include "geometry/crop/CropTestMeshes.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/ViewCoordinates.h"
#include "support/ScanCorpus.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QPoint>
#include <QPointF>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::test {

// Shows the view at 900 x 700 with a noisy ball of the radius at the origin as the working
// mesh "default", seen from the front (the camera on -Y, +Z up). Returns the view's renderer.
inline vtkRenderer* showNoisyBallFromFront(mesh::MeshModule& module, viewport::VtkWidget& view, double radius)
{
    view.resize(900, 700);
    view.show();
    auto ball = crop_test::icosphere(radius, 5);
    corpus::addScanNoise(ball, 0.2, 0.3, 5);
    module.meshHandler()->setMesh("default", mesh::Mesh(ball));
    view.sceneView()->addProp(module.meshHandler()->getMesh("default")->actor);
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    renderer->GetActiveCamera()->SetPosition(0.0, -220.0, 0.0);
    renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 0.0);
    renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCameraClippingRange();
    return renderer;
}

// Where a world point shows in the view's widget, in its logical pixels.
inline QPoint widgetPointOfWorld(const viewport::VtkWidget& view, const core::Vec3& world)
{
    const core::Vec3 d = mesh::worldToDisplay(view.mainRenderingHandler()->renderer(), world.data());
    const double ratio = view.devicePixelRatioF();
    const double deviceHeight = std::lround(view.height() * ratio);
    return QPointF(d[0] / ratio, (deviceHeight - 1 - d[1]) / ratio).toPoint();
}

} // namespace fendral::test
