/*
 * Finds the mesh points farthest along a direction by projecting each accepted point, partially
 * sorting the projections and averaging the coordinates of the largest ones.
 */
#include "reports/cranial/ExtremePoints.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace fendral::reports::cranialreport::internal {

bool extremePointsCentroid(vtkPolyData* mesh, const std::array<double, 3>& direction, int count,
                           const std::array<double, 3>& origin, const PointFilter& filter,
                           std::array<double, 3>& centroid)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || count < 1)
        return false;
    std::array<double, 3> d = direction;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // With a zero direction all projections tie, so the accepted points with the highest indices
    // are averaged.
    for (double& c : d)
        c = length < 1e-12 ? 0.0 : c / length;

    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::pair<double, std::int64_t>> samples;
    samples.reserve(static_cast<std::size_t>(n));
    std::array<double, 3> p;
    for (vtkIdType i = 0; i < n; ++i) {
        mesh->GetPoint(i, p.data());
        if (filter && !filter(p))
            continue;
        // The origin shifts every projection by the same amount, so it does not affect which
        // points are chosen.
        const double t = (p[0] - origin[0]) * d[0] + (p[1] - origin[1]) * d[1] + (p[2] - origin[2]) * d[2];
        samples.emplace_back(t, static_cast<std::int64_t>(i));
    }
    if (samples.empty())
        return false;
    const std::size_t k = std::min(samples.size(), static_cast<std::size_t>(count));
    // The k largest (projection, index) pairs gathered at the back.
    const auto kth = samples.end() - static_cast<std::ptrdiff_t>(k);
    // With 100 samples and a count of 15, kth is position 85, and nothing before it is larger than
    // anything from it on. The order within the back part is unspecified, which a mean does not
    // mind.
    std::nth_element(samples.begin(), kth, samples.end());
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    for (auto it = kth; it != samples.end(); ++it) {
        mesh->GetPoint(static_cast<vtkIdType>(it->second), p.data());
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c];
    }
    for (int c = 0; c < 3; ++c)
        centroid[c] = sum[c] / static_cast<double>(k);
    return true;
}

} // namespace fendral::reports::cranialreport::internal
