#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the crop, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolCrop{6};
inline constexpr ToolId ToolCropCircle{7};

} // namespace fendral::core
