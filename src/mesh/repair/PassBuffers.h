#pragma once

#include <cstddef>

namespace fendral::mesh {

// Memory for a buffer of the given size, and its release (given back with the same size). A
// large buffer is laid out in huge pages where the system offers them: the passes over millions
// of points or triangles write their buffers once from end to end, and the first touch of each
// small page costs about as much as writing it. Thread-safe; throws std::bad_alloc.
void* allocatePassBuffer(std::size_t bytes);
void releasePassBuffer(void* buffer, std::size_t bytes) noexcept;

} // namespace fendral::mesh
