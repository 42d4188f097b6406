#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the trim line, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolTrimLine{55};
inline constexpr ToolId ToolTrimLinePick{56};

} // namespace fendral::core
