#pragma once

#include "reports/cranial/HeadMeasures.h"

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::app::bootstrap {

// The head measures of the cranial report model, over the head analysis: the cached slice
// cut (base at z = 0), the cached maximum-circumference scan and the forehead analysis at
// 40 mm with a 30 mm walk, and the ear shift of the placed landmarks in the patient's head
// frame. Any thread, on a mesh no other thread changes.
reports::cranialreport::HeadMeasures reportHeadMeasures();
// The ears and the nasion placed on the working head, for a report of it; not known unless
// all three are placed. GUI thread.
reports::cranialreport::internal::PlacedLandmarks placedReportLandmarks(mesh::IMeshModule* meshes);

} // namespace fendral::app::bootstrap
