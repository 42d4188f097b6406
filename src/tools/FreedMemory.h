#pragma once

namespace fendral::tools {

// Gives the pages of freed heap memory back to the system; any thread. For code about to
// need much memory, or that just let a large surface go, so that the peak does not come on
// top of pages earlier computations and replaced surfaces left with the allocator. Costs one
// pass over the allocator's free memory, and the pages given back are faulted in afresh.
// Does nothing where the C library offers no such call.
void returnFreedMemory();

// From now on every heap buffer of kLargeBufferBytes or more is a mapping of its own, given
// back to the system the moment it is freed. Surfaces, their arrays and the heavy steps'
// working buffers are that large: left to itself the allocator raises that bound to the
// largest buffer freed so far and keeps what such buffers held after use, so a step's peak
// comes on top of the pages earlier steps let go. Costs a page fault per page on the first
// touch of each such buffer. Holds for every thread; called once at the program's start.
// Does nothing where the C library offers no such setting.
constexpr long kLargeBufferBytes = 1L << 20;
void returnLargeBuffersOnFree();

} // namespace fendral::tools
