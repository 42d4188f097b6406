#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the volume wall, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolVolume{12};

} // namespace fendral::core
