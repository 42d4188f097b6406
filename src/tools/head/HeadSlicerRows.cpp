#include "tools/head/HeadSlicerRows.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"

namespace fendral::tools::headanalysis {

void publishHeadSlicerSlicesReady(const HeadSlicerRowSource& slicer, core::EventBus* bus)
{
    if (!slicer || !bus)
        return;
    bus->publish(mesh::HeadSlicerSlicesReadyEvent{slicer()});
}

} // namespace fendral::tools::headanalysis
