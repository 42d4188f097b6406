/*
 * Measures a triangle surface as a solid and turns the figures into a summary and a list of
 * failures. checkForExport derives measuring options from the expectations, measureSolid runs the
 * stages of SolidMeasurement in a fixed order, and judgeForExport compares the result with what
 * was expected. The stages build on shared tables of welded triangles, edge uses and pieces, so
 * each needs the ones before it. measureWallForExport takes the same route for the wall figures
 * alone and can be stopped through a flag.
 */
#include "mesh/ExportGate.h"

#include "core/geometry/UnionFind.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/repair/PointWeld.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace fendral::mesh {

namespace {

// Compared as floats, so -0 equals +0, while a position holding NaN equals nothing, not even
// itself, and is never welded.
struct PositionKey {
    std::array<float, 3> xyz;
    bool operator==(const PositionKey& other) const { return xyz == other.xyz; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& key) const
    {
        // Mixes the bit patterns of the three coordinates one after another. Keys that compare
        // equal must hash equally, which is why the sign of zero is removed first.
        std::size_t hash = 1469598103934665603ull;
        for (float v : key.xyz) {
            std::uint32_t bits = 0;
            const float normalised = v == 0.0f ? 0.0f : v; // -0 and +0 are one position
            static_assert(sizeof bits == sizeof normalised);
            std::memcpy(&bits, &normalised, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        return hash;
    }
};

// Items the measure's long loops handle between two looks at the stop flag.
constexpr std::size_t kStopStride = 32768;

// A null flag means the work cannot be stopped. Relaxed order is enough because only the flag
// itself is read, not data published with it.
bool stopSet(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// For every point, the id of the first point at the same single-precision position; empty once
// cancel is set. The positions are welded by one parallel sort; only a surface with a position
// beyond the floats' range (which no sort orders) is welded point by point through a hash.
std::vector<vtkIdType> weldedIds(vtkPoints* points, const std::atomic<bool>* cancel)
{
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    std::vector<double> rounded(3 * static_cast<std::size_t>(count));
    bool finite = true;
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (int axis = 0; axis < 3; ++axis) {
            // Rounding to float decides what counts as one position: 1.0 and 1.00000001 round to
            // the same float and become one point.
            const double value = static_cast<float>(p[axis]);
            finite = finite && std::isfinite(value);
            rounded[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(axis)] = value;
        }
    }
    if (stopSet(cancel)) {
        return {};
    }
    if (finite) {
        return weldPointsByPosition(rounded);
    }
    rounded = {};
    std::vector<vtkIdType> ids(static_cast<std::size_t>(count));
    std::unordered_map<PositionKey, vtkIdType, PositionHash> first;
    first.reserve(static_cast<std::size_t>(count));
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(i) % kStopStride == 0 && stopSet(cancel)) {
            return {};
        }
        points->GetPoint(i, p);
        const PositionKey key{{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}};
        // emplace leaves an existing entry alone, so the lowest id wins; points at A, B, A get the
        // ids 0, 1, 0.
        ids[static_cast<std::size_t>(i)] = first.emplace(key, i).first->second;
    }
    return ids;
}

// One directed use of an undirected edge by a triangle.
struct EdgeUse {
    std::uint64_t key; // lower id in the low half; ids stay below 2^32 (a file holds fewer)
    std::uint32_t triangle;
    bool forward; // the triangle runs it from the lower id to the higher
    bool operator<(const EdgeUse& other) const { return key < other.key; }
};

// Both directions of an edge get the same key and differ only in forward: 3 to 7 and 7 to 3 both
// give 7 in the high half and 3 in the low half, forward for the first and not for the second.
EdgeUse edgeUse(vtkIdType a, vtkIdType b, std::uint32_t triangle)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return {(hi << 32) | lo, triangle, a < b};
}

// Orders the uses so that the uses of one edge stand together (edges by their higher id's
// range, then by key), in buckets sorted one by one so that a stop is seen between them; false
// once cancel is set.
bool groupByEdge(std::vector<EdgeUse>& uses, vtkIdType pointCount, const std::atomic<bool>* cancel)
{
    constexpr std::size_t kBuckets = 256;
    const auto span = static_cast<std::uint64_t>(std::max<vtkIdType>(pointCount, 1));
    // Spreads the higher ids evenly over the buckets: with 1000 points, id 500 goes to 500 * 256 /
    // 1000 = 128. Ids are below span, so the result stays below kBuckets, and the uses of one edge
    // share their higher id and so their bucket.
    const auto bucketOf = [span](const EdgeUse& use) {
        return static_cast<std::size_t>((use.key >> 32) * kBuckets / span);
    };
    // Counts are stored one place up, so that the running sum turns starts[b] into the first index
    // of bucket b; counts of 2, 0, 3 become 0, 2, 2, 5.
    std::vector<std::size_t> starts(kBuckets + 1, 0);
    for (const EdgeUse& use : uses) {
        ++starts[bucketOf(use) + 1];
    }
    for (std::size_t b = 0; b < kBuckets; ++b) {
        starts[b + 1] += starts[b];
    }
    if (stopSet(cancel)) {
        return false;
    }
    std::vector<EdgeUse> grouped(uses.size());
    // Separate write positions, because starts is still needed as the bucket limits for the sort.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < uses.size(); ++i) {
        if (i % kStopStride == 0 && stopSet(cancel)) {
            return false;
        }
        grouped[next[bucketOf(uses[i])]++] = uses[i];
    }
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (stopSet(cancel)) {
            return false;
        }
        // Buckets follow one another and equal keys meet within one bucket, so sorting inside the
        // buckets is enough to bring the uses of an edge together. Their order within one edge is
        // left open, and tallyEdges does not depend on it.
        std::sort(grouped.begin() + static_cast<std::ptrdiff_t>(starts[b]),
                  grouped.begin() + static_cast<std::ptrdiff_t>(starts[b + 1]));
    }
    // The caller's list changes only here, so a stop leaves it as it was.
    uses.swap(grouped);
    return true;
}

void reportGateProgress(const std::function<void(int)>& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

// Boxes are laid out as min and max per axis; touching faces still count as inside.
bool boxInside(const double inner[6], const double outer[6])
{
    for (int axis = 0; axis < 3; ++axis) {
        if (inner[2 * axis] < outer[2 * axis] || inner[2 * axis + 1] > outer[2 * axis + 1]) {
            return false;
        }
    }
    return true;
}

// badEdges is kept apart from piece.closed because a piece can be closed and still have edges
// wound the wrong way.
struct PieceTally {
    SolidPiece piece;
    std::int64_t badEdges = 0; // open, non-manifold or wrongly wound
};

} // namespace

// Adds signed volumes, so a cavity wound the other way is subtracted: 1000 and -200 give 800.
double SolidMeasure::totalVolumeMm3() const
{
    double total = 0.0;
    for (const SolidPiece& piece : pieces) {
        total += piece.volumeMm3;
    }
    return total;
}

// Returns the input itself when it is null, has no points or already holds floats, so the result
// must be treated as read-only. Otherwise the result is a new polydata with rounded points that
// shares the remaining data, and the input keeps its own points.
vtkSmartPointer<vtkPolyData> withSinglePrecisionPoints(vtkPolyData* polyData)
{
    vtkPoints* points = polyData ? polyData->GetPoints() : nullptr;
    if (points == nullptr || points->GetDataType() == VTK_FLOAT) {
        return polyData;
    }
    auto rounded = vtkSmartPointer<vtkPoints>::New();
    rounded->SetDataTypeToFloat();
    rounded->SetNumberOfPoints(points->GetNumberOfPoints());
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        rounded->SetPoint(i, points->GetPoint(i));
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy comes first, since it would otherwise put the source's points back over the
    // rounded ones.
    copy->ShallowCopy(polyData);
    copy->SetPoints(rounded);
    return copy;
}

namespace {

// One measure of a surface: its triangles over welded points, their pieces and edge tallies, the
// pieces' volumes and boxes, then the crossings and the wall. Every stage returns false once the
// stop is set, leaving the measure reset and marked stopped.
class SolidMeasurement {
public:
    // Holds the polydata as a plain pointer and the options by reference, so both must outlive the
    // measurement. The polydata, its points and its polygons must not be null; measureSolid checks
    // that.
    SolidMeasurement(vtkPolyData* polyData, const SolidMeasureOptions& options)
        : polyData_(polyData)
        , points_(polyData->GetPoints())
        , options_(options)
        , cancel_(options.cancel)
    { }

    // Runs the stages once, in the order their tables depend on one another. An early return hands
    // back either a reset measure marked stopped or, when no triangle is left after welding, one
    // with a triangle count of zero, which judgeForExport treats as empty.
    SolidMeasure run()
    {
        reportUnlessStopped(0);
        if (!readTriangles()) {
            return measure_;
        }
        measure_.triangles = static_cast<std::int64_t>(triangles_.size());
        if (triangles_.empty()) {
            return measure_;
        }
        reportUnlessStopped(15);
        if (!joinPieces()) {
            return measure_;
        }
        reportUnlessStopped(30);
        if (!tallyEdges()) {
            return measure_;
        }
        reportUnlessStopped(40);
        if (!measurePieces()) {
            return measure_;
        }
        countInwardPieces();
        rankPieces();
        // The two steps above do not look at the flag themselves, so it is checked here before the
        // long stages.
        if (stoppedNow()) {
            return measure_;
        }
        reportUnlessStopped(45);
        // measureWall returns true even when its rays were cut short; the last check is what
        // discards such figures.
        if (!measureCrossings() || !measureWall() || stoppedNow()) {
            return measure_;
        }
        reportUnlessStopped(100);
        return measure_;
    }

private:
    // Wipes the figures gathered so far, so a caller cannot take a partial measure for a full one.
    // The answer comes from the stored mark, so a stop once seen holds even if the flag is cleared
    // later.
    bool stoppedNow()
    {
        if (stopSet(cancel_)) {
            measure_ = SolidMeasure{};
            measure_.stopped = true;
        }
        return measure_.stopped;
    }

    void reportUnlessStopped(int percent) const
    {
        if (!stopSet(cancel_)) {
            reportGateProgress(options_.progress, percent);
        }
    }

    // The cells' fans over the welded points, without the triangles that collapse there.
    bool readTriangles()
    {
        const std::vector<vtkIdType> ids = weldedIds(points_, cancel_);
        // Must come before the ids are used, because a stopped weld returns an empty list.
        if (stoppedNow()) {
            return false;
        }
        const vtkIdType cellCount = polyData_->GetPolys()->GetNumberOfCells();
        triangles_.reserve(static_cast<std::size_t>(cellCount));
        // SIZE_MAX marks a cell that has kept no triangle.
        firstTriangleOfCell_.assign(static_cast<std::size_t>(cellCount), SIZE_MAX);
        auto polys = vtk::TakeSmartPointer(polyData_->GetPolys()->NewIterator());
        std::size_t read = 0;
        for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell()) {
            if (++read % kStopStride == 0 && stoppedNow()) {
                return false;
            }
            vtkIdType size = 0;
            const vtkIdType* corners = nullptr;
            polys->GetCurrentCell(size, corners);
            const auto cell = static_cast<std::size_t>(polys->GetCurrentCellId());
            // Splits a polygon into a fan around its first corner: corners 0, 1, 2, 3 give (0, 1,
            // 2) and (0, 2, 3). Cells with fewer than three corners give nothing.
            for (vtkIdType k = 1; k + 1 < size; ++k) {
                const vtkIdType a = ids[static_cast<std::size_t>(corners[0])];
                const vtkIdType b = ids[static_cast<std::size_t>(corners[k])];
                const vtkIdType c = ids[static_cast<std::size_t>(corners[k + 1])];
                // A triangle with two welded corners has no area and would run its remaining edge
                // twice. Together with the two neighbours that edge would count four uses and look
                // non-manifold; without it the neighbours meet directly.
                if (a != b && b != c && a != c) {
                    if (firstTriangleOfCell_[cell] == SIZE_MAX) {
                        firstTriangleOfCell_[cell] = triangles_.size();
                    }
                    triangles_.push_back({a, b, c});
                }
            }
        }
        return true;
    }

    // The triangles' edge uses grouped by edge, and the pieces: triangles that share an edge,
    // or only a corner, are one piece.
    bool joinPieces()
    {
        // Each triangle adds three uses in its own winding order, which is what forward is derived
        // from.
        uses_.reserve(triangles_.size() * 3);
        core::UnionFind<std::uint32_t> pieces(triangles_.size());
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            const auto& [a, b, c] = triangles_[t];
            const auto index = static_cast<std::uint32_t>(t);
            uses_.push_back(edgeUse(a, b, index));
            uses_.push_back(edgeUse(b, c, index));
            uses_.push_back(edgeUse(c, a, index));
        }
        if (!groupByEdge(uses_, points_->GetNumberOfPoints(), cancel_)) {
            // Called for its effect: it resets the measure and marks it stopped.
            stoppedNow();
            return false;
        }
        // Holds the first triangle seen at each welded point; later triangles there are united
        // with it. With triangles (1, 2, 3) and (3, 4, 5), point 3 remembers the first and joins
        // the second to it. Triangles that share an edge share its corners, so this covers them
        // too.
        std::vector<std::uint32_t> firstAtCorner(points_->GetNumberOfPoints(), UINT32_MAX);
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            if (t % kStopStride == 0 && stoppedNow()) {
                return false;
            }
            for (vtkIdType corner : triangles_[t]) {
                std::uint32_t& first = firstAtCorner[static_cast<std::size_t>(corner)];
                if (first == UINT32_MAX) {
                    first = static_cast<std::uint32_t>(t);
                } else {
                    pieces.unite(first, static_cast<std::uint32_t>(t));
                }
            }
        }
        std::unordered_map<std::size_t, std::size_t> pieceOfRoot;
        pieceOfTriangle_.resize(triangles_.size());
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            if (t % kStopStride == 0 && stoppedNow()) {
                return false;
            }
            const std::size_t root = pieces.find(static_cast<std::uint32_t>(t));
            // Pieces are numbered in the order their first triangle appears. The size of tallies_
            // is the next free number and is used only if the root is new.
            const auto found = pieceOfRoot.emplace(root, tallies_.size());
            if (found.second) {
                PieceTally tally;
                tally.piece.closed = true;
                // The box starts inside out, so the first corner sets both its lower and its upper
                // limits.
                tally.piece.bounds[0] = tally.piece.bounds[2] = tally.piece.bounds[4] = HUGE_VAL;
                tally.piece.bounds[1] = tally.piece.bounds[3] = tally.piece.bounds[5] = -HUGE_VAL;
                tallies_.push_back(tally);
            }
            pieceOfTriangle_[t] = found.first->second;
        }
        return true;
    }

    // Open, non-manifold and wrongly wound edges, overall and per piece.
    bool tallyEdges()
    {
        // Walks the grouped uses one edge at a time: j runs to the end of the equal keys and i
        // then jumps there. This relies on groupByEdge having run.
        for (std::size_t i = 0, looked = 0; i < uses_.size();) {
            if (++looked % kStopStride == 0 && stoppedNow()) {
                return false;
            }
            std::size_t j = i;
            int forward = 0;
            while (j < uses_.size() && uses_[j].key == uses_[i].key) {
                forward += uses_[j].forward ? 1 : 0;
                ++j;
            }
            const std::size_t count = j - i;
            // A sound edge has two uses in opposite directions. One use is an open edge, three or
            // more are non-manifold, and two in the same direction are wrongly wound, so a bad
            // edge falls into exactly one of the three counts.
            const bool bad = count != 2 || forward != 1;
            measure_.openEdges += count == 1 ? 1 : 0;
            measure_.nonManifoldEdges += count > 2 ? 1 : 0;
            measure_.wronglyWoundEdges += count == 2 && forward != 1 ? 1 : 0;
            // Triangles that share an edge are in one piece, so the first use names the piece for
            // them all.
            PieceTally& tally = tallies_[pieceOfTriangle_[uses_[i].triangle]];
            tally.badEdges += bad ? 1 : 0;
            // Looks at the number of uses only; wrong winding shows in badEdges instead.
            tally.piece.closed = tally.piece.closed && count == 2;
            i = j;
        }
        return true;
    }

    // Each piece's box, triangles and signed volume: tetrahedra against the middle of the whole
    // box, which keeps the sums precise far from the origin; a closed piece's volume does not
    // depend on that point.
    bool measurePieces()
    {
        double bounds[6];
        points_->GetBounds(bounds);
        const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                  (bounds[4] + bounds[5]) / 2};
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            if (t % kStopStride == 0 && stoppedNow()) {
                return false;
            }
            PieceTally& tally = tallies_[pieceOfTriangle_[t]];
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                points_->GetPoint(triangles_[t][static_cast<std::size_t>(k)], p[k]);
                for (int axis = 0; axis < 3; ++axis) {
                    // The box takes the coordinates before they are shifted to the centre, so it
                    // stays in the surface's own frame, as boxInside needs.
                    tally.piece.bounds[2 * axis] = std::min(tally.piece.bounds[2 * axis], p[k][axis]);
                    tally.piece.bounds[2 * axis + 1] = std::max(tally.piece.bounds[2 * axis + 1], p[k][axis]);
                    p[k][axis] -= centre[axis];
                }
            }
            // A sixth of the triple product of the corners, positive for a triangle wound
            // counter-clockwise as seen from outside. Corners (1, 0, 0), (0, 1, 0), (0, 0, 1)
            // about a centre at the origin give 1/6. The sum over a closed piece turned inside out
            // is negative.
            tally.piece.volumeMm3 +=
                (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                6.0;
            ++tally.piece.triangles;
        }
        return true;
    }

    // Closed, consistently wound pieces of negative volume, unless inside a larger piece's box
    // (a cavity).
    void countInwardPieces()
    {
        for (std::size_t p = 0; p < tallies_.size(); ++p) {
            const SolidPiece& piece = tallies_[p].piece;
            // The sign of the volume tells the winding only for a closed piece with consistent
            // edges, so pieces with a bad edge are passed over.
            if (tallies_[p].badEdges != 0 || piece.volumeMm3 >= 0.0) {
                continue;
            }
            bool cavity = false;
            for (std::size_t q = 0; q < tallies_.size() && !cavity; ++q) {
                // The enclosing piece must have the larger absolute volume. A piece of -200 inside
                // the box of one of 1000 is a cavity, while a lone piece of -1000 counts as
                // inward. Containment is judged by the boxes, not by the surfaces.
                cavity = q != p && std::abs(tallies_[q].piece.volumeMm3) > std::abs(piece.volumeMm3) &&
                         boxInside(piece.bounds, tallies_[q].piece.bounds);
            }
            measure_.inwardPieces += cavity ? 0 : 1;
        }
    }

    // The pieces into the measure, largest |volume| first.
    void rankPieces()
    {
        // Orders piece numbers rather than the tallies themselves, because pieceOfTriangle_ still
        // refers to the old numbers. Volumes 5, -20, 8 give bySize 1, 2, 0 and rankOfPiece_ 2, 0,
        // 1. The stable sort keeps equal volumes in the order they were found.
        std::vector<std::size_t> bySize(tallies_.size());
        std::iota(bySize.begin(), bySize.end(), std::size_t{0});
        std::stable_sort(bySize.begin(), bySize.end(), [this](std::size_t a, std::size_t b) {
            return std::abs(tallies_[a].piece.volumeMm3) > std::abs(tallies_[b].piece.volumeMm3);
        });
        measure_.pieces.reserve(tallies_.size());
        rankOfPiece_.resize(tallies_.size());
        for (std::size_t rank = 0; rank < bySize.size(); ++rank) {
            measure_.pieces.push_back(tallies_[bySize[rank]].piece);
            rankOfPiece_[bySize[rank]] = rank;
        }
    }

    bool measureCrossings()
    {
        // A count carried in from outside replaces the test; a negative one means none is known.
        // With crossings off the field is left untouched.
        if (options_.crossings && options_.knownCrossingPairs >= 0) {
            measure_.crossingPairs = options_.knownCrossingPairs;
        } else if (options_.crossings) {
            // Progress runs on from 45: up to 90 if wall rays follow, up to 100 if not. At 50
            // percent with a share of 45 it reports 45 + 22 = 67.
            const int share = options_.wallProbeMm > 0.0 ? 45 : 55; // the wall rays take the rest
            // The test reports from the pool's threads: one at a time, so none follows a stop.
            std::mutex reporting;
            const SelfIntersectionReport crossings = detectSelfIntersections(
                withSinglePrecisionPoints(polyData_),
                [this, &reporting, share](int percent) {
                    const std::lock_guard<std::mutex> one(reporting);
                    reportUnlessStopped(45 + percent * share / 100);
                },
                nullptr, cancel_);
            // Checked before the count is stored, so the result of a stopped test is not taken
            // over.
            if (stoppedNow()) {
                return false;
            }
            measure_.crossingPairs = crossings.intersectingPairs;
        }
        return true;
    }

    // The wall by rays from the cells of the wallPieces largest pieces, none where wallLeftOut
    // holds for the cell's middle.
    bool measureWall()
    {
        // Carried figures are used only if they hold samples; otherwise the rays are cast. A probe
        // length of zero or less skips the wall altogether.
        if (options_.wallProbeMm > 0.0 && options_.knownWall.samples > 0) {
            measure_.wall = options_.knownWall;
        } else if (options_.wallProbeMm > 0.0) {
            // Stays empty when neither limit is set; otherwise it holds one entry per polygon
            // cell, false until the cell passes the tests below.
            std::vector<bool> rayStarts;
            if (options_.wallPieces > 0 || options_.wallLeftOut) {
                rayStarts.assign(firstTriangleOfCell_.size(), false);
                for (std::size_t cell = 0; cell < firstTriangleOfCell_.size(); ++cell) {
                    const std::size_t t = firstTriangleOfCell_[cell];
                    // Cells that collapsed in the weld send no ray. Ranks start at 0, so
                    // wallPieces = 2 admits the ranks 0 and 1, and a wallPieces of 0 sets no
                    // limit.
                    if (t == SIZE_MAX ||
                        (options_.wallPieces > 0 &&
                         rankOfPiece_[pieceOfTriangle_[t]] >= static_cast<std::size_t>(options_.wallPieces))) {
                        continue;
                    }
                    // This is the middle of the cell's first kept triangle; for a polygon with
                    // more corners it is not the middle of the whole cell.
                    double middle[3] = {0.0, 0.0, 0.0};
                    for (const vtkIdType corner : triangles_[t]) {
                        double p[3];
                        points_->GetPoint(corner, p);
                        for (int axis = 0; axis < 3; ++axis) {
                            middle[axis] += p[axis] / 3.0;
                        }
                    }
                    rayStarts[cell] = !options_.wallLeftOut || !options_.wallLeftOut(middle);
                }
            }
            measure_.wall =
                measureWallByRays(polyData_, options_.wallProbeMm, rayStarts, cancel_, options_.wallPatchFloorMm);
        }
        return true;
    }

    vtkPolyData* polyData_;
    vtkPoints* points_;
    const SolidMeasureOptions& options_;
    const std::atomic<bool>* cancel_;
    SolidMeasure measure_;
    // Corner ids after welding, each the id of the first point at that position, so they still
    // index points_.
    std::vector<std::array<vtkIdType, 3>> triangles_;
    // For each cell, the first of its triangles kept (or none): the wall rays' cells follow it.
    std::vector<std::size_t> firstTriangleOfCell_;
    // Filled in triangle order and then regrouped by edge, the order tallyEdges relies on.
    std::vector<EdgeUse> uses_;
    // Indexes tallies_, not the ranked list in measure_.pieces; rankOfPiece_ translates between
    // the two.
    std::vector<std::size_t> pieceOfTriangle_;
    std::vector<PieceTally> tallies_;
    std::vector<std::size_t> rankOfPiece_;
};

} // namespace

// Only polygon cells are measured; vertices, lines and strips are not read. Without points or
// polygons the result is a default measure, with no progress reported.
SolidMeasure measureSolid(vtkPolyData* polyData, const SolidMeasureOptions& options)
{
    if (!polyData || !polyData->GetPoints() || !polyData->GetPolys() || polyData->GetPolys()->GetNumberOfCells() == 0) {
        return SolidMeasure{};
    }
    return SolidMeasurement(polyData, options).run();
}

namespace {

// Takes the volume without its sign, which only tells the winding, and converts it: -12340 cubic
// millimetres are passed on as 12.34.
QString cubicCentimetres(double mm3)
{
    return core::measure::formatVolume(std::abs(mm3) / 1000.0, 1);
}

QString millimetres(double mm)
{
    return core::measure::formatLength(mm, 1);
}

} // namespace

SolidMeasureOptions measureOptionsFor(const ExportExpectations& expected)
{
    SolidMeasureOptions options;
    // The probe length is set here only for a known built wall, and measureWall needs a length
    // above zero to cast rays.
    if (expected.builtWall.known()) {
        // Deep enough for the thickest wall met at a slant, short of the far side of the device.
        const double thickest = std::max(expected.builtWall.thinnestMm, expected.builtWall.thickestMm);
        // The larger of the two is taken because thickestMm can lie below thinnestMm, as
        // judgeForExport also allows for. A wall of 3 to 4 mm gives a probe of 3 * 4 + 2 = 14 mm.
        options.wallProbeMm = 3.0 * thickest + 2.0;
        options.wallPieces = expected.wallPieces;
        options.wallLeftOut = expected.wallLeftOut;
        if (expected.evenWall) {
            // Rays that end within half the built wall meet a face lying against the skin (a
            // scan-like helmet has tens of them ending within hundredths of a millimetre), not
            // the far side of a thinner wall.
            options.wallPatchFloorMm = 0.5 * expected.builtWall.thinnestMm;
        }
    }
    return options;
}

// Compares measured figures with two separate limits, the required minimum and a share of the
// built wall. leastMm is the stricter of the two and is filled in even when no wall was measured;
// the flags then keep their defaults.
WallShortfalls wallShortfalls(const WallRayFigures& wall, const ExportExpectations& expected)
{
    WallShortfalls out;
    const bool built = expected.builtWall.known();
    out.leastMm = std::max(expected.minimumWallMm, built ? kBuiltWallShare * expected.builtWall.thinnestMm : 0.0);
    if (!wall.measured()) {
        return out;
    }
    // Uses the fifth percentile rather than the smallest ray, so a few short rays do not fail the
    // wall. With a minimum of 2.0 mm, a percentile of 1.8 mm falls short.
    out.underLeast = expected.minimumWallMm > 0.0 && wall.percentile5Mm < expected.minimumWallMm;
    out.underBuilt = built && wall.percentile5Mm < kBuiltWallShare * expected.builtWall.thinnestMm;
    // Raised only if the wall as a whole passes, so one shortage is not reported twice; a
    // thinPatchMm of zero or less raises nothing.
    out.thinPatch = expected.evenWall && built && !out.underBuilt && wall.thinPatchMm > 0.0 &&
                    wall.thinPatchMm < kBuiltWallShare * expected.builtWall.thinnestMm;
    return out;
}

// Gives one text per shortfall. The first two can appear together, while the patch text never
// comes with the built-wall text.
QStringList wallShortfallTexts(const WallRayFigures& wall, const ExportExpectations& expected)
{
    using core::Lang::s;
    QStringList texts;
    const WallShortfalls shortfalls = wallShortfalls(wall, expected);
    if (shortfalls.underLeast) {
        texts << s("export_gate_fail_wall_least_fmt")
                     .arg(millimetres(wall.percentile5Mm), millimetres(expected.minimumWallMm));
    }
    if (shortfalls.underBuilt) {
        texts << s("export_gate_fail_wall_built_fmt")
                     .arg(millimetres(wall.percentile5Mm), millimetres(expected.builtWall.thinnestMm));
    }
    if (shortfalls.thinPatch) {
        texts << s("export_gate_fail_wall_patch_fmt")
                     .arg(millimetres(wall.thinPatchMm), millimetres(expected.builtWall.thinnestMm));
    }
    return texts;
}

// Works from the figures alone and does not touch the surface. It first writes the summary, which
// describes the surface whatever was expected, and then, only if a solid is required, the
// failures.
ExportVerdict judgeForExport(const SolidMeasure& measure, const ExportExpectations& expected)
{
    using core::Lang::s;
    ExportVerdict verdict;
    verdict.measure = measure;
    // An empty surface fails even when no solid is required, and the later steps can count on at
    // least one piece.
    if (measure.triangles == 0) {
        verdict.summary = s("export_gate_empty");
        verdict.failures << verdict.summary;
        return verdict;
    }
    QStringList parts;
    if (measure.openEdges > 0) {
        parts << s("export_gate_open_fmt").arg(measure.openEdges);
    } else if (measure.nonManifoldEdges == 0) {
        // Said only if there are neither open nor non-manifold edges; winding faults are listed
        // separately and can stand beside it.
        parts << s("export_gate_closed");
    }
    if (measure.nonManifoldEdges > 0) {
        parts << s("export_gate_non_manifold_fmt").arg(measure.nonManifoldEdges);
    }
    if (measure.wronglyWoundEdges > 0) {
        parts << s("export_gate_wrongly_wound_fmt").arg(measure.wronglyWoundEdges);
    }
    if (measure.inwardPieces > 0) {
        parts << core::Lang::counted("export_gate_inward_fmt", measure.inwardPieces).arg(measure.inwardPieces);
    }
    parts << (measure.pieceCount() == 1
                  ? s("export_gate_one_piece")
                  : core::Lang::counted("export_gate_pieces_fmt", measure.pieceCount()).arg(measure.pieceCount()));
    // A negative count means the crossings were not tested, so the summary leaves them out; zero
    // is a result and is shown.
    if (measure.crossingPairs >= 0) {
        parts << core::Lang::counted("export_gate_crossings_fmt", measure.crossingPairs).arg(measure.crossingPairs);
    }
    if (measure.wall.measured()) {
        // A measured wall comes first. If a built wall was to be measured but was not, the summary
        // says so instead of quoting the expected figures; those appear only when no built wall is
        // known.
        parts << s("export_gate_wall_fmt")
                     .arg(millimetres(measure.wall.percentile5Mm), millimetres(measure.wall.percentile95Mm));
    } else if (expected.builtWall.known()) {
        parts << s("export_gate_wall_unmeasured");
    } else if (expected.wall.known()) {
        // A thickest value below the thinnest stands for no upper figure, and only the thinnest is
        // named.
        parts << (expected.wall.thickestMm >= expected.wall.thinnestMm
                      ? s("export_gate_wall_fmt")
                            .arg(millimetres(expected.wall.thinnestMm), millimetres(expected.wall.thickestMm))
                      : s("export_gate_thinnest_wall_fmt").arg(millimetres(expected.wall.thinnestMm)));
    }
    verdict.summary = parts.join(QStringLiteral(", "));
    if (!expected.solidRequired) {
        return verdict;
    }

    if (measure.openEdges > 0) {
        verdict.failures << s("export_gate_fail_open_fmt").arg(measure.openEdges);
    }
    if (measure.nonManifoldEdges > 0) {
        verdict.failures << s("export_gate_fail_non_manifold_fmt").arg(measure.nonManifoldEdges);
    }
    if (measure.wronglyWoundEdges > 0) {
        verdict.failures << s("export_gate_fail_wrongly_wound_fmt").arg(measure.wronglyWoundEdges);
    }
    if (measure.inwardPieces > 0) {
        verdict.failures
            << core::Lang::counted("export_gate_fail_inward_fmt", measure.inwardPieces).arg(measure.inwardPieces);
    }
    // A parts value of zero or less sets no expectation. The pieces are ranked by size, so the
    // first is the main body and the loop adds up the rest: 50000, -300 and 200 cubic millimetres
    // are reported as 50 and 0.5 cubic centimetres.
    if (expected.parts > 0 && measure.pieceCount() != expected.parts) {
        double others = 0.0;
        for (std::size_t i = 1; i < measure.pieces.size(); ++i) {
            others += std::abs(measure.pieces[i].volumeMm3);
        }
        verdict.failures << core::Lang::counted("export_gate_fail_pieces_fmt", measure.pieceCount())
                                .arg(measure.pieceCount())
                                .arg(expected.parts)
                                .arg(cubicCentimetres(measure.pieces.front().volumeMm3), cubicCentimetres(others));
    }
    if (measure.crossingPairs > 0) {
        verdict.failures
            << core::Lang::counted("export_gate_fail_crossings_fmt", measure.crossingPairs).arg(measure.crossingPairs);
    }
    // Checks the expected wall, not the measured one, so it can fail without any rays; the
    // measured wall is judged in the call below.
    if (expected.wall.known() && expected.minimumWallMm > 0.0 && expected.wall.thinnestMm < expected.minimumWallMm) {
        verdict.failures << s("export_gate_fail_wall_fmt")
                                .arg(millimetres(expected.wall.thinnestMm), millimetres(expected.minimumWallMm));
    }
    verdict.failures << wallShortfallTexts(measure.wall, expected);
    return verdict;
}

bool MeasuredWall::isOf(vtkPolyData* surface) const
{
    // The fingerprint is compared last, so it is computed only if there are figures to match and a
    // surface to match them with.
    return known() && surface && surfaceFingerprint(surface) == fingerprint;
}

// Measures and judges in one call, reusing carried crossings and wall figures if they belong to
// this very surface. It sets no stop flag of its own.
ExportVerdict checkForExport(vtkPolyData* polyData, const ExportExpectations& expected,
                             const std::function<void(int)>& progress, const MeasuredCrossings& carried,
                             const MeasuredWall& carriedWall)
{
    SolidMeasureOptions options = measureOptionsFor(expected);
    options.progress = progress;
    options.knownCrossingPairs = crossingPairsIfUnchanged(carried, polyData);
    // The probe length is tested first, so no fingerprint is computed when the wall is not going
    // to be measured.
    if (options.wallProbeMm > 0.0 && carriedWall.isOf(polyData)) {
        options.knownWall = carriedWall.figures;
    }
    return judgeForExport(measureSolid(polyData, options), expected);
}

// Returns empty figures when no wall is to be probed, when the surface has nothing to measure or
// when the work was stopped. Edges and pieces are still worked out, since the choice of ray cells
// depends on the ranking of the pieces.
WallRayFigures measureWallForExport(vtkPolyData* polyData, const ExportExpectations& expected,
                                    const std::atomic<bool>* cancel)
{
    SolidMeasureOptions options = measureOptionsFor(expected);
    if (options.wallProbeMm <= 0.0) {
        return {};
    }
    // The crossings do not affect the wall figures, so that long test is left out.
    options.crossings = false;
    options.cancel = cancel;
    const SolidMeasure measure = measureSolid(polyData, options);
    return measure.stopped ? WallRayFigures{} : measure.wall;
}

} // namespace fendral::mesh
