/*
 * Removes small disconnected pieces from a surface, judging each by its share of all cells, and
 * counts what it left out. One connectivity pass measures the pieces and a second extracts those
 * to keep.
 */
#include "tools/volume/ScanPieces.h"

#include <vtkIdTypeArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>

namespace fendral::tools::volume {

KeptPieces keepMainPieces(vtkPolyData* surface, double minShare)
{
    KeptPieces kept;
    // The early returns hand back the caller's own mesh, not a copy.
    kept.surface = surface;
    if (!surface || surface->GetNumberOfCells() == 0) {
        return kept;
    }
    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(surface);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    kept.piecesFound = regions->GetNumberOfExtractedRegions();
    vtkIdTypeArray* sizes = regions->GetRegionSizes();
    if (kept.piecesFound <= 1 || !sizes) {
        return kept;
    }
    vtkIdType total = 0;
    vtkIdType largest = 0;
    for (vtkIdType r = 0; r < sizes->GetNumberOfTuples(); ++r) {
        total += sizes->GetValue(r);
        largest = std::max(largest, sizes->GetValue(r));
    }
    auto keep = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    // Region numbers from the first filter are used here, so both must run on the same input.
    keep->SetInputData(surface);
    keep->SetExtractionModeToSpecifiedRegions();
    for (vtkIdType r = 0; r < sizes->GetNumberOfTuples(); ++r) {
        const vtkIdType size = sizes->GetValue(r);
        // With pieces of 900, 80 and 20 cells and a share of 0.05 the limit is 50, so only the 20
        // go. The largest stays whatever the share.
        if (size == largest || static_cast<double>(size) >= minShare * static_cast<double>(total)) {
            keep->AddSpecifiedRegion(static_cast<int>(r));
        } else {
            ++kept.piecesLeftOut;
            kept.trianglesLeftOut += size;
        }
    }
    if (kept.piecesLeftOut == 0) {
        return kept;
    }
    keep->Update();
    kept.surface = vtkSmartPointer<vtkPolyData>::New();
    kept.surface->DeepCopy(keep->GetOutput());
    return kept;
}

} // namespace fendral::tools::volume
