#include "mesh/repair/PointWeld.h"

#include <vtkSMPTools.h>

#include <cmath>
#include <numeric>

namespace fendral::mesh {

std::vector<vtkIdType> weldPointsByPosition(const std::vector<double>& coordinates)
{
    const vtkIdType count = static_cast<vtkIdType>(coordinates.size() / 3);
    std::vector<vtkIdType> welded(static_cast<std::size_t>(count));
    std::iota(welded.begin(), welded.end(), vtkIdType{0});
    std::vector<vtkIdType> order;
    order.reserve(welded.size());
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = &coordinates[3 * i];
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) {
            order.push_back(i);
        }
    }
    const auto byPosition = [&coordinates](vtkIdType a, vtkIdType b) {
        const double* p = &coordinates[3 * a];
        const double* q = &coordinates[3 * b];
        if (p[0] != q[0]) {
            return p[0] < q[0];
        }
        if (p[1] != q[1]) {
            return p[1] < q[1];
        }
        if (p[2] != q[2]) {
            return p[2] < q[2];
        }
        return a < b;
    };
    vtkSMPTools::Sort(order.begin(), order.end(), byPosition);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const double* p = &coordinates[3 * order[i]];
        const double* q = &coordinates[3 * order[i - 1]];
        if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
            welded[order[i]] = welded[order[i - 1]];
        }
    }
    return welded;
}

} // namespace fendral::mesh
