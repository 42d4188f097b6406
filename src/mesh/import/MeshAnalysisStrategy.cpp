/*
 * Examines an imported scan for extra shells and crossing triangles and carries out the matching
 * repair. A caller gets a strategy by product name, runs analyze, and may pass the suggested mode
 * on to repair. The shell strategy runs two tests in a row and merges their findings into one
 * suggestion, while the other strategy runs the crossing test alone. Each call makes its own
 * MeshLoadService, so no state passes from one call to the next.
 */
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
    // The shells take the first part of the percentages, the crossing test the rest.
    constexpr int kShellsShare = 60;
    // Maps a stage's own 0 to 100 onto its share of the whole: in the second stage, 50 becomes 60
    // + 40 * 50 / 100 = 80. The callbacks refer to the progress parameter and must not be used
    // after analyze returns.
    const auto part = [&progress](int from, int to) {
        return [&progress, from, to](int percent) {
            if (progress) {
                progress(from + (to - from) * std::clamp(percent, 0, 100) / 100);
            }
        };
    };
    mesh::MeshLoadService service;
    mesh::ShellReport report = service.analyzeShells(mesh, part(0, kShellsShare), cancel);
    MeshAnalysisResult result;
    if (report.cancelled || (cancel && cancel->load())) {
        result.cancelled = true;
        return result;
    }
    // A scan whose triangles cross is not clean: the wall grown on it would cross there too.
    mesh::SelfIntersectionReport crossings;
    if (mesh && mesh->GetNumberOfCells() > 0) {
        crossings = mesh::detectSelfIntersections(mesh, part(kShellsShare, 100), nullptr, cancel);
    }
    // Checked again because the crossing test may have been stopped midway, and a partial report
    // must not pass for a finding.
    if (cancel && cancel->load()) {
        result.cancelled = true;
        return result;
    }
    const bool shellIssue = report.hasSignificantExtraShells || report.hasEnclosedShells;
    result.hasIssues = shellIssue || crossings.hasIntersections;
    result.nestedShell = report.hasEnclosedShells;
    // Counts all shells, the largest included, so a scan in one piece gives 1; hasIssues is the
    // field that tells whether something was found. The lower bound keeps a negative count from
    // turning into a huge unsigned one.
    result.issueCount = static_cast<std::uint32_t>(std::max(report.shellCount, 0));
    // Shell problems take precedence over crossings, and enclosed shells over merely extra ones.
    // When both kinds occur, the crossings still show in selfIntersection.
    if (shellIssue) {
        result.suggestedRepairMode = report.hasEnclosedShells ? kRepairDropEnclosed : kRepairKeepLargest;
    } else if (crossings.hasIntersections) {
        result.suggestedRepairMode = kRepairVoxelRebuild;
    }
    result.shell = std::move(report);
    result.selfIntersection = crossings;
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
        // The reason is kept by the service object, so it has to be read from the same one that
        // ran the repair.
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
    // Only the letters A to Z are lowered, by hand, so the result does not depend on the locale
    // and other bytes stay as they are.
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
