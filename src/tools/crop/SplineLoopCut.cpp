/*
 * Cuts a mesh along a loop and sorts its cells by the side of the loop they lie on. Both jobs
 * start with prepareLoopCut, whose result carries a working copy of the mesh, its adjacency and a
 * distance per point, and then mark a band of cells along the loop. A closed loop is clipped in
 * that band and its sides labelled, while an open one is cut with a kerf. The partition changes no
 * geometry: it labels whole cells and picks the side nearest a seed point. Failures come back as
 * null or empty results.
 */
#include "tools/crop/SplineLoopCut.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#ifndef NDEBUG
#include <vtkXMLPolyDataWriter.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

#include <limits>

namespace fendral::tools {

namespace crop {

namespace {

#ifndef NDEBUG
// Developer dumps of the cut's inputs; patient geometry, so never in a release build.
void dumpPolyData(vtkPolyData* polyData, const std::string& path)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(path.c_str());
    writer->Write();
}

// Writes nothing unless the environment variable names a folder. The file names are fixed, so each
// cut overwrites the dump of the one before.
void dumpInputs(vtkPolyData* mesh, vtkPolyData* loop)
{
    if (const char* folder = std::getenv("CRACK_DUMP_IN")) {
        dumpPolyData(mesh, std::string(folder) + "/crop_in_mesh.vtp");
        dumpPolyData(loop, std::string(folder) + "/crop_in_spline.vtp");
    }
}

void dumpOpenBand(vtkPolyData* band)
{
    // The counter gives each band dumped in this process its own file name, and being atomic it
    // does so for cuts on several threads too.
    static std::atomic<int> counter{0};
    if (const char* folder = std::getenv("CRACK_DUMP_OPEN")) {
        dumpPolyData(band, std::string(folder) + "/" + std::to_string(counter++) + "_band.vtp");
    }
}
#else
void dumpInputs(vtkPolyData*, vtkPolyData*)
{ }
#endif

} // namespace

// Returns null for missing input, a failed preparation or an empty cut, so callers need to test
// the result. Progress runs through 45 once the band is marked and 92 once the cut is done.
vtkSmartPointer<vtkPolyData> SplineLoopCutService::cut(vtkPolyData* mesh, vtkPolyData* loop,
                                                       const ProgressCallback& progress, double kerfWidth)
{
    if (!mesh || !loop || loop->GetNumberOfPoints() < 3) {
        return nullptr;
    }
    dumpInputs(mesh, loop);
    auto report = [&](int value) {
        if (progress) {
            progress(value);
        }
    };
    // The kerf is given as a full width and passed on as half of it, so a kerf of 0.8 goes in as
    // 0.4.
    const LoopCutResult prepared = prepareLoopCut(mesh, loop, true, progress, kerfWidth / 2.0);
    if (!prepared.ok) {
        return nullptr;
    }
    const PolygonAdjacency& adjacency = *prepared.adjacency;
    vtkPoints* meshPoints = prepared.meshCopy->GetPoints();
    CellMask mask;
    if (prepared.closed) {
        mask = CutBandService::bandCellMask(adjacency, meshPoints, prepared.distances, prepared.cellIds);
    } else {
        const CellMask near = markCellsNearZeroLevel(adjacency, prepared.distances, prepared.tolerance);
        // With a kerf the band follows the guide points within the preparation's own tolerance.
        // Without one, twice the half width is used instead.
        const double guideTolerance = kerfWidth > 0.0 ? prepared.tolerance : 2.0 * prepared.halfWidth;
        mask = CutBandService::bandCellMaskNearPoints(adjacency, meshPoints, prepared.distances, prepared.cellIds,
                                                      prepared.points, guideTolerance, near.empty() ? nullptr : &near);
    }
    report(45);
    if (prepared.closed) {
        auto result = clipBandAndLabelSides(prepared.meshCopy, adjacency, prepared.distances, mask,
                                            prepared.mergeTolerance, progress);
        if (!result) {
            return nullptr;
        }
        report(92);
        return result;
    }
    // An open line that marks no cell has nothing to cut, and null tells the caller so instead of
    // handing back an uncut mesh as a success.
    bool anyBandCell = false;
    for (const auto marked : mask) {
        anyBandCell = anyBandCell || marked;
    }
    if (!anyBandCell) {
        return nullptr;
    }
#ifndef NDEBUG
    {
        vtkSmartPointer<vtkCellArray> bandPolys;
        std::vector<vtkIdType> bandIds;
        selectMarkedPolys(prepared.meshCopy, mask, bandPolys, bandIds);
        dumpOpenBand(buildPolyDataFromPolys(prepared.meshCopy, bandPolys, bandIds));
    }
#endif
    auto result = cutWithKerf(prepared.meshCopy, adjacency, mask, prepared.distances, prepared.tolerance,
                              prepared.mergeTolerance);
    if (!result || result->GetNumberOfCells() == 0) {
        return nullptr;
    }
    report(92);
    return result;
}

// Labels the sides, finds the labelled cell whose centroid is nearest the seed, and gives that
// cell's side to seedSide and the other labelled cells to otherSide. Both lists are empty on
// failure.
CellPartition SplineLoopCutService::partitionCells(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    CellPartition partition;
    if (!mesh || !loop || loop->GetNumberOfPoints() <= 2) {
        return partition;
    }
    const LoopCutResult prepared = prepareLoopCut(mesh, loop, false, nullptr, 0.0);
    if (!prepared.ok) {
        return partition;
    }
    const PolygonAdjacency& adjacency = *prepared.adjacency;
    vtkPoints* points = prepared.meshCopy->GetPoints();
    const CellMask band = CutBandService::bandCellMask(adjacency, points, prepared.distances, prepared.cellIds);
    const SideLabels labels = CutBandService::labelWholeSides(adjacency, prepared.distances, band);
    // Label 0 stands for no side, so a value still 0 after the search means that no cell
    // qualified.
    std::int8_t seedSide = 0;
    double best = std::numeric_limits<double>::max();
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        const auto c = static_cast<std::size_t>(cell);
        const vtkIdType size = adjacency.cellSize(cell);
        // Band cells lie on the loop and belong to neither side. Empty cells are skipped as well,
        // since the centroid divides by the corner count.
        if (band[c] || labels[c] == 0 || size == 0) {
            continue;
        }
        double centroid[3] = {0.0, 0.0, 0.0};
        for (vtkIdType j = 0; j < size; ++j) {
            double p[3];
            points->GetPoint(adjacency.cellPoints(cell)[j], p);
            for (int i = 0; i < 3; ++i) {
                centroid[i] += p[i] / static_cast<double>(size);
            }
        }
        const double d2 = (centroid[0] - seed[0]) * (centroid[0] - seed[0]) +
                          (centroid[1] - seed[1]) * (centroid[1] - seed[1]) +
                          (centroid[2] - seed[2]) * (centroid[2] - seed[2]);
        // Squared distances order the cells as true distances would, without a root. On a tie the
        // cell with the lower index wins.
        if (d2 < best) {
            best = d2;
            seedSide = labels[c];
        }
    }
    if (seedSide == 0) {
        return partition;
    }
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        const auto c = static_cast<std::size_t>(cell);
        // Band and unlabelled cells go into neither list, so the two lists together need not cover
        // the mesh. The ids rise within each list.
        if (band[c] || labels[c] == 0) {
            continue;
        }
        (labels[c] == seedSide ? partition.seedSide : partition.otherSide).push_back(cell);
    }
    return partition;
}

std::vector<vtkIdType> SplineLoopCutService::cellsOnSeedSide(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    return partitionCells(mesh, loop, seed).seedSide;
}

// Cuts without a kerf and returns the connected pieces of the result. An empty list means that the
// input was missing or the cut failed.
std::vector<vtkSmartPointer<vtkPolyData>> splitMeshByLoop(vtkPolyData* mesh, vtkPolyData* loop,
                                                          const ProgressCallback& progress)
{
    if (!mesh || !loop) {
        return {};
    }
    auto cut = SplineLoopCutService::cut(mesh, loop, progress, 0.0);
    if (!cut || cut->GetNumberOfPoints() == 0) {
        return {};
    }
    if (progress) {
        progress(94);
    }
    auto pieces = splitIntoConnectedPieces(cut);
    if (progress) {
        progress(98);
    }
    return pieces;
}

} // namespace crop

} // namespace fendral::tools
