#include "mesh/import/MeshAnalysisStrategy.h"

#include "mesh/repair/MeshLoadService.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <utility>

namespace fendral::mesh {

namespace import_analysis {

MeshAnalysisResult ShellAnalysisStrategy::analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                                                  const std::atomic<bool>* cancel) const
{
    mesh::MeshLoadService service;
    mesh::ShellReport report = service.analyzeShells(mesh, progress, cancel);
    MeshAnalysisResult result;
    if (report.cancelled) {
        result.cancelled = true;
        return result;
    }
    result.hasIssues = report.hasSignificantExtraShells || report.hasEnclosedShells;
    result.nestedShell = report.hasEnclosedShells;
    result.issueCount = static_cast<std::uint32_t>(std::max(report.shellCount, 0));
    if (result.hasIssues) {
        result.suggestedRepairMode = report.hasEnclosedShells ? kRepairDropEnclosed : kRepairKeepLargest;
    }
    result.shell = std::move(report);
    return result;
}

vtkSmartPointer<vtkPolyData> ShellAnalysisStrategy::repair(vtkPolyData* mesh, std::int32_t mode,
                                                           std::string& errorText) const
{
    mesh::MeshLoadService service;
    const std::int32_t recipe = mode == kRepairDropEnclosed ? mesh::MeshLoadService::kDropEnclosedShells
                                                            : mesh::MeshLoadService::kKeepLargestComponent;
    vtkSmartPointer<vtkPolyData> repaired = service.repairMesh(mesh, recipe);
    if (!repaired) {
        errorText = service.lastError();
    }
    return repaired;
}

MeshAnalysisResult SelfIntersectionAnalysisStrategy::analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                                                             const std::atomic<bool>* /*cancel*/) const
{
    mesh::MeshLoadService service;
    mesh::SelfIntersectionReport report = service.detectSelfIntersections(mesh, progress);
    MeshAnalysisResult result;
    result.hasIssues = report.hasIntersections;
    result.issueCount = 1;
    result.suggestedRepairMode = report.hasIntersections ? kRepairVoxelRebuild : kRepairNone;
    result.selfIntersection = report;
    return result;
}

vtkSmartPointer<vtkPolyData> SelfIntersectionAnalysisStrategy::repair(vtkPolyData* mesh, std::int32_t /*mode*/,
                                                                      std::string& errorText) const
{
    mesh::MeshLoadService service;
    vtkSmartPointer<vtkPolyData> rebuilt = service.rebuildByVoxelization(mesh);
    if (!rebuilt) {
        errorText = service.lastError();
    }
    return rebuilt;
}

std::unique_ptr<IMeshAnalysisStrategy> createMeshAnalysisStrategy(const std::string& productName)
{
    std::string lower = productName;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "splint") {
        return std::make_unique<SelfIntersectionAnalysisStrategy>();
    }
    return std::make_unique<ShellAnalysisStrategy>();
}

} // namespace import_analysis

} // namespace fendral::mesh
