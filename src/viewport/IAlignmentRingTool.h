#pragma once

#include "core/tools/ITool.h"

class vtkActor;
class vtkRenderer;

namespace fendral::mesh {
class HeadMarkerHandler;
} // namespace fendral::mesh

namespace fendral::viewport {

// What the interaction layer drives of the alignment tool ("alignment"): its three rotation
// rings, the ring drag that turns the target actor through its user transform, and the end
// of the drag that bakes the rotation into the mesh.
class IAlignmentRingTool : public core::ITool {
public:
    virtual bool ringsShown() const = 0;
    // The ring (0 x, 1 y, 2 z) under a display position, or -1.
    virtual int pickRotationRing(int x, int y, vtkRenderer* renderer) = 0;
    virtual void setTargetActor(vtkActor* actor) = 0;
    virtual vtkActor* targetActor() const = 0;
    virtual void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) = 0;
    virtual void beginRingDrag(int axis, int x, int y) = 0;
    virtual void dragRing(int x, int y) = 0;
    virtual bool dragging() const = 0;
    virtual int activeAxis() const = 0;
    // Bakes the dragged rotation into the target's mesh and resets the drag.
    virtual void finishRingDrag() = 0;
};

} // namespace fendral::viewport
