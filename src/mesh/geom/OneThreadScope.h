#pragma once

// Running VTK work that must not fan out over threads (a locator built from inside a parallel
// loop, a locator or filter whose threaded build orders equal keys differently on each run)
// inside a vtkSMPTools scope limited to one thread. The scope changes vtkSMPTools' process-wide
// configuration for its duration, so scopes entered from several threads take turns (one
// lock), and a scope opened inside another on the same thread runs within the outer one.
// Parallel loops that other threads run outside any scope meanwhile also run sequentially.

#include <functional>

namespace fendral::mesh::geom {

// Runs work on VTK's sequential backend with nested parallelism off, so its sorts and merges
// give the same order on every run, then puts back the backend and the thread count that were
// in force before, also when an exception passes (it is rethrown). VTK's own scope restores
// only a count that was set explicitly: with the TBB backend the whole process would otherwise
// stay on one thread afterwards.
void runInOneThreadScope(const std::function<void()>& work);

} // namespace fendral::mesh::geom
