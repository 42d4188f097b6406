#pragma once

#include "mesh/IMeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "mesh/PickLocators.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class vtkActor;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;
class vtkStaticCellLocator;

namespace fendral::mesh {

class Mesh;

// The named meshes of a workspace. "default" is the working mesh every tool edits; the
// helmet design keeps its layers beside it. setMesh stores a deep copy (so it costs a
// full copy: once per replacement, never per frame); shareMesh stores a surface uncopied.
// The two pickers keep one cell locator each, rebuilt only when the picked surface
// changed. GUI thread only.
class MeshHandler : public IMeshHandler {
public:
    using MeshMap = std::map<std::string, std::shared_ptr<Mesh>>;

    MeshHandler();
    ~MeshHandler() override;

    // The stored mesh, or null when the name is absent ("default" before the first load).
    Mesh* getMesh(const std::string& name) const;
    // Stores a deep copy under the name; callers showing the mesh take its actor back
    // from getMesh afterwards.
    void setMesh(const std::string& name, const Mesh& mesh);
    // Stores the surface itself under the name, with a mapper and actor of its own, and
    // returns the stored mesh: no copy, for a surface the caller keeps unchanged as its
    // record (a history's snapshot). Whatever changes that mesh later gives it a new polydata
    // (setPolyData, or setMesh again) instead of editing the shared one.
    Mesh* shareMesh(const std::string& name, vtkSmartPointer<vtkPolyData> surface);
    std::size_t removeMesh(const std::string& name);
    // In name order (plain byte comparison).
    const MeshMap& meshes() const { return meshes_; }

    // Picks among every pickable prop; a hit only when this mesh's actor is the one picked.
    MeshPickResult pickPoint(const Mesh* mesh, double x, double y, vtkRenderer* renderer);
    // Picks on this mesh's actor alone, whatever lies in front of it: the first point of the
    // surface on the view ray through (x, y) between the clipping planes (a ray query of its
    // locator, a fraction of a millisecond on a million triangles once the locator stands).
    // No hit for a hidden or unpickable actor.
    MeshPickResult pickPointOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer);
    // Whether pickPointOnMesh has a locator made for this polydata as it is now.
    bool hasPickLocatorFor(vtkPolyData* polyData) const;
    // Gives pickPointOnMesh a cell locator built elsewhere (normally on a worker, over a copy
    // with the same geometry) for this polydata as it is now. Nothing for an empty polydata
    // or a null locator.
    void adoptPickLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator);
    // The locator pickPointOnMesh uses now, or null.
    vtkStaticCellLocator* pickLocator() const { return rayLocator_.locator(); }

private:
    MeshMap meshes_;
    SurfaceRayLocator rayLocator_;
    vtkSmartPointer<vtkCellPicker> freePicker_;
    StampedPickLocator freeLocator_;
};

} // namespace fendral::mesh
