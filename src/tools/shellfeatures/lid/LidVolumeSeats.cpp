#include "tools/shellfeatures/lid/LidVolumeSeats.h"

#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidLockParts.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::shellfeatures {

std::array<double, 12> lidFramePlacement(const LidLockFrame& frame)
{
    std::array<double, 12> placement{};
    const LidPoint* axes[4] = {&frame.origin, &frame.normal, &frame.across, &frame.along};
    for (int a = 0; a < 4; ++a) {
        for (int k = 0; k < 3; ++k) {
            placement[static_cast<std::size_t>(3 * a + k)] = (*axes[a])[static_cast<std::size_t>(k)];
        }
    }
    return placement;
}

LidLockFrame lidFrameFromPlacement(const std::array<double, 12>& placement)
{
    LidLockFrame frame;
    LidPoint* axes[4] = {&frame.origin, &frame.normal, &frame.across, &frame.along};
    for (int a = 0; a < 4; ++a) {
        for (int k = 0; k < 3; ++k) {
            (*axes[a])[static_cast<std::size_t>(k)] = placement[static_cast<std::size_t>(3 * a + k)];
        }
    }
    return frame;
}

volume::HsdLidSeatDefinedEvent volumeSeatEvent(const LidSeatPlan& seats)
{
    volume::HsdLidSeatDefinedEvent converted;
    converted.defined = seats.defined;
    for (std::size_t i = 0; i < seats.locks.size(); ++i) {
        const LidLockPlacement& lock = seats.locks[i];
        if (!lock.valid) {
            continue;
        }
        volume::LidSeat seat;
        seat.sideFlag = i == 0;
        seat.point = lock.point;
        seat.normal = lock.seamNormal;
        seat.width = lock.cutWidthMm;
        seat.placement = lidFramePlacement(lock.frame);
        seat.preview = lock.parts;
        converted.seats.push_back(std::move(seat));
    }
    converted.seamPolylines = seats.seamLines;
    converted.defined = converted.defined && !converted.seats.empty();
    return converted;
}

LidSeatPlan lidSeatPlanOf(const volume::HsdLidSeatDefinedEvent& seats)
{
    LidSeatPlan plan;
    plan.defined = seats.defined;
    for (const volume::LidSeat& seat : seats.seats) {
        LidLockPlacement lock;
        lock.valid = true;
        lock.point = seat.point;
        lock.seamNormal = seat.normal;
        lock.cutWidthMm = seat.width;
        lock.frame = lidFrameFromPlacement(seat.placement);
        lock.parts = seat.preview;
        plan.locks.push_back(std::move(lock));
    }
    plan.seamLines = seats.seamPolylines;
    return plan;
}

volume::LidLockServices lidLockVolumeServices()
{
    volume::LidLockServices services;
    services.build = [](const std::array<double, 12>& placement, vtkPolyData* solid, vtkAbstractCellLocator* locator) {
        const LidLockResult built = buildLidLocks(lidFrameFromPlacement(placement), solid, locator, 0.0);
        volume::LidLockPlan plan;
        plan.ok = built.ok;
        plan.statusKey = built.statusKey;
        plan.parts = {built.frameMesh, built.keyMesh, built.keeperMesh, built.frameFill, built.keeperFill};
        return plan;
    };
    services.clear = []() { clearLidLockGeometry(); };
    services.store = [](std::size_t, bool sideFlag, vtkSmartPointer<vtkPolyData> parts) {
        setLidLockGeometry(sideFlag, std::move(parts));
    };
    return services;
}

} // namespace fendral::tools::shellfeatures
