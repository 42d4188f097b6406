#pragma once

#include <cstdint>

namespace fendral::core {

// A head report was asked for on the comparison screen: kind 0 the single-scan report, 1 the
// comparison report, 2 the follow-up report. Published before the report's dialogs open.
struct HeadReportRequestedEvent {
    std::int32_t kind = 0;
};

} // namespace fendral::core
