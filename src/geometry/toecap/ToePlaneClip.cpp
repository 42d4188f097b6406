/*
 * Splits a triangle mesh along a plane in a single pass and keeps the side the normal points to.
 * The entry function turns away meshes it does not handle and picks the coordinate type. The
 * templated pass then computes one signed value per point, finds each triangle's sign pattern in
 * the case table and sends the output corners through the point merger, which numbers points by
 * first use. Edges left on the plane are gathered on the way, and one flag remembers any merge or
 * lost cut; the closing manifold check relies on both.
 */
#include "geometry/toecap/ToePlaneClip.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

namespace fendral::geometry::toecap {

namespace {

// Corners of the output triangles per case (bit k set: corner k beyond the plane): 0-2 the
// point on edge k (edge k runs from corner k to corner k + 1), 100 + k corner k itself. The
// order and the splitting diagonals are those of VTK's triangle clip.
constexpr int kNone = -1;
// The row is the bit pattern, the entries are taken three at a time. With corners 0 and 1 beyond,
// the index is 1 + 2 = 3: the first triangle is the points on edges 1 and 2 and corner 0, the
// second the point on edge 1 and corners 0 and 1. The seventh column is kNone throughout, so a
// loop stepping by three stops after two triangles too.
constexpr int kCases[8][7] = {
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {0, 2, 100, kNone, kNone, kNone, kNone},
    {1, 0, 101, kNone, kNone, kNone, kNone},
    {1, 2, 100, 1, 100, 101, kNone},
    {2, 1, 102, kNone, kNone, kNone, kNone},
    {0, 1, 102, 102, 100, 0, kNone},
    {0, 101, 2, 2, 101, 102, kNone},
    {100, 101, 102, kNone, kNone, kNone, kNone},
};

// Where an output point came from: a mesh point (b < 0) or the edge {a, b}, a < b.
struct Source {
    vtkIdType a = 0;
    vtkIdType b = -1;
    bool operator==(const Source& o) const { return a == o.a && b == o.b; }
};

// The output points by stored position, as VTK's merging locator compares them.
template <typename T> class PointMerger {
public:
    // The table size stays a power of two, so that masking with size - 1 replaces a modulo. It
    // starts with room for twice the expected points: 100 expected points double 64 to 128 and
    // then 256 slots.
    explicit PointMerger(std::size_t expected)
    {
        std::size_t size = 64;
        while (size < expected * 2) {
            size *= 2;
        }
        slots_.assign(size, -1);
        mask_ = size - 1;
        coords_.reserve(expected * 3);
    }

    // The id of the point at x, inserted when new; merged is set when it was there already from
    // another source.
    vtkIdType insert(const double x[3], const Source& source, bool& merged, bool& inserted)
    {
        inserted = false;
        // Narrowed before hashing and comparing: two positions that differ in double but round to
        // the same float become one point in a float mesh.
        const T p[3] = {static_cast<T>(x[0]), static_cast<T>(x[1]), static_cast<T>(x[2])};
        std::size_t slot = hashOf(p) & mask_;
        while (slots_[slot] >= 0) {
            const vtkIdType id = slots_[slot];
            const T* q = coords_.data() + 3 * id;
            if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
                // The same source coming back is only a neighbouring triangle using the same point
                // or edge. A different source means that two separate places of the mesh share a
                // position. The flag is set here and not cleared, so one variable collects the
                // answer over all calls.
                if (!(sources_[static_cast<std::size_t>(id)] == source)) {
                    merged = true;
                }
                return id;
            }
            slot = (slot + 1) & mask_;
        }
        const auto id = static_cast<vtkIdType>(sources_.size());
        inserted = true;
        slots_[slot] = id;
        coords_.insert(coords_.end(), p, p + 3);
        sources_.push_back(source);
        // Keeping at least half of the slots free guarantees that the probing loop above meets an
        // empty slot and ends. Growing moves slots only; ids already handed out stay valid.
        if (sources_.size() * 2 > slots_.size()) {
            grow();
        }
        return id;
    }

    const std::vector<T>& coords() const { return coords_; }
    vtkIdType count() const { return static_cast<vtkIdType>(sources_.size()); }

private:
    static std::size_t hashOf(const T p[3])
    {
        std::uint64_t h = 1469598103934665603ull;
        for (int k = 0; k < 3; ++k) {
            const T v = p[k] + T(0); // -0 and +0 compare equal
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof(T));
            h = (h ^ bits) * 1099511628211ull;
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }

    void grow()
    {
        std::vector<vtkIdType> larger(slots_.size() * 2, -1);
        const std::size_t mask = larger.size() - 1;
        // The stored points are already distinct, so each id just takes the first free slot
        // without comparing coordinates.
        for (vtkIdType id = 0; id < count(); ++id) {
            std::size_t slot = hashOf(coords_.data() + 3 * id) & mask;
            while (larger[slot] >= 0) {
                slot = (slot + 1) & mask;
            }
            larger[slot] = id;
        }
        slots_ = std::move(larger);
        mask_ = mask;
    }

    std::vector<vtkIdType> slots_;
    std::size_t mask_ = 0;
    std::vector<T> coords_;
    std::vector<Source> sources_;
};

bool onlyTriangles(vtkPolyData* mesh)
{
    if (mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0 || mesh->GetNumberOfStrips() > 0) {
        return false;
    }
    vtkCellArray* polys = mesh->GetPolys();
    return !polys || polys->GetNumberOfConnectivityIds() == 3 * polys->GetNumberOfCells();
}

// Whether every edge with an end beyond the plane and an end within slab of it is used by two
// triangles in opposite directions.
bool manifoldNearPlane(vtkCellArray* polys, const std::vector<double>& s, double slab)
{
    struct Use {
        vtkIdType lo;
        vtkIdType hi;
        bool forward;
        bool operator<(const Use& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    };
    std::vector<Use> uses;
    auto cells = vtk::TakeSmartPointer(polys->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* c = nullptr;
        cells->GetCurrentCell(size, c);
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = c[k];
            const vtkIdType b = c[(k + 1) % 3];
            // An edge with no end beyond the plane leaves nothing in the result, and one with both
            // ends farther than slab is of no interest. With slab 2, ends at 1 and 5 or at -1 and
            // 5 count; ends at 3 and 5 or at -1 and 0 do not.
            const bool beyond = s[a] > 0.0 || s[b] > 0.0;
            const bool near = s[a] <= slab || s[b] <= slab;
            if (beyond && near) {
                uses.push_back({std::min(a, b), std::max(a, b), a < b});
            }
        }
    }
    // Sorting ignores the direction and brings all uses of an edge together, so a sound edge fills
    // exactly one pair. Triangles running 4 to 7 and 7 to 4 give (4, 7, true) and (4, 7, false)
    // and pass. A lone use, two uses in the same direction, a third use or an edge from a point to
    // itself fails.
    std::sort(uses.begin(), uses.end());
    for (std::size_t i = 0; i < uses.size(); i += 2) {
        if (i + 1 >= uses.size() || uses[i].lo != uses[i + 1].lo || uses[i].hi != uses[i + 1].hi ||
            uses[i].forward == uses[i + 1].forward || uses[i].lo == uses[i].hi ||
            (i + 2 < uses.size() && uses[i + 2].lo == uses[i].lo && uses[i + 2].hi == uses[i].hi)) {
            return false;
        }
    }
    return true;
}

// T must be the type the mesh stores its points in: merging compares in that precision, and the
// coordinates are copied bytewise into an output array of the mesh's type.
template <typename T>
TrianglePlaneClip clipWith(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& normal, double slab)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // These values are not divided by the normal's length, so slab is a distance in mesh units
    // only when the normal has unit length.
    std::vector<double> s(static_cast<std::size_t>(n));
    vtkPoints* meshPoints = mesh->GetPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double x[3];
        meshPoints->GetPoint(i, x);
        // As vtkPlane evaluates it, kept in single precision as VTK's clip keeps its scalars.
        s[static_cast<std::size_t>(i)] = static_cast<float>(
            normal[0] * (x[0] - origin[0]) + normal[1] * (x[1] - origin[1]) + normal[2] * (x[2] - origin[2]));
    }

    TrianglePlaneClip result;
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType triangles = polys ? polys->GetNumberOfCells() : 0;
    PointMerger<T> merger(static_cast<std::size_t>(std::min<vtkIdType>(n, triangles) + 16));
    auto out = vtkSmartPointer<vtkCellArray>::New();
    out->AllocateEstimate(triangles, 3);
    bool merged = false;
    std::vector<vtkIdType> placedAt(static_cast<std::size_t>(n), -1);
    // Point arrays go as VTK's clip passes them: copied for a mesh point, interpolated along the
    // edge for a cut point.
    result.part = vtkSmartPointer<vtkPolyData>::New();
    vtkPointData* inData = mesh->GetPointData();
    vtkPointData* outData = inData->GetNumberOfArrays() > 0 ? result.part->GetPointData() : nullptr;
    if (outData) {
        outData->InterpolateAllocate(inData, n, n / 2);
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> cutKeys;
    if (polys) {
        auto cells = vtk::TakeSmartPointer(polys->NewIterator());
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* c = nullptr;
            cells->GetCurrentCell(size, c);
            const double sc[3] = {s[c[0]], s[c[1]], s[c[2]]};
            // The comparison is strict, so a corner exactly on the plane counts as not beyond, and
            // a triangle touching the plane from the kept side is treated as crossed.
            const int index = (sc[0] > 0.0 ? 1 : 0) | (sc[1] > 0.0 ? 2 : 0) | (sc[2] > 0.0 ? 4 : 0);
            const bool crossed = index != 0 && index != 7;
            bool cutPlaced = !crossed;
            for (const int* corner = kCases[index]; *corner != kNone; corner += 3) {
                vtkIdType ids[3];
                for (int k = 0; k < 3; ++k) {
                    double x[3];
                    if (corner[k] >= 100) {
                        // A mesh point met again is where the merger put it the first time.
                        vtkIdType& placed = placedAt[static_cast<std::size_t>(c[corner[k] - 100])];
                        if (placed < 0) {
                            meshPoints->GetPoint(c[corner[k] - 100], x);
                            bool inserted = false;
                            placed = merger.insert(x, Source{c[corner[k] - 100], -1}, merged, inserted);
                            if (inserted && outData) {
                                outData->CopyData(inData, c[corner[k] - 100], placed);
                            }
                        }
                        ids[k] = placed;
                        continue;
                    }
                    const int v0 = corner[k];
                    const int v1 = (corner[k] + 1) % 3;
                    double delta = sc[v1] - sc[v0];
                    int e1 = v0;
                    int e2 = v1;
                    // Interpolating from the lower to the higher value makes the two triangles
                    // sharing an edge compute identical coordinates, although they run it in
                    // opposite directions. Ends at -1 and 3 give delta 4 and t = 0.25 from either
                    // side.
                    if (!(delta > 0.0)) {
                        std::swap(e1, e2);
                        delta = -delta;
                    }
                    const double t = delta == 0.0 ? 0.0 : (0.0 - sc[e1]) / delta;
                    double x1[3];
                    double x2[3];
                    meshPoints->GetPoint(c[e1], x1);
                    meshPoints->GetPoint(c[e2], x2);
                    for (int j = 0; j < 3; ++j) {
                        x[j] = x1[j] + t * (x2[j] - x1[j]);
                    }
                    bool inserted = false;
                    // The ordered pair names the edge the same way from both triangles, so a
                    // shared cut point is not mistaken for a merge.
                    ids[k] = merger.insert(x, Source{std::min(c[v0], c[v1]), std::max(c[v0], c[v1])}, merged, inserted);
                    if (inserted && outData) {
                        outData->InterpolateEdge(inData, ids[k], c[e1], c[e2], t);
                    }
                }
                // Values 0, 1 and 2 give case 6 with both cut points on corner 0. They merge to
                // one id, the first triangle collapses and is dropped, and the second is the whole
                // input triangle.
                if (ids[0] == ids[1] || ids[0] == ids[2] || ids[1] == ids[2]) {
                    continue;
                }
                out->InsertNextCell(3, ids);
                for (int k = 0; k < 3 && crossed; ++k) {
                    // The wrap back to the first corner is needed in case 6, whose cut edge runs
                    // from the third entry to the first.
                    const int next = (k + 1) % 3;
                    if (corner[k] < 100 && corner[next] < 100) {
                        result.cutEdges.push_back({ids[k], ids[next]});
                        cutKeys.emplace_back(std::min(ids[k], ids[next]), std::max(ids[k], ids[next]));
                        cutPlaced = true;
                    }
                }
            }
            // A crossed triangle whose cut edge collapsed has no entry in cutEdges, so the list
            // can no longer be vouched for as the whole boundary.
            if (!cutPlaced) {
                merged = true;
            }
        }
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(meshPoints->GetDataType());
    points->SetNumberOfPoints(merger.count());
    // With no output points there is nothing to copy, and the vector's data pointer may be null.
    if (merger.count() > 0) {
        std::memcpy(points->GetVoidPointer(0), merger.coords().data(), merger.coords().size() * sizeof(T));
    }
    result.part->SetPoints(points);
    result.part->SetPolys(out);

    // The keys are stored smaller id first, so two triangles leaving the same cut edge become
    // neighbours here whichever way they run it.
    std::sort(cutKeys.begin(), cutKeys.end());
    const bool cutsDistinct = std::adjacent_find(cutKeys.begin(), cutKeys.end()) == cutKeys.end();
    // The edge count comes last because it is the costly test; it is skipped once a merge or a
    // repeated cut edge has settled the answer.
    result.cutIsWholeBoundary = !merged && cutsDistinct && (!polys || manifoldNearPlane(polys, s, slab));
    return result;
}

} // namespace

std::optional<TrianglePlaneClip> clipTrianglesBeyondPlane(vtkPolyData* mesh, const core::Vec3& origin,
                                                          const core::Vec3& normal, double slab)
{
    // The pass writes point attributes only, so a mesh with cell arrays is left to the caller
    // instead of losing them.
    if (!mesh || !mesh->GetPoints() || !onlyTriangles(mesh) || mesh->GetCellData()->GetNumberOfArrays() > 0) {
        return std::nullopt;
    }
    switch (mesh->GetPoints()->GetDataType()) {
    case VTK_FLOAT:
        return clipWith<float>(mesh, origin, normal, slab);
    case VTK_DOUBLE:
        return clipWith<double>(mesh, origin, normal, slab);
    default:
        return std::nullopt;
    }
}

} // namespace fendral::geometry::toecap
