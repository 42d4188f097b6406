#pragma once

#include "core/events/StorageEvents.h"
#include "ui/components/CranialTimelineVisits.h"

#include <vector>

namespace fendral::tools::helmet {

// What the helmet workspace's timeline shows, published by CranialTimelineHandler whenever
// it changes: the patient's stored head scans as the storage service listed them (none
// without a real patient) and the scan being designed (its stored row and CVAI when known).
struct CranialTimelineChangedEvent {
    std::vector<core::CloudMeshRecord> headScans;
    ui::CranialTimelineCurrentScan current;
};

} // namespace fendral::tools::helmet
