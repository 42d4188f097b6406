#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the local brushes and the lasso cleanup, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolLocalSmooth{24};
inline constexpr ToolId ToolLocalRemesh{25};
inline constexpr ToolId ToolLocalInflate{26};
inline constexpr ToolId ToolLassoCleanup{52};

} // namespace fendral::core
