/*
 * Refinement holds the surface as flat coordinate and triangle arrays, a map from each edge to its
 * triangles, and a heap of candidate edges with the longest on top. The constructor fills all of
 * these from the input. Each split then pops one edge, appends one point and rewires the triangles
 * beside it. Point ids and triangle indices are positions in arrays that only grow, so keys, map
 * records and queued lengths stay valid between splits. Coordinates and point data must gain their
 * midpoint together, because both are addressed by the same point id. The result is built as a new
 * polydata at the end.
 */
#include "geometry/surface/LongestEdgeRefinement.h"

#include "core/geometry/CellTable.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

namespace fendral::geometry::surface {

namespace {

using IdTriangle = std::array<vtkIdType, 3>;

// Splits between two looks at the cancel flag and the progress; asking on every split would add
// two std::function calls to a very short step.
constexpr std::int64_t kCancelCheckInterval = 1024;

// The same key for both directions of an edge: the smaller id fills the upper 32 bits, the larger
// the lower, so (7, 3) and (3, 7) both give 3 << 32 | 7. Ids must stay below 2^32; the Refinement
// constructor takes the ends back out of the key.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) | hi;
}

// The triangles using an edge; only the first two are kept, count tells how many there are.
struct EdgeFaces {
    std::array<std::uint32_t, 2> face{};
    std::int32_t count = 0;

    void add(std::size_t f)
    {
        if (count < 2) {
            face[static_cast<std::size_t>(count)] = static_cast<std::uint32_t>(f);
        }
        // Counts on past the two stored faces, since a count above 2 is what marks an edge as not
        // splittable.
        ++count;
    }
    // Redirects a record when a triangle's half moves to a new index. On an edge with more than
    // two triangles the face may not be among the stored two; nothing changes then, and such an
    // edge's faces are never read for a split.
    void replace(std::size_t from, std::size_t to)
    {
        for (int i = 0; i < std::min(count, 2); ++i) {
            if (face[static_cast<std::size_t>(i)] == from) {
                face[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(to);
            }
        }
    }
};

// The triangles of each edge by its key (not the mesh's edge list: a split edge's faces are
// looked up and rewritten as the refinement runs). A split edge is never created again, so
// removal only empties its record (count 0); the table drops it when it grows.
class EdgeFaceMap {
public:
    explicit EdgeFaceMap(std::size_t expectedEdges) { table_.reserve(expectedEdges); }

    // An emptied record counts as absent, so callers never see an edge that was already split.
    EdgeFaces* find(std::uint64_t key)
    {
        EdgeFaces* faces = table_.find(key);
        return faces && faces->count > 0 ? faces : nullptr;
    }
    EdgeFaces& operator[](std::uint64_t key) { return table_[key]; }
    void erase(std::uint64_t key)
    {
        if (EdgeFaces* faces = find(key)) {
            faces->count = 0;
        }
    }
    template <typename Visit> void forEach(Visit&& visit) const { table_.forEach(std::forward<Visit>(visit)); }

private:
    struct Live {
        bool operator()(const EdgeFaces& faces) const { return faces.count > 0; }
    };
    core::CellTable<EdgeFaces, Live> table_;
};

// An edge waiting in the heap. Points never move once added, so the stored length stays right;
// comparing squares gives the same order as lengths without a root.
struct RefinementCandidate {
    double squaredLength;
    vtkIdType a;
    vtkIdType b;
    bool operator<(const RefinementCandidate& other) const { return squaredLength < other.squaredLength; }
};

// Point data carried as doubles while points are added, written back in the input's types.
class InterpolatedPointData {
public:
    InterpolatedPointData(vtkPointData* source, vtkIdType pointCount)
        : scalars_(source->GetScalars())
    {
        for (int i = 0; i < source->GetNumberOfArrays(); ++i) {
            vtkDataArray* array = source->GetArray(i);
            // Normals are left out because an average of two unit normals is generally not a unit
            // vector: (1,0,0) and (0,1,0) give length 0.71. An array whose tuple count differs
            // from the point count cannot be indexed by point id.
            if (!array || array == source->GetNormals() || array->GetNumberOfTuples() != pointCount) {
                continue;
            }
            Channel channel{array, array->GetNumberOfComponents(), {}};
            channel.values.resize(static_cast<std::size_t>(pointCount * channel.components));
            for (vtkIdType p = 0; p < pointCount; ++p) {
                for (int c = 0; c < channel.components; ++c) {
                    channel.values[static_cast<std::size_t>(p * channel.components + c)] = array->GetComponent(p, c);
                }
            }
            channels_.push_back(std::move(channel));
        }
    }

    // Must run once for each added point, in the order of the coordinates, so that the new tuple's
    // index equals the new point's id.
    void appendMidpoint(vtkIdType a, vtkIdType b)
    {
        for (Channel& channel : channels_) {
            for (int c = 0; c < channel.components; ++c) {
                const double va = channel.values[static_cast<std::size_t>(a * channel.components + c)];
                const double vb = channel.values[static_cast<std::size_t>(b * channel.components + c)];
                channel.values.push_back(0.5 * (va + vb));
            }
        }
    }

    void writeTo(vtkPointData* target, vtkIdType pointCount) const
    {
        for (const Channel& channel : channels_) {
            auto array = vtk::TakeSmartPointer(channel.source->NewInstance());
            array->SetName(channel.source->GetName());
            array->SetNumberOfComponents(channel.components);
            array->SetNumberOfTuples(pointCount);
            const bool integral = array->GetDataType() != VTK_FLOAT && array->GetDataType() != VTK_DOUBLE;
            for (vtkIdType p = 0; p < pointCount; ++p) {
                for (int c = 0; c < channel.components; ++c) {
                    double value = channel.values[static_cast<std::size_t>(p * channel.components + c)];
                    // Rounding happens here and not at each midpoint, so errors do not build up:
                    // between 0 and 1 the midpoint is 0.5, and the next one towards 0 is 0.25,
                    // written as 0. Rounding at each step would have given 1.
                    if (integral) {
                        value = std::clamp(std::round(value), array->GetDataTypeMin(), array->GetDataTypeMax());
                    }
                    array->SetComponent(p, c, value);
                }
            }
            target->AddArray(array);
            // AddArray does not make an array active, so the input's active scalars get that role
            // back by name.
            if (channel.source == scalars_) {
                target->SetActiveScalars(array->GetName());
            }
        }
    }

private:
    struct Channel {
        // Not owned: the input's arrays must outlive this object, as writeTo still reads their
        // type and name.
        vtkDataArray* source = nullptr;
        int components = 1;
        std::vector<double> values;
    };
    std::vector<Channel> channels_;
    vtkDataArray* scalars_ = nullptr;
};

class Refinement {
public:
    Refinement(vtkPolyData* input, std::int64_t targetPointCount)
        : edges_(static_cast<std::size_t>(3 * std::max<std::int64_t>(targetPointCount, input->GetNumberOfPoints())))
        , pointData_(input->GetPointData(), input->GetNumberOfPoints())
    {
        const vtkIdType pointCount = input->GetNumberOfPoints();
        coordinates_.resize(static_cast<std::size_t>(3 * pointCount));
        for (vtkIdType p = 0; p < pointCount; ++p) {
            input->GetPoint(p, &coordinates_[static_cast<std::size_t>(3 * p)]);
        }
        if (vtkCellArray* polys = input->GetPolys()) {
            triangles_.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
            auto cells = vtk::TakeSmartPointer(polys->NewIterator());
            for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
                vtkIdType size = 0;
                const vtkIdType* ids = nullptr;
                cells->GetCurrentCell(size, ids);
                // A triangle that repeats a corner would be entered twice on one edge and would
                // add an edge from a point to itself.
                if (size == 3 && ids[0] != ids[1] && ids[1] != ids[2] && ids[2] != ids[0]) {
                    triangles_.push_back({ids[0], ids[1], ids[2]});
                }
            }
        }
        for (std::size_t f = 0; f < triangles_.size(); ++f) {
            for (int e = 0; e < 3; ++e) {
                edges_[edgeKey(triangles_[f][e], triangles_[f][(e + 1) % 3])].add(f);
            }
        }
        std::vector<RefinementCandidate> initial;
        // In a closed surface two triangles share each edge, so 4 triangles have 6 edges; open
        // borders make the vector grow beyond this.
        initial.reserve(3 * triangles_.size() / 2);
        edges_.forEach([&](std::uint64_t key, const EdgeFaces& faces) {
            if (faces.count <= 2) {
                const auto a = static_cast<vtkIdType>(key >> 32);
                const auto b = static_cast<vtkIdType>(key & 0xffffffffu);
                initial.push_back({squaredLength(a, b), a, b});
            }
        });
        // Handing over the whole vector builds the heap in linear time, cheaper than pushing the
        // edges singly.
        queue_ = std::priority_queue<RefinementCandidate>(std::less<RefinementCandidate>(), std::move(initial));
    }

    vtkIdType pointCount() const { return static_cast<vtkIdType>(coordinates_.size() / 3); }
    std::int64_t triangleCount() const { return static_cast<std::int64_t>(triangles_.size()); }

    // Splits the longest splittable edge; false when none is left.
    bool splitLongestEdge()
    {
        while (!queue_.empty()) {
            const RefinementCandidate top = queue_.top();
            queue_.pop();
            const EdgeFaces* found = edges_.find(edgeKey(top.a, top.b));
            // The count can exceed 2 for an edge made here: when both triangles of a split edge
            // have the same apex, their shared spoke gets four faces. The length test is written
            // negated so that NaN is refused along with zero; splitting a zero-length edge would
            // only stack points on one spot.
            if (!found || found->count > 2 || !(top.squaredLength > 0.0)) {
                continue;
            }
            split(top.a, top.b, *found);
            return true;
        }
        return false;
    }

    vtkSmartPointer<vtkPolyData> result() const
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        // Double precision keeps the midpoints as computed, whatever type the input points had.
        points->SetDataTypeToDouble();
        points->SetNumberOfPoints(pointCount());
        for (vtkIdType p = 0; p < pointCount(); ++p) {
            points->SetPoint(p, &coordinates_[static_cast<std::size_t>(3 * p)]);
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->AllocateExact(static_cast<vtkIdType>(triangles_.size()), 3 * static_cast<vtkIdType>(triangles_.size()));
        for (const IdTriangle& t : triangles_) {
            polys->InsertNextCell(3, t.data());
        }
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->SetPoints(points);
        surface->SetPolys(polys);
        pointData_.writeTo(surface->GetPointData(), pointCount());
        return surface;
    }

private:
    double squaredLength(vtkIdType a, vtkIdType b) const
    {
        const double* p = &coordinates_[static_cast<std::size_t>(3 * a)];
        const double* q = &coordinates_[static_cast<std::size_t>(3 * b)];
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    }

    void push(vtkIdType a, vtkIdType b) { queue_.push({squaredLength(a, b), a, b}); }

    // Takes the record by value on purpose: erase sets the count of the stored one to 0, and
    // through a reference the loop below would then visit no triangle.
    void split(vtkIdType a, vtkIdType b, EdgeFaces faces)
    {
        const vtkIdType middle = pointCount();
        for (int axis = 0; axis < 3; ++axis) {
            coordinates_.push_back(0.5 * (coordinates_[static_cast<std::size_t>(3 * a + axis)] +
                                          coordinates_[static_cast<std::size_t>(3 * b + axis)]));
        }
        pointData_.appendMidpoint(a, b);
        edges_.erase(edgeKey(a, b));

        for (int i = 0; i < faces.count; ++i) {
            const std::size_t f = faces.face[static_cast<std::size_t>(i)];
            // A copy, because the entry is overwritten and push_back may move the array.
            const IdTriangle t = triangles_[f];
            int at = 0;
            // Ends because the map lists only triangles that contain the edge; a record left
            // pointing at the wrong triangle would run this past the third corner.
            while (!((t[at] == a && t[(at + 1) % 3] == b) || (t[at] == b && t[(at + 1) % 3] == a))) {
                ++at;
            }
            // (first, second) runs along the split edge in this triangle's own direction.
            const vtkIdType first = t[at];
            const vtkIdType second = t[(at + 1) % 3];
            const vtkIdType apex = t[(at + 2) % 3];
            const std::size_t added = triangles_.size();
            // Splitting edge 0-1 of (0, 1, 2) at point 5 gives (0, 5, 2) and (5, 1, 2), both wound
            // as before. The first half keeps index f, so the record of edge first-apex needs no
            // change.
            triangles_[f] = {first, middle, apex};
            triangles_.push_back({middle, second, apex});

            // This outer edge now belongs to the appended half; without the redirection a later
            // split of it would search the wrong triangle.
            edges_[edgeKey(second, apex)].replace(f, added);
            edges_[edgeKey(first, middle)].add(f);
            edges_[edgeKey(middle, second)].add(added);
            EdgeFaces& spoke = edges_[edgeKey(middle, apex)];
            spoke.add(f);
            spoke.add(added);
            push(middle, apex);
        }
        // Pushed after the loop, as both triangles share the two halves and would otherwise queue
        // them twice.
        push(a, middle);
        push(middle, b);
    }

    std::vector<double> coordinates_;
    std::vector<IdTriangle> triangles_;
    EdgeFaceMap edges_;
    std::priority_queue<RefinementCandidate> queue_;
    InterpolatedPointData pointData_;
};

} // namespace

// A null input or one without points gives an empty polydata, which keeps null for a stop. A
// target at or below the present count makes no split but still returns a rebuilt surface.
vtkSmartPointer<vtkPolyData> refineLongestEdgesToCount(vtkPolyData* triangles, std::int64_t targetPointCount,
                                                       std::int64_t cellLimit, const GeometryJobControl& control)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    if (!triangles || !triangles->GetPoints()) {
        return empty;
    }
    Refinement refinement(triangles, targetPointCount);
    const std::int64_t start = refinement.pointCount();
    const std::int64_t wanted = std::max<std::int64_t>(0, targetPointCount - start);
    int reported = -1;
    // The limit is tested before a split that adds one triangle at a border and two inside, so the
    // result may pass it by one: at 99 of 100, an inner split gives 101.
    for (std::int64_t done = 0; done < wanted && refinement.triangleCount() < cellLimit; ++done) {
        if (done % kCancelCheckInterval == 0) {
            if (control.stopRequested()) {
                return nullptr;
            }
            // With 5000 points wanted the checks fall at 0, 1024, 2048, 3072 and 4096 splits and
            // report 0, 20, 40, 61 and 81.
            const int percent = static_cast<int>(100 * done / wanted);
            if (percent != reported) {
                control.report(percent);
                reported = percent;
            }
        }
        if (!refinement.splitLongestEdge()) {
            break;
        }
    }
    // Catches a stop requested since the last periodic check, before the result is built; it is
    // also the sole check when no point is wanted.
    if (control.stopRequested()) {
        return nullptr;
    }
    control.report(100);
    return refinement.result();
}

} // namespace fendral::geometry::surface
