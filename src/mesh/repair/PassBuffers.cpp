#include "mesh/repair/PassBuffers.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fendral::mesh {

namespace {

// Buffers from this size on are laid out in whole huge pages.
constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t wholeHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* allocatePassBuffer(std::size_t bytes)
{
    if (bytes < kLargeBuffer) {
        return ::operator new(bytes);
    }
    void* buffer = std::aligned_alloc(kHugePage, wholeHugePages(bytes));
    if (!buffer) {
        throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: without huge pages the buffer is laid out in small ones.
    madvise(buffer, wholeHugePages(bytes), MADV_HUGEPAGE);
#endif
    return buffer;
}

void releasePassBuffer(void* buffer, std::size_t bytes) noexcept
{
    if (bytes < kLargeBuffer) {
        ::operator delete(buffer);
        return;
    }
    std::free(buffer);
}

} // namespace fendral::mesh
