#pragma once

namespace fendral::tools {

// Gives the pages of freed heap memory back to the system; any thread. For code about to
// need much memory, or that just let a large surface go, so that the peak does not come on
// top of pages earlier computations and replaced surfaces left with the allocator. Costs one
// pass over the allocator's free memory, and the pages given back are faulted in afresh.
// Does nothing where the C library offers no such call.
void returnFreedMemory();

} // namespace fendral::tools
