/*
 * Both grow functions reduce their amount to one scale factor and hand it, with the vertex
 * centroid, to scaleAboutPoint, which does the copying and moving. Amounts are clamped first, and
 * zero ends in a plain copy before any centroid is computed. Point order and count stay the same,
 * so the copied cells still refer to the right points.
 */
#include "geometry/splint/SplintGrow.h"

#include "mesh/DeepCopyPolyData.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::splint {

namespace {

bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfPoints() > 0;
}

} // namespace

std::array<double, 3> pointCentroid(vtkPolyData* polyData)
{
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    if (!hasPoints(polyData)) {
        return centre;
    }
    // Every vertex weighs the same, so a densely meshed area pulls the centre toward itself.
    const vtkIdType count = polyData->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            centre[k] += p[k];
        }
    }
    for (double& c : centre) {
        c /= static_cast<double>(count);
    }
    return centre;
}

vtkSmartPointer<vtkPolyData> scaleAboutPoint(vtkPolyData* polyData, double factor, const std::array<double, 3>& centre)
{
    if (!polyData) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> result = mesh::deepCopyPolyData(polyData);
    if (factor == 1.0 || !result->GetPoints()) {
        return result;
    }
    const vtkIdType count = polyData->GetNumberOfPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default; taking over the input's type keeps double coordinates
    // from being rounded.
    points->SetDataType(polyData->GetPoints()->GetDataType());
    points->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            p[k] = centre[k] + (p[k] - centre[k]) * factor;
        }
        points->SetPoint(i, p);
    }
    result->SetPoints(points);
    result->Modified();
    return result;
}

vtkSmartPointer<vtkPolyData> growByMillimetres(vtkPolyData* polyData, double valueMm)
{
    if (!hasPoints(polyData)) {
        return nullptr;
    }
    const double grow = std::clamp(valueMm, 0.0, 20.0);
    // Written as a negation so that NaN, which fails every comparison, also ends in a copy.
    if (!(grow > 0.0)) {
        return mesh::deepCopyPolyData(polyData);
    }
    const std::array<double, 3> centre = pointCentroid(polyData);
    const vtkIdType count = polyData->GetNumberOfPoints();
    double radiusSum = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        radiusSum += std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                               (p[2] - centre[2]) * (p[2] - centre[2]));
    }
    const double meanRadius = radiusSum / static_cast<double>(count);
    // A zero mean radius would make the division below infinite.
    if (!(meanRadius > 0.0)) {
        return mesh::deepCopyPolyData(polyData);
    }
    // With a mean radius of 50 and a grow of 2 the factor is 1.04: a point 100 from the centroid
    // moves by 4, one at 25 by 1.
    return scaleAboutPoint(polyData, grow / meanRadius + 1.0, centre);
}

vtkSmartPointer<vtkPolyData> growByPercent(vtkPolyData* polyData, double percent)
{
    if (!hasPoints(polyData)) {
        return nullptr;
    }
    const double grow = std::clamp(percent, 0.0, 10.0);
    if (!(grow > 0.0)) {
        return mesh::deepCopyPolyData(polyData);
    }
    return scaleAboutPoint(polyData, grow / 100.0 + 1.0, pointCentroid(polyData));
}

} // namespace fendral::geometry::splint
