#pragma once

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh {

// The memory the stages after an import (shell analysis, the self-intersection test, hole
// filling, remesh, smoothing, point normals, densify) may each take beside the loaded mesh:
// kStageMemoryFactor times the mesh's own size. Measured on a file at the import's size limit
// (bench/import_stage_memory_bench: 33 million points, one face), smoothing with its command's
// and its thread's copies of the points takes about 11.1 x, remesh 6.7 x, the others 2.7 to
// 4.9 x; a file whose budget the machine cannot give is refused as it loads
// (kMemoryBudgetKey), not half-way through a stage with std::bad_alloc.
inline constexpr std::uint64_t kStageMemoryFactor = 12;
inline constexpr const char* kMemoryBudgetKey = "sys_mesh_load_memory_budget";

struct StageMemoryNeed {
    std::uint64_t meshBytes = 0; // the loaded mesh's own arrays
    std::uint64_t stageBytes = 0; // kStageMemoryFactor x meshBytes
};

// 0 for null. Reads the mesh only.
StageMemoryNeed stageMemoryNeed(vtkPolyData* mesh);

// The memory this process may still take: the system's available memory (MemAvailable of
// /proc/meminfo), or less where the process's address space is limited (RLIMIT_AS, as a
// container or a memory-limited run sets it); 0 when neither can be read.
std::uint64_t availableMemoryBytes();

// Whether the stages' budget fits in available; an unknown available (0) fits.
bool stagesFit(const StageMemoryNeed& need, std::uint64_t available);

} // namespace fendral::mesh
