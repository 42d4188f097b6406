#pragma once

class vtkRenderer;

namespace fendral::viewport {

// The finger rotation tool's gizmo as the input router sees it: which of its parts lies
// under a display position. Installed in the router, with the renderer it draws in, by the
// finger rotation tool.
class IFingerRotationGizmo {
public:
    virtual ~IFingerRotationGizmo() = default;
    // 0..2 for the part under (x, y), -1 when none.
    virtual int pickPart(int x, int y, vtkRenderer* renderer) = 0;
};

} // namespace fendral::viewport
