#pragma once

#include "core/tools/ToolId.h"

// The tool modes of the import and the whole-surface tools, with the values logs and tutorials store.
namespace fendral::core {

inline constexpr ToolId ToolImport{1};
inline constexpr ToolId ToolImportCleanup{2};
inline constexpr ToolId ToolSmoothing{16};
inline constexpr ToolId ToolDensify{17};
inline constexpr ToolId ToolUniformRemesh{18};

} // namespace fendral::core
