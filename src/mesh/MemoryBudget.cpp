#include "mesh/MemoryBudget.h"

#include <vtkPolyData.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace fendral::mesh {

namespace {

// A field of a /proc file in kB ("MemAvailable:", "VmSize:") in bytes; 0 when absent.
std::uint64_t procFieldBytes(const char* path, const std::string& field)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(field, 0) == 0) {
            try {
                return std::stoull(line.substr(field.size())) * 1024;
            } catch (const std::exception&) {
                return 0;
            }
        }
    }
    return 0;
}

} // namespace

StageMemoryNeed stageMemoryNeed(vtkPolyData* mesh)
{
    StageMemoryNeed need;
    if (mesh != nullptr) {
        need.meshBytes = static_cast<std::uint64_t>(mesh->GetActualMemorySize()) * 1024;
        need.stageBytes = kStageMemoryFactor * need.meshBytes;
    }
    return need;
}

std::uint64_t availableMemoryBytes()
{
    std::uint64_t available = procFieldBytes("/proc/meminfo", "MemAvailable:");
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t inUse = procFieldBytes("/proc/self/status", "VmSize:");
        const std::uint64_t left = limit.rlim_cur > inUse ? limit.rlim_cur - inUse : 1;
        available = available == 0 ? left : std::min(available, left);
    }
    return available;
}

bool stagesFit(const StageMemoryNeed& need, std::uint64_t available)
{
    return available == 0 || need.stageBytes <= available;
}

} // namespace fendral::mesh
