/*
 * Rebuilds each landmark's surface as a cube or sphere of the new size, keeping its centre and its
 * existing polydata object, then stores the size on the handler.
 */
#include "mesh/HeadMarkerSizing.h"

#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"

#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

namespace fendral::mesh {

void setMarkerSize(HeadMarkerHandler& markers, double size)
{
    for (const std::shared_ptr<HeadMarker>& marker : markers.markers) {
        if (!marker || !marker->mesh || !marker->mesh->polyData)
            continue;
        marker->radius = size;
        vtkPolyData* surface = marker->mesh->polyData;
        // The stored position is the fallback for an empty surface, which has no usable centre.
        double centre[3] = {marker->position[0], marker->position[1], marker->position[2]};
        if (surface->GetNumberOfPoints() > 0)
            surface->GetCenter(centre);
        if (marker->shape == Marker::kCube) {
            vtkNew<vtkCubeSource> cube;
            // Edges of 2 * size match the sphere's diameter: size 3 gives edges of 6.
            cube->SetCenter(centre);
            cube->SetXLength(2.0 * size);
            cube->SetYLength(2.0 * size);
            cube->SetZLength(2.0 * size);
            cube->Update();
            // Copied into the existing object, so whatever already refers to it shows the new
            // shape.
            surface->DeepCopy(cube->GetOutput());
        } else {
            vtkNew<vtkSphereSource> sphere;
            sphere->SetCenter(centre);
            sphere->SetRadius(size);
            sphere->SetThetaResolution(16);
            sphere->SetPhiResolution(16);
            sphere->Update();
            surface->DeepCopy(sphere->GetOutput());
        }
        surface->Modified();
    }
    markers.markerRadius = size;
}

} // namespace fendral::mesh
