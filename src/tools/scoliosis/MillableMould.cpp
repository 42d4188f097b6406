#include "tools/scoliosis/MillableMould.h"

#include "mesh/holes/HoleFilling.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace fendral::tools::scoliosis {

using fendral::scoliosis::ManufacturingPlan;
using fendral::scoliosis::MouldResult;

fendral::scoliosis::ManufacturingPlan millableMouldPlan(const MouldResult& mould,
                                                        const fendral::scoliosis::BraceDesign& design)
{
    const ManufacturingPlan range = fendral::scoliosis::computeMouldPlan(mould, design, false);
    if (!range.ok) {
        return range;
    }
    vtkPolyData* full = mould.fullSurface;
    mesh::HoleFillSettings settings;
    settings.fillLoop = [full, &range](const std::vector<vtkIdType>& loop) {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (const vtkIdType id : loop) {
            const double z = full->GetPoint(id)[2];
            low = std::min(low, z);
            high = std::max(high, z);
        }
        return high >= range.zMin && low <= range.zMax;
    };
    const core::Result<mesh::HoleFillOutcome> filled = mesh::fillHoles(full, settings);
    if (!filled.ok() || filled.value.report.holesFilled == 0) {
        return fendral::scoliosis::computeMouldPlan(mould, design, true);
    }
    MouldResult closed = mould;
    closed.fullSurface = filled.value.surface;
    return fendral::scoliosis::computeMouldPlan(closed, design, true);
}

} // namespace fendral::tools::scoliosis
