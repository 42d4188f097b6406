#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the splint, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolSplintBelt{33};
inline constexpr ToolId ToolSplintPattern{34};
inline constexpr ToolId ToolSplintGrow{35};
inline constexpr ToolId ToolSplintPalmarCut{36};
inline constexpr ToolId ToolSplintFlare{37};
inline constexpr ToolId ToolSplintFlarePicker{38};
inline constexpr ToolId ToolSplintBridge{39};
inline constexpr ToolId ToolSplintBridgePicker{40};
inline constexpr ToolId ToolStrapSlot{41};

} // namespace fendral::core
