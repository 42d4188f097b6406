#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the session (the view's own marker, snap drag and drawing plane), with the values logs and
// tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolMarker{4};
inline constexpr ToolId ToolSnapDrag{5};
inline constexpr ToolId ToolDrawingPlane{8};

} // namespace fendral::core
