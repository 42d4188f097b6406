/*
 * Forwards mesh inspection and repair to free functions of the mesh namespace and turns failed
 * repairs into text for the user. The const inspections hand their results straight back and leave
 * lastError_ alone. A repair or rebuild first clears lastError_, then passes its RepairResult
 * through takeResult, which stores the translated reason on failure.
 */
#include "mesh/repair/MeshLoadService.h"

#include "core/i18n/Lang.h"
#include "mesh/repair/RepairStrategies.h"
#include "mesh/repair/VoxelRebuild.h"

#include <vtkDataSet.h>
#include <vtkPolyData.h>

namespace fendral::mesh {

namespace {

// Stored as it stands, not as a translation key.
constexpr const char* kUnknownStrategyText = "Bilinmeyen strateji.";

} // namespace

ShellReport MeshLoadService::analyzeShells(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                           const std::atomic<bool>* cancel) const
{
    // The mesh:: is needed: the bare name would find this member, which would then call itself
    // without end.
    return mesh::analyzeShells(polyData, progress, cancel);
}

SelfIntersectionReport MeshLoadService::detectSelfIntersections(vtkPolyData* polyData,
                                                                const std::function<void(int)>& progress) const
{
    return mesh::detectSelfIntersections(polyData, progress);
}

vtkSmartPointer<vtkPolyData> MeshLoadService::extractRegion(vtkPolyData* polyData, std::int32_t regionId) const
{
    return mesh::extractRegion(polyData, regionId);
}

vtkSmartPointer<vtkPolyData> MeshLoadService::repairMesh(vtkPolyData* polyData, std::int32_t strategy)
{
    lastError_.clear();
    // Tested before the strategy, so an empty mesh with strategy 7 gives the empty-mesh error, not
    // the unknown-strategy one.
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return takeResult(RepairResult::failure(kRepairEmptyKey));
    }
    switch (strategy) {
    case kKeepLargestComponent:
        return takeResult(keepLargestComponent(polyData));
    case kDropEnclosedShells:
        return takeResult(dropEnclosedShells(polyData));
    default:
        // Set directly, because takeResult would look the text up as a translation key.
        lastError_ = kUnknownStrategyText;
        return nullptr;
    }
}

vtkSmartPointer<vtkPolyData> MeshLoadService::rebuildByVoxelization(vtkDataSet* dataSet)
{
    lastError_.clear();
    return takeResult(mesh::rebuildByVoxelization(dataSet));
}

vtkSmartPointer<vtkPolyData> MeshLoadService::takeResult(RepairResult result)
{
    if (!result.ok()) {
        lastError_ = core::Lang::s(QString::fromStdString(result.errorKey)).toStdString();
    }
    return result.value;
}

} // namespace fendral::mesh
