#include "tools/limb/flange/FlangeAssembly.h"

#include "tools/limb/flange/FlangeSolid.h"

#include <vtkPolyData.h>

namespace fendral::tools::flange {

std::vector<FlangeRunPiece> buildRunGeometries(const std::vector<RunExtraction>& runs,
                                               const workspace::FlangeProfileConfig& config, bool full,
                                               const std::function<void(int)>& progress)
{
    std::vector<FlangeRunPiece> pieces;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunExtraction& run = runs[i];
        const RunProfile profile = buildRunProfile(config, run);
        pipeline::RunGeometry geometry =
            full ? pipeline::FlangePipeline::buildFull(run.points, run.normals, profile.config, profile.fields,
                                                       run.closedLoop)
                 : pipeline::FlangePipeline::buildPreview(run.points, run.normals, profile.config, profile.fields,
                                                          run.closedLoop);
        if (geometry.surface && geometry.rows >= 2 && geometry.cols >= 2) {
            pieces.push_back({&run, std::move(geometry)});
        }
        if (progress) {
            progress(static_cast<int>(100 * (i + 1) / runs.size()));
        }
    }
    return pieces;
}

std::vector<FlangeJunctionSheet> buildJunctionSheets(const std::vector<FlangeRunPiece>& pieces)
{
    std::vector<const RunExtraction*> runs;
    runs.reserve(pieces.size());
    for (const FlangeRunPiece& piece : pieces) {
        runs.push_back(piece.run);
    }
    std::vector<FlangeJunctionSheet> sheets;
    for (const auto& [first, second] : junctionPairs(runs)) {
        vtkSmartPointer<vtkPolyData> strip =
            pipeline::buildJunctionStrip(pieces[first].geometry, pieces[second].geometry);
        if (strip && strip->GetNumberOfPoints() > 0) {
            sheets.push_back({strip, pieces[first].run->color});
        }
    }
    return sheets;
}

std::vector<vtkSmartPointer<vtkPolyData>> buildFlangePieces(vtkPolyData* mesh, const FlangeApplyInput& input,
                                                            const std::function<void(int)>& progress)
{
    std::vector<vtkSmartPointer<vtkPolyData>> result;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || input.loopPointIds.size() < 3) {
        return result;
    }
    const std::vector<RunExtraction> runs = extractRuns(mesh, input.loopPointIds, input.angleMaps, input.regions);
    if (progress) {
        progress(20);
    }
    const auto runProgress = [&progress](int percent) {
        if (progress) {
            progress(20 + percent * 6 / 10);
        }
    };
    const std::vector<FlangeRunPiece> pieces = buildRunGeometries(runs, input.config, true, runProgress);
    for (const FlangeRunPiece& piece : pieces) {
        result.push_back(piece.geometry.surface);
    }
    for (const FlangeJunctionSheet& sheet : buildJunctionSheets(pieces)) {
        result.push_back(sheet.sheet);
    }
    return result;
}

} // namespace fendral::tools::flange
