/*
 * Moves mesh points in place towards the mean of their edge neighbours, one brush dab at a time. A
 * dab first makes sure that neighbour lists and a point locator fit the mesh, gathers candidates,
 * works out all new positions from the unmoved points, and only then writes them. Neighbour lists
 * and locator are kept between dabs, and either can be built elsewhere and adopted. Accumulated
 * drift ties the moving points to the locator's older positions, while a per-stroke stamp decides
 * which vertices are still new to the brush's regions.
 */
#include "geometry/sculpt/SculptSmoothingService.h"

#include "geometry/sculpt/SculptPointLocator.h"
#include "mesh/Mesh.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fendral::tools {

using geometry::sculpt::Brush;
using geometry::sculpt::buildPointLocator;

namespace {

// Fraction of the brush size the pick must travel before another dab counts: at size 5, a pick
// nearer than 0.8 to the last dab is dropped.
constexpr double kDabSpacing = 0.16;
// Fraction of the brush size that the largest drift may reach before the locator is replaced.
constexpr double kMaxLocatorDrift = 0.5;
constexpr vtkIdType kMaxVisitedPerDab = 1200;
// Reached from strength 6.8 upwards (6.8 / 8 = 0.85), so where the falloff is 1 a vertex still
// keeps 15% of its own position.
constexpr double kMaxWeight = 0.85;

// Calls visit(a, b) for every usable pair of consecutive ids (the last closing on the first) of
// every cell with more than one point.
template <typename Visit> void forEachEdge(vtkPolyData* polyData, vtkIdType n, Visit&& visit)
{
    for (vtkCellArray* cells :
         {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()}) {
        if (!cells) {
            continue;
        }
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(count, ids);
            if (count < 2) {
                continue;
            }
            for (vtkIdType i = 0; i < count; ++i) {
                const vtkIdType a = ids[i];
                // The modulo closes the loop: a triangle 4, 7, 9 gives (4,7), (7,9) and (9,4).
                const vtkIdType b = ids[(i + 1) % count];
                // Callers index arrays of n entries with both ids, so out-of-range ids must stop
                // here; a repeated id would make a vertex its own neighbour.
                if (a >= 0 && b >= 0 && a < n && b < n && a != b) {
                    visit(a, b);
                }
            }
        }
    }
}

// VTK 9.1's static locator rebuilds itself inside a query once its data set has changed since
// the build; a locator over the live mesh would then cost a full rebuild on every dab.
bool queriesWithoutRebuild(vtkStaticPointLocator* locator)
{
    vtkDataSet* data = locator ? locator->GetDataSet() : nullptr;
    // Each dab that moves points marks the live polydata modified, so an adopted locator built
    // over the live mesh stops passing this test, while one over a private copy keeps passing.
    return data && locator->GetBuildTime() > locator->GetMTime() && locator->GetBuildTime() > data->GetMTime();
}

// A locator over a copy of the points: the dabs move the live points, and the copy keeps the
// locator from rebuilding itself until the reuse limit asks for it.
vtkSmartPointer<vtkStaticPointLocator> buildLocatorOverSnapshot(vtkPolyData* polyData)
{
    if (!polyData->GetPoints()) {
        return nullptr;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(polyData->GetPoints());
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->SetPoints(points);
    return buildPointLocator(snapshot);
}

} // namespace

SculptSmoothingService::SculptSmoothingService()
    : ids_(vtkSmartPointer<vtkIdList>::New())
{ }

SculptSmoothingService::~SculptSmoothingService() = default;

// The new stamp makes every vertex count as unreached again, and forgetting the last dab keeps the
// spacing test from dropping the first dab of the stroke.
void SculptSmoothingService::beginStroke(Brush* brush)
{
    currentBrush_ = brush;
    hasLastDab_ = false;
    advanceStamp();
}

void SculptSmoothingService::endStroke(Brush* brush)
{
    hasLastDab_ = false;
    // Ending a stroke for another brush leaves the current one in place. Once cleared, a later dab
    // without beginStroke opens a new stroke by itself.
    if (currentBrush_ == brush) {
        currentBrush_ = nullptr;
    }
}

void SculptSmoothingService::advanceStamp()
{
    // Vertices never reached hold 0, so the stamp must never come back to 0.
    if (stamp_ == std::numeric_limits<int>::max()) {
        // Counting restarts at 1, so old marks must be wiped or they would match the reused stamps
        // and hide vertices from the regions.
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
        return;
    }
    ++stamp_;
}

// Compares identity and counts, not coordinates, so moving points keeps the lists valid. The weak
// pointer turns null when the mesh is deleted, so a new mesh at the same address does not match.
bool SculptSmoothingService::hasTopologyFor(vtkPolyData* polyData, vtkIdType n) const
{
    return n > 0 && polyData && polyData == topologyPolyData_.GetPointer() && topologyPointCount_ == n &&
           polyData->GetNumberOfCells() == topologyCellCount_ && neighbours_.size() == static_cast<std::size_t>(n);
}

void SculptSmoothingService::ensureTopology(vtkPolyData* polyData, vtkIdType n)
{
    if (!hasTopologyFor(polyData, n)) {
        adoptTopology(buildTopology(polyData, n));
    }
}

// Zeroing the drift declares that the locator's points equal the live ones now, so adopt it before
// the mesh moves away from them. A null locator leaves the present one in use.
void SculptSmoothingService::adoptLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator,
                                          vtkIdType n)
{
    if (!locator) {
        return;
    }
    locator_ = std::move(locator);
    locatorPolyData_ = polyData;
    locatorPointCount_ = n;
    resetDrift(n);
}

void SculptSmoothingService::resetDrift(vtkIdType n)
{
    drift_.assign(static_cast<std::size_t>(std::max<vtkIdType>(n, 0)), 0.0f);
    largestDrift_ = 0.0f;
}

// Moves the lists out of the shared object, so a topology can be adopted only once. Its raw
// polydata pointer must still point to a live object, because a weak pointer is made from it here.
void SculptSmoothingService::adoptTopology(const std::shared_ptr<Topology>& topology)
{
    if (!topology) {
        return;
    }
    topologyPolyData_ = topology->polyData;
    topologyPointCount_ = topology->pointCount;
    topologyCellCount_ = topology->cellCount;
    neighbours_ = std::move(topology->neighbours);
    openBorder_ = std::move(topology->openBorder);
    borderNeighbours_ = std::move(topology->borderNeighbours);
}

std::shared_ptr<SculptSmoothingService::Topology> SculptSmoothingService::buildTopology(vtkPolyData* polyData,
                                                                                        vtkIdType n)
{
    auto topology = std::make_shared<Topology>();
    topology->polyData = polyData;
    if (!polyData || n <= 0) {
        return topology;
    }
    const auto count = static_cast<std::size_t>(n);
    topology->pointCount = n;
    topology->cellCount = polyData->GetNumberOfCells();
    // Each occurrence of an edge in a cell adds its ends to each other's list once, so an end
    // that appears exactly once in a vertex's unsorted list closes an edge used by one cell only.
    std::vector<std::vector<vtkIdType>>& neighbours = topology->neighbours;
    // Counting first lets every list be allocated once.
    std::vector<std::uint32_t> degree(count, 0);
    forEachEdge(polyData, n, [&degree](vtkIdType a, vtkIdType b) {
        ++degree[static_cast<std::size_t>(a)];
        ++degree[static_cast<std::size_t>(b)];
    });
    neighbours.resize(count);
    for (std::size_t v = 0; v < count; ++v) {
        neighbours[v].reserve(degree[v]);
    }
    forEachEdge(polyData, n, [&neighbours](vtkIdType a, vtkIdType b) {
        neighbours[static_cast<std::size_t>(a)].push_back(b);
        neighbours[static_cast<std::size_t>(b)].push_back(a);
    });
    topology->openBorder.assign(count, 0);
    topology->borderNeighbours.resize(count);
    for (std::size_t v = 0; v < count; ++v) {
        std::vector<vtkIdType>& list = neighbours[v];
        std::sort(list.begin(), list.end());
        std::vector<vtkIdType>& border = topology->borderNeighbours[v];
        // Walks runs of equal ids in the sorted list. For 4 4 7 9 9 only 7 stands alone and
        // becomes a border neighbour; an edge shared by three cells gives a run of three and is
        // not border.
        for (std::size_t i = 0; i < list.size();) {
            std::size_t end = i + 1;
            while (end < list.size() && list[end] == list[i]) {
                ++end;
            }
            if (end - i == 1) {
                border.push_back(list[i]);
            }
            i = end;
        }
        // Must follow the run count above, since removing repeats would make every edge look open.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        // Each edge of a closed surface arrives twice; the spare half would stay for the mesh's life.
        list.shrink_to_fit();
        topology->openBorder[v] = border.empty() ? 0 : 1;
    }
    return topology;
}

bool SculptSmoothingService::ensureLocator(vtkPolyData* polyData, vtkIdType n, double brushSize)
{
    // The drift limit follows the present brush: a drift of 2 is accepted at size 5 (limit 2.5)
    // but forces a rebuild at size 3 (limit 1.5).
    const bool reusable = locator_ && polyData == locatorPolyData_.GetPointer() && locatorPointCount_ == n &&
                          drift_.size() == static_cast<std::size_t>(n) &&
                          largestDrift_ <= kMaxLocatorDrift * brushSize && queriesWithoutRebuild(locator_);
    if (reusable) {
        return true;
    }
    locator_ = buildLocatorOverSnapshot(polyData);
    locatorPolyData_ = polyData;
    locatorPointCount_ = n;
    resetDrift(n);
    return locator_ != nullptr;
}

// Dabs that reach no vertex or have no strength are recorded too, so the spacing test also holds
// back their repeats.
void SculptSmoothingService::rememberLastDab(Brush* brush, const double picked[3])
{
    std::copy(picked, picked + 3, lastDab_);
    lastBrush_ = brush;
    hasLastDab_ = true;
}

void SculptSmoothingService::smoothDab(mesh::Mesh* mesh, Brush* brush, const double picked[3])
{
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones.
    if (!mesh || !mesh->polyData || !brush || !(brush->size > 0.0f) || !picked) {
        return;
    }
    if (!std::isfinite(picked[0]) || !std::isfinite(picked[1]) || !std::isfinite(picked[2])) {
        return;
    }
    if (brush != currentBrush_) {
        currentBrush_ = brush;
        hasLastDab_ = false;
        advanceStamp();
    }
    const double size = brush->size;
    if (hasLastDab_ && lastBrush_ == brush) {
        const double dx = picked[0] - lastDab_[0];
        const double dy = picked[1] - lastDab_[1];
        const double dz = picked[2] - lastDab_[2];
        // A dropped dab does not update the last position, so slow movement adds up: at size 5,
        // picks advancing by 0.5 give a dab on every second step.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kDabSpacing * size) {
            return;
        }
    }

    vtkPolyData* polyData = mesh->polyData;
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0 || !points) {
        return;
    }
    ensureTopology(polyData, n);
    if (neighbours_.size() != static_cast<std::size_t>(n)) {
        return;
    }
    if (stamps_.size() != static_cast<std::size_t>(n)) {
        // Zero never equals the stamp, so after a change of point count every vertex counts as
        // unreached.
        stamps_.assign(static_cast<std::size_t>(n), 0);
    }

    if (!ensureLocator(polyData, n, size)) {
        rememberLastDab(brush, picked);
        return;
    }
    // The locator knows the points where they were when it was built; any point now within the
    // brush was then within the brush widened by the largest drift. The distances below are
    // taken from the live points, so the extra candidates get no weight.
    locator_->FindPointsWithinRadius(size + largestDrift_, picked, ids_);
    const vtkIdType gathered = ids_->GetNumberOfIds();
    if (gathered == 0) {
        rememberLastDab(brush, picked);
        return;
    }

    // A NaN strength fails this test too and leaves the surface alone.
    const double factor = std::min(std::max(brush->strength / 8.0, 0.0), kMaxWeight);
    if (!(factor > 0.0)) {
        rememberLastDab(brush, picked);
        return;
    }
    const double x1 = std::clamp(brush->x1, 0.0, 0.99);
    // Keeps x2 above x1 and at most 1: x1 = 0.5 with x2 = 0.3 gives x2 = 0.51.
    const double x2 = brush->x2 > 1.0 ? 1.0 : std::max(brush->x2, x1 + 0.01);
    const double k = std::clamp(brush->k, 0.2, 5.0);
    const auto falloff = brush->parametricFalloff ? brush->parametricFalloff : geometry::sculpt::parametricFalloff;

    // Rounds up to stay within the limit: 1201 candidates give stride 2 and 601 visits, 3000 give
    // stride 3 and 1000. Skipped vertices are neither moved nor recorded in this dab.
    const vtkIdType stride = gathered <= kMaxVisitedPerDab ? 1 : (gathered + kMaxVisitedPerDab - 1) / kMaxVisitedPerDab;
    struct Move {
        vtkIdType id;
        double position[3];
        double length;
    };
    // Moves are held back until the loop ends, so each mean reads positions from before the dab;
    // writing at once would make the result depend on visiting order.
    std::vector<Move> moves;
    moves.reserve(static_cast<std::size_t>(std::min(gathered, kMaxVisitedPerDab + 1)));
    Brush::Region region;
    for (vtkIdType i = 0; i < gathered; i += stride) {
        const vtkIdType id = ids_->GetId(i);
        if (id < 0 || id >= n) {
            continue;
        }
        double q[3];
        points->GetPoint(id, q);
        const double distance =
            std::sqrt((q[0] - picked[0]) * (q[0] - picked[0]) + (q[1] - picked[1]) * (q[1] - picked[1]) +
                      (q[2] - picked[2]) * (q[2] - picked[2]));
        const double d = std::clamp(distance / size, 0.0, 1.0);
        const double w = falloff(d, x1, x2, k) * factor;
        if (!(w > 0.0)) {
            continue;
        }
        const auto v = static_cast<std::size_t>(id);
        const std::vector<vtkIdType>& around = openBorder_[v] ? borderNeighbours_[v] : neighbours_[v];
        // A vertex without neighbours has no mean to move to, yet it is still recorded in the
        // region below.
        if (!around.empty()) {
            double mean[3] = {0.0, 0.0, 0.0};
            for (vtkIdType neighbour : around) {
                double r[3];
                points->GetPoint(neighbour, r);
                for (int c = 0; c < 3; ++c) {
                    mean[c] += r[c];
                }
            }
            const double count = static_cast<double>(around.size());
            Move move{id, {}, 0.0};
            double squared = 0.0;
            for (int c = 0; c < 3; ++c) {
                // With w = 0.25, a coordinate of 0 and a neighbour mean of 2, the new coordinate
                // is 0.5.
                move.position[c] = w * (mean[c] / count) + (1.0 - w) * q[c];
                squared += (move.position[c] - q[c]) * (move.position[c] - q[c]);
            }
            move.length = std::sqrt(squared);
            moves.push_back(move);
        }
        // Limits each vertex to one region entry per stroke, however many dabs pass over it.
        if (stamps_[v] != stamp_) {
            stamps_[v] = stamp_;
            region.ids.push_back(id);
        }
    }

    if (!moves.empty()) {
        for (const Move& move : moves) {
            points->SetPoint(move.id, move.position);
            float& drift = drift_[static_cast<std::size_t>(move.id)];
            // Adds path lengths, which can only overstate the true displacement: 0.2 out and 0.2
            // back counts as 0.4. The widened query radius therefore still covers every moved
            // point.
            drift += static_cast<float>(move.length);
            largestDrift_ = std::max(largestDrift_, drift);
        }
        // SetPoint does not update the modification time, so without these calls VTK consumers
        // would keep showing the old positions.
        points->Modified();
        polyData->Modified();
    }
    if (!region.ids.empty()) {
        // The centroid is the picked point, not the average of the recorded vertices.
        region.centroid = {picked[0], picked[1], picked[2]};
        brush->regions.push_back(std::move(region));
    }
    rememberLastDab(brush, picked);
}

} // namespace fendral::tools
