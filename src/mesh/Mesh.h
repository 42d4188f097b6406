#pragma once

#include "mesh/MeasuredCrossings.h"
#include "mesh/WallFigures.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;

namespace fendral::mesh {

class Attachment;

// One named mesh of the scene: a polydata drawn through its own mapper and actor, plus
// what is carried with it. The copy constructor is a deep copy that shares no VTK object
// with its source (the form in which meshes are stored and snapshotted); it costs a full
// copy of the points and cells. GUI thread only.
class Mesh {
public:
    // Creates whatever is null, then wires polydata -> mapper -> actor.
    Mesh(vtkSmartPointer<vtkPolyData> polyData, vtkSmartPointer<vtkPolyDataMapper> mapper,
         vtkSmartPointer<vtkActor> actor);
    explicit Mesh(vtkSmartPointer<vtkPolyData> polyData);
    Mesh();
    // Deep copy of the polydata, a new mapper with the source mapper's scalar settings,
    // a new actor with the source's property and placement; attachments are not copied.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    // Swaps the surface in place: the mapper draws the new polydata, the actor stays.
    void setPolyData(vtkSmartPointer<vtkPolyData> newPolyData);

    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    std::vector<std::shared_ptr<Attachment>> attachments;
    // Set by the wall-thickness volume step when "default" became the thick shell.
    bool volumeApplied = false;
    // The wall that step built the shell with (unknown when it was not built or not told).
    WallFigures builtWall;
    // The crossing pairs last counted on polyData, kept by the step that counted them (the
    // volume step); they hold only while polyData is unchanged (MeasuredCrossings).
    MeasuredCrossings crossings;
};

} // namespace fendral::mesh
