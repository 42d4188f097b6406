#pragma once

// Running VTK work that must not fan out over threads (a locator built from inside a parallel
// loop, a filter whose threaded path merges points differently) inside a vtkSMPTools scope
// limited to one thread. The scope changes vtkSMPTools' process-wide configuration for its
// duration, so two threads must not enter it at the same moment.

#include <functional>

namespace fendral::mesh::geom {

// Runs work in a one-thread scope on the current backend with nested parallelism off, then
// puts back the thread count that was in force before, also when an exception passes (it is
// rethrown). VTK's own scope restores only a count that was set explicitly: with the TBB
// backend the whole process would otherwise stay on one thread afterwards.
void runInOneThreadScope(const std::function<void()>& work);

} // namespace fendral::mesh::geom
