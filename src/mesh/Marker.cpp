/*
 * Builds the small surfaces markers are drawn with and works out where a marker now stands. The
 * constructor puts the centre into the surface's own points and does not move the actor, so
 * markerWorldPosition takes the centre of those points and then applies the actor's displacement.
 */
#include "mesh/Marker.h"

#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkCubeSource.h>
#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <algorithm>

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
        // The deep copy gives the marker arrays of its own, independent of the source that ends
        // with this block.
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
    // The mesh member is declared ahead of position, radius and shape, so building it in the
    // initialiser list would read them before they are set.
    mesh = std::make_shared<Mesh>(markerSurface(position, radius, shape));
}

Marker::~Marker() = default;

HeadMarker::HeadMarker(double x, double y, double z, double radiusIn, std::int32_t typeIn)
    : Marker(x, y, z, radiusIn, kSphere)
    , type(typeIn)
{ }

bool markerWorldPosition(const Marker* marker, double out[3])
{
    // Without points there are no bounds to take a centre from.
    if (!marker || !marker->mesh || !marker->mesh->polyData || marker->mesh->polyData->GetNumberOfPoints() == 0) {
        return false;
    }
    double bounds[6];
    marker->mesh->polyData->GetBounds(bounds);
    double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
    vtkActor* actor = marker->mesh->actor;
    // A user transform wins and the actor's position is then ignored. Without one, centre (1,0,0)
    // and position (0,5,0) give (1,5,0).
    if (actor && actor->GetUserTransform()) {
        actor->GetUserTransform()->TransformPoint(centre, centre);
    } else if (actor) {
        const double* offset = actor->GetPosition();
        for (int i = 0; i < 3; ++i) {
            centre[i] += offset[i];
        }
    }
    std::copy(centre, centre + 3, out);
    return true;
}

} // namespace fendral::mesh
