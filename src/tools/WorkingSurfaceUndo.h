#pragma once

#include "mesh/SameSurfaceParts.h"
#include "mesh/SurfaceDifference.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <optional>

class vtkCellData;
class vtkFieldData;
class vtkPointData;
class vtkPoints;
class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools {

// What a whole-surface edit keeps to move the working mesh between the surface before it and
// the surface after it, without copying either.
//
// install() puts the new surface on the mesh and keeps the one it replaced. When both have
// the same cells (smoothing, sculpting, moving points), only the replaced points and those
// of its point, cell and field data that differ are kept: the cells live once, in the surface
// shown. When the cells differ but the two surfaces share all but a small middle run of
// their points and of each kind of cell (a repair that takes out or adds a few triangles),
// only what the replaced surface has between those runs is kept (mesh::SurfaceDifference),
// at most a quarter of the surface. Otherwise the replaced surface is kept whole. undo() and
// redo() exchange what is shown with what is kept, so each state is held exactly once and is
// restored bit for bit.
//
// Nothing kept is shared with the surface shown, so tools that edit the shown surface in
// place cannot change a kept state. A kept difference rebuilds the other surface from the
// shown one's unchanged runs, so once the shown points or data were changed in place outside
// the history its undo and redo are refused rather than mixing the two. Costs:
// install compares the two surfaces (one pass over them); undo and redo are O(1) apart from
// the mesh's own re-render, except for a kept middle run, whose exchange builds the changed
// arrays of the other surface anew (the shown ones are freed, and given back to the system,
// once it is installed). GUI thread only.
class WorkingSurfaceUndo {
public:
    // Installs `after` (taken, not copied) as installWorkingSurface does and keeps the surface
    // it replaced; a previous state is forgotten. Nothing happens for a null surface.
    void install(mesh::Mesh& mesh, vtkSmartPointer<vtkPolyData> after, fendral::mesh::ISceneView* sceneView,
                 core::EventBus* bus);
    // Shows the surface from before install(). False, with the mesh untouched, when nothing is
    // kept, the before surface is already shown, or the surface shown no longer has the point
    // and cell counts of the edit's result (it was replaced outside the history).
    bool undo(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus);
    // Shows the result of install() again; false as for undo().
    bool redo(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus);

    bool holdsState() const;
    // True while install()'s result is shown (after install and redo).
    bool showsResult() const { return showsResult_; }
    // True when only points (and changed data) are kept, the cells being the shown surface's.
    bool keepsPointsOnly() const;
    // True when only the other surface's middle runs of points and cells are kept.
    bool keepsDifferenceOnly() const { return difference_.has_value(); }
    // Bytes of the VTK data kept.
    std::size_t bytes() const;
    void clear();

private:
    bool exchange(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus);

    bool showsResult_ = false;
    // The other surface whole, when the cells differ.
    vtkSmartPointer<vtkPolyData> surface_;
    // Or what the other surface has where the two differ, when that is little.
    std::optional<mesh::SurfaceDifference> difference_;
    // Or the other state's points, with its point, cell and field data where they differ
    // from the shown surface's (null: the same).
    vtkSmartPointer<vtkPoints> points_;
    vtkSmartPointer<vtkPointData> pointData_;
    vtkSmartPointer<vtkCellData> cellData_;
    vtkSmartPointer<vtkFieldData> fieldData_;
    // Counts of the surface shown while the points are kept, to see it was not replaced.
    long long shownPoints_ = 0;
    long long shownCells_ = 0;
};

using mesh::haveSameCells;

} // namespace fendral::tools
