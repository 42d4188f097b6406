/*
 * Keeps one exchangeable state beside the surface on screen. install compares the old and new
 * surfaces and picks the cheapest form to keep: points with changed data, a difference, or the
 * whole old surface. undo and redo both go through exchange, which swaps shown and kept, and
 * showsResult_ tells which side is on screen. Sharing is detected by collecting the addresses of
 * the VTK arrays, since two polydata objects can point to the same buffers.
 */
#include "tools/WorkingSurfaceUndo.h"

#include "mesh/Mesh.h"
#include "mesh/SameSurfaceParts.h"
#include "tools/FreedMemory.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkAbstractArray.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <initializer_list>
#include <unordered_set>
#include <utility>

namespace fendral::tools {

namespace {

using Buffers = std::unordered_set<const vtkObject*>;

// Asks for abstract arrays, so string arrays are collected as well as numeric ones. Null data adds
// nothing.
void addBuffers(Buffers& buffers, vtkFieldData* data)
{
    for (int i = 0; data && i < data->GetNumberOfArrays(); ++i) {
        if (vtkAbstractArray* array = data->GetAbstractArray(i)) {
            buffers.insert(array);
        }
    }
}

void addBuffers(Buffers& buffers, vtkPoints* points)
{
    if (points && points->GetData()) {
        buffers.insert(points->GetData());
    }
}

// The set holds bare addresses without owning them, so it is valid only while the surface keeps
// its arrays.
Buffers buffersOf(vtkPolyData* surface)
{
    Buffers buffers;
    if (!surface) {
        return buffers;
    }
    addBuffers(buffers, surface->GetPoints());
    for (vtkCellArray* cells : {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()}) {
        // An empty cell array has no content that an edit could carry across, so it does not count
        // as shared.
        if (cells && cells->GetNumberOfCells() > 0) {
            buffers.insert(cells->GetOffsetsArray());
            buffers.insert(cells->GetConnectivityArray());
        }
    }
    addBuffers(buffers, surface->GetPointData());
    addBuffers(buffers, surface->GetCellData());
    addBuffers(buffers, surface->GetFieldData());
    return buffers;
}

// Compares addresses, not values: equal numbers in separate arrays are not shared.
bool anyShared(const Buffers& kept, const Buffers& shown)
{
    for (const vtkObject* buffer : kept) {
        if (shown.count(buffer) > 0) {
            return true;
        }
    }
    return false;
}

// The container is new but its arrays are shared with the source. A null source gives an empty
// container, not null, because a null member here means that the data is the same on both sides.
template <typename Data> vtkSmartPointer<Data> shallowDataCopy(vtkFieldData* source)
{
    auto copy = vtkSmartPointer<Data>::New();
    if (source) {
        copy->ShallowCopy(source);
    }
    return copy;
}

// VTK reports memory in kibibytes. A surface of 8000 KiB is 8192000 bytes, so install allows a
// difference at most 2048000 of them.
std::size_t kibibytesToBytes(unsigned long kib)
{
    return static_cast<std::size_t>(kib) * 1024u;
}

} // namespace

// Drops all forms together, so that install starts empty and exchange never finds a leftover of
// another form.
void WorkingSurfaceUndo::clear()
{
    showsResult_ = false;
    surface_ = nullptr;
    difference_.reset();
    points_ = nullptr;
    pointData_ = nullptr;
    cellData_ = nullptr;
    fieldData_ = nullptr;
    shownPoints_ = 0;
    shownCells_ = 0;
}

void WorkingSurfaceUndo::install(mesh::Mesh& mesh, vtkSmartPointer<vtkPolyData> after,
                                 fendral::mesh::ISceneView* sceneView, core::EventBus* bus)
{
    if (!after) {
        return;
    }
    clear();
    // This reference keeps the old surface alive while the mesh is given the new one. If the mesh
    // had no surface, nothing is kept and undo returns false.
    const vtkSmartPointer<vtkPolyData> before = mesh.polyData;
    const Buffers shown = buffersOf(after);
    if (before && before->GetPoints() && mesh::haveSameCells(before, after)) {
        points_ = before->GetPoints();
        // Data that matches stays null, which tells exchange to leave the shown data as it is.
        if (!mesh::haveSameData(before->GetPointData(), after->GetPointData())) {
            pointData_ = shallowDataCopy<vtkPointData>(before->GetPointData());
        }
        if (!mesh::haveSameData(before->GetCellData(), after->GetCellData())) {
            cellData_ = shallowDataCopy<vtkCellData>(before->GetCellData());
        }
        if (!mesh::haveSameData(before->GetFieldData(), after->GetFieldData())) {
            fieldData_ = shallowDataCopy<vtkFieldData>(before->GetFieldData());
        }
        Buffers kept;
        addBuffers(kept, points_);
        addBuffers(kept, pointData_);
        addBuffers(kept, cellData_);
        addBuffers(kept, fieldData_);
        // A result built by sharing the input's buffers would let in-place edits of the shown
        // surface reach the kept state; those few get a copy of their own.
        if (anyShared(kept, shown)) {
            auto points = vtkSmartPointer<vtkPoints>::New();
            points->DeepCopy(points_);
            points_ = points;
            for (vtkFieldData* data : std::initializer_list<vtkFieldData*>{pointData_, cellData_, fieldData_}) {
                if (data) {
                    // NewInstance creates the same class as the kept data, and Take adopts the
                    // reference it returns, which would otherwise leak. The shallow copy back then
                    // replaces the arrays inside the object that the member already points to.
                    auto copy = vtkSmartPointer<vtkFieldData>::Take(data->NewInstance());
                    copy->DeepCopy(data);
                    data->ShallowCopy(copy);
                }
            }
        }
        // Read before `after` is moved into the mesh; exchange later checks the shown surface
        // against these counts.
        shownPoints_ = after->GetNumberOfPoints();
        shownCells_ = after->GetNumberOfCells();
    } else if (before && (difference_ = mesh::SurfaceDifference::toRebuild(
                              before, after, kibibytesToBytes(before->GetActualMemorySize()) / 4))) {
        // Nothing to do: the difference holds copies of its own.
    } else if (before) {
        surface_ = before;
        // Keeping the old surface costs only a reference, unless it has an array in common with
        // the new one.
        if (anyShared(buffersOf(before), shown)) {
            surface_ = vtkSmartPointer<vtkPolyData>::New();
            surface_->DeepCopy(before);
        }
    }
    installWorkingSurface(mesh, std::move(after), sceneView, bus);
    showsResult_ = true;
}

bool WorkingSurfaceUndo::undo(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus)
{
    // The flag changes only after a successful exchange, so a refused undo leaves the history
    // where it was.
    if (!showsResult_ || !exchange(mesh, sceneView, bus)) {
        return false;
    }
    showsResult_ = false;
    return true;
}

bool WorkingSurfaceUndo::redo(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus)
{
    if (showsResult_ || !exchange(mesh, sceneView, bus)) {
        return false;
    }
    showsResult_ = true;
    return true;
}

// Swaps in either direction without knowing which. With the old points P0 kept and P1 shown, one
// call shows P0 and keeps P1, and the next call reverses that.
bool WorkingSurfaceUndo::exchange(mesh::Mesh& mesh, fendral::mesh::ISceneView* sceneView, core::EventBus* bus)
{
    // Holds the shown surface past its replacement, since its parts become the kept state.
    vtkSmartPointer<vtkPolyData> shown = mesh.polyData;
    if (!shown || !holdsState()) {
        return false;
    }
    if (surface_) {
        vtkSmartPointer<vtkPolyData> other = std::move(surface_);
        surface_ = shown;
        installWorkingSurface(mesh, std::move(other), sceneView, bus);
        return true;
    }
    if (difference_) {
        vtkSmartPointer<vtkPolyData> other = difference_->exchange(shown);
        if (!other) {
            return false;
        }
        installWorkingSurface(mesh, std::move(other), sceneView, bus);
        // The arrays of the surface just replaced go back to the system now, so that undoing
        // many such edits in a row does not pile them up in the allocator.
        shown = nullptr;
        returnFreedMemory();
        return true;
    }
    // Tested before anything is changed, so a refusal leaves both the mesh and the kept parts
    // intact. If the edit gave 1000 points and the mesh now has 990, the kept points would not fit
    // its cells.
    if (shown->GetNumberOfPoints() != shownPoints_ || shown->GetNumberOfCells() != shownCells_) {
        return false;
    }
    // A new polydata over the shown cells, so that whoever compares surfaces by identity sees
    // the change as with any other replaced surface.
    auto next = vtkSmartPointer<vtkPolyData>::New();
    next->ShallowCopy(shown);
    // The copy carries the shown surface's bounds and their time; kept points are older than
    // that, so without a new time of their own the old bounds would be taken for theirs.
    points_->Modified();
    // next takes its reference before points_ is overwritten, so the restored points stay alive.
    next->SetPoints(points_);
    points_ = shown->GetPoints();
    if (pointData_) {
        // Taken from the shown surface, as the data in next is overwritten on the following line.
        auto keep = shallowDataCopy<vtkPointData>(shown->GetPointData());
        next->GetPointData()->ShallowCopy(pointData_);
        pointData_ = keep;
    }
    if (cellData_) {
        auto keep = shallowDataCopy<vtkCellData>(shown->GetCellData());
        next->GetCellData()->ShallowCopy(cellData_);
        cellData_ = keep;
    }
    if (fieldData_) {
        auto keep = shallowDataCopy<vtkFieldData>(shown->GetFieldData());
        // A polydata may have no field data object, while its point and cell data always exist. So
        // next is given a new container here instead of having one filled in place.
        auto data = vtkSmartPointer<vtkFieldData>::New();
        data->ShallowCopy(fieldData_);
        next->SetFieldData(data);
        fieldData_ = keep;
    }
    installWorkingSurface(mesh, std::move(next), sceneView, bus);
    return true;
}

bool WorkingSurfaceUndo::holdsState() const
{
    // The three data members need no test, because they are kept only together with points_.
    return surface_ || difference_ || points_;
}

bool WorkingSurfaceUndo::keepsPointsOnly() const
{
    return points_ != nullptr;
}

std::size_t WorkingSurfaceUndo::bytes() const
{
    if (surface_) {
        return kibibytesToBytes(surface_->GetActualMemorySize());
    }
    if (difference_) {
        return difference_->bytes();
    }
    // Reached only for the points form: 120 KiB of points and 30 KiB of changed point data give
    // 153600 bytes. The shared cells are not counted.
    std::size_t total = points_ ? kibibytesToBytes(points_->GetActualMemorySize()) : 0;
    for (vtkFieldData* data : std::initializer_list<vtkFieldData*>{pointData_, cellData_, fieldData_}) {
        if (data) {
            total += kibibytesToBytes(data->GetActualMemorySize());
        }
    }
    return total;
}

} // namespace fendral::tools
