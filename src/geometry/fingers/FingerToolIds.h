#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the finger rotation, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolFingerRotationSelection{27};
inline constexpr ToolId ToolFingerRotation{28};

} // namespace fendral::core
