#pragma once

#include <vtkSmartPointer.h>

#include <memory>

class vtkMatrix4x4;
class vtkPolyData;

namespace fendral::mesh {

class HeadMarkerHandler;

// What the head alignment command needs of the head alignment handler ("head_alignment").
class IHeadAlignmentHandler {
public:
    virtual ~IHeadAlignmentHandler() = default;

    // When the ear and nasion markers (types 3, 4, 5) allow a landmark head frame,
    // transforms the polydata and the head markers' spheres in place into it, remembers
    // the matrix and returns true; otherwise changes nothing and returns false. May throw
    // a standard exception.
    virtual bool applyHeadAlignment(vtkPolyData* mesh, std::shared_ptr<HeadMarkerHandler> markers) = 0;
    // A new copy of the last applied matrix, or null.
    virtual vtkSmartPointer<vtkMatrix4x4> lastAlignmentMatrix() const = 0;
    // Ends a rotation-ring drag in progress; harmless without one.
    virtual void endRingDrag() = 0;
};

} // namespace fendral::mesh
