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
    try {
        vtkSMPTools::LocalScope(vtkSMPTools::Config{1, vtkSMPTools::GetBackend(), false}, work);
    } catch (...) {
        restoreThreads();
        throw;
    }
    restoreThreads();
}

} // namespace fendral::mesh::geom
