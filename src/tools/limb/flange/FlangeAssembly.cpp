#include "tools/limb/flange/FlangeAssembly.h"

#include "tools/limb/flange/FlangeSolid.h"
#include "tools/limb/flange/FlangeVectorMath.h"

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

namespace {

// The columns of b after those of a, per row, b's first column left out (it stands on a's last
// one); both row-major with the given column counts.
std::vector<Vec3> appendColumns(const std::vector<Vec3>& a, int colsA, const std::vector<Vec3>& b, int colsB, int rows)
{
    std::vector<Vec3> joined;
    joined.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(colsA + colsB - 1));
    for (int r = 0; r < rows; ++r) {
        const auto rowA = a.begin() + static_cast<std::ptrdiff_t>(r) * colsA;
        const auto rowB = b.begin() + static_cast<std::ptrdiff_t>(r) * colsB;
        joined.insert(joined.end(), rowA, rowA + colsA);
        joined.insert(joined.end(), rowB + 1, rowB + colsB);
    }
    return joined;
}

// The last column of each row left out.
std::vector<Vec3> withoutLastColumn(const std::vector<Vec3>& grid, int cols, int rows)
{
    std::vector<Vec3> kept;
    for (int r = 0; r < rows; ++r) {
        const auto row = grid.begin() + static_cast<std::ptrdiff_t>(r) * cols;
        kept.insert(kept.end(), row, row + cols - 1);
    }
    return kept;
}

// Whether run b starts on the point where run a ends (a region and the transition beside it).
bool continues(const RunExtraction& a, const RunExtraction& b)
{
    return !a.points.empty() && !b.points.empty() && norm(a.points.back() - b.points.front()) < 1e-9;
}

bool joinable(const pipeline::RunGeometry& a, const pipeline::RunGeometry& b)
{
    return a.sides.rows == b.sides.rows && a.cap.rows == b.cap.rows && a.sides.rows >= 2 && a.cap.rows >= 2 &&
           a.baseInward.size() == static_cast<std::size_t>(a.cols) &&
           b.baseInward.size() == static_cast<std::size_t>(b.cols);
}

// The geometry of b carried on after a's, as one run over both.
pipeline::RunGeometry chained(const pipeline::RunGeometry& a, const pipeline::RunGeometry& b)
{
    pipeline::RunGeometry joined;
    const int rows = a.sides.rows;
    joined.rows = rows;
    joined.cols = a.cols + b.cols - 1;
    joined.grid = appendColumns(a.grid, a.cols, b.grid, b.cols, rows);
    joined.baseInward = appendColumns(a.baseInward, a.cols, b.baseInward, b.cols, 1);
    joined.baseOutward = appendColumns(a.baseOutward, a.cols, b.baseOutward, b.cols, 1);
    joined.sides.rows = rows;
    joined.sides.cols = joined.cols;
    joined.sides.backSide = appendColumns(a.sides.backSide, a.cols, b.sides.backSide, b.cols, rows);
    joined.sides.frontSide = appendColumns(a.sides.frontSide, a.cols, b.sides.frontSide, b.cols, rows);
    joined.cap.rows = a.cap.rows;
    joined.cap.cols = joined.cols;
    joined.cap.points = appendColumns(a.cap.points, a.cols, b.cap.points, b.cols, a.cap.rows);
    return joined;
}

// Runs that follow on one from the next without a gap (a region and its transitions) make one
// solid: separate solids would meet face to face at their shared end, which no union of
// solids takes apart soundly. When the chain comes round to its first run it closes.
std::vector<vtkSmartPointer<vtkPolyData>> chainedSolids(const std::vector<FlangeRunPiece>& pieces)
{
    std::vector<vtkSmartPointer<vtkPolyData>> solids;
    const std::size_t n = pieces.size();
    std::size_t first = 0;
    // Start a chain where the run before does not lead on to it, so that no chain is split.
    while (n > 1 && first < n && continues(*pieces[(first + n - 1) % n].run, *pieces[first].run)) {
        ++first;
    }
    if (first == n) {
        first = 0; // every run leads on to the next: one closed chain
    }
    std::size_t k = 0;
    while (k < n) {
        const FlangeRunPiece& start = pieces[(first + k) % n];
        pipeline::RunGeometry geometry = start.geometry;
        std::size_t count = 1;
        while (k + count < n) {
            const FlangeRunPiece& previous = pieces[(first + k + count - 1) % n];
            const FlangeRunPiece& next = pieces[(first + k + count) % n];
            if (!continues(*previous.run, *next.run) || !joinable(geometry, next.geometry)) {
                break;
            }
            geometry = chained(geometry, next.geometry);
            ++count;
        }
        if (count == 1) {
            solids.push_back(start.geometry.surface);
        } else {
            const FlangeRunPiece& last = pieces[(first + k + count - 1) % n];
            if (count == n && continues(*last.run, *start.run) && geometry.cols > 3) {
                // The last column stands on the first: the grid wraps round instead.
                const int cols = geometry.cols;
                geometry.grid = withoutLastColumn(geometry.grid, cols, geometry.rows);
                geometry.baseInward = withoutLastColumn(geometry.baseInward, cols, 1);
                geometry.baseOutward = withoutLastColumn(geometry.baseOutward, cols, 1);
                geometry.sides.backSide = withoutLastColumn(geometry.sides.backSide, cols, geometry.sides.rows);
                geometry.sides.frontSide = withoutLastColumn(geometry.sides.frontSide, cols, geometry.sides.rows);
                geometry.cap.points = withoutLastColumn(geometry.cap.points, cols, geometry.cap.rows);
                geometry.cols = geometry.sides.cols = geometry.cap.cols = cols - 1;
                geometry.closed = true;
            }
            solids.push_back(pipeline::assembleFlangeSolid(geometry, geometry.sides, geometry.cap));
        }
        k += count;
    }
    return solids;
}

} // namespace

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
    result = chainedSolids(pieces);
    for (const FlangeJunctionSheet& sheet : buildJunctionSheets(pieces)) {
        result.push_back(sheet.sheet);
    }
    return result;
}

} // namespace fendral::tools::flange
