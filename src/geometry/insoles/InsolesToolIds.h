#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the insoles and the AFO, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolInsolesRegionSelection{29};
inline constexpr ToolId ToolInsolesShell{30};
inline constexpr ToolId ToolToeCap{53};
inline constexpr ToolId ToolAfoAlign{59};
inline constexpr ToolId ToolInsolesLandmarks{63};
inline constexpr ToolId ToolInsolesArchFill{64};

} // namespace fendral::core
