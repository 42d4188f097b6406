#include "geometry/volume/MainShells.h"

#include "mesh/repair/ShellAnalysis.h"

#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fendral::tools::volume {

KeptPieces keepMainPieces(vtkPolyData* surface, double minShare)
{
    KeptPieces kept;
    kept.surface = surface;
    if (!surface || surface->GetNumberOfCells() == 0) {
        return kept;
    }
    // The shells are numbered as the connectivity filter numbers its regions, so the filter
    // below extracts by these numbers; it runs only when a crumb is left out.
    const mesh::ShellLabels labels = mesh::labelShells(surface);
    kept.piecesFound = labels.shellCount;
    if (kept.piecesFound <= 1) {
        return kept;
    }
    std::vector<vtkIdType> sizes(static_cast<size_t>(labels.shellCount), 0);
    for (const std::int32_t shell : labels.shellOfCell) {
        ++sizes[static_cast<size_t>(shell)];
    }
    const vtkIdType total = surface->GetNumberOfCells();
    const vtkIdType largest = *std::max_element(sizes.begin(), sizes.end());
    auto keep = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    keep->SetInputData(surface);
    keep->SetExtractionModeToSpecifiedRegions();
    for (size_t r = 0; r < sizes.size(); ++r) {
        const vtkIdType size = sizes[r];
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
