#include "geometry/surface/MeasurementPreservingSmoother.h"

#include "core/threading/StoppableRun.h"
#include "mesh/DeepCopyPolyData.h"
#include "geometry/surface/SpikeRemoval.h"
#include "mesh/geom/PointNormals.h"
#include "mesh/geom/RepeatedTriangles.h"

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace fendral::geometry::surface {

namespace {

constexpr int kSpikeRemovalPasses = 5;
constexpr int kMaxIterations = 200;
constexpr double kDegenerateExtent = 1e-9;
// Rounds of extent restoring and offset limiting, and the box change (relative to the box
// diagonal) at which they stop.
constexpr int kBoundsRounds = 8;
constexpr double kBoundsTolerance = 1e-6;

bool isUsablePolygon(vtkIdType size, const vtkIdType* ids, vtkIdType pointCount, std::vector<vtkIdType>& scratch)
{
    if (size < 3) {
        return false;
    }
    scratch.assign(ids, ids + size);
    if (std::any_of(scratch.begin(), scratch.end(),
                    [pointCount](vtkIdType id) { return id < 0 || id >= pointCount; })) {
        return false;
    }
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) == scratch.end();
}

// Calls visit(size, ids, usable) for each polygon until it returns false; false then.
template <typename Visit> bool forEachPolygon(vtkCellArray* polys, vtkIdType pointCount, Visit visit)
{
    std::vector<vtkIdType> scratch;
    auto iter = vtk::TakeSmartPointer(polys->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        if (!visit(size, ids, isUsablePolygon(size, ids, pointCount, scratch))) {
            return false;
        }
    }
    return true;
}

// A polydata sharing the mesh's points that holds only its usable polygons, each repeated
// triangle once (VTK's Laplacian pass visits every polygon of an edge from every other, so
// thousands of copies of one face kept it going for minutes). When every polygon is usable and
// none repeats it shares the mesh's polygons too: the filters only read them, and a copy would
// cost as much as the mesh's cells again.
vtkSmartPointer<vtkPolyData> polygonWorkingCopy(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    vtkSmartPointer<vtkCellArray> polys = mesh->GetPolys();
    if (!polys) {
        polys = vtkSmartPointer<vtkCellArray>::New();
    } else {
        const std::vector<char> repeated = mesh::repeatedTriangles(polys);
        const bool anyRepeated = std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
        if (anyRepeated ||
            !forEachPolygon(polys, n, [](vtkIdType, const vtkIdType*, bool usable) { return usable; })) {
            auto usablePolys = vtkSmartPointer<vtkCellArray>::New();
            vtkIdType cell = 0;
            forEachPolygon(polys, n, [&](vtkIdType size, const vtkIdType* ids, bool usable) {
                if (usable && !repeated[static_cast<std::size_t>(cell)]) {
                    usablePolys->InsertNextCell(size, ids);
                }
                ++cell;
                return true;
            });
            polys = usablePolys;
        }
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->SetPoints(mesh->GetPoints());
    copy->SetPolys(polys);
    return copy;
}

// Whether every cell has a size VTK can type and names only points the mesh has; VTK's cell
// map, and so the normals filter, fails on anything else.
bool cellsAreWellFormed(vtkCellArray* cells, vtkIdType minimumSize, vtkIdType pointCount)
{
    if (cells == nullptr) {
        return true;
    }
    auto iter = vtk::TakeSmartPointer(cells->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        if (size < minimumSize ||
            std::any_of(ids, ids + size, [pointCount](vtkIdType id) { return id < 0 || id >= pointCount; })) {
            return false;
        }
    }
    return true;
}

bool isWellFormed(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    return cellsAreWellFormed(mesh->GetVerts(), 1, n) && cellsAreWellFormed(mesh->GetLines(), 2, n) &&
           cellsAreWellFormed(mesh->GetPolys(), 3, n) && cellsAreWellFormed(mesh->GetStrips(), 3, n);
}

// Unit point normals (a vanishing normal becomes zero), or null when the filter gives none.
vtkSmartPointer<vtkFloatArray> unitPointNormals(vtkPolyData* surface, const std::function<void(double)>& progress = {})
{
    const vtkSmartPointer<vtkFloatArray> raw = mesh::consistentPointNormals(surface, progress);
    if (!raw) {
        return nullptr;
    }
    auto unit = vtkSmartPointer<vtkFloatArray>::New();
    unit->SetNumberOfComponents(3);
    unit->SetNumberOfTuples(raw->GetNumberOfTuples());
    for (vtkIdType i = 0; i < raw->GetNumberOfTuples(); ++i) {
        double v[3];
        raw->GetTuple(i, v);
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& c : v) {
            c = length > 1e-12 ? c / length : 0.0;
        }
        unit->SetTuple(i, v);
    }
    return unit;
}

// Passes a filter's progress on into percent, as from..to.
struct ProgressShare {
    std::atomic<int>* percent;
    int from;
    int to;
};

void onFilterProgress(vtkObject* caller, unsigned long, void* clientData, void*)
{
    const auto* share = static_cast<const ProgressShare*>(clientData);
    const double done = static_cast<vtkAlgorithm*>(caller)->GetProgress();
    const int value =
        share->from + static_cast<int>(std::lround((share->to - share->from) * std::clamp(done, 0.0, 1.0)));
    if (value > share->percent->load()) {
        share->percent->store(value);
    }
}

// The filter's progress reported into percent (when given) as from..to while share lives.
void observeProgress(vtkAlgorithm* filter, ProgressShare* share)
{
    if (share == nullptr || share->percent == nullptr) {
        return;
    }
    vtkNew<vtkCallbackCommand> callback;
    callback->SetCallback(onFilterProgress);
    callback->SetClientData(share);
    filter->AddObserver(vtkCommand::ProgressEvent, callback);
}

void reach(std::atomic<int>* percent, int value)
{
    if (percent != nullptr && value > percent->load()) {
        percent->store(value);
    }
}

vtkSmartPointer<vtkPolyData> laplacianPrePass(vtkPolyData* input, const SmoothingParams& params,
                                              ProgressShare* share = nullptr)
{
    auto laplacian = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    observeProgress(laplacian, share);
    laplacian->SetInputData(input);
    laplacian->SetNumberOfIterations(std::min(params.laplacianIterations, kMaxIterations));
    laplacian->SetRelaxationFactor(std::clamp(params.relaxationFactor, 0.0, 1.0));
    laplacian->FeatureEdgeSmoothingOff();
    laplacian->BoundarySmoothingOff();
    laplacian->SetEdgeAngle(params.featureAngle);
    laplacian->SetFeatureAngle(params.featureAngle);
    laplacian->Update();
    return laplacian->GetOutput();
}

vtkSmartPointer<vtkPolyData> windowedSinc(vtkPolyData* input, const SmoothingParams& params,
                                          ProgressShare* share = nullptr)
{
    auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    observeProgress(sinc, share);
    sinc->SetInputData(input);
    sinc->SetNumberOfIterations(std::clamp(params.iterations, 1, kMaxIterations));
    sinc->SetPassBand(std::clamp(static_cast<double>(params.passBand), 0.001, 0.5));
    sinc->BoundarySmoothingOff();
    sinc->SetFeatureEdgeSmoothing(params.featureEdgeSmoothing);
    sinc->SetFeatureAngle(params.featureAngle);
    sinc->NonManifoldSmoothingOn();
    sinc->NormalizeCoordinatesOn();
    sinc->Update();
    return sinc->GetOutput();
}

using Bounds = std::array<double, 6>;

Bounds boundsOf(const std::vector<double>& positions)
{
    Bounds b{positions[0], positions[0], positions[1], positions[1], positions[2], positions[2]};
    for (std::size_t i = 0; i < positions.size(); i += 3) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            b[2 * axis] = std::min(b[2 * axis], positions[i + axis]);
            b[2 * axis + 1] = std::max(b[2 * axis + 1], positions[i + axis]);
        }
    }
    return b;
}

double largestBoundsChange(const std::vector<double>& start, const std::vector<double>& positions)
{
    const Bounds before = boundsOf(start);
    const Bounds after = boundsOf(positions);
    double largest = 0.0;
    for (std::size_t i = 0; i < 6; ++i) {
        largest = std::max(largest, std::abs(after[i] - before[i]));
    }
    return largest;
}

// Puts the points that spanned the start box back where they were and pulls every point
// outside that box back towards its start until it is inside, so the box is exactly the start
// box again. A movement is only ever shortened, never turned, so no point moves further along
// its normal than it did before.
void pinToStartBox(const std::vector<double>& start, std::vector<double>& positions)
{
    const Bounds box = boundsOf(start);
    std::array<std::size_t, 6> extremes{};
    for (std::size_t i = 0; i < start.size(); i += 3) {
        double kept = 1.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (start[i + axis] < start[extremes[2 * axis] + axis]) {
                extremes[2 * axis] = i;
            }
            if (start[i + axis] > start[extremes[2 * axis + 1] + axis]) {
                extremes[2 * axis + 1] = i;
            }
            const double moved = positions[i + axis] - start[i + axis];
            if (positions[i + axis] > box[2 * axis + 1] && moved > 0.0) {
                kept = std::min(kept, (box[2 * axis + 1] - start[i + axis]) / moved);
            } else if (positions[i + axis] < box[2 * axis] && moved < 0.0) {
                kept = std::min(kept, (box[2 * axis] - start[i + axis]) / moved);
            }
        }
        for (std::size_t axis = 0; axis < 3; ++axis) {
            positions[i + axis] = start[i + axis] + std::max(0.0, kept) * (positions[i + axis] - start[i + axis]);
        }
    }
    for (std::size_t i : extremes) {
        std::copy(start.begin() + static_cast<std::ptrdiff_t>(i), start.begin() + static_cast<std::ptrdiff_t>(i + 3),
                  positions.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

double boxDiagonal(const std::vector<double>& positions)
{
    const Bounds b = boundsOf(positions);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

// Limits each point's movement along its normal to maxOffset; the tangential part is kept.
void limitNormalMovement(const std::vector<double>& start, vtkFloatArray* normals, double maxOffset,
                         std::vector<double>& positions)
{
    const std::size_t count = positions.size() / 3;
    for (std::size_t i = 0; i < count; ++i) {
        float normal[3];
        normals->GetTypedTuple(static_cast<vtkIdType>(i), normal);
        const double nx = normal[0], ny = normal[1], nz = normal[2];
        if (nx * nx + ny * ny + nz * nz <= 1e-9) {
            continue;
        }
        double* p = &positions[3 * i];
        const double* p0 = &start[3 * i];
        const double along = nx * (p[0] - p0[0]) + ny * (p[1] - p0[1]) + nz * (p[2] - p0[2]);
        const double correction = std::clamp(along, -maxOffset, maxOffset) - along;
        p[0] += nx * correction;
        p[1] += ny * correction;
        p[2] += nz * correction;
    }
}

// Scales each axis about the bounding-box centre so that the extents equal the start extents;
// an axis whose extent vanishes (before or after) takes back its start coordinates.
void restoreExtents(const std::vector<double>& start, std::vector<double>& positions)
{
    const Bounds before = boundsOf(start);
    const Bounds after = boundsOf(positions);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double startExtent = before[2 * axis + 1] - before[2 * axis];
        const double newExtent = after[2 * axis + 1] - after[2 * axis];
        const double startCentre = 0.5 * (before[2 * axis] + before[2 * axis + 1]);
        const double newCentre = 0.5 * (after[2 * axis] + after[2 * axis + 1]);
        const bool degenerate = startExtent <= kDegenerateExtent || newExtent <= kDegenerateExtent;
        for (std::size_t i = axis; i < positions.size(); i += 3) {
            positions[i] = degenerate ? start[i] : (positions[i] - newCentre) * startExtent / newExtent + startCentre;
        }
    }
}

std::vector<double> coordinatesOf(vtkPoints* points)
{
    std::vector<double> xyz(3 * static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, &xyz[3 * static_cast<std::size_t>(i)]);
    }
    return xyz;
}

// The start positions of the points a pass moved, by id.
struct MovedStarts {
    std::vector<vtkIdType> ids;
    std::vector<double> xyz;
};

MovedStarts movedSince(const std::vector<double>& start, vtkPoints* points)
{
    MovedStarts moved;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double* p0 = &start[3 * static_cast<std::size_t>(i)];
        if (p[0] != p0[0] || p[1] != p0[1] || p[2] != p0[2]) {
            moved.ids.push_back(i);
            moved.xyz.insert(moved.xyz.end(), p0, p0 + 3);
        }
    }
    return moved;
}

// Writes the start positions of the moved points back.
void putBack(const MovedStarts& moved, vtkPoints* points)
{
    for (std::size_t k = 0; k < moved.ids.size(); ++k) {
        points->SetPoint(moved.ids[k], &moved.xyz[3 * k]);
    }
    points->Modified();
}

} // namespace

bool MeasurementPreservingSmoother::smoothUnlessCancelled(vtkPolyData* mesh, const std::atomic<bool>* cancel,
                                                          const std::function<void(int)>& progress)
{
    if (cancel == nullptr && !progress) {
        smooth(mesh);
        return true;
    }
    // Progress can only be passed on while waiting for the smoothing's own thread.
    static const std::atomic<bool> never{false};
    if (cancel == nullptr) {
        cancel = &never;
    }
    if (cancel->load()) {
        return false;
    }
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() == 0) {
        return true;
    }
    // The smoothing moves points only: the copy shares the mesh's cell buffers.
    const vtkSmartPointer<vtkPolyData> copy = mesh::copySharingCells(mesh);
    MeasurementPreservingSmoother worker;
    worker.setParameters(parameters());
    auto percent = std::make_shared<std::atomic<int>>(0);
    int heard = 0;
    // Nothing is reported once a stop was asked for, also when the smoothing ended meanwhile.
    const auto passOn = [&] {
        const int now = percent->load();
        if (progress && now > heard && !cancel->load()) {
            heard = now;
            progress(now);
        }
    };
    if (!core::runUnlessCancelled([copy, worker, percent]() mutable { worker.smoothReporting(copy, percent.get()); },
                                  cancel, passOn)) {
        return false;
    }
    passOn();
    mesh->GetPoints()->DeepCopy(copy->GetPoints());
    mesh->GetPoints()->Modified();
    mesh->Modified();
    return true;
}

void MeasurementPreservingSmoother::smooth(vtkPolyData* mesh)
{
    smoothReporting(mesh, nullptr);
}

void MeasurementPreservingSmoother::smoothReporting(vtkPolyData* mesh, std::atomic<int>* percent)
{
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() == 0) {
        return;
    }
    const SmoothingParams params = parameters();
    const vtkIdType n = mesh->GetNumberOfPoints();

    // The guarantees are measured against the surface as it was given, before any pass, the
    // spike pass included. Its positions and normals are taken only after VTK's filters, whose
    // buffers are the peak of the smoothing: until then only the points the spike pass moved
    // keep their start positions apart, the others being the mesh's own points, which nothing
    // else writes before the end.
    const vtkSmartPointer<vtkPolyData> polygons = polygonWorkingCopy(mesh);
    reach(percent, 5);
    MovedStarts spikeStarts;
    if (params.spikeRemoval) {
        const std::vector<double> given = coordinatesOf(mesh->GetPoints());
        removeSpikes(mesh, kSpikeRemovalPasses);
        spikeStarts = movedSince(given, mesh->GetPoints());
    }
    reach(percent, 12);
    // Without a surface there is nothing to smooth; lines keep what the spike pass did.
    if (polygons->GetNumberOfPolys() == 0) {
        return;
    }
    // The shares follow the passes' measured cost on a wall of two million triangles: the
    // windowed-sinc filter and the normals about a third each.
    vtkSmartPointer<vtkPolyData> working = polygons;
    ProgressShare laplacianShare{percent, 12, 30};
    if (params.laplacianIterations >= 1) {
        working = laplacianPrePass(working, params, &laplacianShare);
    }
    reach(percent, 30);
    ProgressShare sincShare{percent, 30, 66};
    vtkSmartPointer<vtkPolyData> smoothed = windowedSinc(working, params, &sincShare);
    reach(percent, 66);
    const bool usable = smoothed != nullptr && smoothed->GetPoints() != nullptr && smoothed->GetNumberOfPoints() == n;
    std::vector<double> positions = coordinatesOf(usable ? smoothed->GetPoints() : mesh->GetPoints());
    smoothed = nullptr;
    working = nullptr;

    // The mesh is the surface as given again (its points are all written once more at the end).
    putBack(spikeStarts, mesh->GetPoints());
    const std::vector<double> start = coordinatesOf(mesh->GetPoints());
    // A malformed mesh would break the normals filter; it takes its normals from its usable
    // polygons instead.
    const auto normalsShare = [percent](double done) {
        reach(percent, 66 + static_cast<int>(30.0 * std::clamp(done, 0.0, 1.0)));
    };
    const vtkSmartPointer<vtkFloatArray> normals =
        unitPointNormals(isWellFormed(mesh) ? mesh : polygons.Get(), normalsShare);
    const bool limitOffsets = normals != nullptr && normals->GetNumberOfTuples() == n && params.maxNormalOffset > 0.0f;
    const double maxOffset = static_cast<double>(params.maxNormalOffset);
    reach(percent, 96);

    // Restoring the extents moves points along their normals again, and limiting the
    // movement can pull an extreme point back inside the box: the two alternate, and where
    // the box is still not back, the points that spanned it return to their start and no
    // other point may leave it. The limit always has the last word.
    if (params.preserveBounds) {
        for (int round = 0; round < kBoundsRounds; ++round) {
            restoreExtents(start, positions);
            if (!limitOffsets) {
                break;
            }
            limitNormalMovement(start, normals, maxOffset, positions);
            if (largestBoundsChange(start, positions) <= kBoundsTolerance * boxDiagonal(start)) {
                break;
            }
        }
        if (limitOffsets && largestBoundsChange(start, positions) > kBoundsTolerance * boxDiagonal(start)) {
            limitNormalMovement(start, normals, maxOffset, positions);
            pinToStartBox(start, positions);
        }
    }
    if (limitOffsets) {
        limitNormalMovement(start, normals, maxOffset, positions);
    }

    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        points->SetPoint(i, &positions[3 * static_cast<std::size_t>(i)]);
    }
    points->Modified();
    mesh->Modified();
}

} // namespace fendral::geometry::surface
