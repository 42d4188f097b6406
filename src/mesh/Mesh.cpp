/*
 * Joins a surface, a mapper and an actor into one drawable unit and copies such units. The short
 * constructors delegate to the one that replaces nulls, while the copy constructor makes new VTK
 * objects and transfers content and settings. Each path gives the mapper the same polydata the
 * member holds.
 */
#include "mesh/Mesh.h"

#include "mesh/Attachment.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace fendral::mesh {

Mesh::Mesh(vtkSmartPointer<vtkPolyData> polyDataIn, vtkSmartPointer<vtkPolyDataMapper> mapperIn,
           vtkSmartPointer<vtkActor> actorIn)
    : polyData(polyDataIn ? polyDataIn : vtkSmartPointer<vtkPolyData>::New())
    , mapper(mapperIn ? mapperIn : vtkSmartPointer<vtkPolyDataMapper>::New())
    , actor(actorIn ? actorIn : vtkSmartPointer<vtkActor>::New())
{
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
}

Mesh::Mesh(vtkSmartPointer<vtkPolyData> polyDataIn)
    : Mesh(std::move(polyDataIn), nullptr, nullptr)
{ }

Mesh::Mesh()
    : Mesh(nullptr, nullptr, nullptr)
{ }

// The carried crossing count stays usable, because the deep-copied surface has the same
// fingerprint as its source.
Mesh::Mesh(const Mesh& other)
    : polyData(vtkSmartPointer<vtkPolyData>::New())
    , mapper(vtkSmartPointer<vtkPolyDataMapper>::New())
    , actor(vtkSmartPointer<vtkActor>::New())
    , volumeApplied(other.volumeApplied)
    , builtWall(other.builtWall)
    , crossings(other.crossings)
{
    if (other.polyData) {
        polyData->DeepCopy(other.polyData);
    }
    mapper->SetInputData(polyData);
    if (other.mapper) {
        mapper->SetScalarVisibility(other.mapper->GetScalarVisibility());
        mapper->SetColorMode(other.mapper->GetColorMode());
        mapper->SetScalarMode(other.mapper->GetScalarMode());
    }
    actor->SetMapper(mapper);
    if (other.actor) {
        // Copying the property's values, not its pointer, lets the copy be recoloured without
        // changing the source.
        actor->GetProperty()->DeepCopy(other.actor->GetProperty());
        actor->SetPosition(other.actor->GetPosition());
        actor->SetOrientation(other.actor->GetOrientation());
        actor->SetScale(other.actor->GetScale());
    }
}

Mesh::~Mesh() = default;

void Mesh::setPolyData(vtkSmartPointer<vtkPolyData> newPolyData)
{
    // Both steps are needed: with the member alone changed, the mapper would go on drawing the old
    // surface. The crossings are kept, and their fingerprint decides at use whether they still
    // hold.
    polyData = std::move(newPolyData);
    mapper->SetInputData(polyData);
}

} // namespace fendral::mesh
