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
                                                        const fendral::scoliosis::BraceDesign& design,
                                                        const std::atomic<bool>* cancel,
                                                        const std::function<void(int percent)>& progress)
{
    const auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    // The hole filling takes the first half, the solid's stages the rest.
    const auto solidProgress = [&report](int percent) { report(50 + percent / 2); };
    report(0);
    ManufacturingPlan range = fendral::scoliosis::computeMouldPlan(mould, design, false);
    if (!range.ok) {
        return range;
    }
    const auto cancelled = [&range, cancel]() {
        if (!cancel || !cancel->load())
            return false;
        range.ok = false;
        range.error = fendral::scoliosis::kMouldPlanCancelledKey;
        return true;
    };
    if (cancelled()) {
        return range;
    }
    report(2);
    vtkPolyData* full = mould.fullSurface;
    mesh::HoleFillSettings settings;
    settings.cancel = cancel;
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
    const core::Result<mesh::HoleFillOutcome> filled =
        mesh::fillHoles(full, settings, [&report](int percent) { report(2 + percent * 48 / 100); });
    if (cancelled()) {
        return range;
    }
    if (!filled.ok() || filled.value.report.holesFilled == 0) {
        return fendral::scoliosis::computeMouldPlan(mould, design, true, cancel, solidProgress);
    }
    MouldResult closed = mould;
    closed.fullSurface = filled.value.surface;
    return fendral::scoliosis::computeMouldPlan(closed, design, true, cancel, solidProgress);
}

} // namespace fendral::tools::scoliosis
