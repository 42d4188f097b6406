#include "tools/shellfeatures/holes/HoleSeatSamples.h"

#include "mesh/geom/OneThreadScope.h"

#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

namespace fendral::tools::shellfeatures {

namespace {

constexpr int seatSampleAlongFirst = -9;
constexpr int seatSampleAlongLast = 9;
constexpr int seatSampleAcrossFirst = -26;
constexpr int seatSampleAcrossLast = 25;
constexpr int seatSampleStepMm = 3;

} // namespace

std::vector<std::array<double, 3>> lockSeatSamplePoints(vtkPolyData* surface,
                                                        const std::vector<LidLockPlacement>& locks)
{
    std::vector<std::array<double, 3>> samples;
    if (!surface || surface->GetNumberOfCells() == 0 || locks.empty()) {
        return samples;
    }
    // Where a query is closest to an edge its cells share, the cell the locator answers with
    // follows the order its threaded build left the cells in, and so do the last bits of the
    // point: built on one thread, the samples (and the holes laid out around them) are the same
    // on every run.
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(surface);
    mesh::geom::runInOneThreadScope([&locator] { locator->BuildLocator(); });
    vtkNew<vtkGenericCell> cell;
    for (const LidLockPlacement& lock : locks) {
        const LidLockFrame& frame = lock.frame;
        for (int u = seatSampleAlongFirst; u <= seatSampleAlongLast; u += seatSampleStepMm) {
            for (int v = seatSampleAcrossFirst; v <= seatSampleAcrossLast; v += seatSampleStepMm) {
                double query[3];
                for (int k = 0; k < 3; ++k) {
                    query[k] = frame.origin[k] + u * frame.along[k] + v * frame.across[k];
                }
                std::array<double, 3> closest{};
                vtkIdType cellId = -1;
                int subId = 0;
                double distance2 = 0.0;
                locator->FindClosestPoint(query, closest.data(), cell, cellId, subId, distance2);
                if (cellId >= 0) {
                    samples.push_back(closest);
                }
            }
        }
    }
    return samples;
}

} // namespace fendral::tools::shellfeatures
