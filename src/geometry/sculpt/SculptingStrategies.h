#pragma once

#include "geometry/sculpt/ISculptingStrategy.h"

#include <memory>
#include <string>

namespace fendral::geometry::sculpt {

// Insoles: the aligned foot has its sole facing down, so areas move straight along +Z.
class InsolesSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkPolyData* input, const Brush& brush) const override;
    std::string id() const override { return "INSOLES"; }
};

// Splints: areas move along the surface normals.
class SplintSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkPolyData* input, const Brush& brush) const override;
    std::string id() const override { return "SPLINT"; }
};

// Every other product: along the surface normals, as for splints.
class StandardSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkPolyData* input, const Brush& brush) const override;
    std::string id() const override { return "STANDARD"; }
};

// 1 gives the insoles strategy, 2 the splint one, any other value the standard one.
std::unique_ptr<ISculptingStrategy> makeSculptingStrategy(int kind);

// By product name, ignoring case: "insoles" and "splint" give their strategies, any other name
// (the empty one too) the standard one.
std::unique_ptr<ISculptingStrategy> makeSculptingStrategy(const std::string& productName);

} // namespace fendral::geometry::sculpt
