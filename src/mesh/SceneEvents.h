#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>

class vtkProp;
class vtkRenderer;

// Events between the scene's objects and the 3D view: what the input router reports
// (display positions in VTK display pixels, origin bottom left; world positions in
// millimetres) and the requests that change what the view shows: the view adds or removes
// the prop in its main renderer (actors) or its overlay renderer (props), and renders on
// RenderRequestedEvent.

namespace fendral::mesh {

// A press in "marker" mode that no crop segment took: asks whether it grabbed a marker.
struct MarkerGrabProbeEvent {
    double x = 0.0;
    double y = 0.0;
    vtkSmartPointer<vtkRenderer> renderer;
};

// A click in "marker" mode that grabbed nothing.
struct ClickedOnObjectForMarkerEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    vtkSmartPointer<vtkRenderer> renderer;
};

// A click in "insoles_region_selection" mode.
struct ClickedOnObjectForInsolesRegionSelectionEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    vtkSmartPointer<vtkRenderer> renderer;
};

// Drag of the axes translation gizmo: axis 0 x, 1 y, 2 z; step in millimetres.
struct AxesTranslateStartedEvent {
    std::int32_t axis = -1;
};

struct AxesTranslateEvent {
    std::int32_t axis = -1;
    double step = 0.0;
};

struct AxesTranslateStoppedEvent { };

// A user action on the mesh worth logging ("mesh_interaction").
struct MeshInteractionEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::string tool;
    std::string type;
};

// An alignment step (head marker, axes translation, head alignment) has finished. A marker
// placed alone leaves the head where it was: it is not yet the alignment step's work.
struct AlignmentOperationCompletedEvent {
    bool headMoved = true;
};

// Scene requests: the 3D view adds or removes the prop in its main renderer (actors) or
// its overlay renderer (props), and renders on RenderRequestedEvent.
struct ActorAddRequestedEvent {
    vtkSmartPointer<vtkProp> actor;
};

struct ActorRemoveRequestedEvent {
    vtkSmartPointer<vtkProp> actor;
};

struct PropAddRequestedEvent {
    vtkSmartPointer<vtkProp> prop;
};

struct PropRemoveRequestedEvent {
    vtkSmartPointer<vtkProp> prop;
};

struct RenderRequestedEvent {
    std::int32_t value = 0;
};

} // namespace fendral::mesh
