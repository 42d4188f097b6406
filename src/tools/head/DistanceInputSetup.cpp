#include "tools/head/DistanceInputSetup.h"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

namespace fendral::tools::headanalysis {

namespace {

// vtkSMPTools::LocalScope puts back the thread count that was asked for explicitly, which is
// none unless someone called Initialize: with the TBB backend the process then stays on one
// thread after the scope. The count in force before is restored here.
template <typename Work> void distanceInputInOneThreadScope(const vtkSMPTools::Config& config, Work&& work)
{
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    auto restoreThreads = [threadsBefore] {
        if (vtkSMPTools::GetEstimatedNumberOfThreads() != threadsBefore) {
            vtkSMPTools::Initialize(threadsBefore);
        }
    };
    try {
        vtkSMPTools::LocalScope(config, work);
    } catch (...) {
        restoreThreads();
        throw;
    }
    restoreThreads();
}

} // namespace

void setDistanceInputSingleThreaded(vtkImplicitPolyDataDistance* distance, vtkPolyData* mesh)
{
    if (!distance || !mesh) {
        return;
    }
    if (mesh->NeedToBuildCells()) {
        mesh->BuildCells();
    }
    distanceInputInOneThreadScope(vtkSMPTools::Config{1}, [&]() { distance->SetInput(mesh); });
}

void setDistanceInputInSingleThreadScope(vtkImplicitPolyDataDistance* evaluator, vtkPolyData* surface)
{
    if (!evaluator || !surface) {
        return;
    }
    distanceInputInOneThreadScope(vtkSMPTools::Config{1, vtkSMPTools::GetBackend(), false}, [&]() {
        evaluator->SetInput(surface);
        double origin[3] = {0.0, 0.0, 0.0};
        evaluator->EvaluateFunction(origin);
    });
}

} // namespace fendral::tools::headanalysis
