#pragma once

// What the volume step needs from the lid: the seats in the form its helmet composition
// reads, and the lock builder and lock cache it calls while it composes the solid shell.

#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"
#include "tools/volume/LidSeatEvents.h"

#include <array>

namespace fendral::tools::shellfeatures {

// The frame as the volume step passes it to the lock builder: origin, normal, across, along.
std::array<double, 12> lidFramePlacement(const LidLockFrame& frame);
LidLockFrame lidFrameFromPlacement(const std::array<double, 12>& placement);

// The seats for the volume step: the first lock is the right-side one (sideFlag true), the
// second the left-side one; a placement that is not valid gives no seat.
volume::HsdLidSeatDefinedEvent volumeSeatEvent(const LidSeatPlan& seats);

// The announced seats back as lock placements, in the same order.
LidSeatPlan lidSeatPlanOf(const volume::HsdLidSeatDefinedEvent& seats);

// Builds each lock on the composed shell (no preview offset) and keeps the finished locks in
// the process-wide lock cache that the export reads.
volume::LidLockServices lidLockVolumeServices();

} // namespace fendral::tools::shellfeatures
