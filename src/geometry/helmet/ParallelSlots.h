#pragma once

// A vtkSMPTools parallel loop whose body also receives a slot number that no other chunk
// running at the same time holds, so per-thread objects that must not be shared (a distance
// evaluator, a scratch buffer) can be indexed by it.

#include <cstdint>
#include <functional>

namespace fendral::tools::helmet::geom {

// Calls body(i, slot) for every i in [begin, end), slot in [0, slotCount). A chunk that finds
// no free slot waits for one; a slot is given back also when the body throws (the exception
// reaches the caller). With a sequential backend the whole range runs as one chunk on the
// calling thread. A slotCount below 1 is taken as 1.
void parallelForSlots(std::int64_t begin, std::int64_t end, int slotCount,
                      const std::function<void(std::int64_t, int)>& body);

// The threads vtkSMPTools expects to run a loop on (at least 1): how many per-slot objects are
// worth making, for files that keep TBB's headers out.
int estimatedThreadCount();

} // namespace fendral::tools::helmet::geom
