#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the region tools, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolRegionSelect{43};
inline constexpr ToolId ToolRegionPush{44};
inline constexpr ToolId ToolDefeature{51};

} // namespace fendral::core
