/*
 * Turns a mesh into a repaired copy by choosing which connected pieces survive: the largest alone,
 * or all shells not flagged as enclosed. Both routes reject input without cells first, then check
 * their extraction again, so a success holds at least one cell. The input is handed on for reading
 * and never returned itself.
 */
#include "mesh/repair/RepairStrategies.h"

#include "mesh/repair/ShellAnalysis.h"

#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <vector>

namespace fendral::mesh {

namespace {

// Counts vertices, lines and strips as well as polygons, so true does not prove there are
// triangles.
bool hasCells(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfCells() > 0;
}

vtkSmartPointer<vtkPolyData> deepCopyOf(vtkPolyData* polyData)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    return copy;
}

} // namespace

RepairResult keepLargestComponent(vtkPolyData* polyData)
{
    if (!hasCells(polyData)) {
        return RepairResult::failure(kRepairEmptyKey);
    }
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToLargestRegion();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // Extraction can leave points that no remaining cell uses; the clean drops them and merges
    // coincident ones.
    clean->SetInputConnection(connectivity->GetOutputPort());
    clean->Update();
    auto result = deepCopyOf(clean->GetOutput());
    if (!hasCells(result)) {
        return RepairResult::failure(kRepairLargestExtractFailedKey);
    }
    return RepairResult::success(result);
}

RepairResult dropEnclosedShells(vtkPolyData* polyData)
{
    if (!hasCells(polyData)) {
        return RepairResult::failure(kRepairEmptyKey);
    }
    const ShellReport report = analyzeShells(polyData);
    // A lone shell has no other to enclose it, and an empty report also ends here, as a plain
    // copy.
    if (report.shells.size() < 2) {
        return RepairResult::success(deepCopyOf(polyData));
    }
    if (report.shells.front().cellCount == 0) {
        return RepairResult::failure(kRepairShellsLargestFailedKey);
    }
    // The largest shell first, then the others in report order; one extraction and one clean.
    std::vector<std::int32_t> kept;
    // Shells 4, 0, 2 with 0 enclosed give kept = {4, 2}.
    for (const ShellInfo& shell : report.shells) {
        if (!shell.enclosed) {
            kept.push_back(shell.regionId);
        }
    }
    const vtkSmartPointer<vtkPolyData> result = extractRegionsTogether(polyData, kept);
    if (!hasCells(result)) {
        return RepairResult::failure(kRepairShellsNothingLeftKey);
    }
    return RepairResult::success(result);
}

} // namespace fendral::mesh
