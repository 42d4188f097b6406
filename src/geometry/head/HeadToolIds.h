#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the head, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolAlignment{3};
inline constexpr ToolId ToolHeadAlignment{13};
inline constexpr ToolId ToolHeadSlices{14};

} // namespace fendral::core
