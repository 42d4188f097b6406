/*
 * Maps a numeric kind or a product name to a strategy object, each of which forwards to one of two
 * region reshaping functions: vertical for insoles, along the normals for the other two.
 */
#include "geometry/sculpt/SculptingStrategies.h"

#include "geometry/sculpt/SculptRegionReshaping.h"

#include <vtkPolyData.h>

#include <cctype>

namespace fendral::geometry::sculpt {

vtkSmartPointer<vtkPolyData> InsolesSculptingStrategy::apply(vtkPolyData* input, const Brush& brush) const
{
    return sculptRegionsVertical(input, brush);
}

vtkSmartPointer<vtkPolyData> SplintSculptingStrategy::apply(vtkPolyData* input, const Brush& brush) const
{
    return sculptRegionsAlongNormals(input, brush);
}

vtkSmartPointer<vtkPolyData> StandardSculptingStrategy::apply(vtkPolyData* input, const Brush& brush) const
{
    return sculptRegionsAlongNormals(input, brush);
}

std::unique_ptr<ISculptingStrategy> makeSculptingStrategy(int kind)
{
    switch (kind) {
    case 1:
        return std::make_unique<InsolesSculptingStrategy>();
    case 2:
        return std::make_unique<SplintSculptingStrategy>();
    // Kind 0 and every unlisted number end here, so the result is never null.
    default:
        return std::make_unique<StandardSculptingStrategy>();
    }
}

std::unique_ptr<ISculptingStrategy> makeSculptingStrategy(const std::string& productName)
{
    std::string lower;
    lower.reserve(productName.size());
    for (unsigned char c : productName) {
        // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
        lower.push_back(static_cast<char>(std::tolower(c)));
    }
    if (lower == "insoles") {
        return makeSculptingStrategy(1);
    }
    if (lower == "splint") {
        return makeSculptingStrategy(2);
    }
    // Only whole names match: "INSOLES" gives kind 1, "insoles " with a trailing space gives the
    // standard strategy.
    return makeSculptingStrategy(0);
}

} // namespace fendral::geometry::sculpt
