/*
 * Flattens an open triangulated surface: a Tutte embedding gives a starting layout, then ARAP
 * iterations pull each triangle towards its 3D shape. unwrapSurface drives it by collecting
 * triangles, tracing border loops, taking the longest as the outline and fan-filling the others
 * for the first stage. The ARAP matrix is factorised once before the loop; the iterations change
 * only the right-hand side, which is built from the previous layout. finishUnwrapLayout then
 * scales, measures and turns the result. Cancellation is polled between stages and before each
 * iteration, and a failure returns a status key instead of points.
 */
#include "geometry/shellfeatures/UnwrapSolver.h"

#include "geometry/shellfeatures/TrianglesOnly.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace fendral::geometry::shellfeatures {

namespace {

using UnwrapSparseMatrix = Eigen::SparseMatrix<double>;
using UnwrapFactorisation = Eigen::SimplicialLDLT<UnwrapSparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;

constexpr double kUnwrapPi = 3.14159265358979323846;

// The same key for both directions of an edge. Going through uint32 keeps the high half clear of
// the low index's bits.
std::uint64_t unwrapEdgeKey(int a, int b)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(a, b))) << 32) |
           static_cast<std::uint32_t>(std::max(a, b));
}

// Shares of an unwrap's time taken by the starting layout and by the factorisation of the
// iteration matrix; the iterations share the rest evenly.
constexpr double kUnwrapStartShare = 0.2;
constexpr double kUnwrapFactorShare = 0.1;

bool unwrapCancelled(const std::atomic<bool>* cancel)
{
    // Relaxed order suffices because the flag announces no other data; a null pointer means the
    // run cannot be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

UnwrapResult unwrapFailure(const char* key)
{
    UnwrapResult result;
    result.statusKey = key;
    return result;
}

// Solves for the two coordinate columns; false when the solve fails or gives non-finite values.
bool unwrapSolveColumns(const UnwrapFactorisation& solver, const Eigen::MatrixX2d& rhs, Eigen::MatrixX2d& solution)
{
    // The finite check is needed besides info(), since a nearly singular matrix can factorise with
    // success and still give infinities or NaN.
    solution = solver.solve(rhs);
    return solver.info() == Eigen::Success && solution.allFinite();
}

// The triangles and points of the surface, compacted; degenerate triangles dropped.
struct UnwrapMesh {
    std::vector<core::Vec3> vertices;
    std::vector<MeshTriangle> triangles;
};

bool unwrapCollect(vtkPolyData* surface, UnwrapMesh& mesh)
{
    vtkSmartPointer<vtkPolyData> triangulated = trianglesOnly(surface);
    if (!triangulated || triangulated->GetNumberOfCells() == 0 || !triangulated->GetPoints())
        return false;
    // Maps surface point ids to dense indices in order of first use. Points that no triangle uses
    // never get an index, so they add no empty rows to the systems solved later.
    std::unordered_map<vtkIdType, int> compact;
    bool anyTriangle = false;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < triangulated->GetNumberOfCells(); ++c) {
        triangulated->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() != 3)
            continue;
        anyTriangle = true;
        MeshTriangle triangle{};
        for (int k = 0; k < 3; ++k) {
            // The size is read before the push below, so a new id receives exactly the position
            // its point is about to take.
            const auto [it, inserted] = compact.try_emplace(ids->GetId(k), static_cast<int>(mesh.vertices.size()));
            if (inserted) {
                double p[3];
                triangulated->GetPoint(ids->GetId(k), p);
                mesh.vertices.push_back({p[0], p[1], p[2]});
            }
            triangle[k] = it->second;
        }
        // Drops only triangles that repeat a vertex. A sliver with three distinct vertices stays
        // and gets its fallback weights in makeTriangleFrame.
        if (triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[0] != triangle[2])
            mesh.triangles.push_back(triangle);
    }
    // True even when the triangles found were all dropped; the caller checks the remaining counts
    // itself.
    return anyTriangle;
}

// Tutte embedding: the outer loop on a circle of its own 3D length, every other vertex
// (hole centres included) at the mean of its neighbours. Fills layout; false on a solver failure.
bool unwrapTutteLayout(const std::vector<MeshTriangle>& trianglesWithFans, const std::vector<int>& outerLoop,
                       const std::vector<core::Vec3>& vertices, std::vector<FlatPoint>& layout, bool& noFreeVertex)
{
    // The layout's size sets the number of unknowns, so it must already include the hole centres.
    const int vertexCount = static_cast<int>(layout.size());
    std::vector<std::vector<int>> neighbours(vertexCount);
    std::unordered_map<std::uint64_t, char> edgeSeen;
    edgeSeen.reserve(trianglesWithFans.size() * 2);
    for (const MeshTriangle& t : trianglesWithFans) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            // An inner edge turns up in two triangles. Recording it once makes the neighbour count
            // the true degree, which the averaging below depends on.
            if (edgeSeen.emplace(unwrapEdgeKey(a, b), 1).second) {
                neighbours[a].push_back(b);
                neighbours[b].push_back(a);
            }
        }
    }

    double circumference = loopLength(outerLoop, vertices);
    // Keeps a loop of coincident points from dividing by zero.
    if (circumference <= 1e-9)
        circumference = 1.0;
    const double radius = circumference / (2.0 * kUnwrapPi);
    std::vector<char> fixed(vertexCount, 0);
    double walked = 0.0;
    for (std::size_t i = 0; i < outerLoop.size(); ++i) {
        if (i > 0)
            walked += core::length(vertices[outerLoop[i]] - vertices[outerLoop[i - 1]]);
        // Vertices are spaced on the circle in proportion to the 3D length walked. A square of
        // side 1 has circumference 4, so its third vertex, after 2, sits at angle pi. The loop
        // follows the triangle winding and the angle grows counter-clockwise, matching the
        // orientation of the triangle frames.
        const double angle = 2.0 * kUnwrapPi * walked / circumference;
        layout[outerLoop[i]] = {radius * std::cos(angle), radius * std::sin(angle)};
        fixed[outerLoop[i]] = 1;
    }

    std::vector<int> freeIndex(vertexCount, -1);
    int freeCount = 0;
    for (int v = 0; v < vertexCount; ++v)
        if (!fixed[v])
            freeIndex[v] = freeCount++;
    noFreeVertex = freeCount == 0;
    if (noFreeVertex)
        return false;

    std::vector<Eigen::Triplet<double>> entries;
    Eigen::MatrixX2d rhs = Eigen::MatrixX2d::Zero(freeCount, 2);
    for (int v = 0; v < vertexCount; ++v) {
        const int row = freeIndex[v];
        if (row < 0)
            continue;
        const int degree = static_cast<int>(neighbours[v].size());
        // A vertex without neighbours gets 1 on the diagonal, so its row stays solvable and places
        // it at the origin.
        entries.emplace_back(row, row, degree == 0 ? 1.0 : static_cast<double>(degree));
        for (int n : neighbours[v]) {
            // Each row says degree * x minus the free neighbours equals the sum of the fixed ones.
            // A vertex whose three neighbours are fixed at x = 0, 3 and 6 gets 3x = 9, so x = 3.
            if (freeIndex[n] >= 0) {
                entries.emplace_back(row, freeIndex[n], -1.0);
            } else {
                rhs(row, 0) += layout[n][0];
                rhs(row, 1) += layout[n][1];
            }
        }
    }
    UnwrapSparseMatrix matrix(freeCount, freeCount);
    matrix.setFromTriplets(entries.begin(), entries.end());
    UnwrapFactorisation solver(matrix);
    if (solver.info() != Eigen::Success)
        return false;
    Eigen::MatrixX2d solution;
    if (!unwrapSolveColumns(solver, rhs, solution))
        return false;
    for (int v = 0; v < vertexCount; ++v)
        if (freeIndex[v] >= 0)
            layout[v] = {solution(freeIndex[v], 0), solution(freeIndex[v], 1)};
    return true;
}

// The ARAP system over the real vertices: cotangent Laplacian without the pinned vertex's
// row and column, and that vertex's couplings moved to the right-hand side.
struct ArapSystem {
    // Edge differences fix a layout only up to a shift. Holding one vertex in place removes that
    // freedom, without which the matrix would be singular.
    int pinned = 0;
    std::vector<int> solveIndex; // per real vertex, -1 for the pinned one
    // Pairs of a vertex and its matrix entry in the pinned vertex's removed column, sorted by
    // vertex.
    std::vector<std::pair<int, double>> pinnedCoupling;
    // Computed in assembleArapSystem and reused by each iteration, so the weights must not change
    // afterwards.
    UnwrapFactorisation solver;
};

std::vector<TriangleFrame> buildTriangleFrames(const UnwrapMesh& mesh, bool clampWeights)
{
    std::vector<TriangleFrame> frames;
    frames.reserve(mesh.triangles.size());
    for (const MeshTriangle& t : mesh.triangles)
        frames.push_back(
            makeTriangleFrame(mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]], clampWeights));
    return frames;
}

bool assembleArapSystem(const UnwrapMesh& mesh, const std::vector<TriangleFrame>& frames, ArapSystem& system)
{
    // Assembly may run a second time with clamped weights, so couplings from the first attempt
    // must go.
    system.pinnedCoupling.clear();
    std::unordered_map<int, double> coupling;
    std::vector<Eigen::Triplet<double>> entries;
    // Up to twelve entries per triangle: three edges, two ends each, a diagonal and an
    // off-diagonal entry per end.
    entries.reserve(mesh.triangles.size() * 12);
    const std::vector<int>& index = system.solveIndex;
    // Row `from` of the edge (from, to): the pinned vertex has no row, and its column moves to
    // the right-hand side as a coupling.
    auto addEdgeEnd = [&](int from, int to, double w) {
        if (from == system.pinned)
            return;
        // Entries for the same position are summed by setFromTriplets, so an inner edge collects
        // the weights of both its triangles and the diagonal collects those of all edges at the
        // vertex.
        entries.emplace_back(index[from], index[from], w);
        if (to != system.pinned)
            entries.emplace_back(index[from], index[to], -w);
        else
            coupling[from] -= w;
    };
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.triangles[t][k];
            const int b = mesh.triangles[t][(k + 1) % 3];
            const double w = frames[t].weights[k];
            addEdgeEnd(a, b, w);
            addEdgeEnd(b, a, w);
        }
    }
    // One row fewer than there are vertices, because the pinned one is left out.
    const int size = static_cast<int>(mesh.vertices.size()) - 1;
    UnwrapSparseMatrix matrix(size, size);
    matrix.setFromTriplets(entries.begin(), entries.end());
    system.pinnedCoupling.assign(coupling.begin(), coupling.end());
    std::sort(system.pinnedCoupling.begin(), system.pinnedCoupling.end());
    system.solver.compute(matrix);
    return system.solver.info() == Eigen::Success;
}

} // namespace

// Lays the triangle flat in its own plane: p0 at the origin, p1 on the positive x axis, p2 at (h,
// m) with m not negative. Sides of 3 and 4 meeting at right angles in p0 give (0,0), (3,0), (0,4).
TriangleFrame makeTriangleFrame(const core::Vec3& p0, const core::Vec3& p1, const core::Vec3& p2, bool clampWeights)
{
    TriangleFrame frame;
    const core::Vec3 e1 = p1 - p0;
    const core::Vec3 e2 = p2 - p0;
    const double l = core::length(e1);
    if (l < 1e-12)
        return frame;
    const double h = core::dot(e1, e2) / l;
    const double radicand = core::dot(e2, e2) - h * h;
    // For nearly collinear points rounding can push the radicand below zero, and the square root
    // would then be NaN.
    const double m = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
    frame.corners = {FlatPoint{0.0, 0.0}, FlatPoint{l, 0.0}, FlatPoint{h, m}};
    const auto& x = frame.corners;
    const double twiceArea =
        std::abs((x[1][0] - x[0][0]) * (x[2][1] - x[0][1]) - (x[1][1] - x[0][1]) * (x[2][0] - x[0][0]));
    // The cotangents divide by this area. Small equal weights keep the corners of a flat triangle
    // coupled without letting it dominate the system.
    if (twiceArea < 1e-14) {
        frame.weights = {1e-6, 1e-6, 1e-6};
        return frame;
    }
    // Weight k belongs to the edge from corner k to the next one and is the cotangent of the
    // opposite angle, dot product over twice the area. In the 3-4 triangle the first edge gets 16
    // / 12 = 1.33 and the edge facing the right angle gets 0. The usual factor of one half is left
    // out; it would cancel, as matrix and right-hand side use the same weights.
    for (int k = 0; k < 3; ++k) {
        const FlatPoint& from = x[k];
        const FlatPoint& to = x[(k + 1) % 3];
        const FlatPoint& opposite = x[(k + 2) % 3];
        const double dotProduct =
            (to[0] - opposite[0]) * (from[0] - opposite[0]) + (to[1] - opposite[1]) * (from[1] - opposite[1]);
        double weight = dotProduct / twiceArea;
        // An obtuse angle has a negative cotangent, which can cost the matrix its positive
        // definiteness; the floor prevents that.
        if (clampWeights)
            weight = std::max(weight, 1e-6);
        frame.weights[k] = weight;
    }
    return frame;
}

// An edge used by exactly one triangle is a border edge. The edges keep their triangle's direction
// and are chained end to start, so the loops run along the winding of the surface.
std::vector<std::vector<int>> findBoundaryLoops(const std::vector<MeshTriangle>& triangles)
{
    std::unordered_map<std::uint64_t, int> useCount;
    useCount.reserve(triangles.size() * 2);
    for (const MeshTriangle& t : triangles)
        for (int k = 0; k < 3; ++k)
            ++useCount[unwrapEdgeKey(t[k], t[(k + 1) % 3])];

    struct HalfEdge {
        int from;
        int to;
        bool used;
    };
    std::vector<HalfEdge> border;
    std::unordered_map<int, std::vector<int>> byStart;
    for (const MeshTriangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            if (useCount[unwrapEdgeKey(a, b)] == 1) {
                byStart[a].push_back(static_cast<int>(border.size()));
                border.push_back({a, b, false});
            }
        }
    }

    std::vector<std::vector<int>> loops;
    for (std::size_t first = 0; first < border.size(); ++first) {
        if (border[first].used)
            continue;
        std::vector<int> loop;
        const int start = border[first].from;
        int current = static_cast<int>(first);
        while (current >= 0) {
            HalfEdge& edge = border[current];
            // A used edge is not taken again, so the walk must end and an edge belongs to at most
            // one loop.
            edge.used = true;
            loop.push_back(edge.from);
            const int end = edge.to;
            if (end == start)
                break;
            current = -1;
            // Where several borders touch at one vertex, the first unused edge leaving it
            // continues the loop.
            for (int candidate : byStart[end]) {
                if (!border[candidate].used) {
                    current = candidate;
                    break;
                }
            }
        }
        // Fewer than three vertices enclose no area.
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

double loopLength(const std::vector<int>& loop, const std::vector<core::Vec3>& vertices)
{
    double total = 0.0;
    // The modulo includes the closing edge from the last vertex back to the first.
    for (std::size_t i = 0; i < loop.size(); ++i)
        total += core::length(vertices[loop[(i + 1) % loop.size()]] - vertices[loop[i]]);
    return total;
}

UnwrapResult unwrapSurface(vtkPolyData* surface, int iterations, const std::atomic<bool>* cancel,
                           const UnwrapProgress& progress)
{
    const auto report = [&progress](double fraction) {
        if (progress)
            progress(fraction);
    };
    if (!surface || surface->GetNumberOfCells() == 0 || !surface->GetPoints())
        return unwrapFailure(kFlattenEmptyKey);
    UnwrapMesh mesh;
    if (!unwrapCollect(surface, mesh))
        return unwrapFailure(kFlattenEmptyKey);
    if (mesh.vertices.size() < 4 || mesh.triangles.size() < 2)
        return unwrapFailure(kFlattenEmptyKey);

    std::vector<std::vector<int>> loops = findBoundaryLoops(mesh.triangles);
    if (loops.empty())
        return unwrapFailure(kFlattenClosedKey);
    std::size_t outer = 0;
    // Starting below zero lets even a loop of length 0 be chosen; the strict comparison keeps the
    // first of equally long loops.
    double outerLength = -1.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const double length = loopLength(loops[i], mesh.vertices);
        if (length > outerLength) {
            outerLength = length;
            outer = i;
        }
    }

    // Holes are closed by a fan to their centre for the Tutte stage only.
    std::vector<core::Vec3> verticesWithCentres = mesh.vertices;
    std::vector<MeshTriangle> trianglesWithFans = mesh.triangles;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (i == outer)
            continue;
        const std::vector<int>& loop = loops[i];
        core::Vec3 centre{0.0, 0.0, 0.0};
        for (int v : loop)
            centre = centre + mesh.vertices[v];
        // Centres are appended behind the real vertices, so real indices mean the same in both
        // vertex lists and the centres can be cut off at the end.
        const int centreIndex = static_cast<int>(verticesWithCentres.size());
        verticesWithCentres.push_back(centre * (1.0 / static_cast<double>(loop.size())));
        // The fan walks the loop backwards so that its triangles wind like their neighbours: loop
        // 0, 1, 2 with centre c gives (1,0,c), (2,1,c), (0,2,c).
        for (std::size_t k = 0; k < loop.size(); ++k)
            trianglesWithFans.push_back({loop[(k + 1) % loop.size()], loop[k], centreIndex});
    }

    std::vector<FlatPoint> layout(verticesWithCentres.size(), FlatPoint{0.0, 0.0});
    bool noFreeVertex = false;
    if (!unwrapTutteLayout(trianglesWithFans, loops[outer], verticesWithCentres, layout, noFreeVertex))
        return unwrapFailure(kFlattenSolverKey);
    if (unwrapCancelled(cancel))
        return unwrapFailure(kFlattenCancelledKey);
    report(kUnwrapStartShare);

    const int realVertexCount = static_cast<int>(mesh.vertices.size());
    ArapSystem system;
    // This vertex keeps its place from the Tutte layout through all iterations.
    system.pinned = loops[outer].front();
    system.solveIndex.assign(realVertexCount, -1);
    // Closes the gap left by the pinned vertex: with vertex 2 pinned out of five, vertices 0, 1,
    // 3, 4 get rows 0, 1, 2, 3.
    for (int v = 0; v < realVertexCount; ++v)
        if (v != system.pinned)
            system.solveIndex[v] = v < system.pinned ? v : v - 1;
    // Plain cotangents are tried first, and the clamped ones only if the factorisation fails. The
    // frames are replaced along with the matrix because the right-hand side reads its weights from
    // them.
    std::vector<TriangleFrame> frames = buildTriangleFrames(mesh, false);
    if (!assembleArapSystem(mesh, frames, system)) {
        frames = buildTriangleFrames(mesh, true);
        if (!assembleArapSystem(mesh, frames, system))
            return unwrapFailure(kFlattenSolverKey);
    }
    if (unwrapCancelled(cancel))
        return unwrapFailure(kFlattenCancelledKey);
    report(kUnwrapStartShare + kUnwrapFactorShare);

    // At least one iteration runs, even for a request of 0 or less.
    const int iterationCount = std::clamp(iterations, 1, kUnwrapMaxIterations);
    Eigen::MatrixX2d rhs(realVertexCount - 1, 2);
    Eigen::MatrixX2d solution;
    for (int iteration = 0; iteration < iterationCount; ++iteration) {
        if (unwrapCancelled(cancel))
            return unwrapFailure(kFlattenCancelledKey);
        rhs.setZero();
        // Local step: for each triangle, find the rotation that best carries its flat frame onto
        // the current layout. The s values sum the weighted products of layout edges and frame
        // edges.
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            const MeshTriangle& c = mesh.triangles[t];
            const TriangleFrame& frame = frames[t];
            double s00 = 0.0, s01 = 0.0, s10 = 0.0, s11 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const int next = (k + 1) % 3;
                const double w = frame.weights[k];
                const double du0 = layout[c[k]][0] - layout[c[next]][0];
                const double du1 = layout[c[k]][1] - layout[c[next]][1];
                const double dx0 = frame.corners[k][0] - frame.corners[next][0];
                const double dx1 = frame.corners[k][1] - frame.corners[next][1];
                s00 += w * du0 * dx0;
                s01 += w * du0 * dx1;
                s10 += w * du1 * dx0;
                s11 += w * du1 * dx1;
            }
            // The angle maximises the weighted match and, being a pure rotation, never mirrors a
            // triangle. If frame edges (1,0) and (0,1) appear in the layout as (0,1) and (-1,0)
            // with weight 1, the arguments are 2 and 0, giving a quarter turn.
            const double theta = std::atan2(s10 - s01, s00 + s11);
            const double cosTheta = std::cos(theta);
            const double sinTheta = std::sin(theta);
            for (int k = 0; k < 3; ++k) {
                const int next = (k + 1) % 3;
                const double w = frame.weights[k];
                const double dx0 = frame.corners[k][0] - frame.corners[next][0];
                const double dx1 = frame.corners[k][1] - frame.corners[next][1];
                // The rotated frame edge is the difference the solve should aim for. It is added
                // at one end and subtracted at the other, mirroring the signs in the matrix rows;
                // the pinned vertex has no row to receive it.
                const double b0 = w * (cosTheta * dx0 - sinTheta * dx1);
                const double b1 = w * (sinTheta * dx0 + cosTheta * dx1);
                if (c[k] != system.pinned) {
                    rhs(system.solveIndex[c[k]], 0) += b0;
                    rhs(system.solveIndex[c[k]], 1) += b1;
                }
                if (c[next] != system.pinned) {
                    rhs(system.solveIndex[c[next]], 0) -= b0;
                    rhs(system.solveIndex[c[next]], 1) -= b1;
                }
            }
        }
        const FlatPoint pinnedPoint = layout[system.pinned];
        // Moves the known pinned position to the right-hand side. g is the matrix entry, already
        // holding the negated weights, so subtracting it pulls neighbours towards the pinned point
        // when the weights are positive.
        for (const auto& [v, g] : system.pinnedCoupling) {
            rhs(system.solveIndex[v], 0) -= g * pinnedPoint[0];
            rhs(system.solveIndex[v], 1) -= g * pinnedPoint[1];
        }
        // Global step: with the rotations held fixed, all vertex positions are solved together.
        if (!unwrapSolveColumns(system.solver, rhs, solution))
            return unwrapFailure(kFlattenSolverKey);
        // Written only after the solve, so the rotations of one iteration all come from the same
        // layout. Hole centres are not touched and keep their Tutte positions.
        for (int v = 0; v < realVertexCount; ++v)
            if (v != system.pinned)
                layout[v] = {solution(system.solveIndex[v], 0), solution(system.solveIndex[v], 1)};
        // With ten iterations, the fifth reports 0.3 + 0.7 * 0.5 = 0.65 and the last reaches 1.
        report(kUnwrapStartShare + kUnwrapFactorShare +
               (1.0 - kUnwrapStartShare - kUnwrapFactorShare) * (iteration + 1) / iterationCount);
    }

    // Receives the triangles without the fans, so edges to hole centres affect neither the scale
    // nor the distortion figures. It changes the layout in place and must run before the points
    // are copied out.
    const LayoutDistortion distortion = finishUnwrapLayout(verticesWithCentres, mesh.triangles, loops[outer], layout);

    UnwrapResult result;
    result.ok = true;
    // Leaves out the hole centres behind the real vertices. The indices refer to the compacted
    // vertices, not to the point ids of the input surface.
    result.points.assign(layout.begin(), layout.begin() + realVertexCount);
    result.outerLoop = loops[outer];
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (i != outer)
            result.holeLoops.push_back(loops[i]);
    result.meanDistortionPercent = distortion.meanPercent;
    result.peakDistortionPercent = distortion.peakPercent;
    return result;
}

} // namespace fendral::geometry::shellfeatures
