#include "mesh/geom/OneThreadScope.h"

#include <vtkSMPTools.h>

#include <mutex>

namespace fendral::mesh::geom {

namespace {

// vtkSMPTools' configuration is one for the process: two scopes entered from two threads at
// once would each save the other's sequential setting and the process would stay on it. One
// lock makes the scopes of different threads take turns; the depth lets a scope's work open
// another scope on the same thread, which then simply runs inside the outer one.
std::recursive_mutex& scopeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

thread_local int scopeDepth = 0;

struct DepthGuard {
    DepthGuard() { ++scopeDepth; }
    ~DepthGuard() { --scopeDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

} // namespace

void runInOneThreadScope(const std::function<void()>& work)
{
    std::lock_guard<std::recursive_mutex> lock(scopeLock());
    if (scopeDepth > 0) {
        DepthGuard nested;
        work();
        return;
    }
    DepthGuard outermost;
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    auto restoreThreads = [threadsBefore] {
        if (vtkSMPTools::GetEstimatedNumberOfThreads() != threadsBefore) {
            vtkSMPTools::Initialize(threadsBefore);
        }
    };
    // The sequential backend, not one thread of the current one: the TBB backend's Sort runs
    // over every core whatever the thread count says, and its order of equal keys then changes
    // from run to run.
    try {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{1, "Sequential", false}, work);
    } catch (...) {
        restoreThreads();
        throw;
    }
    restoreThreads();
}

} // namespace fendral::mesh::geom
