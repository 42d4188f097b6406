#include "mesh/holes/HoleFilling.h"

#include "core/geometry/Vec3.h"
#include "mesh/holes/HoleFillPatch.h"
#include "mesh/holes/HoleFillSmoothing.h"
#include "mesh/repair/TriangleContact.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fendral::mesh {

namespace {

using Triangle = std::array<vtkIdType, 3>;

// The caller's cancel flag, looked at once every kCancelStride items of a long pass so that a
// stop set during the set-up before the first hole is seen within a fraction of a pass.
constexpr std::size_t kCancelStride = 1 << 14;
struct CancelWatch {
    const std::atomic<bool>* flag = nullptr;
    bool stopped = false;

    bool now()
    {
        stopped = stopped || (flag != nullptr && flag->load(std::memory_order_relaxed));
        return stopped;
    }
    // now() once in kCancelStride calls; in between what was last seen.
    bool every(std::size_t& counter) { return (++counter % kCancelStride) == 0 ? now() : stopped; }
};

// A relaxed patch follows a curved hole's border far better than the plane it starts in.
constexpr int kRelaxedIterations = 300;
// An edge length no hole reaches: the patch is then the loop's own triangulation.
constexpr double kNoInteriorPoints = 1e12;
// Grid cells span this many target edges.
constexpr double kCellsPerEdge = 2.0;
// Loops of at most this many edges are closed by their own best triangulation first.
constexpr std::size_t kSmallHoleEdges = 8;
// Loops of at most this many edges that no planar patch closes get their own best
// triangulation last (its cost grows with the cube of the length).
constexpr std::size_t kSpaceTriangulationEdges = 64;
// Patches of at most this many triangles test their own pairs without a grid.
constexpr std::size_t kSmallPatchTriangles = 16;
// Patches of at most this many triangles gather the triangles near the whole patch once, with
// their boxes, instead of asking the grid again for each of their triangles.
constexpr std::size_t kListedPatchTriangles = 64;
// The patch edge length is the median edge of at most this many triangles spread over the
// surface: a larger sample moves it by far less than the sampling of any scan.
constexpr std::size_t kMedianSampleTriangles = 30000;
// The grid's cell size needs only a rough median edge.
constexpr std::size_t kGridSampleTriangles = 3000;

// Calls visit(a, b, c) for every triangle of the surface's polygons, in order, straight from
// the offsets and connectivity; other polygons are skipped and counted (the count returned).
// One pass: a separate look at whether every polygon is a triangle would read the offsets once
// more. stop() is asked before every kCancelStride polygons and ends the pass when true, so
// the visits of a long pass need no check of their own.
template <typename Visit, typename Stop> vtkIdType forEachTriangleOf(vtkPolyData* mesh, Visit&& visit, Stop&& stop)
{
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys || polys->GetNumberOfCells() == 0) {
        return 0;
    }
    vtkIdType others = 0;
    const auto visitAll = [&](const auto* offsets, const auto* connectivity) {
        const vtkIdType count = polys->GetNumberOfCells();
        constexpr auto kBlock = static_cast<vtkIdType>(kCancelStride);
        for (vtkIdType first = 0; first < count && !stop(); first += kBlock) {
            const vtkIdType end = std::min(count, first + kBlock);
            for (vtkIdType c = first; c < end; ++c) {
                if (offsets[c + 1] - offsets[c] == 3) {
                    const auto* ids = connectivity + offsets[c];
                    visit(static_cast<vtkIdType>(ids[0]), static_cast<vtkIdType>(ids[1]),
                          static_cast<vtkIdType>(ids[2]));
                } else {
                    ++others;
                }
            }
        }
    };
    if (polys->IsStorage64Bit()) {
        visitAll(polys->GetOffsetsArray64()->GetPointer(0), polys->GetConnectivityArray64()->GetPointer(0));
    } else {
        visitAll(polys->GetOffsetsArray32()->GetPointer(0), polys->GetConnectivityArray32()->GetPointer(0));
    }
    return others;
}

template <typename Visit> vtkIdType forEachTriangleOf(vtkPolyData* mesh, Visit&& visit)
{
    return forEachTriangleOf(mesh, std::forward<Visit>(visit), [] { return false; });
}

// A growing array of trivially copyable values in memory from malloc, whose block is handed
// over whole to the VTK array of the result, which frees it: a surface of a million triangles
// is copied once into the filler and not again into the result.
template <typename T> class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    GrowingBuffer(GrowingBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , size_(std::exchange(other.size_, 0))
        , capacity_(std::exchange(other.capacity_, 0))
    { }
    GrowingBuffer& operator=(GrowingBuffer&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~GrowingBuffer() { std::free(data_); }

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T* data() { return data_; }
    const T& front() const { return data_[0]; }
    const T& back() const { return data_[size_ - 1]; }

    // Grows to `size` values; the new ones are not initialised.
    void resizeUninitialised(std::size_t size)
    {
        reserve(size);
        size_ = size;
    }
    void shrink(std::size_t size) { size_ = std::min(size, size_); }
    void reserve(std::size_t capacity)
    {
        if (capacity > capacity_) {
            void* grown = std::realloc(data_, capacity * sizeof(T));
            if (!grown) {
                throw std::bad_alloc();
            }
            data_ = static_cast<T*>(grown);
            capacity_ = capacity;
        }
    }
    void push_back(const T& value)
    {
        if (size_ == capacity_) {
            reserve(std::max<std::size_t>(64, 2 * capacity_));
        }
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    template <typename Range> void append(const Range& values)
    {
        const std::size_t count = static_cast<std::size_t>(std::distance(std::begin(values), std::end(values)));
        if (size_ + count > capacity_) {
            reserve(std::max(size_ + count, 2 * capacity_));
        }
        std::copy(std::begin(values), std::end(values), data_ + size_);
        size_ += count;
    }
    // The block, for a VTK array to free (VTK_DATA_ARRAY_FREE); the buffer is left empty.
    T* release()
    {
        capacity_ = 0;
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    static_assert(std::is_trivially_copyable<T>::value, "moved by realloc");
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Room for the patches of the loops at their usual size (a hole of n border edges takes about
// n + n^2 / 5 triangles, half as many new points), so that a large surface is not moved while
// they are placed; memory not written stays unused. A patch keeps to about maxInteriorPoints
// new points (when above 0), so n + 2 x that many triangles: a hole of 80,000 edges does not
// ask for room for more than a billion.
std::size_t patchTrianglesExpected(const std::vector<std::vector<vtkIdType>>& loops, vtkIdType maxInteriorPoints,
                                   vtkIdType maxBorderEdges)
{
    std::size_t triangles = 0;
    for (const auto& loop : loops) {
        if (maxBorderEdges > 0 && loop.size() > static_cast<std::size_t>(maxBorderEdges)) {
            continue;
        }
        std::size_t interior = loop.size() * loop.size() / 5;
        if (maxInteriorPoints > 0) {
            interior = std::min(interior, 2 * static_cast<std::size_t>(maxInteriorPoints));
        }
        triangles += loop.size() + interior;
    }
    return triangles;
}

// The surface's triangles, with room for `room` more.
GrowingBuffer<Triangle> surfaceTrianglesOf(vtkPolyData* mesh, std::size_t room)
{
    GrowingBuffer<Triangle> triangles;
    if (vtkCellArray* polys = mesh->GetPolys()) {
        triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()) + room);
    }
    forEachTriangleOf(mesh, [&](vtkIdType a, vtkIdType b, vtkIdType c) { triangles.push_back({a, b, c}); });
    return triangles;
}

std::vector<Triangle> trianglesOf(vtkPolyData* mesh)
{
    std::vector<Triangle> triangles;
    if (vtkCellArray* polys = mesh->GetPolys()) {
        triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    }
    forEachTriangleOf(mesh, [&](vtkIdType a, vtkIdType b, vtkIdType c) { triangles.push_back({a, b, c}); });
    return triangles;
}

// The side of the plane through a, b and c that p lies on, by the sign of the orientation
// determinant where the rounding of double arithmetic cannot change it (the bound of CGAL's
// static filter for this determinant, over differences of the inputs): 1 or -1, and 0 when
// the computed value is too close to zero to tell, or the differences are too small or too
// large for the bound. A cheap first look before an exact test, never a verdict of its own.
int surePlaneSide(const core::Vec3& a, const core::Vec3& b, const core::Vec3& c, const core::Vec3& p)
{
    const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
    const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
    const double px = p[0] - a[0], py = p[1] - a[1], pz = p[2] - a[2];
    const double maxX = std::max({std::abs(bx), std::abs(cx), std::abs(px)});
    const double maxY = std::max({std::abs(by), std::abs(cy), std::abs(py)});
    const double maxZ = std::max({std::abs(bz), std::abs(cz), std::abs(pz)});
    const double least = std::min({maxX, maxY, maxZ});
    const double most = std::max({maxX, maxY, maxZ});
    if (least < 1e-97 || most > 1e102) {
        return 0;
    }
    const double determinant = bx * (cy * pz - cz * py) - by * (cx * pz - cz * px) + bz * (cx * py - cy * px);
    const double bound = 5.1107127829973299e-15 * maxX * maxY * maxZ;
    return determinant > bound ? 1 : determinant < -bound ? -1 : 0;
}

// Splits a closed walk that passes some points more than once into simple cycles.
void splitAtRepeatedPoints(const std::vector<vtkIdType>& walk, std::vector<std::vector<vtkIdType>>& loops)
{
    std::vector<vtkIdType> stack;
    // A short walk (most holes of a scan) looks for a point on the stack itself; a long one
    // keeps each stacked point's position.
    constexpr std::size_t kStackSearch = 32;
    const bool searched = walk.size() <= kStackSearch;
    std::unordered_map<vtkIdType, std::size_t> position;
    for (vtkIdType point : walk) {
        std::size_t from = stack.size();
        if (searched) {
            from = static_cast<std::size_t>(std::find(stack.begin(), stack.end(), point) - stack.begin());
        } else if (const auto seen = position.find(point); seen != position.end()) {
            from = seen->second;
        }
        if (from == stack.size()) {
            if (!searched) {
                position[point] = stack.size();
            }
            stack.push_back(point);
            continue;
        }
        if (stack.size() - from >= 3) {
            loops.emplace_back(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
        }
        for (std::size_t i = from + 1; i < stack.size() && !searched; ++i) {
            position.erase(stack[i]);
        }
        stack.resize(from + 1);
    }
    if (stack.size() >= 3) {
        loops.push_back(stack);
    }
}

struct Box {
    core::Vec3 min;
    core::Vec3 max;
};

// A bit per cell of a block, with the count of set bits before each word: a set cell's rank
// among the set ones in a few operations.
class RankedBits {
public:
    RankedBits() = default;
    explicit RankedBits(std::vector<std::uint64_t> bits)
        : bits_(std::move(bits))
        , before_(bits_.size() + 1, 0)
    {
        for (std::size_t word = 0; word < bits_.size(); ++word) {
            before_[word + 1] = before_[word] + bitCount(bits_[word]);
        }
    }

    bool test(std::size_t cell) const { return (bits_[cell / 64] >> (cell % 64)) & 1u; }
    // The rank of a set cell.
    std::size_t rank(std::size_t cell) const
    {
        const std::uint64_t below = bits_[cell / 64] & ((std::uint64_t{1} << (cell % 64)) - 1);
        return before_[cell / 64] + bitCount(below);
    }
    std::size_t count() const { return before_.back(); }

private:
    // The set bits of a word, without a library call where the target lacks the instruction.
    static std::size_t bitCount(std::uint64_t word)
    {
        word -= (word >> 1) & 0x5555555555555555ULL;
        word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
        word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
        return static_cast<std::size_t>((word * 0x0101010101010101ULL) >> 56);
    }

    std::vector<std::uint64_t> bits_;
    std::vector<std::size_t> before_{0};
};

// Triangles filed under every grid cell their bounding box overlaps.
class TriangleGrid {
public:
    explicit TriangleGrid(double cellSize)
        : perCell_(1.0 / cellSize)
    { }

    // Integer cell coordinates; a box overlaps the cells from its min's cell to its max's.
    using Cell = std::array<std::int64_t, 3>;

    Cell cellOf(const core::Vec3& point) const
    {
        return {floorOf(point[0] * perCell_), floorOf(point[1] * perCell_), floorOf(point[2] * perCell_)};
    }

    // std::floor as an integer, inline: without SSE 4.1 std::floor is a library call, and a
    // large surface has every point's cell taken.
    static std::int64_t floorOf(double value)
    {
        const auto truncated = static_cast<std::int64_t>(value);
        return truncated - (value < static_cast<double>(truncated) ? 1 : 0);
    }

    void insert(std::size_t triangle, const Box& box) { insert(triangle, cellOf(box.min), cellOf(box.max)); }

    void insert(std::size_t triangle, const Cell& low, const Cell& high)
    {
        visitCellCoordinates(low, high, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            cells_[key(x, y, z)].push_back(triangle);
        });
    }

    // Takes back the last triangle insert() filed (triangles are taken back in the reverse
    // order of filing, so it is the last of each of its cells).
    void removeLast(std::size_t triangle, const Box& box)
    {
        visitCells(box, [&](std::uint64_t key) {
            const auto found = cells_.find(key);
            if (found != cells_.end() && !found->second.empty() && found->second.back() == triangle) {
                found->second.pop_back();
                if (found->second.empty()) {
                    cells_.erase(found);
                }
            }
        });
    }

    // Fixes the block [first, first + extent) of cells and which of them are marked (a bit per
    // cell of the block, x slowest, 64 a word) for fileFixed.
    void fixBlock(const Cell& first, const Cell& extent, std::vector<std::uint64_t> marked)
    {
        fixedFirst_ = first;
        fixedExtent_ = extent;
        fixed_ = RankedBits(std::move(marked));
    }

    // How many cells of the fixed block are marked.
    std::size_t markedCells() const { return fixed_.count(); }

    // Files triangles 0 to count - 1 once, in one flat array, under the marked cells of the
    // fixed block that they overlap (cellsOf(t, low, high) gives their cells, or returns false
    // when the triangle is not to be filed): no hashing and no vector per cell. A later query
    // finds them only in marked cells; insert() still files triangles under every cell they
    // overlap.
    template <typename CellsOf> void fileFixed(std::size_t count, CellsOf&& cellsOf)
    {
        fixedStart_.assign(markedCells() + 1, 0);
        // Each (cell rank, triangle) met once, in triangle order, then placed by rank.
        std::vector<std::pair<std::size_t, std::size_t>> hits;
        Cell low{};
        Cell high{};
        for (std::size_t t = 0; t < count; ++t) {
            if (!cellsOf(t, low, high)) {
                continue;
            }
            visitMarkedCells(low, high, [&](std::size_t rank) {
                ++fixedStart_[rank + 1];
                hits.emplace_back(rank, t);
            });
        }
        for (std::size_t rank = 0; rank + 1 < fixedStart_.size(); ++rank) {
            fixedStart_[rank + 1] += fixedStart_[rank];
        }
        fixedTriangles_.resize(fixedStart_.back());
        std::vector<std::size_t> next(fixedStart_.begin(), fixedStart_.end() - 1);
        for (const auto& [rank, t] : hits) {
            fixedTriangles_[next[rank]++] = t;
        }
    }

    // The rank of each marked cell of the fixed block within [low, high].
    template <typename Visit> void visitMarkedCells(const Cell& low, const Cell& high, Visit&& visit) const
    {
        Cell from{};
        Cell to{};
        for (int axis = 0; axis < 3; ++axis) {
            from[axis] = std::max(low[axis], fixedFirst_[axis]) - fixedFirst_[axis];
            to[axis] = std::min(high[axis], fixedFirst_[axis] + fixedExtent_[axis] - 1) - fixedFirst_[axis];
        }
        visitCellCoordinates(from, to, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            const auto cell = static_cast<std::size_t>((x * fixedExtent_[1] + y) * fixedExtent_[2] + z);
            if (fixed_.test(cell)) {
                visit(fixed_.rank(cell));
            }
        });
    }

    // Marks of the triangles one query has visited: a triangle filed under several cells is
    // visited once, without sorting what the cells hold.
    struct Visited {
        std::vector<std::uint32_t> query;
        std::uint32_t current = 0;
    };

    // Visits each triangle filed under a cell the box overlaps once; visit must not file any.
    template <typename Visit> void forEachNear(const Box& box, Visited& visited, Visit&& visit) const
    {
        if (++visited.current == 0) {
            std::fill(visited.query.begin(), visited.query.end(), 0);
            visited.current = 1;
        }
        const auto once = [&](std::size_t triangle) {
            if (triangle >= visited.query.size()) {
                visited.query.resize(std::max(triangle + 1, 2 * visited.query.size()), 0);
            }
            if (visited.query[triangle] != visited.current) {
                visited.query[triangle] = visited.current;
                visit(triangle);
            }
        };
        const Cell low = cellOf(box.min);
        const Cell high = cellOf(box.max);
        if (!cells_.empty()) {
            visitCells(low, high, [&](std::uint64_t key) {
                const auto found = cells_.find(key);
                if (found != cells_.end()) {
                    for (std::size_t triangle : found->second) {
                        once(triangle);
                    }
                }
            });
        }
        if (!fixedTriangles_.empty()) {
            visitMarkedCells(low, high, [&](std::size_t rank) {
                for (std::size_t i = fixedStart_[rank]; i < fixedStart_[rank + 1]; ++i) {
                    once(fixedTriangles_[i]);
                }
            });
        }
    }

    // How many cells the box overlaps, and each cell's key.
    double cellCount(const Box& box) const
    {
        double count = 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            count *= std::floor(box.max[axis] * perCell_) - std::floor(box.min[axis] * perCell_) + 1.0;
        }
        return count;
    }

    // The integer coordinates of every cell the box overlaps.
    template <typename Visit> void visitCellCoordinates(const Box& box, Visit&& visit) const
    {
        visitCellCoordinates(cellOf(box.min), cellOf(box.max), visit);
    }

    template <typename Visit> static void visitCellCoordinates(const Cell& low, const Cell& high, Visit&& visit)
    {
        for (std::int64_t x = low[0]; x <= high[0]; ++x) {
            for (std::int64_t y = low[1]; y <= high[1]; ++y) {
                for (std::int64_t z = low[2]; z <= high[2]; ++z) {
                    visit(x, y, z);
                }
            }
        }
    }

    template <typename Visit> void visitCells(const Box& box, Visit&& visit) const
    {
        visitCells(cellOf(box.min), cellOf(box.max), visit);
    }

    template <typename Visit> static void visitCells(const Cell& low, const Cell& high, Visit&& visit)
    {
        visitCellCoordinates(low, high, [&](std::int64_t x, std::int64_t y, std::int64_t z) { visit(key(x, y, z)); });
    }

    static std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        return (static_cast<std::uint64_t>(x & 0x1fffff) << 42) | (static_cast<std::uint64_t>(y & 0x1fffff) << 21) |
               static_cast<std::uint64_t>(z & 0x1fffff);
    }

private:
    // Cells per unit length. Multiplying keeps the order of coordinates as dividing does, so a
    // box's cells are still those between its corners' cells.
    double perCell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
    // The triangles filed once (fileFixed): a block of cells, its marked cells as bits with
    // the count of marked cells before each word, and per marked cell a range of triangles.
    Cell fixedFirst_{};
    Cell fixedExtent_{};
    RankedBits fixed_;
    std::vector<std::size_t> fixedStart_;
    std::vector<std::size_t> fixedTriangles_;
};

class HoleFiller {
public:
    HoleFiller(vtkPolyData* surface, GrowingBuffer<Triangle> triangles, const HoleFillSettings& settings,
               const std::vector<std::vector<vtkIdType>>& loops)
        : surface_(surface)
        , settings_(settings)
        , cancel_{settings.cancel}
        , triangles_(std::move(triangles))
        , points_(pointsOf(surface,
                           patchTrianglesExpected(loops, settings.maxInteriorPoints, settings.maxBorderEdges) / 2 + 64))
        , gridEdge_(medianTriangleEdge(kGridSampleTriangles))
        , grid_(cellSize())
    {
        if (!cancel_.now()) {
            findCopiesOfLoneTriangles();
            fileTrianglesNear(loops);
        }
    }

    // A cancel seen while the triangles were filed: the filler must not be used.
    bool stopped() const { return cancel_.stopped; }

    // Places the patch of one loop; the reason key when it could not. A loop through one point
    // twice (a hole round an island hanging on there) is closed in two halves that meet along a
    // new edge from the rim to the island; when the second half cannot be placed the first is
    // taken back, so a hole told as open is open all round, as its loop says.
    std::string fill(const std::vector<vtkIdType>& loop, HoleFillReport& report)
    {
        const std::vector<std::vector<vtkIdType>> halves = halvesAcrossIsland(loop);
        if (halves.empty()) {
            return fillSimpleLoop(loop, report);
        }
        const HoleFillReport before = report;
        const std::size_t trianglesBefore = triangles_.size();
        const std::size_t pointsBefore = points_.size();
        for (const std::vector<vtkIdType>& half : halves) {
            const std::string reason = fillSimpleLoop(half, report);
            if (!reason.empty()) {
                takeBack(trianglesBefore, pointsBefore);
                report = before;
                return reason;
            }
        }
        report.holesFilled = before.holesFilled + 1;
        return {};
    }

    // The points and triangles as VTK arrays that own their memory; the filler is then spent.
    vtkSmartPointer<vtkDoubleArray> releasePoints()
    {
        auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
        coordinates->SetNumberOfComponents(3);
        const auto values = static_cast<vtkIdType>(3 * points_.size());
        coordinates->SetArray(reinterpret_cast<double*>(points_.release()), values, 0,
                              vtkAbstractArray::VTK_DATA_ARRAY_FREE);
        return coordinates;
    }
    vtkSmartPointer<vtkIdTypeArray> releaseTriangles()
    {
        auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        const auto values = static_cast<vtkIdType>(3 * triangles_.size());
        connectivity->SetArray(reinterpret_cast<vtkIdType*>(triangles_.release()), values, 0,
                               vtkAbstractArray::VTK_DATA_ARRAY_FREE);
        return connectivity;
    }
    // For each point added, the loop whose patch added it.
    const std::vector<std::vector<vtkIdType>>& loopOfAddedPoint() const { return loopOfAddedPoint_; }

private:
    // A loop that walks v, the island's outline back to v, then the rim back to v, cut along the
    // shortest edge between a rim point and an island point into two simple loops, each starting
    // with an edge of the surface's border; empty for a loop through no point twice.
    std::vector<std::vector<vtkIdType>> halvesAcrossIsland(const std::vector<vtkIdType>& loop) const
    {
        std::size_t first = 0;
        std::size_t second = 0;
        // A short loop is searched pair by pair: most holes of a scan are short.
        constexpr std::size_t kPairwiseSearch = 32;
        if (loop.size() <= kPairwiseSearch) {
            for (std::size_t i = 1; i < loop.size() && second == 0; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (loop[j] == loop[i]) {
                        first = j;
                        second = i;
                        break;
                    }
                }
            }
        } else {
            std::unordered_map<vtkIdType, std::size_t> seen;
            for (std::size_t i = 0; i < loop.size() && second == 0; ++i) {
                const auto [at, inserted] = seen.emplace(loop[i], i);
                if (!inserted) {
                    first = at->second;
                    second = i;
                }
            }
        }
        if (second == 0 || second - first < 2 || loop.size() - (second - first) < 2) {
            return {};
        }
        const vtkIdType pinch = loop[first];
        const std::vector<vtkIdType> one(loop.begin() + static_cast<std::ptrdiff_t>(first + 1),
                                         loop.begin() + static_cast<std::ptrdiff_t>(second));
        std::vector<vtkIdType> other(loop.begin() + static_cast<std::ptrdiff_t>(second + 1), loop.end());
        other.insert(other.end(), loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(first));
        std::size_t bestOne = 0;
        std::size_t bestOther = 0;
        double shortest = std::numeric_limits<double>::infinity();
        for (std::size_t a = 0; a < one.size(); ++a) {
            for (std::size_t b = 0; b < other.size(); ++b) {
                const double length = core::distance(points_[static_cast<std::size_t>(one[a])],
                                                     points_[static_cast<std::size_t>(other[b])]);
                if (length < shortest) {
                    shortest = length;
                    bestOne = a;
                    bestOther = b;
                }
            }
        }
        std::vector<vtkIdType> half{pinch};
        half.insert(half.end(), other.begin(), other.begin() + static_cast<std::ptrdiff_t>(bestOther + 1));
        half.insert(half.end(), one.begin() + static_cast<std::ptrdiff_t>(bestOne), one.end());
        std::vector<vtkIdType> rest(other.begin() + static_cast<std::ptrdiff_t>(bestOther), other.end());
        rest.push_back(pinch);
        rest.insert(rest.end(), one.begin(), one.begin() + static_cast<std::ptrdiff_t>(bestOne + 1));
        return {half, rest};
    }

    std::string fillSimpleLoop(const std::vector<vtkIdType>& loop, HoleFillReport& report)
    {
        blockers_.clear();
        folded_ = false;
        // The outline of a lone triangle (a soup's copy) has no patch but itself turned over: a
        // second triangle on the same three points.
        if (loop.size() == 3 && turnsOverALoneTriangle({loop[0], loop[1], loop[2]})) {
            return kHoleFillPatchFoldsKey;
        }
        if (loop.size() <= kSmallHoleEdges) {
            const std::vector<Triangle> direct = smallestAreaTriangulation(loop, {});
            if (!direct.empty() && !crossesAnything({}, direct, loop)) {
                place(loop, {}, direct, report);
                return {};
            }
        }
        if (settings_.maxBorderEdges > 0 && loop.size() > static_cast<std::size_t>(settings_.maxBorderEdges)) {
            return kHoleFillTooLargeKey;
        }
        // Between the attempts, each a fraction of a second even at the largest border taken.
        if (cancel_.now()) {
            return kHoleFillCancelledKey;
        }
        const double target = std::max(meshEdge(), medianBorderEdge(loop));
        // The relaxed attempt goes on relaxing the first attempt's patch: relaxation is the
        // same sequence of steps, so this is the patch built again and relaxed that far.
        HoleFillPatchResult patch = buildHoleFillPatch(surface_, loop, target, settings_.maxInteriorPoints);
        if (patch.ok()) {
            int relaxed = 0;
            for (const int iterations : {settings_.smoothingIterations, kRelaxedIterations}) {
                if (iterations < relaxed) {
                    patch = buildHoleFillPatch(surface_, loop, target, settings_.maxInteriorPoints);
                    relaxed = 0;
                }
                if (cancel_.now()) {
                    return kHoleFillCancelledKey;
                }
                smoothHoleFillInterior(patch.value, iterations - relaxed, settings_.smoothingFactor, {});
                relaxed = iterations;
                if (cancel_.now()) {
                    return kHoleFillCancelledKey;
                }
                if (placeUnlessCrossing(patch.value, loop, report)) {
                    return {};
                }
            }
        }
        if (cancel_.now()) {
            return kHoleFillCancelledKey;
        }
        HoleFillPatchResult plain = buildHoleFillPatch(surface_, loop, kNoInteriorPoints, settings_.maxInteriorPoints);
        if (cancel_.now()) {
            return kHoleFillCancelledKey;
        }
        if (plain.ok() && placeUnlessCrossing(plain.value, loop, report)) {
            return {};
        }
        // A rim that crosses itself seen along any plane (where a scan folds over itself) has
        // no patch laid in a plane, but may have a triangulation in space, one that keeps off
        // the edges that already join its points.
        if (loop.size() <= kSpaceTriangulationEdges) {
            const std::vector<Triangle> direct = smallestAreaTriangulation(loop, edgesAcross(loop));
            if (!direct.empty() && !crossesAnything({}, direct, loop)) {
                place(loop, {}, direct, report);
                return {};
            }
        }
        if (folded_) {
            return kHoleFillPatchFoldsKey;
        }
        return plain.ok() ? kHoleFillPatchCrossesKey : plain.errorKey;
    }

    // The surface's points, with room for `room` more.
    static GrowingBuffer<core::Vec3> pointsOf(vtkPolyData* surface, std::size_t room)
    {
        GrowingBuffer<core::Vec3> points;
        points.reserve(static_cast<std::size_t>(surface->GetNumberOfPoints()) + room);
        points.resizeUninitialised(static_cast<std::size_t>(surface->GetNumberOfPoints()));
        vtkDataArray* data = surface->GetPoints()->GetData();
        if (auto* floats = vtkFloatArray::FastDownCast(data)) {
            const float* source = floats->GetPointer(0);
            for (std::size_t p = 0; p < points.size(); ++p) {
                points[p] = {source[3 * p], source[3 * p + 1], source[3 * p + 2]};
            }
        } else if (auto* doubles = vtkDoubleArray::FastDownCast(data)) {
            std::copy_n(doubles->GetPointer(0), 3 * points.size(), points.data()->data());
        } else {
            for (vtkIdType p = 0; p < surface->GetNumberOfPoints(); ++p) {
                surface->GetPoint(p, points[static_cast<std::size_t>(p)].data());
            }
        }
        return points;
    }

    // The upper median of the triangles' edges (each inner edge counted once per triangle),
    // as medianEdgeLength measures a triangle surface, over every triangle or an even sample
    // of sampleTriangles of a larger surface; 1 when there is none.
    double medianTriangleEdge(std::size_t sampleTriangles) const
    {
        const std::size_t stride = std::max<std::size_t>(1, triangles_.size() / sampleTriangles);
        std::vector<double> lengths;
        lengths.reserve(3 * (triangles_.size() / stride + 1));
        for (std::size_t index = 0; index < triangles_.size(); index += stride) {
            const Triangle& t = triangles_[index];
            for (int c = 0; c < 3; ++c) {
                lengths.push_back(core::distance(points_[static_cast<std::size_t>(t[c])],
                                                 points_[static_cast<std::size_t>(t[(c + 1) % 3])]));
            }
        }
        if (lengths.empty()) {
            return 1.0;
        }
        const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
        std::nth_element(lengths.begin(), middle, lengths.end());
        return *middle > 1e-9 ? *middle : 1.0;
    }

    // The box around the ball round the loop's centroid through its farthest point, where
    // every patch of the loop lies: its new points start in the loop's projection onto a
    // plane through the centroid (projecting brings no point further from the centroid) and
    // relaxation keeps them in the hull of those and the loop's own points; triangulations
    // without new points use only the loop's.
    Box reachOf(const std::vector<vtkIdType>& loop) const
    {
        core::Vec3 centroid{};
        for (vtkIdType id : loop) {
            for (int axis = 0; axis < 3; ++axis) {
                centroid[axis] += points_[static_cast<std::size_t>(id)][axis] / static_cast<double>(loop.size());
            }
        }
        double radius = 0.0;
        for (vtkIdType id : loop) {
            radius = std::max(radius, core::distance(centroid, points_[static_cast<std::size_t>(id)]));
        }
        // Rounding in the patch's own arithmetic stays far inside this margin.
        radius *= 1.0 + 1e-6;
        Box box{centroid, centroid};
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] -= radius;
            box.max[axis] += radius;
        }
        return box;
    }

    // A soup of copies of one triangle, or of triangles shrunk to one point, holds thousands of
    // lone triangles (no corner used by another triangle) on the same corner positions, each
    // its own loop: every patch near them would be tested against all of them, the square of
    // their number. Only the first of each position is filed in the grid; the others, and the
    // patches that close a lone triangle (itself turned over), are left out. The crossing tests
    // go by corner positions, so the first answers for all of them, and the corners of a lone
    // triangle join nothing but its own loop, so none of their edges is an edge across another
    // loop (edgesAcross, reusesAnEdge). A lone triangle's own loop is left open: its only patch
    // is the triangle again, turned over. Cost: one pass over the triangles; memory a byte per
    // point, and a bit per triangle when there is a lone one.
    void findCopiesOfLoneTriangles()
    {
        const auto surfacePoints = static_cast<std::size_t>(surface_->GetNumberOfPoints());
        std::vector<std::uint8_t> uses(surfacePoints, 0);
        for (const Triangle& t : triangles_) {
            for (const vtkIdType corner : t) {
                std::uint8_t& count = uses[static_cast<std::size_t>(corner)];
                count = static_cast<std::uint8_t>(std::min(count + 1, 2));
            }
        }
        std::unordered_set<std::array<double, 9>, PositionsHash> firstPositions;
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            const Triangle& triangle = triangles_[t];
            if (uses[static_cast<std::size_t>(triangle[0])] != 1 || uses[static_cast<std::size_t>(triangle[1])] != 1 ||
                uses[static_cast<std::size_t>(triangle[2])] != 1) {
                continue;
            }
            if (copies_.empty()) {
                copies_.assign(triangles_.size(), false);
            }
            for (const vtkIdType corner : triangle) {
                loneTriangleAt_.emplace(corner, t);
            }
            copies_[t] = !firstPositions.insert(sortedPositions(triangle)).second;
        }
    }

    struct PositionsHash {
        std::size_t operator()(const std::array<double, 9>& positions) const
        {
            std::uint64_t h = 0x9E3779B97F4A7C15ull;
            for (const double value : positions) {
                std::uint64_t bits = 0;
                const double normal = value + 0.0; // -0 and +0 alike
                std::memcpy(&bits, &normal, sizeof bits);
                h = (h ^ bits) * 0xff51afd7ed558ccdull;
                h ^= h >> 32;
            }
            return static_cast<std::size_t>(h);
        }
    };

    // The triangle's corner positions, the least first, whatever its winding.
    std::array<double, 9> sortedPositions(const Triangle& triangle) const
    {
        std::array<core::Vec3, 3> corners{};
        for (int c = 0; c < 3; ++c) {
            corners[static_cast<std::size_t>(c)] = points_[static_cast<std::size_t>(triangle[c])];
        }
        std::sort(corners.begin(), corners.end(), [](const core::Vec3& a, const core::Vec3& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
        });
        std::array<double, 9> positions{};
        for (std::size_t c = 0; c < 3; ++c) {
            std::copy(corners[c].begin(), corners[c].end(), positions.begin() + static_cast<std::ptrdiff_t>(3 * c));
        }
        return positions;
    }

    bool isCopy(std::size_t triangle) const { return triangle < copies_.size() && copies_[triangle]; }

    // Whether a patch triangle has the corners of a lone surface triangle.
    bool turnsOverALoneTriangle(const Triangle& patch) const
    {
        const auto lone = loneTriangleAt_.find(patch[0]);
        if (lone == loneTriangleAt_.end()) {
            return false;
        }
        Triangle own = triangles_[lone->second];
        Triangle mine = patch;
        std::sort(own.begin(), own.end());
        std::sort(mine.begin(), mine.end());
        return own == mine;
    }

    // Only triangles a patch could reach take part in the crossing tests: those in the reach
    // of a loop, or of one of the halves a hole round an island is closed in (a half's ball
    // may stick out of its whole loop's).
    void fileTrianglesNear(const std::vector<std::vector<vtkIdType>>& loops)
    {
        const std::vector<Box> reach = reachBoxes(loops);
        double watchedCells = 0.0;
        for (const Box& box : reach) {
            watchedCells += grid_.cellCount(box);
        }
        const bool everything = watchedCells > static_cast<double>(triangles_.size());
        if (cancel_.now()) {
            return;
        }
        // When the block has few enough cells, the watched ones are bits over it and the
        // triangles near them are filed once in a flat array (every lookup an index, not a
        // hash); otherwise the watched cells are a set and the near triangles go into the
        // hashed cells.
        constexpr double kMaxBitmapCells = 1 << 24;
        const SurfaceBlock block = surfaceBlock();
        if (block.cells <= kMaxBitmapCells && block.packable) {
            fileInBlock(reach, everything, block);
            return;
        }
        fileInHashedCells(reach, everything);
    }

    // The reach of every loop and of the halves a hole round an island is closed in.
    std::vector<Box> reachBoxes(const std::vector<std::vector<vtkIdType>>& loops) const
    {
        std::vector<Box> reach;
        for (const auto& loop : loops) {
            reach.push_back(reachOf(loop));
            for (const std::vector<vtkIdType>& half : halvesAcrossIsland(loop)) {
                reach.push_back(reachOf(half));
            }
        }
        return reach;
    }

    // The block of grid cells the surface spans, its extent along each axis and how many cells
    // it holds; packable when each extent fits the packed cells' bits.
    struct SurfaceBlock {
        TriangleGrid::Cell first{};
        TriangleGrid::Cell last{};
        TriangleGrid::Cell extent{};
        double cells = 1.0;
        bool packable = true;
    };

    SurfaceBlock surfaceBlock() const
    {
        // Floor keeps the order of coordinates, so the block runs from the cell of the points'
        // least coordinates to that of their greatest.
        core::Vec3 least = points_.front();
        core::Vec3 greatest = least;
        for (const core::Vec3& p : points_) {
            for (int axis = 0; axis < 3; ++axis) {
                least[axis] = std::min(least[axis], p[axis]);
                greatest[axis] = std::max(greatest[axis], p[axis]);
            }
        }
        SurfaceBlock block;
        block.first = grid_.cellOf(least);
        block.last = grid_.cellOf(greatest);
        for (int axis = 0; axis < 3; ++axis) {
            block.extent[axis] = block.last[axis] - block.first[axis] + 1;
            block.cells *= static_cast<double>(block.extent[axis]);
            block.packable = block.packable && block.extent[axis] < (std::int64_t{1} << PackedCells::kAxisBits);
        }
        return block;
    }

    // Files the triangles near the reach boxes (every one when everything) in the grid's flat
    // block, the watched cells as bits over it.
    void fileInBlock(const std::vector<Box>& reach, bool everything, const SurfaceBlock& block)
    {
        const TriangleGrid::Cell& first = block.first;
        const TriangleGrid::Cell& last = block.last;
        const TriangleGrid::Cell& extent = block.extent;
        const double cells = block.cells;
        const auto cellCount = static_cast<std::size_t>(cells);
        const auto index = [&](const TriangleGrid::Cell& cell) {
            return static_cast<std::size_t>(((cell[0] - first[0]) * extent[1] + cell[1] - first[1]) * extent[2] +
                                            cell[2] - first[2]);
        };
        std::vector<std::uint64_t> watched((cellCount + 63) / 64, 0);
        // The cells whose block of 2 x 2 x 2 cells (from them towards greater coordinates)
        // holds a watched cell: the watched cells and those one cell below them.
        std::vector<std::uint64_t> reachable(everything ? 0 : watched.size(), 0);
        // Calls visit(cell index) for the cells of [low - growDown, high] within the block.
        const auto visitClipped = [&](TriangleGrid::Cell low, TriangleGrid::Cell high, std::int64_t growDown,
                                      auto&& visit) {
            // Clipped to the block: the surface has no triangle outside it.
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::max(low[axis] - growDown, first[axis]);
                high[axis] = std::min(high[axis], last[axis]);
            }
            TriangleGrid::visitCellCoordinates(low, high, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
                visit(index({x, y, z}));
            });
        };
        const auto mark = [&](std::vector<std::uint64_t>& bits, std::size_t cell) {
            bits[cell / 64] |= std::uint64_t{1} << (cell % 64);
        };
        if (everything) {
            visitClipped(first, last, 0, [&](std::size_t cell) { mark(watched, cell); });
        }
        for (std::size_t b = 0; b < reach.size() && !everything; ++b) {
            const TriangleGrid::Cell low = grid_.cellOf(reach[b].min);
            const TriangleGrid::Cell high = grid_.cellOf(reach[b].max);
            visitClipped(low, high, 0, [&](std::size_t cell) { mark(watched, cell); });
            visitClipped(low, high, 1, [&](std::size_t cell) { mark(reachable, cell); });
        }
        if (cancel_.now()) {
            return;
        }
        grid_.fixBlock(first, extent, std::move(watched));
        const PackedCells packed(points_, grid_, first, extent, std::move(reachable));
        if (cancel_.now()) {
            return;
        }
        // Per reachable cell the reach boxes whose cells its block of 2 x 2 x 2 cells meets.
        // A small triangle is filed only when its box meets one of them: a patch lies in its
        // reach, so a triangle that meets no reach box never meets a patch, and on a scan
        // with many small holes (reach boxes much smaller than the cells they touch) far
        // fewer are filed.
        const RankedBits& near = packed.reachable();
        std::vector<std::uint32_t> reachStart(everything ? 1 : near.count() + 1, 0);
        std::vector<std::uint32_t> reachOfCell;
        for (int pass = 0; pass < 2 && !everything; ++pass) {
            std::vector<std::uint32_t> next(reachStart.begin(), reachStart.end() - 1);
            for (std::size_t b = 0; b < reach.size(); ++b) {
                visitClipped(grid_.cellOf(reach[b].min), grid_.cellOf(reach[b].max), 1, [&](std::size_t cell) {
                    const std::size_t rank = near.rank(cell);
                    if (pass == 0) {
                        ++reachStart[rank + 1];
                    } else {
                        reachOfCell[next[rank]++] = static_cast<std::uint32_t>(b);
                    }
                });
            }
            if (pass == 0) {
                for (std::size_t rank = 0; rank + 1 < reachStart.size(); ++rank) {
                    reachStart[rank + 1] += reachStart[rank];
                }
                reachOfCell.resize(reachStart.back());
            }
        }
        // Once stopped every triangle is passed over: the pass runs out without filing.
        std::size_t looked = 0;
        grid_.fileFixed(triangles_.size(), [&](std::size_t t, TriangleGrid::Cell& low, TriangleGrid::Cell& high) {
            std::ptrdiff_t block = -1;
            if (cancel_.every(looked) || isCopy(t) || !packed.cellsOf(triangles_[t], first, low, high, block)) {
                return false;
            }
            if (block < 0) {
                return true;
            }
            const Box box = boxOf(triangles_[t]);
            for (std::uint32_t i = reachStart[static_cast<std::size_t>(block)];
                 i < reachStart[static_cast<std::size_t>(block) + 1]; ++i) {
                if (overlap(box, reach[reachOfCell[i]])) {
                    return true;
                }
            }
            return false;
        });
    }

    // Files the triangles near the reach boxes (every one when everything) in the grid's hashed
    // cells, the watched cells as a set.
    void fileInHashedCells(const std::vector<Box>& reach, bool everything)
    {
        std::vector<TriangleGrid::Cell> pointCells(points_.size());
        for (std::size_t p = 0; p < points_.size(); ++p) {
            pointCells[p] = grid_.cellOf(points_[p]);
        }
        // Each triangle's cells from its corners' cells (floor and multiplication keep the
        // order, so these are the cells of its bounding box).
        const auto cellsOf = [&](const Triangle& t, TriangleGrid::Cell& low, TriangleGrid::Cell& high) {
            low = pointCells[static_cast<std::size_t>(t[0])];
            high = low;
            for (int c = 1; c < 3; ++c) {
                const TriangleGrid::Cell& corner = pointCells[static_cast<std::size_t>(t[c])];
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], corner[axis]);
                    high[axis] = std::max(high[axis], corner[axis]);
                }
            }
        };
        TriangleGrid::Cell low{};
        TriangleGrid::Cell high{};
        std::size_t looked = 0;
        if (everything) {
            for (std::size_t t = 0; t < triangles_.size() && !cancel_.every(looked); ++t) {
                if (!isCopy(t)) {
                    cellsOf(triangles_[t], low, high);
                    grid_.insert(t, low, high);
                }
            }
            return;
        }
        std::unordered_set<std::uint64_t> watched;
        for (const Box& box : reach) {
            grid_.visitCells(box, [&](std::uint64_t key) { watched.insert(key); });
        }
        for (std::size_t t = 0; t < triangles_.size() && !cancel_.every(looked); ++t) {
            if (isCopy(t)) {
                continue;
            }
            cellsOf(triangles_[t], low, high);
            bool near = false;
            TriangleGrid::visitCells(low, high, [&](std::uint64_t key) { near = near || watched.count(key) > 0; });
            if (near) {
                grid_.insert(t, low, high);
            }
        }
    }

    // Each point's cell within the block, packed in 21 bits an axis. The cells a triangle
    // overlaps are those between its corners' cells; when these are at most one apart along
    // each axis, all lie in the block of 2 x 2 x 2 cells from the least of them, so one bit of
    // `reachable` (a bit per cell of the block: whether its such block holds a watched cell)
    // tells that a triangle overlaps no watched cell, and most of a large surface is passed
    // over without visiting its cells. Without `reachable` (every cell watched) none is.
    class PackedCells {
    public:
        static constexpr int kAxisBits = 21;

        PackedCells(const GrowingBuffer<core::Vec3>& points, const TriangleGrid& grid, const TriangleGrid::Cell& first,
                    const TriangleGrid::Cell& extent, std::vector<std::uint64_t> reachable)
            : extent_(extent)
            , everything_(reachable.empty())
            , reachable_(std::move(reachable))
            , keys_(points.size())
        {
            for (std::size_t p = 0; p < points.size(); ++p) {
                const TriangleGrid::Cell cell = grid.cellOf(points[p]);
                keys_[p] = (static_cast<std::uint64_t>(cell[0] - first[0]) << (2 * kAxisBits)) |
                           (static_cast<std::uint64_t>(cell[1] - first[1]) << kAxisBits) |
                           static_cast<std::uint64_t>(cell[2] - first[2]);
            }
        }

        const RankedBits& reachable() const { return reachable_; }

        // The cells of the triangle's bounding box, from its corners' cells; false, with the
        // cells not given, when the triangle surely overlaps no watched cell. `block` is then
        // the rank among the reachable cells of the least of them when the triangle is small
        // (its cells at most one apart along each axis), or -1.
        bool cellsOf(const Triangle& triangle, const TriangleGrid::Cell& first, TriangleGrid::Cell& low,
                     TriangleGrid::Cell& high, std::ptrdiff_t& block) const
        {
            const std::uint64_t a = keys_[static_cast<std::size_t>(triangle[0])];
            const std::uint64_t b = keys_[static_cast<std::size_t>(triangle[1])];
            const std::uint64_t c = keys_[static_cast<std::size_t>(triangle[2])];
            std::int64_t least[3];
            std::int64_t most[3];
            bool small = true;
            for (int axis = 0; axis < 3; ++axis) {
                const int shift = (2 - axis) * kAxisBits;
                const auto u = static_cast<std::int64_t>((a >> shift) & kAxisMask);
                const auto v = static_cast<std::int64_t>((b >> shift) & kAxisMask);
                const auto w = static_cast<std::int64_t>((c >> shift) & kAxisMask);
                least[axis] = std::min({u, v, w});
                most[axis] = std::max({u, v, w});
                small = small && most[axis] - least[axis] <= 1;
            }
            block = -1;
            if (small && !everything_) {
                const auto cell = static_cast<std::size_t>((least[0] * extent_[1] + least[1]) * extent_[2] + least[2]);
                if (!reachable_.test(cell)) {
                    return false;
                }
                block = static_cast<std::ptrdiff_t>(reachable_.rank(cell));
            }
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = first[axis] + least[axis];
                high[axis] = first[axis] + most[axis];
            }
            return true;
        }

    private:
        static constexpr std::uint64_t kAxisMask = (std::uint64_t{1} << kAxisBits) - 1;
        TriangleGrid::Cell extent_;
        bool everything_;
        RankedBits reachable_;
        std::vector<std::uint64_t> keys_;
    };

    // The bounding box of the points (at least one).
    template <typename Ids> Box boxOf(const Ids& ids) const
    {
        Box box{points_[static_cast<std::size_t>(ids[0])], points_[static_cast<std::size_t>(ids[0])]};
        for (vtkIdType id : ids) {
            const core::Vec3& p = points_[static_cast<std::size_t>(id)];
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = std::min(box.min[axis], p[axis]);
                box.max[axis] = std::max(box.max[axis], p[axis]);
            }
        }
        return box;
    }

    // The edges of the surface (and of patches placed before) between two points of the loop
    // that are no edge of the loop, each as (lower id, higher id), sorted: across a thin hole
    // two rim points are often joined outside it, and a patch along such an edge would make it
    // an edge of three triangles.
    std::vector<std::pair<vtkIdType, vtkIdType>> edgesAcross(const std::vector<vtkIdType>& loop)
    {
        const auto edge = [](vtkIdType a, vtkIdType b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
        std::vector<vtkIdType> ids(loop);
        std::sort(ids.begin(), ids.end());
        std::vector<std::pair<vtkIdType, vtkIdType>> loopEdges;
        loopEdges.reserve(loop.size());
        for (std::size_t i = 0; i < loop.size(); ++i) {
            loopEdges.push_back(edge(loop[i], loop[(i + 1) % loop.size()]));
        }
        std::sort(loopEdges.begin(), loopEdges.end());
        std::vector<std::pair<vtkIdType, vtkIdType>> across;
        grid_.forEachNear(boxOf(loop), visited_, [&](std::size_t t) {
            const Triangle& triangle = triangles_[t];
            for (int c = 0; c < 3; ++c) {
                const auto e = edge(triangle[c], triangle[(c + 1) % 3]);
                if (std::binary_search(ids.begin(), ids.end(), e.first) &&
                    std::binary_search(ids.begin(), ids.end(), e.second) &&
                    !std::binary_search(loopEdges.begin(), loopEdges.end(), e)) {
                    across.push_back(e);
                }
            }
        });
        std::sort(across.begin(), across.end());
        across.erase(std::unique(across.begin(), across.end()), across.end());
        return across;
    }

    // Whether a patch triangle has an edge between two points of the loop (ids below
    // `firstNew`) that is no edge of the loop and that one of the `near` triangles has.
    bool reusesAnEdge(const std::vector<Triangle>& patch, std::size_t firstNew, const std::vector<vtkIdType>& loop,
                      const std::vector<std::pair<std::size_t, Box>>& near) const
    {
        std::vector<std::pair<vtkIdType, vtkIdType>> loopEdges;
        loopEdges.reserve(loop.size());
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const vtkIdType a = loop[i];
            const vtkIdType b = loop[(i + 1) % loop.size()];
            loopEdges.emplace_back(std::min(a, b), std::max(a, b));
        }
        std::sort(loopEdges.begin(), loopEdges.end());
        const auto has = [](const Triangle& t, vtkIdType id) { return t[0] == id || t[1] == id || t[2] == id; };
        for (const Triangle& t : patch) {
            for (int c = 0; c < 3; ++c) {
                const vtkIdType a = std::min(t[c], t[(c + 1) % 3]);
                const vtkIdType b = std::max(t[c], t[(c + 1) % 3]);
                if (static_cast<std::size_t>(b) >= firstNew ||
                    std::binary_search(loopEdges.begin(), loopEdges.end(), std::make_pair(a, b))) {
                    continue;
                }
                for (const auto& [other, box] : near) {
                    if (has(triangles_[other], a) && has(triangles_[other], b)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Whether a triangle has an edge among `across` (see edgesAcross).
    static bool usesAnEdgeAcross(const std::vector<Triangle>& triangles,
                                 const std::vector<std::pair<vtkIdType, vtkIdType>>& across)
    {
        return std::any_of(triangles.begin(), triangles.end(), [&](const Triangle& t) {
            for (int c = 0; c < 3; ++c) {
                const auto e = std::make_pair(std::min(t[c], t[(c + 1) % 3]), std::max(t[c], t[(c + 1) % 3]));
                if (std::binary_search(across.begin(), across.end(), e)) {
                    return true;
                }
            }
            return false;
        });
    }

    // Whether the patch would lie on the surface or on itself: a patch triangle whose corners
    // are all points of the surface (ids below `firstNew`) on the corners of another triangle of
    // the patch, of the surface or of a patch placed before, in any order (the outline of a
    // triangle that hangs on at its corners is a loop of its own), or an edge between two such
    // points that the patch and those triangles would use three times or more. near: the placed
    // triangles near the patch when listed (null: the grid is asked round the patch triangles).
    bool liesOnItselfOrTheSurface(const std::vector<Triangle>& patch, std::size_t firstNew,
                                  const std::vector<std::pair<std::size_t, Box>>* near, const std::vector<Box>& boxes)
    {
        const auto sorted = [](Triangle t) {
            std::sort(t.begin(), t.end());
            return t;
        };
        const auto old = [firstNew](vtkIdType id) { return static_cast<std::size_t>(id) < firstNew; };
        std::vector<Triangle> ownCorners;
        // (edge, patch triangle) for each edge between two surface points.
        std::vector<std::pair<std::pair<vtkIdType, vtkIdType>, std::size_t>> edges;
        for (std::size_t t = 0; t < patch.size(); ++t) {
            const Triangle& mine = patch[t];
            if (old(mine[0]) && old(mine[1]) && old(mine[2])) {
                // A lone triangle's copies are not in the grid: asked by its corners.
                if (turnsOverALoneTriangle(mine)) {
                    return true;
                }
                ownCorners.push_back(sorted(mine));
            }
            for (int c = 0; c < 3; ++c) {
                const vtkIdType a = mine[c];
                const vtkIdType b = mine[(c + 1) % 3];
                if (old(a) && old(b)) {
                    edges.push_back({{std::min(a, b), std::max(a, b)}, t});
                }
            }
        }
        if (edges.empty()) {
            return false;
        }
        std::sort(ownCorners.begin(), ownCorners.end());
        if (std::adjacent_find(ownCorners.begin(), ownCorners.end()) != ownCorners.end()) {
            return true;
        }
        std::sort(edges.begin(), edges.end());
        const auto has = [](const Triangle& t, vtkIdType id) { return t[0] == id || t[1] == id || t[2] == id; };
        for (std::size_t i = 0; i < edges.size();) {
            std::size_t j = i + 1;
            while (j < edges.size() && edges[j].first == edges[i].first) {
                ++j;
            }
            const vtkIdType a = edges[i].first.first;
            const vtkIdType b = edges[i].first.second;
            std::size_t uses = j - i;
            bool repeated = false;
            const auto look = [&](std::size_t other) {
                const Triangle& theirs = triangles_[other];
                if (has(theirs, a) && has(theirs, b)) {
                    ++uses;
                    repeated = repeated || std::binary_search(ownCorners.begin(), ownCorners.end(), sorted(theirs));
                }
            };
            if (near) {
                for (const auto& entry : *near) {
                    look(entry.first);
                }
            } else {
                grid_.forEachNear(boxes[edges[i].second], visited_, look);
            }
            if (repeated || uses > 2) {
                return true;
            }
            i = j;
        }
        return false;
    }

    // The triangulation of the loop without new points whose triangles have the least
    // total area (dynamic programming over the loop's sub-polygons, cubic in the loop's
    // length), oriented so that each loop edge runs against the surface's; empty when every
    // triangulation needs a triangle without area or a diagonal among `across` (edges that
    // already join two of its points, edgesAcross).
    std::vector<Triangle> smallestAreaTriangulation(const std::vector<vtkIdType>& loop,
                                                    const std::vector<std::pair<vtkIdType, vtkIdType>>& across) const
    {
        const std::size_t n = loop.size();
        const auto takenDiagonal = [&](std::size_t a, std::size_t b) {
            const auto e = std::make_pair(std::min(loop[a], loop[b]), std::max(loop[a], loop[b]));
            return !across.empty() && std::binary_search(across.begin(), across.end(), e);
        };
        auto point = [&](std::size_t i) -> const core::Vec3& { return points_[static_cast<std::size_t>(loop[i])]; };
        // A sliver of collinear loop points has no area but closes nothing: never take one.
        auto area = [&](std::size_t i, std::size_t j, std::size_t k) {
            if (takenDiagonal(i, j) || takenDiagonal(j, k) || takenDiagonal(i, k)) {
                return std::numeric_limits<double>::infinity();
            }
            const double twice = core::length(core::cross(point(j) - point(i), point(k) - point(i)));
            const double longest = std::max({core::distance(point(i), point(j)), core::distance(point(j), point(k)),
                                             core::distance(point(k), point(i))});
            return twice > 1e-9 * longest * longest ? 0.5 * twice : std::numeric_limits<double>::infinity();
        };
        // best(i, j): least area of the polygon loop[i..j]; split(i, j) its apex.
        std::vector<double> bestAreas(n * n, 0.0);
        std::vector<std::size_t> splits(n * n, 0);
        const auto best = [&](std::size_t i, std::size_t j) -> double& { return bestAreas[i * n + j]; };
        const auto split = [&](std::size_t i, std::size_t j) -> std::size_t& { return splits[i * n + j]; };
        for (std::size_t gap = 2; gap < n; ++gap) {
            for (std::size_t i = 0; i + gap < n; ++i) {
                const std::size_t j = i + gap;
                best(i, j) = std::numeric_limits<double>::infinity();
                for (std::size_t k = i + 1; k < j; ++k) {
                    const double total = best(i, k) + best(k, j) + area(i, k, j);
                    if (total < best(i, j)) {
                        best(i, j) = total;
                        split(i, j) = k;
                    }
                }
            }
        }
        std::vector<Triangle> triangles;
        if (!std::isfinite(best(0, n - 1))) {
            return triangles;
        }
        std::vector<std::pair<std::size_t, std::size_t>> pending{{0, n - 1}};
        while (!pending.empty()) {
            const auto [i, j] = pending.back();
            pending.pop_back();
            if (j < i + 2) {
                continue;
            }
            const std::size_t k = split(i, j);
            // i < k < j: the surface runs i to k to j, the patch j to k to i.
            triangles.push_back({loop[i], loop[j], loop[k]});
            pending.emplace_back(i, k);
            pending.emplace_back(k, j);
        }
        return triangles;
    }

    double medianBorderEdge(const std::vector<vtkIdType>& loop) const
    {
        std::vector<double> lengths;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            lengths.push_back(core::distance(points_[static_cast<std::size_t>(loop[i])],
                                             points_[static_cast<std::size_t>(loop[(i + 1) % loop.size()])]));
        }
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                         lengths.end());
        return lengths[lengths.size() / 2];
    }

    // The patch's points and triangles in the surface's numbering (its new points numbered
    // after the surface's), oriented so that the loop's edges run against the surface's.
    void toSurfaceIds(vtkPolyData* patch, const std::vector<vtkIdType>& loop, std::vector<core::Vec3>& newPoints,
                      std::vector<Triangle>& newTriangles) const
    {
        const vtkIdType loopSize = static_cast<vtkIdType>(loop.size());
        const auto first = static_cast<vtkIdType>(points_.size());
        for (vtkIdType p = loopSize; p < patch->GetNumberOfPoints(); ++p) {
            core::Vec3 q;
            patch->GetPoint(p, q.data());
            newPoints.push_back(q);
        }
        bool alongLoop = false;
        for (const Triangle& local : trianglesOf(patch)) {
            for (int c = 0; c < 3; ++c) {
                alongLoop = alongLoop || (local[c] == 0 && local[(c + 1) % 3] == 1);
            }
            Triangle t{};
            for (int c = 0; c < 3; ++c) {
                t[c] = local[c] < loopSize ? loop[static_cast<std::size_t>(local[c])] : first + local[c] - loopSize;
            }
            newTriangles.push_back(t);
        }
        // The surface runs its border from loop point 0 to 1; the patch must run it back.
        if (alongLoop) {
            for (Triangle& t : newTriangles) {
                std::swap(t[1], t[2]);
            }
        }
    }

    bool placeUnlessCrossing(vtkPolyData* patch, const std::vector<vtkIdType>& loop, HoleFillReport& report)
    {
        std::vector<core::Vec3> newPoints;
        std::vector<Triangle> newTriangles;
        toSurfaceIds(patch, loop, newPoints, newTriangles);
        if (crossesAnything(newPoints, newTriangles, loop)) {
            return false;
        }
        place(loop, newPoints, newTriangles, report);
        return true;
    }

    // Whether a patch triangle crosses a surface triangle, one placed before or another patch
    // triangle. The surface triangles an earlier attempt at the same loop crossed are tried
    // first: a loop that cannot be closed is mostly blocked by the same few for every attempt.
    // A patch that takes again an edge already joining two of the loop's points (edgesAcross)
    // counts as crossing too.
    bool crossesAnything(const std::vector<core::Vec3>& newPoints, const std::vector<Triangle>& newTriangles,
                         const std::vector<vtkIdType>& loop)
    {
        const std::size_t placedPoints = points_.size();
        points_.append(newPoints);
        std::vector<Box> boxes;
        boxes.reserve(newTriangles.size());
        for (const Triangle& t : newTriangles) {
            boxes.push_back(boxOf(t));
        }
        // A small patch tests its own pairs directly; a large one through a grid of its own.
        const bool smallPatch = newTriangles.size() <= kSmallPatchTriangles;
        TriangleGrid patchGrid(cellSize());
        if (!smallPatch) {
            for (std::size_t t = 0; t < newTriangles.size(); ++t) {
                patchGrid.insert(t, boxes[t]);
            }
        }
        bool crossing = false;
        for (std::size_t blocker : blockers_) {
            const Box blockerBox = boxOf(triangles_[blocker]);
            for (std::size_t t = 0; t < newTriangles.size() && !crossing; ++t) {
                crossing = overlap(boxes[t], blockerBox) && meetsAlongALine(newTriangles[t], triangles_[blocker]);
            }
            if (crossing) {
                points_.shrink(placedPoints);
                return true;
            }
        }
        // The placed triangles whose boxes overlap the whole patch's, for a small patch.
        std::vector<std::pair<std::size_t, Box>> near;
        const bool listed = newTriangles.size() <= kListedPatchTriangles;
        if (listed) {
            Box whole = boxes.front();
            for (const Box& box : boxes) {
                for (int axis = 0; axis < 3; ++axis) {
                    whole.min[axis] = std::min(whole.min[axis], box.min[axis]);
                    whole.max[axis] = std::max(whole.max[axis], box.max[axis]);
                }
            }
            grid_.forEachNear(whole, visited_, [&](std::size_t other) {
                const Box box = boxOf(triangles_[other]);
                if (overlap(whole, box)) {
                    near.emplace_back(other, box);
                }
            });
        }
        // An edge between two loop points lies in the box of the patch's triangles that have
        // it, so a triangle that has it already is among those near.
        if (listed ? reusesAnEdge(newTriangles, placedPoints, loop, near)
                   : usesAnEdgeAcross(newTriangles, edgesAcross(loop))) {
            points_.shrink(placedPoints);
            folded_ = true;
            return true;
        }
        // Nor may it lie on the surface or on itself: a triangle twice, an edge of three.
        if (liesOnItselfOrTheSurface(newTriangles, placedPoints, listed ? &near : nullptr, boxes)) {
            points_.shrink(placedPoints);
            folded_ = true;
            return true;
        }
        for (std::size_t t = 0; t < newTriangles.size() && !crossing; ++t) {
            const Triangle& mine = newTriangles[t];
            if (listed) {
                for (std::size_t n = 0; n < near.size() && !crossing; ++n) {
                    if (overlap(boxes[t], near[n].second) && meetsAlongALine(mine, triangles_[near[n].first])) {
                        crossing = true;
                        blockers_.push_back(near[n].first);
                    }
                }
            } else {
                grid_.forEachNear(boxes[t], visited_, [&](std::size_t other) {
                    if (!crossing && overlap(boxes[t], boxOf(triangles_[other])) &&
                        meetsAlongALine(mine, triangles_[other])) {
                        crossing = true;
                        blockers_.push_back(other);
                    }
                });
            }
            const auto testPatchPair = [&](std::size_t other) {
                if (!crossing && other > t && overlap(boxes[t], boxes[other]) &&
                    meetsAlongALine(mine, newTriangles[other])) {
                    crossing = true;
                }
            };
            if (smallPatch) {
                for (std::size_t other = t + 1; other < newTriangles.size(); ++other) {
                    testPatchPair(other);
                }
            } else {
                patchGrid.forEachNear(boxes[t], visited_, testPatchPair);
            }
        }
        points_.shrink(placedPoints);
        return crossing;
    }

    // Closed boxes: touching counts.
    static bool overlap(const Box& a, const Box& b)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (a.max[axis] < b.min[axis] || b.max[axis] < a.min[axis]) {
                return false;
            }
        }
        return true;
    }

    // The grid's cells follow a rougher median: they only decide how triangles are filed.
    double cellSize() const { return kCellsPerEdge * gridEdge_; }

    // Measured when the first patch needs it: loops closed by their own triangulation do not.
    double meshEdge()
    {
        if (!(meshEdge_ > 0.0)) {
            meshEdge_ = medianTriangleEdge(kMedianSampleTriangles);
        }
        return meshEdge_;
    }

    // Triangles with two common corners (by position) are neighbours across an edge and
    // never count as crossing. Triangles with one common corner touch there; they cross
    // when they meet anywhere else, along a line or in an area, as do triangles apart.
    bool meetsAlongALine(const Triangle& a, const Triangle& b) const
    {
        int sharedCorners = 0;
        int cornerA = 0;
        int cornerB = 0;
        for (int i = 0; i < 3; ++i) {
            const core::Vec3& position = points_[static_cast<std::size_t>(a[i])];
            for (int j = 0; j < 3; ++j) {
                if (a[i] == b[j] || position == points_[static_cast<std::size_t>(b[j])]) {
                    ++sharedCorners;
                    cornerA = i;
                    cornerB = j;
                    break;
                }
            }
        }
        if (sharedCorners >= 2) {
            return false;
        }
        // Triangles whose corners (but for a common one) lie surely on one side of the other's
        // plane meet nowhere else: most near pairs, decided without the exact tests.
        if (onOneSideOfThePlane(a, b, sharedCorners == 1 ? cornerB : -1) ||
            onOneSideOfThePlane(b, a, sharedCorners == 1 ? cornerA : -1)) {
            return false;
        }
        double first[3][3];
        double second[3][3];
        for (int c = 0; c < 3; ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                first[c][axis] = points_[static_cast<std::size_t>(a[c])][axis];
                second[c][axis] = points_[static_cast<std::size_t>(b[c])][axis];
            }
        }
        if (sharedCorners == 1) {
            return mesh::trianglesMeetBesideCommonCorner(first, cornerA, second, cornerB);
        }
        return mesh::contactHasExtent(mesh::classifyTriangleContact(first, second));
    }

    // Whether every corner of `other` but `skipped` (-1: none) lies surely on one side of the
    // plane of `triangle`.
    bool onOneSideOfThePlane(const Triangle& triangle, const Triangle& other, int skipped) const
    {
        const core::Vec3& a = points_[static_cast<std::size_t>(triangle[0])];
        const core::Vec3& b = points_[static_cast<std::size_t>(triangle[1])];
        const core::Vec3& c = points_[static_cast<std::size_t>(triangle[2])];
        int side = 0;
        for (int corner = 0; corner < 3; ++corner) {
            if (corner == skipped) {
                continue;
            }
            const int here = surePlaneSide(a, b, c, points_[static_cast<std::size_t>(other[corner])]);
            if (here == 0 || (side != 0 && here != side)) {
                return false;
            }
            side = here;
        }
        return true;
    }

    void place(const std::vector<vtkIdType>& loop, const std::vector<core::Vec3>& newPoints,
               const std::vector<Triangle>& newTriangles, HoleFillReport& report)
    {
        points_.append(newPoints);
        loopOfAddedPoint_.insert(loopOfAddedPoint_.end(), newPoints.size(), loop);
        for (const Triangle& t : newTriangles) {
            triangles_.push_back(t);
            if (copies_.empty()) {
                grid_.insert(triangles_.size() - 1, boxOf(t));
                continue;
            }
            const bool copy = turnsOverALoneTriangle(t);
            copies_.push_back(copy);
            if (!copy) {
                grid_.insert(triangles_.size() - 1, boxOf(t));
            }
        }
        ++report.holesFilled;
        report.pointsAdded += static_cast<vtkIdType>(newPoints.size());
        report.trianglesAdded += static_cast<vtkIdType>(newTriangles.size());
    }

    // The patches placed since the filler held that many triangles and points, taken out again.
    void takeBack(std::size_t triangleCount, std::size_t pointCount)
    {
        while (triangles_.size() > triangleCount) {
            if (!isCopy(triangles_.size() - 1)) {
                grid_.removeLast(triangles_.size() - 1, boxOf(triangles_.back()));
            }
            if (!copies_.empty()) {
                copies_.pop_back();
            }
            triangles_.pop_back();
        }
        points_.shrink(pointCount);
        loopOfAddedPoint_.resize(pointCount - static_cast<std::size_t>(surface_->GetNumberOfPoints()));
    }

    vtkPolyData* surface_;
    HoleFillSettings settings_;
    CancelWatch cancel_;
    GrowingBuffer<Triangle> triangles_;
    GrowingBuffer<core::Vec3> points_;
    double gridEdge_;
    double meshEdge_ = 0.0;
    TriangleGrid grid_;
    TriangleGrid::Visited visited_;
    // The triangles that kept earlier attempts at the current loop from being placed.
    std::vector<std::size_t> blockers_;
    // An attempt at the current loop was refused because its patch would lie on the surface
    // (an edge of three triangles, a triangle twice) rather than cross it.
    bool folded_ = false;
    std::vector<std::vector<vtkIdType>> loopOfAddedPoint_;
    // Per triangle (surface, then patches) whether it is left out of the grid as a copy of a
    // lone triangle (findCopiesOfLoneTriangles); empty when the surface has no lone triangle.
    std::vector<bool> copies_;
    // The lone surface triangle at each of its corners.
    std::unordered_map<vtkIdType, std::size_t> loneTriangleAt_;
};

// The input's polygons and points as they are, without its vertices, lines and strips, or null
// when it has any of those: a surface of triangles (a scan's usual form) is read as it is.
vtkSmartPointer<vtkPolyData> polygonsOnly(vtkPolyData* input)
{
    if (input->GetNumberOfVerts() != 0 || input->GetNumberOfLines() != 0 || input->GetNumberOfStrips() != 0 ||
        !input->GetPolys()) {
        return nullptr;
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(input->GetPoints());
    surface->SetPolys(input->GetPolys());
    surface->GetPointData()->ShallowCopy(input->GetPointData());
    return surface;
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* input)
{
    auto filter = vtkSmartPointer<vtkTriangleFilter>::New();
    filter->SetInputData(input);
    filter->PassVertsOff();
    filter->PassLinesOff();
    filter->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->ShallowCopy(filter->GetOutput());
    return surface;
}

// The surface with the filler's points and triangles; each new point carries the mean of its
// loop's point data.
vtkSmartPointer<vtkPolyData> assemble(vtkPolyData* surface, HoleFiller& filler)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(filler.releasePoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(3, filler.releaseTriangles());
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);

    vtkPointData* source = surface->GetPointData();
    vtkPointData* target = result->GetPointData();
    for (int i = 0; i < source->GetNumberOfArrays(); ++i) {
        vtkDataArray* array = source->GetArray(i);
        if (!array || array->GetNumberOfTuples() != surface->GetNumberOfPoints()) {
            continue;
        }
        auto extended = vtk::TakeSmartPointer(array->NewInstance());
        extended->DeepCopy(array);
        const int components = array->GetNumberOfComponents();
        std::vector<double> mean(static_cast<std::size_t>(components));
        for (const auto& loop : filler.loopOfAddedPoint()) {
            std::fill(mean.begin(), mean.end(), 0.0);
            for (vtkIdType id : loop) {
                for (int c = 0; c < components; ++c) {
                    mean[static_cast<std::size_t>(c)] += array->GetComponent(id, c) / static_cast<double>(loop.size());
                }
            }
            extended->InsertNextTuple(mean.data());
        }
        target->AddArray(extended);
        if (array == source->GetScalars()) {
            target->SetActiveScalars(extended->GetName());
        }
        if (array == source->GetNormals()) {
            target->SetActiveNormals(extended->GetName());
        }
    }
    return result;
}

} // namespace

namespace {

// The half-edges that are the whole of their edge: no other triangle uses the edge in either
// direction (an edge used twice the same way, or three times, is no border; nor is an edge
// from a point to itself). forEachTriangle(visit) gives every triangle as visit(a, b, c).
// Each half-edge is filed once, in one flat array, under the lower of its two points, as its
// upper point with its direction in the lowest bit; a bucket's edges are then counted in one
// array over the points, which the bucket leaves zero again. Cost: two passes over the
// triangles and three over the filed half-edges, no sorting and no container per point.
template <typename Entry, typename ForEachTriangle>
std::vector<std::pair<vtkIdType, vtkIdType>> borderHalfEdges(ForEachTriangle&& forEachTriangle, std::size_t pointCount,
                                                             CancelWatch& cancel)
{
    std::size_t looked = 0;
    const auto forEachHalfEdge = [&](auto&& visit) {
        forEachTriangle([&](vtkIdType a, vtkIdType b, vtkIdType c) {
            if (cancel.every(looked)) {
                return;
            }
            if (a < 0 || b < 0 || c < 0 || static_cast<std::size_t>(a) >= pointCount ||
                static_cast<std::size_t>(b) >= pointCount || static_cast<std::size_t>(c) >= pointCount) {
                return;
            }
            const auto edge = [&](vtkIdType from, vtkIdType to) {
                if (from != to) {
                    const bool down = from > to;
                    visit(static_cast<std::size_t>(down ? to : from),
                          static_cast<Entry>((static_cast<Entry>(down ? from : to) << 1) | (down ? 1u : 0u)));
                }
            };
            edge(a, b);
            edge(b, c);
            edge(c, a);
        });
    };
    std::vector<Entry> first(pointCount + 1, 0);
    forEachHalfEdge([&](std::size_t lower, Entry) { ++first[lower + 1]; });
    if (cancel.now()) {
        return {};
    }
    for (std::size_t p = 0; p < pointCount; ++p) {
        first[p + 1] += first[p];
    }
    std::vector<Entry> filed(static_cast<std::size_t>(first[pointCount]));
    {
        std::vector<Entry> next(first.begin(), first.end() - 1);
        forEachHalfEdge([&](std::size_t lower, Entry upper) { filed[next[lower]++] = upper; });
    }
    if (cancel.now()) {
        return {};
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> border;
    // uses[upper]: how many of the bucket's half-edges run between its point and upper.
    std::vector<Entry> uses(pointCount, 0);
    for (std::size_t lower = 0; lower < pointCount; ++lower) {
        const Entry* begin = filed.data() + first[lower];
        const Entry* end = filed.data() + first[lower + 1];
        for (const Entry* it = begin; it != end; ++it) {
            ++uses[*it >> 1];
        }
        for (const Entry* it = begin; it != end; ++it) {
            if (uses[*it >> 1] == 1) {
                const auto from = static_cast<vtkIdType>(lower);
                const auto to = static_cast<vtkIdType>(*it >> 1);
                if (*it & 1u) {
                    border.emplace_back(to, from);
                } else {
                    border.emplace_back(from, to);
                }
            }
        }
        for (const Entry* it = begin; it != end; ++it) {
            uses[*it >> 1] = 0;
        }
    }
    return border;
}

// The loops of the border half-edges (see findBoundaryLoops). A walk that finds no border
// edge leaving its point goes back along one that arrives there: a triangle wound the wrong
// way on a hole's rim (a fold of the scan) runs its border edge against the others. Each loop
// then runs the way most of its edges do and starts with one that runs that way.
std::vector<std::vector<vtkIdType>> loopsOfBorder(std::vector<std::pair<vtkIdType, vtkIdType>> border)
{
    std::vector<std::vector<vtkIdType>> loops;
    std::sort(border.begin(), border.end());
    std::vector<std::size_t> byEnd(border.size());
    for (std::size_t i = 0; i < byEnd.size(); ++i) {
        byEnd[i] = i;
    }
    std::sort(byEnd.begin(), byEnd.end(), [&](std::size_t a, std::size_t b) {
        return std::make_pair(border[a].second, border[a].first) < std::make_pair(border[b].second, border[b].first);
    });
    std::vector<char> walked(border.size(), 0);
    auto unwalkedFrom = [&](vtkIdType point) -> std::ptrdiff_t {
        auto it = std::lower_bound(border.begin(), border.end(), std::make_pair(point, vtkIdType{-1}));
        for (; it != border.end() && it->first == point; ++it) {
            const auto index = it - border.begin();
            if (!walked[static_cast<std::size_t>(index)]) {
                return index;
            }
        }
        return -1;
    };
    auto unwalkedInto = [&](vtkIdType point) -> std::ptrdiff_t {
        auto it = std::lower_bound(byEnd.begin(), byEnd.end(), point,
                                   [&](std::size_t e, vtkIdType p) { return border[e].second < p; });
        for (; it != byEnd.end() && border[*it].second == point; ++it) {
            if (!walked[*it]) {
                return static_cast<std::ptrdiff_t>(*it);
            }
        }
        return -1;
    };
    for (std::size_t start = 0; start < border.size(); ++start) {
        if (walked[start]) {
            continue;
        }
        walked[start] = 1;
        const vtkIdType origin = border[start].first;
        std::vector<vtkIdType> walk{origin};
        vtkIdType at = border[start].second;
        bool closed = true;
        while (at != origin) {
            walk.push_back(at);
            std::ptrdiff_t next = unwalkedFrom(at);
            if (next >= 0) {
                walked[static_cast<std::size_t>(next)] = 1;
                at = border[static_cast<std::size_t>(next)].second;
                continue;
            }
            next = unwalkedInto(at);
            if (next < 0) {
                closed = false;
                break;
            }
            walked[static_cast<std::size_t>(next)] = 1;
            at = border[static_cast<std::size_t>(next)].first;
        }
        if (closed) {
            splitAtRepeatedPoints(walk, loops);
        }
    }
    const auto isBorder = [&](vtkIdType from, vtkIdType to) {
        return std::binary_search(border.begin(), border.end(), std::make_pair(from, to));
    };
    for (std::vector<vtkIdType>& loop : loops) {
        std::size_t along = 0;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            along += isBorder(loop[i], loop[(i + 1) % loop.size()]) ? 1 : 0;
        }
        if (along == loop.size()) {
            continue;
        }
        if (2 * along < loop.size()) {
            std::reverse(loop.begin(), loop.end());
        }
        for (std::size_t i = 0; i < loop.size(); ++i) {
            if (isBorder(loop[i], loop[(i + 1) % loop.size()])) {
                std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(i), loop.end());
                break;
            }
        }
    }
    return loops;
}

// Twice the vector area of a closed loop of points.
core::Vec3 loopArea(const std::vector<vtkIdType>& loop, vtkPoints* points)
{
    core::Vec3 area{0.0, 0.0, 0.0};
    core::Vec3 first;
    points->GetPoint(loop.front(), first.data());
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
        core::Vec3 a;
        core::Vec3 b;
        points->GetPoint(loop[i], a.data());
        points->GetPoint(loop[i + 1], b.data());
        area = area + core::cross(a - first, b - first);
    }
    return area;
}

// A hole round an island of surface that hangs on at one point of the hole's rim has one
// border walked through that point twice, which splits it into the hole's outer rim and the
// island's outline. The outline runs round the island the other way from a hole's rim (its
// vector area points against the outer rim's), and closing it alone would lay a patch over the
// island: it is put back into the rim it touches, at the point they share, so that the hole is
// closed (or reported) as one.
void joinIslandOutlines(std::vector<std::vector<vtkIdType>>& loops, vtkPoints* points)
{
    // Only loops that share a point can be joined: separate holes (most of a scan's) are
    // told so by one sort of their points.
    std::vector<vtkIdType> onLoops;
    for (const auto& loop : loops) {
        onLoops.insert(onLoops.end(), loop.begin(), loop.end());
    }
    std::sort(onLoops.begin(), onLoops.end());
    if (std::adjacent_find(onLoops.begin(), onLoops.end()) == onLoops.end()) {
        return;
    }
    std::unordered_map<vtkIdType, std::vector<std::size_t>> loopsAt;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        for (const vtkIdType id : loops[l]) {
            loopsAt[id].push_back(l);
        }
    }
    std::vector<core::Vec3> areas;
    areas.reserve(loops.size());
    for (const auto& loop : loops) {
        areas.push_back(loopArea(loop, points));
    }
    // More than 120 degrees apart: a hole touching an open end (whose area lies across the
    // surface) at a point is no island.
    const auto facingApart = [](const core::Vec3& a, const core::Vec3& b) {
        return core::dot(a, b) < -0.5 * core::length(a) * core::length(b);
    };
    std::vector<char> joined(loops.size(), 0);
    for (const auto& [point, shared] : loopsAt) {
        for (std::size_t i = 0; i + 1 < shared.size(); ++i) {
            for (std::size_t j = i + 1; j < shared.size(); ++j) {
                std::size_t rim = shared[i];
                std::size_t island = shared[j];
                if (joined[rim] || joined[island] || rim == island || !facingApart(areas[rim], areas[island])) {
                    continue;
                }
                if (core::length(areas[island]) > core::length(areas[rim])) {
                    std::swap(rim, island);
                }
                std::vector<vtkIdType>& outer = loops[rim];
                std::vector<vtkIdType> inner = loops[island];
                std::rotate(inner.begin(), std::find(inner.begin(), inner.end(), point), inner.end());
                inner.push_back(point);
                const auto at = std::find(outer.begin(), outer.end(), point);
                outer.insert(at + 1, inner.begin() + 1, inner.end());
                areas[rim] = areas[rim] + areas[island];
                joined[island] = 1;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        if (!joined[l]) {
            if (kept != l) {
                loops[kept] = std::move(loops[l]);
            }
            ++kept;
        }
    }
    loops.resize(kept);
}

// A point id spread over 64 bits (the splitmix64 finaliser): sums of a few of these cancel
// only when the ids summed and subtracted are the same ones.
std::uint64_t spreadId(vtkIdType id)
{
    auto z = static_cast<std::uint64_t>(id) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The triangles at the points where a border may pass, numbered among themselves. Every
// half-edge adds its end's spread id to its start and subtracts its start's from its end, so
// the sum stays zero at every point whose edges all run once each way (the whole of a closed,
// consistently wound surface), and is not zero at the two ends of a border edge, whose one
// half-edge has nothing to cancel it (but for sums meeting exactly by chance). Points with a wrongly wound triangle or
// an edge of three triangles are flagged too.
struct BorderNeighbourhood {
    std::vector<std::array<std::uint32_t, 3>> triangles; // local point numbers
    std::vector<vtkIdType> pointOf; // each local point's id in the surface
    std::vector<char> flagged; // per local point
};

template <typename Word, typename ForEachTriangle>
BorderNeighbourhood borderNeighbourhoodIn(ForEachTriangle&& forEachTriangle, std::size_t pointCount,
                                          CancelWatch& cancel)
{
    BorderNeighbourhood near;
    const auto inRange = [pointCount](vtkIdType a, vtkIdType b, vtkIdType c) {
        return a >= 0 && b >= 0 && c >= 0 && static_cast<std::size_t>(a) < pointCount &&
               static_cast<std::size_t>(b) < pointCount && static_cast<std::size_t>(c) < pointCount;
    };
    // Each point's spread id once, rather than three times a triangle, beside its sum so a
    // corner costs one memory access: on a closed scan this pass is the whole cost of finding
    // no hole.
    struct Corner {
        Word spread;
        Word sum;
    };
    // Written once here, not zeroed first.
    const std::unique_ptr<Corner[]> corners(new Corner[pointCount]);
    for (std::size_t p = 0; p < pointCount; ++p) {
        corners[p] = {static_cast<Word>(spreadId(static_cast<vtkIdType>(p))), 0};
    }
    forEachTriangle([&](vtkIdType a, vtkIdType b, vtkIdType c) {
        if (!inRange(a, b, c)) {
            return;
        }
        Corner& ca = corners[static_cast<std::size_t>(a)];
        Corner& cb = corners[static_cast<std::size_t>(b)];
        Corner& cc = corners[static_cast<std::size_t>(c)];
        // a to b, b to c, c to a; an edge from a point to itself adds and subtracts the same.
        ca.sum += cb.spread - cc.spread;
        cb.sum += cc.spread - ca.spread;
        cc.sum += ca.spread - cb.spread;
    });
    if (cancel.now()) {
        return near;
    }
    // The sums become each point's local number plus one (0: none yet), flagged in the top bit.
    // A byte a point tells the second pass whether it is flagged: an array a sixteenth the
    // size of the corners' to look into three times a triangle.
    constexpr Word kFlag = Word{1} << (8 * sizeof(Word) - 1);
    std::vector<char> flaggedPoint(pointCount, 0);
    for (std::size_t p = 0; p < pointCount; ++p) {
        if (corners[p].sum != 0) {
            near.pointOf.push_back(static_cast<vtkIdType>(p));
            corners[p].sum = static_cast<Word>(near.pointOf.size()) | kFlag;
            flaggedPoint[p] = 1;
        }
    }
    if (near.pointOf.empty()) {
        return near;
    }
    near.flagged.assign(near.pointOf.size(), 1);
    const auto local = [&](vtkIdType id) {
        Word& code = corners[static_cast<std::size_t>(id)].sum;
        if (code == 0) {
            near.pointOf.push_back(id);
            near.flagged.push_back(0);
            code = static_cast<Word>(near.pointOf.size());
        }
        return static_cast<std::uint32_t>((code & ~kFlag) - 1);
    };
    forEachTriangle([&](vtkIdType a, vtkIdType b, vtkIdType c) {
        if (inRange(a, b, c) && (flaggedPoint[static_cast<std::size_t>(a)] | flaggedPoint[static_cast<std::size_t>(b)] |
                                 flaggedPoint[static_cast<std::size_t>(c)])) {
            near.triangles.push_back({local(a), local(b), local(c)});
        }
    });
    if (cancel.now()) {
        near.triangles.clear();
    }
    return near;
}

// Sums of 32 bits while the local numbers fit beside the flag: a corner then takes half the
// memory, which on a closed scan of a quarter of a million triangles keeps the pass in cache.
// A border edge is lost only when the sums at both its ends cancel by chance, as unlikely as
// one sum of 64 bits.
template <typename ForEachTriangle>
BorderNeighbourhood borderNeighbourhood(ForEachTriangle&& forEachTriangle, std::size_t pointCount, CancelWatch& cancel)
{
    constexpr std::size_t kNarrowSums = std::size_t{1} << 31;
    return pointCount < kNarrowSums
               ? borderNeighbourhoodIn<std::uint32_t>(std::forward<ForEachTriangle>(forEachTriangle), pointCount,
                                                      cancel)
               : borderNeighbourhoodIn<std::uint64_t>(std::forward<ForEachTriangle>(forEachTriangle), pointCount,
                                                      cancel);
}

// The boundary loops of the surface's triangles, read straight from its connectivity. Only
// the triangles at points where a border may pass are filed; a border edge found among them
// counts only with a flagged end, because every triangle on an edge with a flagged end is
// among them (an edge between two unflagged points may lack its other triangle there).
// A cancel seen on the way (cancel.stopped) leaves the loops empty. otherPolygons (may be null)
// receives the number of polygons that are no triangles (they are left out).
std::vector<std::vector<vtkIdType>> boundaryLoopsOfSurface(vtkPolyData* mesh, CancelWatch& cancel,
                                                           vtkIdType* otherPolygons = nullptr)
{
    const auto pointCount = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    vtkIdType others = 0;
    const BorderNeighbourhood near = borderNeighbourhood(
        [mesh, &others, &cancel](auto&& visit) {
            others = forEachTriangleOf(mesh, visit, [&] { return cancel.now(); });
        },
        pointCount, cancel);
    if (otherPolygons) {
        *otherPolygons = others;
    }
    if (near.triangles.empty()) {
        return {};
    }
    const auto forEachNearTriangle = [&](auto&& visit) {
        for (const auto& t : near.triangles) {
            visit(static_cast<vtkIdType>(t[0]), static_cast<vtkIdType>(t[1]), static_cast<vtkIdType>(t[2]));
        }
    };
    // Half-edges filed in 32 bits while the counts allow it (a point id and a direction bit in
    // an entry, three half-edges a triangle in the bucket starts), so the scan reads half the memory.
    constexpr std::size_t kNarrowPoints = std::size_t{1} << 30;
    const std::size_t localPoints = near.pointOf.size();
    const bool narrow = localPoints < kNarrowPoints && near.triangles.size() < kNarrowPoints;
    std::vector<std::pair<vtkIdType, vtkIdType>> border =
        narrow ? borderHalfEdges<std::uint32_t>(forEachNearTriangle, localPoints, cancel)
               : borderHalfEdges<std::uint64_t>(forEachNearTriangle, localPoints, cancel);
    if (cancel.now()) {
        return {};
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> surfaceBorder;
    surfaceBorder.reserve(border.size());
    for (const auto& [from, to] : border) {
        if (near.flagged[static_cast<std::size_t>(from)] || near.flagged[static_cast<std::size_t>(to)]) {
            surfaceBorder.emplace_back(near.pointOf[static_cast<std::size_t>(from)],
                                       near.pointOf[static_cast<std::size_t>(to)]);
        }
    }
    std::vector<std::vector<vtkIdType>> loops = loopsOfBorder(std::move(surfaceBorder));
    joinIslandOutlines(loops, mesh->GetPoints());
    return loops;
}

} // namespace

std::vector<std::vector<vtkIdType>> findBoundaryLoops(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints()) {
        return {};
    }
    CancelWatch never;
    return boundaryLoopsOfSurface(mesh, never);
}

core::Result<HoleFillOutcome> fillHoles(vtkPolyData* input, const HoleFillSettings& settings,
                                        const std::function<void(int)>& progress)
{
    if (!input || !input->GetPoints() || input->GetNumberOfCells() == 0) {
        return core::Result<HoleFillOutcome>::failure(kHoleFillNoSurfaceKey);
    }
    CancelWatch cancel{settings.cancel};
    const auto cancelled = [] { return core::Result<HoleFillOutcome>::failure(kHoleFillCancelledKey); };
    if (cancel.now()) {
        return cancelled();
    }
    // The loops are looked for on the input's polygons as they are; only when some are no
    // triangles is the surface triangulated and the search made again.
    vtkSmartPointer<vtkPolyData> surface = polygonsOnly(input);
    vtkIdType otherPolygons = 0;
    std::vector<std::vector<vtkIdType>> loops;
    if (surface) {
        loops = boundaryLoopsOfSurface(surface, cancel, &otherPolygons);
    }
    if (cancel.now()) {
        return cancelled();
    }
    if (!surface || otherPolygons > 0) {
        surface = triangulated(input);
        loops = boundaryLoopsOfSurface(surface, cancel);
        if (cancel.now()) {
            return cancelled();
        }
    }
    if (surface->GetNumberOfPolys() == 0) {
        return core::Result<HoleFillOutcome>::failure(kHoleFillNoSurfaceKey);
    }
    HoleFillOutcome outcome;
    if (settings.fillLoop) {
        loops.erase(std::remove_if(loops.begin(), loops.end(),
                                   [&](const std::vector<vtkIdType>& loop) { return !settings.fillLoop(loop); }),
                    loops.end());
    }
    if (loops.empty()) {
        // Nothing to close (a closed surface): the search was the whole cost, and the result
        // is the input's own triangles and points, not a copy of them.
        outcome.surface = surface;
        return core::Result<HoleFillOutcome>::success(std::move(outcome));
    }
    // Small holes first: they are the most and the safest, and a large patch placed later
    // is tested against them.
    std::stable_sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    outcome.report.holesFound = static_cast<int>(loops.size());

    GrowingBuffer<Triangle> triangles =
        surfaceTrianglesOf(surface, patchTrianglesExpected(loops, settings.maxInteriorPoints, settings.maxBorderEdges));
    if (cancel.now()) {
        return cancelled();
    }
    HoleFiller filler(surface, std::move(triangles), settings, loops);
    if (filler.stopped()) {
        return cancelled();
    }
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (cancel.now()) {
            return cancelled();
        }
        const std::string reason = filler.fill(loops[i], outcome.report);
        if (reason == kHoleFillCancelledKey) {
            return cancelled();
        }
        if (!reason.empty()) {
            outcome.report.unfilled.push_back({loops[i], reason});
        }
        if (progress) {
            progress(static_cast<int>(100 * (i + 1) / loops.size()));
        }
    }
    outcome.surface = assemble(surface, filler);
    return core::Result<HoleFillOutcome>::success(std::move(outcome));
}

} // namespace fendral::mesh
