#include "mesh/Marker.h"

#include "mesh/Mesh.h"

#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

namespace fendral::mesh {

namespace {

vtkSmartPointer<vtkPolyData> markerSurface(const double centre[3], double radius, std::int32_t shape)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    if (shape == Marker::kCube) {
        auto cube = vtkSmartPointer<vtkCubeSource>::New();
        cube->SetCenter(centre[0], centre[1], centre[2]);
        cube->SetXLength(2.0 * radius);
        cube->SetYLength(2.0 * radius);
        cube->SetZLength(2.0 * radius);
        cube->Update();
        surface->DeepCopy(cube->GetOutput());
    } else {
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetCenter(centre[0], centre[1], centre[2]);
        sphere->SetRadius(radius);
        sphere->SetThetaResolution(16);
        sphere->SetPhiResolution(16);
        sphere->Update();
        surface->DeepCopy(sphere->GetOutput());
    }
    return surface;
}

} // namespace

Marker::Marker(double x, double y, double z, double radiusIn, std::int32_t shapeIn)
    : position{x, y, z}
    , radius(radiusIn)
    , shape(shapeIn)
{
    mesh = std::make_shared<Mesh>(markerSurface(position, radius, shape));
}

Marker::~Marker() = default;

HeadMarker::HeadMarker(double x, double y, double z, double radiusIn, std::int32_t typeIn)
    : Marker(x, y, z, radiusIn, kSphere)
    , type(typeIn)
{ }

} // namespace fendral::mesh
