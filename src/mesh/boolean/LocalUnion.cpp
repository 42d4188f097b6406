#include "mesh/boolean/LocalUnion.h"

#include "mesh/boolean/ExactCorefinement.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/PointWeld.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectEnclosedPoints.h>

#include <CGAL/Side_of_triangle_mesh.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fendral::mesh {

namespace {

using exact::Kernel;
using exact::SurfaceMesh;
using Position = std::array<double, 3>;
using Triangle = std::array<vtkIdType, 3>;
using Side = CGAL::Side_of_triangle_mesh<SurfaceMesh, Kernel>;

// How far beyond a tool's box the solid's triangles are cut out with it.
constexpr double kPatchMarginMm = 1.0;
// Faces of a tool's piece whose centres are tested against the solid (largest first).
constexpr std::size_t kVotingFaces = 9;

// The solid as united so far. The corners the cuts added keep their exact positions: a later
// tool that meets an earlier one's seam is corefined against the exact union, not against
// corners rounded to doubles, which lie up to half an ulp off the seam and fold the slivers
// there through the next tool's faces. Only the output is rounded.
struct Soup {
    std::vector<Position> points; // every point, as doubles
    std::vector<Triangle> triangles;
    std::size_t firstCutCorner = 0; // points from here on were added by the cuts
    std::vector<exact::Point> cutCorners; // their exact positions, in that order

    exact::Point exactPoint(vtkIdType id) const
    {
        const auto i = static_cast<std::size_t>(id);
        if (i >= firstCutCorner) {
            return cutCorners[i - firstCutCorner];
        }
        const Position& p = points[i];
        return exact::Point(p[0], p[1], p[2]);
    }
};

// The solid's triangles over its points welded by exact position; false on another cell kind.
bool readWelded(vtkPolyData* solid, Soup& soup)
{
    std::vector<double> coordinates(static_cast<std::size_t>(3 * solid->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < solid->GetNumberOfPoints(); ++i) {
        solid->GetPoint(i, &coordinates[static_cast<std::size_t>(3 * i)]);
    }
    const std::vector<vtkIdType> welded = weldPointsByPosition(coordinates);
    soup.points.resize(static_cast<std::size_t>(solid->GetNumberOfPoints()));
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        soup.points[i] = {coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]};
    }
    bool triangles = true;
    forEachCell(solid->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        if (size != 3) {
            triangles = false;
            return;
        }
        soup.triangles.push_back({welded[ids[0]], welded[ids[1]], welded[ids[2]]});
    });
    return triangles && !soup.triangles.empty() && solid->GetNumberOfCells() == solid->GetNumberOfPolys();
}

// Every edge run once each way by two triangles: closed, manifold along its edges and
// consistently wound.
bool closedAndConsistentlyWound(const Soup& soup)
{
    std::vector<std::uint64_t> directed;
    directed.reserve(3 * soup.triangles.size());
    for (const Triangle& t : soup.triangles) {
        for (int c = 0; c < 3; ++c) {
            const auto from = static_cast<std::uint64_t>(t[c]);
            const auto to = static_cast<std::uint64_t>(t[(c + 1) % 3]);
            if (from == to) {
                return false;
            }
            directed.push_back((from << 32) | to);
        }
    }
    std::sort(directed.begin(), directed.end());
    for (std::size_t i = 0; i < directed.size(); ++i) {
        const std::uint64_t reverse = (directed[i] << 32) | (directed[i] >> 32);
        const bool repeated = i + 1 < directed.size() && directed[i + 1] == directed[i];
        if (repeated || !std::binary_search(directed.begin(), directed.end(), reverse)) {
            return false;
        }
    }
    return true;
}

double signedVolume(const Soup& soup)
{
    double six = 0.0;
    for (const Triangle& t : soup.triangles) {
        const Position& a = soup.points[t[0]];
        const Position& b = soup.points[t[1]];
        const Position& c = soup.points[t[2]];
        six += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return six / 6.0;
}

struct ExactLess {
    bool operator()(const exact::Point& a, const exact::Point& b) const
    {
        return CGAL::compare_xyz(a, b) == CGAL::SMALLER;
    }
};

// The nearest doubles, the same however much of the point's exact value was asked for.
Position toDoubles(const exact::Point& p)
{
    Position xyz;
    exact::toNearestDoubles(p, xyz.data());
    return xyz;
}

// The face's pieces: faces joined across every edge that is neither a seam nor a border.
std::vector<std::vector<SurfaceMesh::Face_index>> piecesBetweenSeams(const SurfaceMesh& mesh,
                                                                     const exact::SeamMap& seams)
{
    std::vector<int> pieceOf(mesh.num_faces(), -1);
    std::vector<std::vector<SurfaceMesh::Face_index>> pieces;
    for (const SurfaceMesh::Face_index start : mesh.faces()) {
        if (pieceOf[start.idx()] >= 0) {
            continue;
        }
        const int piece = static_cast<int>(pieces.size());
        pieces.emplace_back();
        std::vector<SurfaceMesh::Face_index> front{start};
        pieceOf[start.idx()] = piece;
        while (!front.empty()) {
            const SurfaceMesh::Face_index f = front.back();
            front.pop_back();
            pieces.back().push_back(f);
            for (const auto h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
                if (seams[mesh.edge(h)] || mesh.is_border(mesh.opposite(h))) {
                    continue;
                }
                const SurfaceMesh::Face_index g = mesh.face(mesh.opposite(h));
                if (pieceOf[g.idx()] < 0) {
                    pieceOf[g.idx()] = piece;
                    front.push_back(g);
                }
            }
        }
    }
    return pieces;
}

exact::Point centreOf(const SurfaceMesh& mesh, SurfaceMesh::Face_index f)
{
    const auto h = mesh.halfedge(f);
    return CGAL::centroid(mesh.point(mesh.source(h)), mesh.point(mesh.target(h)),
                          mesh.point(mesh.target(mesh.next(h))));
}

// Where a piece lies against a closed mesh, decided exactly on its faces' centres: the first
// face whose centre is not on the mesh decides; ON_BOUNDARY when every face lies on it.
CGAL::Bounded_side sideOfPiece(const SurfaceMesh& mesh, const std::vector<SurfaceMesh::Face_index>& piece,
                               const Side& side)
{
    for (const SurfaceMesh::Face_index f : piece) {
        const CGAL::Bounded_side s = side(centreOf(mesh, f));
        if (s != CGAL::ON_BOUNDARY) {
            return s;
        }
    }
    return CGAL::ON_BOUNDARY;
}

struct Vote {
    bool decided = false;
    bool inside = false;
};

// Whether a tool's piece lies inside the solid, by the solid's ray test on the centres of its
// largest faces; undecided when the faces disagree too much to tell.
Vote pieceInsideSolid(const SurfaceMesh& mesh, const std::vector<SurfaceMesh::Face_index>& piece,
                      vtkSelectEnclosedPoints& solid)
{
    std::vector<std::pair<double, SurfaceMesh::Face_index>> byArea;
    byArea.reserve(piece.size());
    for (const SurfaceMesh::Face_index f : piece) {
        const auto h = mesh.halfedge(f);
        const Position a = toDoubles(mesh.point(mesh.source(h)));
        const Position b = toDoubles(mesh.point(mesh.target(h)));
        const Position c = toDoubles(mesh.point(mesh.target(mesh.next(h))));
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        byArea.emplace_back(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], f);
    }
    const std::size_t voters = std::min(kVotingFaces, byArea.size());
    std::partial_sort(byArea.begin(), byArea.begin() + static_cast<std::ptrdiff_t>(voters), byArea.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
    std::size_t inside = 0;
    for (std::size_t k = 0; k < voters; ++k) {
        Position c = toDoubles(centreOf(mesh, byArea[k].second));
        inside += solid.IsInsideSurface(c.data()) ? 1 : 0;
    }
    Vote vote;
    vote.inside = 2 * inside > voters;
    const std::size_t agreeing = vote.inside ? inside : voters - inside;
    vote.decided = voters > 0 && 3 * agreeing >= 2 * voters + (voters > 1 ? 1 : 0);
    return vote;
}

// Whether a tool's piece lies inside the cut surface, decided exactly at a seam edge of the
// piece: the piece's face there is inside when its third corner lies on the inner side of the
// two cut faces along that edge (of both where they meet convexly, of either where the surface
// folds in). Undecided for a piece without a seam, or where the corners are coplanar.
Vote pieceInsideAtSeam(const SurfaceMesh& tool, const std::vector<SurfaceMesh::Face_index>& piece,
                       const exact::SeamMap& toolSeams, const SurfaceMesh& cut,
                       const std::map<exact::Point, SurfaceMesh::Vertex_index, ExactLess>& cutVertexAt)
{
    Vote vote;
    for (const SurfaceMesh::Face_index f : piece) {
        for (const auto h : CGAL::halfedges_around_face(tool.halfedge(f), tool)) {
            if (!toolSeams[tool.edge(h)]) {
                continue;
            }
            const auto a = cutVertexAt.find(tool.point(tool.source(h)));
            const auto b = cutVertexAt.find(tool.point(tool.target(h)));
            if (a == cutVertexAt.end() || b == cutVertexAt.end()) {
                continue;
            }
            const auto [along, found] = CGAL::halfedge(a->second, b->second, cut);
            if (!found || cut.is_border(along) || cut.is_border(cut.opposite(along))) {
                continue;
            }
            const exact::Point& pa = cut.point(a->second);
            const exact::Point& pb = cut.point(b->second);
            const exact::Point& first = cut.point(cut.target(cut.next(along)));
            const exact::Point& second = cut.point(cut.target(cut.next(cut.opposite(along))));
            const exact::Point& q = tool.point(tool.target(tool.next(h)));
            const CGAL::Orientation fold = CGAL::orientation(pa, pb, first, second);
            const CGAL::Orientation byFirst = CGAL::orientation(pa, pb, first, q);
            const CGAL::Orientation bySecond = CGAL::orientation(pb, pa, second, q);
            if (byFirst == CGAL::COPLANAR || bySecond == CGAL::COPLANAR) {
                continue;
            }
            const bool belowFirst = byFirst == CGAL::NEGATIVE;
            const bool belowSecond = bySecond == CGAL::NEGATIVE;
            vote.decided = true;
            if (fold == CGAL::COPLANAR) {
                // Both cut faces in one plane (the seam crosses a triangle of the solid).
                vote.decided = belowFirst == belowSecond;
                vote.inside = belowFirst;
            } else {
                vote.inside = fold == CGAL::NEGATIVE ? (belowFirst && belowSecond) : (belowFirst || belowSecond);
            }
            if (vote.decided) {
                return vote;
            }
        }
    }
    return vote;
}

std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint64_t>(std::max(a, b));
}

// The closed tools met so far: their exact surfaces and side tests.
struct United {
    std::list<SurfaceMesh> meshes;
    std::list<Side> sides;
};

// The tool's bounding box widened by the patch margin.
std::array<double, 6> widenedBox(const SurfaceMesh& tool)
{
    std::array<double, 6> box{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (const auto v : tool.vertices()) {
        const Position p = toDoubles(tool.point(v));
        for (int k = 0; k < 3; ++k) {
            box[2 * k] = std::min(box[2 * k], p[k] - kPatchMarginMm);
            box[2 * k + 1] = std::max(box[2 * k + 1], p[k] + kPatchMarginMm);
        }
    }
    return box;
}

// The soup's triangles whose boxes meet the given box: their indices in order, and a mark per
// triangle.
struct Patch {
    std::vector<char> inPatch;
    std::vector<std::size_t> triangles;
};

Patch patchInBox(const Soup& soup, const std::array<double, 6>& box)
{
    Patch patch;
    patch.inPatch.assign(soup.triangles.size(), 0);
    for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
        bool meets = true;
        for (int k = 0; k < 3 && meets; ++k) {
            double low = 1e300;
            double high = -1e300;
            for (vtkIdType id : soup.triangles[t]) {
                low = std::min(low, soup.points[id][k]);
                high = std::max(high, soup.points[id][k]);
            }
            meets = high >= box[2 * k] && low <= box[2 * k + 1];
        }
        if (meets) {
            patch.inPatch[t] = 1;
            patch.triangles.push_back(t);
        }
    }
    return patch;
}

// The patch as an open surface over the exact kernel into `cut`; its vertex i is soup point
// patchIds[i]. False where the patch is not a manifold surface.
bool patchSurface(const Soup& soup, const Patch& patch, SurfaceMesh& cut, std::vector<vtkIdType>& patchIds)
{
    std::unordered_map<vtkIdType, SurfaceMesh::Vertex_index> local;
    for (std::size_t t : patch.triangles) {
        std::array<SurfaceMesh::Vertex_index, 3> corners;
        for (int c = 0; c < 3; ++c) {
            const vtkIdType id = soup.triangles[t][c];
            auto [at, added] = local.emplace(id, SurfaceMesh::Vertex_index());
            if (added) {
                at->second = cut.add_vertex(soup.exactPoint(id));
                patchIds.push_back(id);
            }
            corners[c] = at->second;
        }
        if (cut.add_face(corners[0], corners[1], corners[2]) == SurfaceMesh::null_face()) {
            return false;
        }
    }
    return true;
}

// The cut's pieces outside the tool into `kept`; false where the tool lies on the solid's
// surface.
bool keepCutOutsideTool(const SurfaceMesh& cut, const exact::SeamMap& cutSeams, const Side& toolSide,
                        std::vector<SurfaceMesh::Face_index>& kept)
{
    for (const auto& piece : piecesBetweenSeams(cut, cutSeams)) {
        const CGAL::Bounded_side s = sideOfPiece(cut, piece, toolSide);
        if (s == CGAL::ON_BOUNDARY) {
            return false;
        }
        if (s == CGAL::ON_UNBOUNDED_SIDE) {
            kept.insert(kept.end(), piece.begin(), piece.end());
        }
    }
    return true;
}

// The tool's pieces outside the union so far into `kept`. A tool's piece that meets the cut is
// judged against the cut surface itself (the solid and the tools united so far); one apart
// from it against the solid and each earlier tool. False where a piece cannot be decided or
// lies on an earlier tool's surface.
bool keepToolOutsideUnion(const SurfaceMesh& tool, const exact::SeamMap& toolSeams, const SurfaceMesh& cut,
                          vtkSelectEnclosedPoints& solid, const United& earlier,
                          std::vector<SurfaceMesh::Face_index>& kept)
{
    std::map<exact::Point, SurfaceMesh::Vertex_index, ExactLess> cutVertexAt;
    for (const auto v : cut.vertices()) {
        cutVertexAt.emplace(cut.point(v), v);
    }
    for (const auto& piece : piecesBetweenSeams(tool, toolSeams)) {
        const Vote atSeam = pieceInsideAtSeam(tool, piece, toolSeams, cut, cutVertexAt);
        if (atSeam.decided) {
            if (!atSeam.inside) {
                kept.insert(kept.end(), piece.begin(), piece.end());
            }
            continue;
        }
        const Vote vote = pieceInsideSolid(tool, piece, solid);
        if (!vote.decided) {
            return false;
        }
        bool outside = !vote.inside;
        for (auto side = earlier.sides.begin(); outside && side != earlier.sides.end(); ++side) {
            const CGAL::Bounded_side s = sideOfPiece(tool, piece, *side);
            if (s == CGAL::ON_BOUNDARY) {
                return false;
            }
            outside = s == CGAL::ON_UNBOUNDED_SIDE;
        }
        if (outside) {
            kept.insert(kept.end(), piece.begin(), piece.end());
        }
    }
    return true;
}

// The kept faces of cut and tool as soup triangles, with the exact points they add after the
// soup's. The patch's own corners keep their ids; a cut corner and a tool corner at one exact
// position become one point (corners that only round to one double stay apart, as in a union
// on the whole solid).
struct Stitched {
    std::vector<Triangle> triangles;
    std::vector<exact::Point> added;
};

Stitched stitchKeptFaces(const Soup& soup, const SurfaceMesh& cut, std::size_t patchVertices,
                         const std::vector<vtkIdType>& patchIds, const std::vector<SurfaceMesh::Face_index>& keptCut,
                         const SurfaceMesh& tool, const std::vector<SurfaceMesh::Face_index>& keptTool)
{
    Stitched stitched;
    std::vector<exact::Point>& added = stitched.added;
    const auto firstNew = static_cast<vtkIdType>(soup.points.size());
    std::map<exact::Point, vtkIdType, ExactLess> byPosition;
    std::vector<vtkIdType> cutIds(cut.num_vertices());
    for (const auto v : cut.vertices()) {
        vtkIdType id;
        if (v.idx() < patchVertices) {
            id = patchIds[v.idx()];
        } else {
            id = firstNew + static_cast<vtkIdType>(added.size());
            added.push_back(cut.point(v));
        }
        cutIds[v.idx()] = id;
        byPosition.emplace(cut.point(v), id);
    }
    std::vector<vtkIdType> toolIds(tool.num_vertices());
    for (const auto v : tool.vertices()) {
        const auto [at, isNew] = byPosition.emplace(tool.point(v), firstNew + static_cast<vtkIdType>(added.size()));
        if (isNew) {
            added.push_back(tool.point(v));
        }
        toolIds[v.idx()] = at->second;
    }
    const auto emit = [&stitched](const SurfaceMesh& mesh, SurfaceMesh::Face_index f,
                                  const std::vector<vtkIdType>& ids) {
        const auto h = mesh.halfedge(f);
        stitched.triangles.push_back(
            {ids[mesh.source(h).idx()], ids[mesh.target(h).idx()], ids[mesh.target(mesh.next(h)).idx()]});
    };
    for (const auto f : keptCut) {
        emit(cut, f, cutIds);
    }
    for (const auto f : keptTool) {
        emit(tool, f, toolIds);
    }
    return stitched;
}

// True when the stitched patch ends exactly where the cut-out one did: no corner used twice in
// a triangle, no edge used more than twice, and its open edges the cut-out patch's border.
bool endsWhereThePatchDid(const Soup& soup, const Patch& patch, const std::vector<Triangle>& replacement)
{
    std::unordered_map<std::uint64_t, int> border;
    for (std::size_t t : patch.triangles) {
        const Triangle& tri = soup.triangles[t];
        for (int c = 0; c < 3; ++c) {
            ++border[edgeKey(tri[c], tri[(c + 1) % 3])];
        }
    }
    std::unordered_map<std::uint64_t, int> uses;
    for (const Triangle& tri : replacement) {
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            ++uses[edgeKey(tri[c], tri[(c + 1) % 3])];
        }
    }
    for (const auto& [edge, count] : uses) {
        const auto was = border.find(edge);
        const bool onBorder = was != border.end() && was->second == 1;
        if (count > 2 || (count == 1) != onBorder) {
            return false;
        }
    }
    for (const auto& [edge, count] : border) {
        if (count == 1 && uses.find(edge) == uses.end()) {
            return false;
        }
    }
    return true;
}

// The soup with the patch's triangles replaced by the stitched ones (after the kept ones, in
// order) and the added points appended.
void replacePatch(Soup& soup, const Patch& patch, const Stitched& stitched)
{
    std::vector<Triangle> kept;
    kept.reserve(soup.triangles.size() - patch.triangles.size() + stitched.triangles.size());
    for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
        if (!patch.inPatch[t]) {
            kept.push_back(soup.triangles[t]);
        }
    }
    kept.insert(kept.end(), stitched.triangles.begin(), stitched.triangles.end());
    soup.triangles = std::move(kept);
    for (const exact::Point& p : stitched.added) {
        soup.points.push_back(toDoubles(p));
        soup.cutCorners.push_back(p);
    }
}

// The tool united with the soup near it; false (the soup then unchanged) where that is not sound.
bool uniteOne(Soup& soup, vtkPolyData* toolData, vtkSelectEnclosedPoints& solid, United& earlier)
{
    SurfaceMesh tool;
    if (exact::closedSurfaceMesh(toolData, tool) != nullptr) {
        return false;
    }
    earlier.meshes.push_back(tool);
    const SurfaceMesh& toolCopy = earlier.meshes.back();

    const Patch patch = patchInBox(soup, widenedBox(tool));
    SurfaceMesh cut;
    std::vector<vtkIdType> patchIds;
    if (!patchSurface(soup, patch, cut, patchIds)) {
        return false;
    }
    const std::size_t patchVertices = cut.number_of_vertices();
    exact::SeamMap cutSeams = cut.add_property_map<SurfaceMesh::Edge_index, bool>("e:seam", false).first;
    exact::SeamMap toolSeams = tool.add_property_map<SurfaceMesh::Edge_index, bool>("e:seam", false).first;
    if (!patch.triangles.empty() &&
        exact::corefineAlongSeams(cut, tool, cutSeams, toolSeams) != exact::CorefinementOutcome::Done) {
        return false;
    }

    std::vector<SurfaceMesh::Face_index> keptCut;
    if (!keepCutOutsideTool(cut, cutSeams, Side(toolCopy), keptCut)) {
        return false;
    }
    std::vector<SurfaceMesh::Face_index> keptTool;
    if (!keepToolOutsideUnion(tool, toolSeams, cut, solid, earlier, keptTool)) {
        return false;
    }
    const Stitched stitched = stitchKeptFaces(soup, cut, patchVertices, patchIds, keptCut, tool, keptTool);
    if (!endsWhereThePatchDid(soup, patch, stitched.triangles)) {
        return false;
    }
    replacePatch(soup, patch, stitched);
    earlier.sides.emplace_back(toolCopy);
    return true;
}

vtkSmartPointer<vtkPolyData> toCompactPolyData(const Soup& soup)
{
    std::vector<vtkIdType> newId(soup.points.size(), -1);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(soup.triangles.size()),
                         static_cast<vtkIdType>(3 * soup.triangles.size()));
    for (const Triangle& t : soup.triangles) {
        vtkIdType ids[3];
        for (int c = 0; c < 3; ++c) {
            vtkIdType& id = newId[static_cast<std::size_t>(t[c])];
            if (id < 0) {
                id = points->InsertNextPoint(soup.points[t[c]].data());
            }
            ids[c] = id;
        }
        polys->InsertNextCell(3, ids);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

} // namespace

BooleanResult uniteLocally(vtkPolyData* solid, const std::vector<vtkPolyData*>& tools)
{
    if (!solid || !solid->GetPoints() || solid->GetNumberOfPolys() == 0) {
        return BooleanResult::failure(kBooleanNoInputKey);
    }
    Soup soup;
    if (!readWelded(solid, soup) || !closedAndConsistentlyWound(soup) || signedVolume(soup) <= 0.0) {
        return BooleanResult::failure(kBooleanNotClosedKey);
    }
    soup.firstCutCorner = soup.points.size();
    vtkNew<vtkSelectEnclosedPoints> inside;
    inside->SetTolerance(1e-9);
    inside->Initialize(solid);
    United earlier;
    for (vtkPolyData* tool : tools) {
        if (!tool || tool->GetNumberOfCells() == 0) {
            continue;
        }
        if (!uniteOne(soup, tool, *inside, earlier)) {
            inside->Complete();
            return BooleanResult::failure(kBooleanFailedKey);
        }
    }
    inside->Complete();
    return BooleanResult::success(toCompactPolyData(soup));
}

} // namespace fendral::mesh
