#pragma once

#include "reports/cranial/HeadMeasures.h"

namespace fendral::app::bootstrap {

// The head measures of the cranial report model, over the head analysis: the cached slice
// cut (base at z = 0), the cached maximum-circumference scan and the forehead analysis at
// 40 mm with a 30 mm walk. Any thread, on a mesh no other thread changes.
reports::cranialreport::HeadMeasures reportHeadMeasures();

} // namespace fendral::app::bootstrap
