#pragma once

#include "app/connections/ScoliosisReportRequest.h"

namespace fendral::scoliosis {
struct ScoliosisReportData;
} // namespace fendral::scoliosis

namespace fendral::app {

// The report's copy of the handler's report snapshot: the workflow's own records as they are,
// and every figure (shell measures, pads, checks, section, map, plan, visits) in the report's
// form. An invalid snapshot gives a workflow without a scan, which the report refuses.
ScoliosisWorkflowSnapshot workflowSnapshotOf(const scoliosis::ScoliosisReportData& data);

} // namespace fendral::app
