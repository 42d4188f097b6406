#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh {

// How the insole shell is made from the working surface.
struct InsolesShellParameters {
    // Close the outline with a contour triangulation.
    bool fillOpenings = false;
    // Used by the point merge when above 1e-9.
    double cleanTolerance = 0.0;
    // Clamped to 0 to 3 linear subdivision passes.
    std::int32_t subdivisionPasses = 0;
};

// What the insole shell command needs of the insole shell service.
class IInsolesShellCreatorService {
public:
    virtual ~IInsolesShellCreatorService() = default;

    // The insole shell, or null / without points when none can be made. May throw.
    virtual vtkSmartPointer<vtkPolyData> createShell(vtkPolyData* source, const InsolesShellParameters& parameters) = 0;
};

} // namespace fendral::mesh
