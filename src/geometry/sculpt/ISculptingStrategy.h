#pragma once

#include <vtkSmartPointer.h>

#include <string>

class vtkPolyData;

namespace fendral::geometry::sculpt {

struct Brush;

// Reshapes the areas a brush marked, the product's way. Implementations hold no state, so one
// may be used from any thread; `apply` never changes its input and returns a new polydata.
class ISculptingStrategy {
public:
    virtual ~ISculptingStrategy() = default;
    virtual vtkSmartPointer<vtkPolyData> apply(vtkPolyData* input, const Brush& brush) const = 0;
    virtual std::string id() const = 0;
};

} // namespace fendral::geometry::sculpt
