#pragma once

#include "mesh/MeshPickResult.h"

class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

class AlignRingHandler;
class AnchorHandler;
class AngleResultVisualizationHandler;
class AxesHandler;
class HeadLayerHandler;
class HeadMarkerHandler;
class LineHandler;
class MarkerHandler;
class Mesh;
class MeshHandler;
class MeshIdentityWatcher;
class PlaneHandler;
class RingHandler;
class SideToolAngleToolLineHandler;
class SideToolAngleToolMarkerHandler;
class SplineMarkerHandler;

// The mesh model of one workspace as commands and tools see it: the handlers of
// everything drawn on or around the scan, and picking. Getters return non-owning
// pointers that live as long as the module. Display coordinates are render-window
// pixels; picks run at depth 0. GUI thread only.
class IMeshModule {
public:
    virtual ~IMeshModule() = default;

    virtual MeshHandler* meshHandler() const = 0;
    // Markers of the marker, crop and spline tools.
    virtual MarkerHandler* markerHandler() const = 0;
    virtual LineHandler* lineHandler() const = 0;
    virtual PlaneHandler* planeHandler() const = 0;
    virtual RingHandler* ringHandler() const = 0;
    virtual AlignRingHandler* alignRingHandler() const = 0;
    virtual HeadMarkerHandler* headMarkerHandler() const = 0;
    virtual AxesHandler* axesHandler() const = 0;
    virtual HeadLayerHandler* headLayerHandler() const = 0;
    virtual SideToolAngleToolMarkerHandler* sideToolAngleToolMarkerHandler() const = 0;
    virtual SideToolAngleToolLineHandler* sideToolAngleToolLineHandler() const = 0;
    virtual AngleResultVisualizationHandler* angleResultVisualizationHandler() const = 0;
    virtual MarkerHandler* secondMarkerHandler() const = 0;
    virtual SplineMarkerHandler* splineMarkerHandler() const = 0;
    virtual AnchorHandler* anchorHandler() const = 0;
    virtual MeshIdentityWatcher* meshIdentityWatcher() = 0;

    virtual void createHandlers() = 0;

    // Pick on one given mesh (no hit for null).
    virtual MeshPickResult pickOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer) = 0;
    // Pick on whichever named mesh is under the position.
    virtual MeshPickResult pickMesh(double x, double y, vtkRenderer* renderer) = 0;
    // A marker or a ring (separate numberings; the result does not say which).
    virtual IndexedPickResult pickMarker(double x, double y, vtkRenderer* renderer) = 0;
    // One of the three alignment rings: 0 x, 1 y, 2 z.
    virtual IndexedPickResult pickAlignRing(double x, double y, vtkRenderer* renderer) = 0;

    // Subscribes the model and its handlers on the bus it was built with.
    virtual void subscribeToEvents() = 0;
};

} // namespace fendral::mesh
