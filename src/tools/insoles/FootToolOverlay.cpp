/*
 * Small helpers for drawing foot markers and for reaching the view and the working mesh. A marker
 * is sized from the mesh bounds, built as a sphere with its own polydata and wrapped by the
 * general overlay actor. The view and mesh helpers accept missing dependencies and then give null
 * or do nothing. No actor is added to a scene here; that is left to the caller.
 */
#include "tools/insoles/FootToolOverlay.h"

#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/SceneEvents.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::insoles {

const double kFootPointColours[3][3] = {{0.95, 0.3, 0.2}, {0.25, 0.65, 0.95}, {0.25, 0.85, 0.35}};

double footMarkerDiameter(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return 4.0;
    }
    double b[6];
    mesh->GetBounds(b);
    // Bounds of 300 by 400 by 0 have a diagonal of 500, which gives a marker 10 across.
    const double diagonal =
        std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    return diagonal > 1e-6 ? 0.02 * diagonal : 4.0;
}

vtkSmartPointer<vtkActor> footOverlayActor(vtkPolyData* poly, const double colour[3], double opacity)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(poly);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->GetProperty()->SetOpacity(opacity);
    actor->PickableOff();
    return actor;
}

vtkSmartPointer<vtkActor> footMarkerActor(const core::Vec3& centre, double diameter, const double colour[3])
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(centre[0], centre[1], centre[2]);
    source->SetRadius(diameter / 2.0);
    source->SetThetaResolution(24);
    source->SetPhiResolution(24);
    source->Update();
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    // The copy detaches the marker from the sphere source, which ends with this function.
    poly->DeepCopy(source->GetOutput());
    return footOverlayActor(poly, colour, 1.0);
}

std::optional<core::Vec3> footMeshCentroid(vtkPolyData* mesh, vtkIdType stride)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0) {
        return std::nullopt;
    }
    core::Vec3 sum{};
    vtkIdType count = 0;
    // A stride below 1 is raised to 1, because 0 would never advance. Ten points at stride 4
    // average points 0, 4 and 8; point 0 is counted in any case, so the division below has a count
    // of at least 1.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += std::max<vtkIdType>(stride, 1)) {
        const double* p = mesh->GetPoint(i);
        sum = sum + core::Vec3{p[0], p[1], p[2]};
        ++count;
    }
    return sum * (1.0 / static_cast<double>(count));
}

vtkRenderer* footRenderer(const FootToolDeps& deps)
{
    return deps.mainRenderer ? deps.mainRenderer() : nullptr;
}

void renderFootView(const FootToolDeps& deps)
{
    // A direct render is preferred; the event is the way out when there is no scene view.
    if (deps.sceneView) {
        deps.sceneView->render();
    } else if (deps.bus) {
        deps.bus->publish(mesh::RenderRequestedEvent{});
    }
}

vtkPolyData* footWorkingPolyData(const FootToolDeps& deps)
{
    mesh::Mesh* working = findWorkingMesh(deps.meshModule);
    return working ? working->polyData.Get() : nullptr;
}

} // namespace fendral::tools::insoles
