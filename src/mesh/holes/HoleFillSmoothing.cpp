#include "mesh/holes/HoleFillSmoothing.h"

#include "mesh/holes/CellPointIteration.h"
#include "mesh/holes/HoleFillPatch.h"

#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <array>
#include <vector>

namespace fendral::mesh {

void smoothHoleFillInterior(vtkPolyData* polyData, int iterations, double factor,
                            const std::function<void(int, int)>& progress)
{
    if (!polyData || !polyData->GetPoints()) {
        return;
    }
    auto* flags = vtkDoubleArray::SafeDownCast(polyData->GetPointData()->GetArray(kHoleFillInteriorArray));
    if (!flags) {
        return;
    }
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();

    std::vector<std::vector<vtkIdType>> neighbours(static_cast<std::size_t>(pointCount));
    forEachPolyDataCell(polyData, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType i = 0; i < size; ++i) {
            const vtkIdType a = ids[i];
            const vtkIdType b = ids[(i + 1) % size];
            if (a < 0 || b < 0 || a >= pointCount || b >= pointCount) {
                continue;
            }
            neighbours[static_cast<std::size_t>(a)].push_back(b);
            neighbours[static_cast<std::size_t>(b)].push_back(a);
        }
    });

    std::vector<vtkIdType> moving;
    for (vtkIdType id = 0; id < pointCount && id < flags->GetNumberOfTuples(); ++id) {
        if (flags->GetValue(id) > 0.5 && !neighbours[static_cast<std::size_t>(id)].empty()) {
            moving.push_back(id);
        }
    }

    // The positions are read once and kept here between iterations; each iteration's moved
    // points are rounded as the point array would store them, so the result is the one that
    // writing them back every iteration would give.
    const bool storedAsDouble = vtkDoubleArray::FastDownCast(points->GetData()) != nullptr;
    const bool storedAsFloat = vtkFloatArray::FastDownCast(points->GetData()) != nullptr;
    std::vector<std::array<double, 3>> positions(static_cast<std::size_t>(pointCount));
    for (vtkIdType id = 0; id < pointCount; ++id) {
        points->GetPoint(id, positions[static_cast<std::size_t>(id)].data());
    }
    std::vector<std::array<double, 3>> moved(moving.size());
    for (int iteration = 1; iteration <= iterations; ++iteration) {
        for (std::size_t m = 0; m < moving.size(); ++m) {
            const auto& around = neighbours[static_cast<std::size_t>(moving[m])];
            std::array<double, 3> mean{0.0, 0.0, 0.0};
            for (vtkIdType n : around) {
                for (int axis = 0; axis < 3; ++axis) {
                    mean[axis] += positions[static_cast<std::size_t>(n)][axis];
                }
            }
            const auto& p = positions[static_cast<std::size_t>(moving[m])];
            for (int axis = 0; axis < 3; ++axis) {
                mean[axis] /= static_cast<double>(around.size());
                moved[m][axis] = p[axis] + factor * (mean[axis] - p[axis]);
            }
        }
        for (std::size_t m = 0; m < moving.size(); ++m) {
            auto& stored = positions[static_cast<std::size_t>(moving[m])];
            if (storedAsDouble) {
                stored = moved[m];
            } else if (storedAsFloat) {
                for (int axis = 0; axis < 3; ++axis) {
                    stored[axis] = static_cast<float>(moved[m][axis]);
                }
            } else {
                points->SetPoint(moving[m], moved[m].data());
                points->GetPoint(moving[m], stored.data());
            }
        }
        if (progress) {
            progress(iteration, iterations);
        }
    }
    for (vtkIdType id : moving) {
        points->SetPoint(id, positions[static_cast<std::size_t>(id)].data());
    }
    points->Modified();
}

} // namespace fendral::mesh
