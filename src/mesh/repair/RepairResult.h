#pragma once

#include "core/Result.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::mesh {

// Translation keys of the repair failures.
inline constexpr const char* kRepairEmptyKey = "sys_mesh_repair_empty";
inline constexpr const char* kRepairLargestExtractFailedKey = "sys_mesh_repair_largest_extract_failed";
inline constexpr const char* kRepairShellsLargestFailedKey = "sys_mesh_repair_b_largest_shell_failed";
inline constexpr const char* kRepairShellsNothingLeftKey = "sys_mesh_repair_b_no_shell_after_clean";
inline constexpr const char* kVoxelInvalidBoundsKey = "sys_mesh_voxel_invalid_bounds";
inline constexpr const char* kVoxelResultEmptyKey = "sys_mesh_voxel_result_empty";

// A repaired mesh (a new object owned by the caller), or null with the translation key
// of the reason.
using RepairResult = core::Result<vtkSmartPointer<vtkPolyData>>;

} // namespace fendral::mesh
