#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the measurements, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolVectorMeasurement{19};
inline constexpr ToolId ToolDistanceMeasure{20};
inline constexpr ToolId ToolPerimeterMeasure{21};
inline constexpr ToolId ToolAngleMeasure{22};
inline constexpr ToolId ToolVolumeMeasure{23};

} // namespace fendral::core
