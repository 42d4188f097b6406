#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the helmet, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolHsdHinge{45};
inline constexpr ToolId ToolHsdHole{46};
inline constexpr ToolId ToolHsdHoleRegion{47};
inline constexpr ToolId ToolHsdLid{48};
inline constexpr ToolId ToolHsdSlice{49};
inline constexpr ToolId ToolCranialSand{50};
inline constexpr ToolId ToolHelmetSmooth{57};
inline constexpr ToolId ToolHsdDeformity{58};
inline constexpr ToolId ToolHsdBumpRegion{60};
inline constexpr ToolId ToolHsdFlatten{61};

} // namespace fendral::core
