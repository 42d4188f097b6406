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

} // namespace fendral::tools
