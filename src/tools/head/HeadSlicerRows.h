#pragma once

#include "core/events/StorageEvents.h"

#include <functional>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::headanalysis {

class HeadSlicer;

// The head slicer's rows of its valid slices in ascending height, read at the moment of the
// call. An empty function stands for a workspace without a head slicer.
using HeadSlicerRowSource = std::function<std::vector<core::HeadSlicerSliceRow>()>;

// Publishes HeadSlicerSlicesReadyEvent with the slicer's rows in its order (an empty list
// when it has no slices). Does nothing without a slicer or a bus.
void publishHeadSlicerSlicesReady(const HeadSlicerRowSource& slicer, core::EventBus* bus);
void publishHeadSlicerSlicesReady(const HeadSlicer* slicer, core::EventBus* bus);

} // namespace fendral::tools::headanalysis
