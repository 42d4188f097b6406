#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the sculpt, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolSculpt{15};

} // namespace fendral::core
