#pragma once

// A fingerprint of a surface's bytes, for benchmarks whose change must leave the built
// surface alone: equal fingerprints mean the same points in the same order and the same cells.

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <cstddef>
#include <cstdint>

namespace bench {

// FNV-1a over the point coordinates and the cells' corner ids, in their order; 0 for none.
inline std::uint64_t fingerprintOf(vtkPolyData* shell)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    if (!shell || !shell->GetPoints()) {
        return 0;
    }
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double p[3];
        shell->GetPoint(i, p);
        add(p, sizeof(p));
    }
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        shell->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const std::int64_t id = ids->GetId(k);
            add(&id, sizeof(id));
        }
    }
    return hash;
}

} // namespace bench
