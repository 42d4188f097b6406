/*
 * Builds line segments and parallelograms from VTK sources and files them by name or key. The set
 * methods give a fresh source its points, run it, hand its output to the mesh and mapper, and
 * store the object only when it is complete, replacing an earlier entry.
 */
#include "mesh/LineAndPlane.h"

#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"

#include <vtkLineSource.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::mesh {

Line::Line()
    : mesh(std::make_shared<Mesh>())
    , source(vtkSmartPointer<vtkLineSource>::New())
{ }

Plane::Plane()
    : mesh(std::make_shared<Mesh>())
    , source(vtkSmartPointer<vtkPlaneSource>::New())
{ }

void LineHandler::setLine(const std::string& name, const std::array<double, 3>& point1,
                          const std::array<double, 3>& point2)
{
    auto line = std::make_shared<Line>();
    line->source->SetPoint1(point1.data());
    line->source->SetPoint2(point2.data());
    // The source makes its geometry here; without this the output taken next would still be empty.
    line->source->Update();
    line->mesh->polyData = line->source->GetOutput();
    line->mesh->mapper->SetInputData(line->mesh->polyData);
    lines[name] = std::move(line);
}

std::shared_ptr<Line> LineHandler::findLine(const std::string& name) const
{
    auto found = lines.find(name);
    return found != lines.end() ? found->second : nullptr;
}

// The fourth corner is point1 + point2 - origin: origin (0,0,0), point1 (2,0,0) and point2 (0,1,0)
// put it at (2,1,0).
void PlaneHandler::setPlane(std::int32_t key, const std::array<double, 3>& origin, const std::array<double, 3>& point1,
                            const std::array<double, 3>& point2)
{
    auto plane = std::make_shared<Plane>();
    plane->source->SetOrigin(origin[0], origin[1], origin[2]);
    plane->source->SetPoint1(point1[0], point1[1], point1[2]);
    plane->source->SetPoint2(point2[0], point2[1], point2[2]);
    plane->source->Update();
    plane->mesh->polyData = plane->source->GetOutput();
    plane->mesh->mapper->SetInputData(plane->mesh->polyData);
    planes[key] = std::move(plane);
}

} // namespace fendral::mesh
