#include "mesh/repair/SelfIntersectionTest.h"

#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/PointWeld.h"
#include "mesh/repair/TriangleContact.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace fendral::mesh {

namespace {

constexpr double kBoxTolerance = 1e-6;
// Triangles per progress update: keeps the shared counters out of the inner loop.
constexpr std::int64_t kProgressBatch = 256;

struct Box {
    double min[3];
    double max[3];
};

// The triangles of the mesh with their corners welded by position.
struct TriangleSoup {
    std::vector<double> coordinates; // 3 per input point
    std::vector<std::array<vtkIdType, 3>> pointIds; // input ids, for coordinates
    std::vector<std::array<vtkIdType, 3>> cornerKeys; // welded ids, for neighbourhood
    std::vector<Box> boxes;
    std::vector<char> usable; // all corners finite, not all at one place, the first of its copies
    // How many triangles with the same three corner positions this one stands for.
    std::vector<std::int64_t> copies;

    std::size_t size() const { return pointIds.size(); }
};

bool finitePoint(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Triangles with the same corner positions share all their corners, so they are never
// tested against each other, and each of them meets any other triangle as the first of them
// does: only the first stays usable and stands for all, so that a pile of copies in one grid
// cube costs one triangle's work instead of the square of the pile.
// touching (may be null): a marked copy marks the copy that stands for it.
void standForCopies(TriangleSoup& soup, std::vector<char>* touching)
{
    std::vector<std::array<vtkIdType, 3>> sortedKeys(soup.size());
    std::vector<std::int32_t> order;
    order.reserve(soup.size());
    for (std::size_t t = 0; t < soup.size(); ++t) {
        sortedKeys[t] = soup.cornerKeys[t];
        std::sort(sortedKeys[t].begin(), sortedKeys[t].end());
        if (soup.usable[t]) {
            order.push_back(static_cast<std::int32_t>(t));
        }
    }
    vtkSMPTools::Sort(order.begin(), order.end(), [&sortedKeys](std::int32_t a, std::int32_t b) {
        return sortedKeys[a] != sortedKeys[b] ? sortedKeys[a] < sortedKeys[b] : a < b;
    });
    soup.copies.assign(soup.size(), 1);
    for (std::size_t first = 0; first < order.size();) {
        std::size_t next = first + 1;
        while (next < order.size() && sortedKeys[order[next]] == sortedKeys[order[first]]) {
            soup.usable[order[next]] = 0;
            if (touching && (*touching)[order[next]]) {
                (*touching)[order[first]] = 1;
            }
            ++next;
        }
        soup.copies[order[first]] = static_cast<std::int64_t>(next - first);
        first = next;
    }
}

TriangleSoup collectTriangles(vtkPolyData* polyData, std::vector<char>* touching)
{
    TriangleSoup soup;
    forEachPolyDataCell(polyData, [&soup](vtkIdType size, const vtkIdType* ids) {
        if (size == 3) {
            soup.pointIds.push_back({ids[0], ids[1], ids[2]});
        }
    });

    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    soup.coordinates.resize(static_cast<std::size_t>(3 * pointCount));
    vtkSMPTools::For(0, pointCount, [&soup, points](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            points->GetPoint(i, &soup.coordinates[3 * i]);
        }
    });
    const std::vector<vtkIdType> welded = weldPointsByPosition(soup.coordinates);

    soup.cornerKeys.resize(soup.size());
    soup.boxes.resize(soup.size());
    soup.usable.assign(soup.size(), 0);
    vtkSMPTools::For(0, static_cast<vtkIdType>(soup.size()), [&](vtkIdType begin, vtkIdType end) {
        for (auto t = static_cast<std::size_t>(begin); t < static_cast<std::size_t>(end); ++t) {
            bool usable = true;
            Box& box = soup.boxes[t];
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = 0.0;
                box.max[axis] = 0.0;
            }
            for (int c = 0; c < 3; ++c) {
                const vtkIdType id = soup.pointIds[t][c];
                if (id < 0 || id >= pointCount || !finitePoint(&soup.coordinates[3 * id])) {
                    usable = false;
                    break;
                }
                soup.cornerKeys[t][c] = welded[id];
                const double* p = &soup.coordinates[3 * id];
                for (int axis = 0; axis < 3; ++axis) {
                    box.min[axis] = c == 0 ? p[axis] : std::min(box.min[axis], p[axis]);
                    box.max[axis] = c == 0 ? p[axis] : std::max(box.max[axis], p[axis]);
                }
            }
            // A triangle whose corners are all at one place is a point: it can meet another
            // only in that point, which is never counted.
            const auto& keys = soup.cornerKeys[t];
            soup.usable[t] = usable && !(keys[0] == keys[1] && keys[1] == keys[2]) ? 1 : 0;
        }
    });
    standForCopies(soup, touching);
    return soup;
}

// Buckets of a regular grid of cubes, each listing the triangles whose widened box
// reaches into it. The cube size follows the mean triangle size, so a triangle spans few
// cubes and a cube holds few triangles.
class TriangleGrid {
public:
    explicit TriangleGrid(const TriangleSoup& soup)
    {
        double lower[3] = {0.0, 0.0, 0.0};
        double upper[3] = {0.0, 0.0, 0.0};
        double sizeSum = 0.0;
        std::size_t usableCount = 0;
        for (std::size_t t = 0; t < soup.size(); ++t) {
            if (!soup.usable[t]) {
                continue;
            }
            const Box& box = soup.boxes[t];
            double largest = 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                lower[axis] = usableCount == 0 ? box.min[axis] : std::min(lower[axis], box.min[axis]);
                upper[axis] = usableCount == 0 ? box.max[axis] : std::max(upper[axis], box.max[axis]);
                largest = std::max(largest, box.max[axis] - box.min[axis]);
            }
            sizeSum += largest;
            ++usableCount;
        }
        for (int axis = 0; axis < 3; ++axis) {
            origin_[axis] = lower[axis] - kBoxTolerance;
        }
        cellSize_ = usableCount > 0 ? sizeSum / static_cast<double>(usableCount) : 1.0;
        if (!(cellSize_ > 0.0)) {
            cellSize_ = 1.0;
        }
        const double cap = std::max(1024.0, 2.0 * static_cast<double>(usableCount));
        for (;;) {
            double total = 1.0;
            for (int axis = 0; axis < 3; ++axis) {
                const double span = upper[axis] - lower[axis] + 2.0 * kBoxTolerance;
                dims_[axis] = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / cellSize_)));
                total *= static_cast<double>(dims_[axis]);
            }
            if (total <= cap) {
                break;
            }
            cellSize_ *= std::max(1.01, std::cbrt(total / cap));
        }
        fill(soup);
    }

    void cellRange(const Box& box, std::int64_t lo[3], std::int64_t hi[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = cellOf(box.min[axis] - kBoxTolerance, axis);
            hi[axis] = cellOf(box.max[axis] + kBoxTolerance, axis);
        }
    }

    std::int64_t cellOf(double value, int axis) const
    {
        const double cell = std::floor((value - origin_[axis]) / cellSize_);
        if (!(cell > 0.0)) {
            return 0;
        }
        return std::min<std::int64_t>(dims_[axis] - 1, static_cast<std::int64_t>(cell));
    }

    std::int64_t index(std::int64_t i, std::int64_t j, std::int64_t k) const
    {
        return (k * dims_[1] + j) * dims_[0] + i;
    }

    const std::int32_t* begin(std::int64_t cell) const { return entries_.data() + start_[cell]; }
    const std::int32_t* end(std::int64_t cell) const { return entries_.data() + start_[cell + 1]; }
    // The cube of the low corner of triangle t's box (not widened).
    const std::array<std::int32_t, 3>& lowCell(std::size_t t) const { return lowCells_[t]; }

private:
    template <typename Visit> void forEachCell(const Box& box, Visit&& visit) const
    {
        std::int64_t lo[3];
        std::int64_t hi[3];
        cellRange(box, lo, hi);
        for (std::int64_t k = lo[2]; k <= hi[2]; ++k) {
            for (std::int64_t j = lo[1]; j <= hi[1]; ++j) {
                for (std::int64_t i = lo[0]; i <= hi[0]; ++i) {
                    visit(index(i, j, k));
                }
            }
        }
    }

    // Two parallel passes (count, then place); the order within a cube does not matter.
    void fill(const TriangleSoup& soup)
    {
        const std::int64_t cellCount = dims_[0] * dims_[1] * dims_[2];
        std::vector<std::atomic<std::int64_t>> slots(static_cast<std::size_t>(cellCount));
        const auto eachUsableTriangle = [&soup, this](auto&& visit) {
            vtkSMPTools::For(0, static_cast<vtkIdType>(soup.size()), [&](vtkIdType begin, vtkIdType end) {
                for (vtkIdType t = begin; t < end; ++t) {
                    if (soup.usable[t]) {
                        forEachCell(soup.boxes[t], [&](std::int64_t cell) { visit(t, cell); });
                    }
                }
            });
        };
        eachUsableTriangle(
            [&slots](vtkIdType, std::int64_t cell) { slots[cell].fetch_add(1, std::memory_order_relaxed); });
        start_.assign(static_cast<std::size_t>(cellCount + 1), 0);
        for (std::int64_t cell = 0; cell < cellCount; ++cell) {
            start_[cell + 1] = start_[cell] + slots[cell].load(std::memory_order_relaxed);
            slots[cell].store(start_[cell], std::memory_order_relaxed);
        }
        entries_.resize(static_cast<std::size_t>(start_.back()));
        eachUsableTriangle([&slots, this](vtkIdType t, std::int64_t cell) {
            entries_[slots[cell].fetch_add(1, std::memory_order_relaxed)] = static_cast<std::int32_t>(t);
        });
        // In index order within each cube, so a scan skips the lower indices at once.
        vtkSMPTools::For(0, cellCount, [this](vtkIdType first, vtkIdType last) {
            for (vtkIdType cell = first; cell < last; ++cell) {
                std::sort(entries_.begin() + start_[cell], entries_.begin() + start_[cell + 1]);
            }
        });
        lowCells_.resize(soup.size());
        vtkSMPTools::For(0, static_cast<vtkIdType>(soup.size()), [&soup, this](vtkIdType first, vtkIdType last) {
            for (vtkIdType t = first; t < last; ++t) {
                for (int axis = 0; axis < 3; ++axis) {
                    lowCells_[t][axis] = static_cast<std::int32_t>(cellOf(soup.boxes[t].min[axis], axis));
                }
            }
        });
    }

    double origin_[3] = {0.0, 0.0, 0.0};
    double cellSize_ = 1.0;
    std::int64_t dims_[3] = {1, 1, 1};
    std::vector<std::int64_t> start_;
    std::vector<std::int32_t> entries_;
    std::vector<std::array<std::int32_t, 3>> lowCells_;
};

bool sharesCorner(const std::array<vtkIdType, 3>& a, const std::array<vtkIdType, 3>& b)
{
    for (vtkIdType p : a) {
        if (p == b[0] || p == b[1] || p == b[2]) {
            return true;
        }
    }
    return false;
}

class ProgressReporter {
public:
    ProgressReporter(const std::function<void(int)>& callback, std::int64_t totalCells)
        : callback_(callback)
        , totalCells_(std::max<std::int64_t>(1, totalCells))
    { }

    void addProcessed(std::int64_t count)
    {
        const std::int64_t processed = processed_.fetch_add(count) + count;
        if (!callback_) {
            return;
        }
        const int percent = static_cast<int>(processed * 100 / totalCells_);
        int last = lastReported_.load();
        while (last <= percent - 2) {
            if (lastReported_.compare_exchange_weak(last, percent)) {
                callback_(percent);
                return;
            }
        }
    }

    std::int64_t processed() const { return processed_.load(); }

private:
    const std::function<void(int)>& callback_;
    const std::int64_t totalCells_;
    std::atomic<std::int64_t> processed_{0};
    std::atomic<int> lastReported_{-1};
};

class PairScan {
public:
    PairScan(const TriangleSoup& soup, const TriangleGrid& grid, ProgressReporter& progress,
             std::vector<std::int64_t>* crossing, const std::atomic<bool>* cancel,
             const std::vector<char>* touching = nullptr)
        : soup_(soup)
        , grid_(grid)
        , progress_(progress)
        , crossing_(crossing)
        , cancel_(cancel)
        , touching_(touching)
    { }

    void operator()(vtkIdType begin, vtkIdType end) const
    {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            return;
        }
        std::int64_t tested = 0;
        std::int64_t intersecting = 0;
        std::int64_t pendingProcessed = 0;
        for (vtkIdType a = begin; a < end; ++a) {
            if (soup_.usable[a] && (!touching_ || (*touching_)[a])) {
                scanTriangle(static_cast<std::size_t>(a), tested, intersecting);
            }
            if (++pendingProcessed == kProgressBatch) {
                progress_.addProcessed(pendingProcessed);
                pendingProcessed = 0;
                if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                    break;
                }
            }
        }
        if (pendingProcessed > 0) {
            progress_.addProcessed(pendingProcessed);
        }
        testedPairs.fetch_add(tested);
        intersectingPairs.fetch_add(intersecting);
    }

    mutable std::atomic<std::int64_t> testedPairs{0};
    mutable std::atomic<std::int64_t> intersectingPairs{0};

private:
    void corners(std::size_t t, double (&out)[3][3]) const
    {
        for (int c = 0; c < 3; ++c) {
            const double* p = &soup_.coordinates[3 * soup_.pointIds[t][c]];
            out[c][0] = p[0];
            out[c][1] = p[1];
            out[c][2] = p[2];
        }
    }

    // Each unordered pair is met in every cube both boxes reach; it is examined only in
    // the cube holding the low corner of the boxes' overlap, and only from its lower index
    // (with touching, from its lower marked index: an unmarked triangle is not scanned).
    // That corner is the larger of the two boxes' low corners, and the cube of a larger value
    // is the larger cube, so it is the larger of the two low corners' cubes.
    void scanTriangle(std::size_t a, std::int64_t& tested, std::int64_t& intersecting) const
    {
        const Box& boxA = soup_.boxes[a];
        std::int64_t lo[3];
        std::int64_t hi[3];
        grid_.cellRange(boxA, lo, hi);
        double triangleA[3][3];
        bool haveA = false;
        const auto after = static_cast<std::int32_t>(a);
        for (std::int64_t k = lo[2]; k <= hi[2]; ++k) {
            for (std::int64_t j = lo[1]; j <= hi[1]; ++j) {
                for (std::int64_t i = lo[0]; i <= hi[0]; ++i) {
                    const std::int64_t cell = grid_.index(i, j, k);
                    const std::int64_t at[3] = {i, j, k};
                    const std::int32_t* last = grid_.end(cell);
                    const std::int32_t* first =
                        touching_ ? grid_.begin(cell) : std::upper_bound(grid_.begin(cell), last, after);
                    for (const std::int32_t* it = first; it != last; ++it) {
                        const std::size_t t = static_cast<std::size_t>(*it);
                        if (touching_ && (t == a || (t < a && (*touching_)[t]))) {
                            continue;
                        }
                        const Box& boxT = soup_.boxes[t];
                        const std::array<std::int32_t, 3>& lowT = grid_.lowCell(t);
                        bool examinedHere = true;
                        for (int axis = 0; axis < 3 && examinedHere; ++axis) {
                            examinedHere = boxA.min[axis] - kBoxTolerance <= boxT.max[axis] &&
                                           boxT.min[axis] <= boxA.max[axis] + kBoxTolerance &&
                                           std::max<std::int64_t>(lo[axis], lowT[axis]) == at[axis];
                        }
                        if (!examinedHere) {
                            continue;
                        }
                        if (sharesCorner(soup_.cornerKeys[a], soup_.cornerKeys[t])) {
                            continue;
                        }
                        const std::int64_t pairs = soup_.copies[a] * soup_.copies[t];
                        tested += pairs;
                        if (!haveA) {
                            corners(a, triangleA);
                            haveA = true;
                        }
                        double triangleT[3][3];
                        corners(t, triangleT);
                        if (contactHasExtent(classifyTriangleContact(triangleA, triangleT))) {
                            intersecting += pairs;
                            if (crossing_) {
                                const std::lock_guard<std::mutex> lock(crossingMutex_);
                                crossing_->push_back(static_cast<std::int64_t>(std::min(a, t)));
                                crossing_->push_back(static_cast<std::int64_t>(std::max(a, t)));
                            }
                        }
                    }
                }
            }
        }
    }

    const TriangleSoup& soup_;
    const TriangleGrid& grid_;
    ProgressReporter& progress_;
    std::vector<std::int64_t>* crossing_;
    const std::atomic<bool>* cancel_ = nullptr;
    const std::vector<char>* touching_ = nullptr;
    mutable std::mutex crossingMutex_;
};

} // namespace

namespace {

// The test of every pair, or with touching (one flag per triangle cell) of the pairs in which
// a marked triangle takes part.
SelfIntersectionReport scanPairs(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                 std::vector<std::int64_t>* crossingPairs, const std::atomic<bool>* cancel,
                                 std::vector<char>* touching)
{
    if (crossingPairs) {
        crossingPairs->clear();
    }
    SelfIntersectionReport report;
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return report;
    }
    const auto started = std::chrono::steady_clock::now();

    // Reading the triangles and filing them in the grid take a second or two each on a wall
    // of millions of triangles: a stop is looked at after each.
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const TriangleSoup soup = collectTriangles(polyData, touching);
    if (stopped()) {
        return report;
    }
    const TriangleGrid grid(soup);
    if (stopped()) {
        return report;
    }
    ProgressReporter reporter(progress, polyData->GetNumberOfCells());
    PairScan scan(soup, grid, reporter, crossingPairs, cancel, touching);
    vtkSMPTools::For(0, static_cast<vtkIdType>(soup.size()), scan);
    if (crossingPairs) {
        // The threads append their pairs in whatever order they finish: sorted, the repairs
        // that group them into patches give the same surface on every run.
        std::vector<std::array<std::int64_t, 2>> sorted(crossingPairs->size() / 2);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = {(*crossingPairs)[2 * i], (*crossingPairs)[2 * i + 1]};
        }
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            (*crossingPairs)[2 * i] = sorted[i][0];
            (*crossingPairs)[2 * i + 1] = sorted[i][1];
        }
    }

    const auto elapsed = std::chrono::steady_clock::now() - started;
    report.intersectingPairs = scan.intersectingPairs.load();
    report.testedPairs = scan.testedPairs.load();
    report.processedCells = reporter.processed();
    report.hasIntersections = report.intersectingPairs > 0;
    report.elapsedMs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
    if (progress) {
        progress(100);
    }
    return report;
}

} // namespace

SelfIntersectionReport detectSelfIntersections(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                               std::vector<std::int64_t>* crossingPairs,
                                               const std::atomic<bool>* cancel)
{
    return scanPairs(polyData, progress, crossingPairs, cancel, nullptr);
}

SelfIntersectionReport detectSelfIntersectionsTouching(vtkPolyData* polyData, const std::vector<char>& touching,
                                                       std::vector<std::int64_t>* crossingPairs)
{
    if (crossingPairs) {
        crossingPairs->clear();
    }
    std::int64_t triangles = 0;
    if (polyData) {
        forEachPolyDataCell(polyData,
                            [&triangles](vtkIdType size, const vtkIdType*) { triangles += size == 3 ? 1 : 0; });
    }
    if (static_cast<std::int64_t>(touching.size()) != triangles) {
        return scanPairs(polyData, {}, crossingPairs, nullptr, nullptr);
    }
    std::vector<char> marked = touching;
    return scanPairs(polyData, {}, crossingPairs, nullptr, &marked);
}

} // namespace fendral::mesh
