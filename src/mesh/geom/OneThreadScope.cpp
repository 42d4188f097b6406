#include "mesh/geom/OneThreadScope.h"

#include <vtkSMPTools.h>

namespace fendral::mesh::geom {

void runInOneThreadScope(const std::function<void()>& work)
{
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
