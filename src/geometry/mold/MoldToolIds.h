#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the mould, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolMold{54};

} // namespace fendral::core
