#include "tools/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fendral::tools {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnLargeBuffersOnFree()
{
#if defined(__GLIBC__)
    // A bound set here stays: the allocator no longer raises it as buffers are freed.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBufferBytes));
#endif
}

} // namespace fendral::tools
