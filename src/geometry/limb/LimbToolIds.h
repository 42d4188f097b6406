#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the limb, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolRing{9};
inline constexpr ToolId ToolConstriction{10};
inline constexpr ToolId ToolFlange{11};
inline constexpr ToolId ToolAnchorExtension{31};
inline constexpr ToolId ToolLegEdgeCurl{32};
inline constexpr ToolId ToolLimbLengthening{42};

} // namespace fendral::core
