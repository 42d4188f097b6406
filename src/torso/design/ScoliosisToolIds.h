#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the scoliosis brace, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolScoliosisLandmark{62};

} // namespace fendral::core
