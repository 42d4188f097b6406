/*
 * Estimates what the later stages may need for a mesh and compares it with what the process can
 * still get. The supply comes from /proc and the address-space limit, and there 0 means unknown,
 * so a known but exhausted supply has to be a different number.
 */
#include "mesh/MemoryBudget.h"

#include <vtkPolyData.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fendral::mesh {

namespace {

// A field of a /proc file in kB ("MemAvailable:", "VmSize:") in bytes; 0 when absent. Read in
// one system call and scanned in place: every load asks, and a stream's line-by-line copies
// cost more than the kernel's writing of the file.
std::uint64_t procFieldBytes(const char* path, const char* field)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    char text[16384];
    std::size_t size = 0;
    // A read may return less than asked, so it is repeated until the end of the file, an error or
    // a full buffer; one byte stays free for the terminator.
    for (ssize_t got = 0; size + 1 < sizeof text; size += static_cast<std::size_t>(got)) {
        got = ::read(descriptor, text + size, sizeof text - 1 - size);
        if (got <= 0) {
            break;
        }
    }
    ::close(descriptor);
    text[size] = '\0';
    const std::size_t fieldLength = std::strlen(field);
    for (const char* line = text; *line != '\0';) {
        if (std::strncmp(line, field, fieldLength) == 0) {
            char* end = nullptr;
            errno = 0;
            // strtoull skips the blanks before the digits and stops at the unit: "VmSize:  2048
            // kB" gives 2048, returned as 2097152 bytes.
            const unsigned long long kilobytes = std::strtoull(line + fieldLength, &end, 10);
            return end == line + fieldLength || errno == ERANGE ? 0 : kilobytes * 1024;
        }
        const char* next = std::strchr(line, '\n');
        if (next == nullptr) {
            break;
        }
        line = next + 1;
    }
    return 0;
}

} // namespace

StageMemoryNeed stageMemoryNeed(vtkPolyData* mesh)
{
    StageMemoryNeed need;
    if (mesh != nullptr) {
        need.meshBytes = static_cast<std::uint64_t>(mesh->GetActualMemorySize()) * 1024;
        // A mesh of 1 GiB asks for 12 GiB.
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
        // A limit of 4 GiB with 3 GiB in use leaves 1 GiB. Use at or above the limit gives 1 byte,
        // since 0 would make stagesFit accept any mesh.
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
