#include "mesh/repair/RepairStrategies.h"

#include "mesh/repair/ShellAnalysis.h"

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

namespace fendral::mesh {

namespace {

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
    if (report.shells.size() < 2) {
        return RepairResult::success(deepCopyOf(polyData));
    }
    const vtkSmartPointer<vtkPolyData> largest = extractRegion(polyData, report.shells.front().regionId);
    if (!hasCells(largest)) {
        return RepairResult::failure(kRepairShellsLargestFailedKey);
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(largest);
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        if (report.shells[i].enclosed) {
            continue;
        }
        const vtkSmartPointer<vtkPolyData> shell = extractRegion(polyData, report.shells[i].regionId);
        if (hasCells(shell)) {
            append->AddInputData(shell);
        }
    }
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    clean->Update();
    auto result = deepCopyOf(clean->GetOutput());
    if (!hasCells(result)) {
        return RepairResult::failure(kRepairShellsNothingLeftKey);
    }
    return RepairResult::success(result);
}

} // namespace fendral::mesh
