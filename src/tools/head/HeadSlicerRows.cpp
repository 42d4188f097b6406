/*
 * Publishes the slicer's rows as an event; the overload for a slicer pointer wraps it in a row
 * source and passes that to the other, which reads the rows and publishes them.
 */
#include "tools/head/HeadSlicerRows.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "tools/head/HeadSlicer.h"

namespace fendral::tools::headanalysis {

void publishHeadSlicerSlicesReady(const HeadSlicerRowSource& slicer, core::EventBus* bus)
{
    if (!slicer || !bus)
        return;
    bus->publish(mesh::HeadSlicerSlicesReadyEvent{slicer()});
}

void publishHeadSlicerSlicesReady(const HeadSlicer* slicer, core::EventBus* bus)
{
    if (!slicer)
        return;
    // The lambda runs before this call returns, so the slicer need not outlive it.
    publishHeadSlicerSlicesReady([slicer]() { return slicer->sliceRows(); }, bus);
}

} // namespace fendral::tools::headanalysis
