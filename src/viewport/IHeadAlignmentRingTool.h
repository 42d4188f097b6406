#pragma once

class vtkActor;
class vtkRenderer;

namespace fendral::mesh {
class HeadMarkerHandler;
} // namespace fendral::mesh

namespace fendral::viewport {

// What the input router and the interaction layer drive of the head alignment tool's
// rotation rings. The tool turns its target actor while a ring is dragged and records the
// rotation as one undoable step when the drag ends; the router only starts, feeds and
// ends the drag. Implemented by the head alignment tool; GUI thread only.
class IHeadAlignmentRingTool {
public:
    virtual ~IHeadAlignmentRingTool() = default;

    virtual bool rotationRingsShown() const = 0;
    virtual bool ringDragging() const = 0;
    // The ring (0 x, 1 y, 2 z) under a display position, or -1.
    virtual int pickRotationRing(int x, int y, vtkRenderer* renderer) = 0;
    virtual void setTargetActor(vtkActor* actor) = 0;
    virtual void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) = 0;
    virtual void setRingOverlayRenderer(vtkRenderer* renderer) = 0;
    // Ignored for a ring other than 0..2 or while the rings have no renderer.
    virtual void beginRingDrag(int ring, int x, int y) = 0;
    virtual void dragRing(int x, int y) = 0;
    // Records the accumulated rotation and resets the drag; harmless without a drag.
    virtual void endRingDrag() = 0;
};

} // namespace fendral::viewport
