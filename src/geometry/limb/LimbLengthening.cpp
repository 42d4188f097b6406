/*
 * Lengthens a surface along z: it is cut at a horizontal plane, the part below moves down by b,
 * and a curved strip of triangles fills the opening. prepareLengtheningSurface makes triangles
 * with normals and records whether they form one consistent shell, cutLengtheningSurface cuts
 * them, and buildLengthenedPreviewFromCut builds the result, so one cut serves many values of b. A
 * marked shell is cut by its crossing triangles alone and assembled directly; where that fails,
 * the whole surface is clipped, welded and run through the normals filter. Both routes share the
 * bridge and the weld rule for the two seams.
 */
#include "geometry/limb/LimbLengthening.h"

#include "core/geometry/UnionFind.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace fendral::geometry::limb {

namespace {

// Cut points closer than this are one point (the weld's tolerance).
constexpr double kContourJoinTolerance = 1e-4;

struct Dir {
    double x = 0.0;
    double y = 0.0;
    double z = 1.0;
};

Dir normalised(double x, double y, double z, const Dir& fallback, double minimum)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length < minimum) {
        return fallback;
    }
    return {x / length, y / length, z / length};
}

// The up-slope direction: the Z axis projected onto the tangent plane of normal n.
Dir upSlope(const double* n)
{
    if (!n) {
        return {};
    }
    // This is Z - (Z . n) n for a unit n. For n = (0.6, 0, 0.8) it is (-0.48, 0, 0.36), of length
    // 0.6, so the result is (-0.8, 0, 0.6): uphill along the surface. A level surface leaves
    // nothing of Z and falls back to straight up.
    return normalised(-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2], Dir{}, 1e-6);
}

// Two passes of neighbour averaging; an open strip averages its ends with their one
// neighbour only.
void smoothDirections(std::vector<Dir>& d, bool closed)
{
    const int n = static_cast<int>(d.size());
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads a snapshot, so a direction already averaged in this pass does not leak
        // into its neighbour and the result does not depend on where the loop starts.
        const std::vector<Dir> previous = d;
        for (int k = 0; k < n; ++k) {
            int before = k - 1;
            int after = k + 1;
            if (closed) {
                before = (k + n - 1) % n;
                after = (k + 1) % n;
            } else {
                // The clamp makes an end its own neighbour, so its own direction counts twice
                // against one share for the point beside it.
                before = std::max(before, 0);
                after = std::min(after, n - 1);
            }
            const Dir& p = previous[before];
            const Dir& c = previous[k];
            const Dir& q = previous[after];
            d[k] = normalised(p.x + c.x + q.x, p.y + c.y + q.y, p.z + c.z + q.z, c, 1e-9);
        }
    }
}

// One polyline of the contour by point id. In a closed chain the last id joins the first, and the
// first is not repeated.
struct Chain {
    std::vector<vtkIdType> ids;
    bool closed = false;
};

bool samePoint(vtkPolyData* contours, vtkIdType a, vtkIdType b, double tolerance)
{
    if (a == b) {
        return true;
    }
    double p[3];
    double q[3];
    contours->GetPoint(a, p);
    contours->GetPoint(b, q);
    return vtkMath::Distance2BetweenPoints(p, q) <= tolerance * tolerance;
}

// The contour's polylines as chains of point ids. Pieces whose ends meet (a loop the stripper
// left in parts, or one broken at a duplicated cut point) are joined; a chain whose ends meet
// is closed and lists its start once. What stays open ends at a hole of the surface.
std::vector<Chain> contourChains(vtkPolyData* contours, double tolerance)
{
    std::vector<Chain> chains;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = contours->GetLines();
    lines->InitTraversal();
    while (lines->GetNextCell(ids)) {
        Chain chain;
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            chain.ids.push_back(ids->GetId(i));
        }
        if (chain.ids.size() >= 2) {
            chains.push_back(std::move(chain));
        }
    }
    bool joined = true;
    // A join erases a chain and shifts the indices behind it, so the search starts over after each
    // one. Each join leaves one chain fewer, which ends the loop.
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < chains.size() && !joined; ++i) {
            if (chains[i].closed) {
                continue;
            }
            for (std::size_t j = i + 1; j < chains.size() && !joined; ++j) {
                if (chains[j].closed) {
                    continue;
                }
                std::vector<vtkIdType>& a = chains[i].ids;
                // a is a reference and grows in place; b is a copy that may be reversed and moved
                // from before chains[j] is erased.
                std::vector<vtkIdType> b = chains[j].ids;
                // Ends that meet head to head or tail to tail are brought into line by reversing
                // b, which leaves two cases. With a = 1 2 3 and b = 7 5 3 the tails meet, b
                // becomes 3 5 7, and the joined chain is 1 2 3 5 7; begin() + 1 skips the shared
                // point.
                if (samePoint(contours, a.back(), b.back(), tolerance) ||
                    samePoint(contours, a.front(), b.front(), tolerance)) {
                    std::reverse(b.begin(), b.end());
                }
                if (samePoint(contours, a.back(), b.front(), tolerance)) {
                    a.insert(a.end(), b.begin() + 1, b.end());
                } else if (samePoint(contours, b.back(), a.front(), tolerance)) {
                    b.insert(b.end(), a.begin() + 1, a.end());
                    a = std::move(b);
                } else {
                    continue;
                }
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    for (Chain& chain : chains) {
        // The ids 1 2 3 1 become 1 2 3 with closed set, so the strip's wrap-around and not a
        // repeated column closes the ring.
        if (chain.ids.size() >= 2 && samePoint(contours, chain.ids.front(), chain.ids.back(), tolerance)) {
            chain.ids.pop_back();
            chain.closed = true;
        }
    }
    return chains;
}

// For each point, the point it is welded to: the first earlier used point of the same seam
// (z = a - b or z = a) within the weld tolerance, or itself. Only seam points are compared:
// elsewhere the pieces keep their points as the clip made them. Points no cell uses take no part:
// the clip's two parts share one point list, so the lower part also lists the upper part's points
// moved down, and which of those land on the upper seam would depend on how much of the surface
// was clipped.
std::vector<vtkIdType> seamWeldTargets(vtkPoints* points, const std::vector<char>& used, double a, double b)
{
    const double tolerance = kContourJoinTolerance;
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    std::vector<vtkIdType> target(static_cast<std::size_t>(count));
    // Seam points seen so far, by the grid square of side `tolerance` they lie in. Two points
    // within the tolerance differ by at most one square in x and in y, so the 3 x 3 squares round
    // a point hold every candidate: x = 0.00019 and x = 0.00021 lie in squares 1 and 2 though only
    // 0.00002 apart.
    std::unordered_map<long long, std::vector<vtkIdType>> buckets;
    // Different squares may hash to the same key. That only adds candidates, since the distance
    // test below decides.
    const auto keyOf = [](long long ix, long long iy, int seam) {
        return (ix * 73856093LL) ^ (iy * 19349663LL) ^ static_cast<long long>(seam);
    };
    for (vtkIdType i = 0; i < count; ++i) {
        target[static_cast<std::size_t>(i)] = i;
        if (!used[static_cast<std::size_t>(i)]) {
            continue;
        }
        double p[3];
        points->GetPoint(i, p);
        // 1 is the upper seam, 0 the lower one and -1 neither; a point off both seams keeps itself
        // as its target.
        int seam = -1;
        if (std::abs(p[2] - a) <= tolerance) {
            seam = 1;
        } else if (std::abs(p[2] - (a - b)) <= tolerance) {
            seam = 0;
        }
        if (seam < 0) {
            continue;
        }
        const long long ix = std::llround(std::floor(p[0] / tolerance));
        const long long iy = std::llround(std::floor(p[1] / tolerance));
        vtkIdType found = -1;
        for (long long dx = -1; dx <= 1 && found < 0; ++dx) {
            for (long long dy = -1; dy <= 1 && found < 0; ++dy) {
                const auto bucket = buckets.find(keyOf(ix + dx, iy + dy, seam));
                if (bucket == buckets.end()) {
                    continue;
                }
                for (vtkIdType other : bucket->second) {
                    double q[3];
                    points->GetPoint(other, q);
                    if (vtkMath::Distance2BetweenPoints(p, q) <= tolerance * tolerance) {
                        found = other;
                        break;
                    }
                }
            }
        }
        // Only a point without a match enters the buckets, so a target is its own target and one
        // lookup reaches the end. A target also never has a higher index than its point: the order
        // in which the pieces are listed decides which point survives.
        if (found >= 0) {
            target[static_cast<std::size_t>(i)] = found;
        } else {
            buckets[keyOf(ix, iy, seam)].push_back(i);
        }
    }
    return target;
}

// Joins the points of the two seams (seamWeldTargets), drops the triangles that collapse and the
// points no cell uses.
vtkSmartPointer<vtkPolyData> weldSeams(vtkPolyData* pieces, double a, double b)
{
    const vtkIdType count = pieces->GetNumberOfPoints();
    // Corners of polygons mark their points. seamWeldTargets must know this before it runs, or an
    // unused point could become the target of a used one.
    std::vector<char> used(static_cast<std::size_t>(count), 0);
    {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        vtkCellArray* polys = pieces->GetPolys();
        for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
            for (vtkIdType k = 0; k < size; ++k) {
                used[static_cast<std::size_t>(ids[k])] = 1;
            }
        }
    }
    const std::vector<vtkIdType> target = seamWeldTargets(pieces->GetPoints(), used, a, b);

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(pieces->GetNumberOfPolys(), 3);
    // -1 marks a point not yet written. Points are written when a kept polygon first needs them,
    // which is how unused points, and those of dropped triangles alone, fall out.
    std::vector<vtkIdType> newId(static_cast<std::size_t>(count), -1);
    auto kept = vtkSmartPointer<vtkIdList>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->GetPointData()->CopyAllocate(pieces->GetPointData(), count);
    result->GetCellData()->CopyAllocate(pieces->GetCellData(), pieces->GetNumberOfCells());
    vtkCellArray* source = pieces->GetPolys();
    // VTK numbers a surface's cell data by verts, then lines, then polygons, so the first
    // polygon's attributes start after the other two.
    const vtkIdType firstPoly = pieces->GetNumberOfVerts() + pieces->GetNumberOfLines();
    vtkIdType cell = firstPoly;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    std::vector<vtkIdType> corners;
    for (source->InitTraversal(); source->GetNextCell(size, ids); ++cell) {
        corners.clear();
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType id = target[static_cast<std::size_t>(ids[k])];
            // Corners welded together count once. A triangle with targets (4, 9, 9) is left with
            // two corners and goes; a quadrilateral that loses one corner stays as a triangle.
            if (std::find(corners.begin(), corners.end(), id) == corners.end()) {
                corners.push_back(id);
            }
        }
        if (corners.size() < 3) {
            continue;
        }
        for (vtkIdType& id : corners) {
            vtkIdType& mapped = newId[static_cast<std::size_t>(id)];
            if (mapped < 0) {
                // Position and point data come from the target. The pieces are appended as lower,
                // upper, bridge, so at a seam the clipped parts' values win over the bridge's.
                mapped = points->InsertNextPoint(pieces->GetPoint(id));
                result->GetPointData()->CopyData(pieces->GetPointData(), id, mapped);
            }
            id = mapped;
        }
        const vtkIdType made = polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
        result->GetCellData()->CopyData(pieces->GetCellData(), cell, made);
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    result->Squeeze();
    return result;
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* surface)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return copy;
}

// A cut plane through points of the surface (a row of a scanner's grid lying exactly at the
// chosen height) makes the cutter emit coincident contour points and broken chains, which
// leave slits and duplicate points at the bridge. The plane is moved to the nearest height at
// least the clearance from every point instead, by at most 0.05 mm, far below what the cut height
// shows; a noisy grid row can hold hundreds of points within a few thousandths of a millimetre.
// The clearance is more than twice the weld tolerance, so the band cut can tell the points the
// clip keeps from the ones it makes by their height alone. No such height within reach: a.
double cutHeightClearOfPoints(vtkPolyData* surface, double a)
{
    constexpr double kClearance = 2.5 * kContourJoinTolerance;
    constexpr double kReach = 0.05;
    vtkPoints* points = surface->GetPoints();
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    // Only heights that can matter: a point farther than reach plus clearance cannot block a plane
    // that moves at most the reach.
    std::vector<double> near;
    for (vtkIdType i = 0; i < count; ++i) {
        const double z = points->GetPoint(i)[2];
        if (std::abs(z - a) < kReach + kClearance) {
            near.push_back(z);
        }
    }
    std::sort(near.begin(), near.end());
    const auto below = std::lower_bound(near.begin(), near.end(), a);
    const bool clear =
        (below == near.end() || *below - a >= kClearance) && (below == near.begin() || a - *(below - 1) >= kClearance);
    if (clear) {
        return a;
    }
    // The infinite sentinels turn the spaces outside the lowest and highest point into ordinary
    // gaps.
    near.insert(near.begin(), -std::numeric_limits<double>::infinity());
    near.push_back(std::numeric_limits<double>::infinity());
    double best = a;
    double bestShift = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < near.size(); ++k) {
        // Each gap between neighbouring heights is narrowed by the clearance at both ends, and a
        // is clamped into what is left. With a = 10 and points at 10 and 10.0004, the gap between
        // them is too narrow, the one above offers 10.00065 and the one below 9.99975; the last is
        // nearer and wins.
        const double low = near[k] + kClearance;
        const double high = near[k + 1] - kClearance;
        if (high < low) {
            continue;
        }
        const double height = std::clamp(a, low, high);
        if (std::abs(height - a) < bestShift) {
            bestShift = std::abs(height - a);
            best = height;
        }
    }
    return bestShift <= kReach ? best : a;
}

} // namespace

// Rows about as high as the surface's average edge keep the bridge's triangles near the size of
// their neighbours: b = 30 with an edge of 4 gives lround(7.5) = 8 rows. Without a usable edge
// length one row is made.
int lengtheningBridgeRows(double averageEdge, double b)
{
    if (averageEdge <= 1e-6) {
        return 1;
    }
    const long rows = std::lround(b / averageEdge);
    return static_cast<int>(std::clamp<long>(rows, 1, kMaxLengtheningRows));
}

// Points are numbered ring by ring, so row i starts at i * N and the strip needs rows + 1 rings. A
// closed strip has N columns, an open one N - 1, and too few points for a column or a ring give no
// triangles.
std::vector<std::array<int, 3>> ringStripTriangles(int N, int rows, bool closed)
{
    std::vector<std::array<int, 3>> triangles;
    const int columns = closed ? N : N - 1;
    if (rows <= 0 || (closed && N <= 2) || (!closed && N <= 1)) {
        return triangles;
    }
    triangles.reserve(static_cast<std::size_t>(2) * columns * rows);
    for (int i = 0; i < rows; ++i) {
        const int A = i * N;
        const int B = A + N;
        for (int k = 0; k < columns; ++k) {
            const int next = (k + 1) % N;
            const int d = A + k;
            const int l = A + next;
            const int g = B + k;
            const int h = B + next;
            // The diagonal alternates like a chessboard, so the strip does not lean one way. Both
            // splits run d to l, which keeps one winding throughout. With N = 4, closed, i = 0 and
            // k = 3, next is 0 and the triangles are (3, 0, 7) and (0, 4, 7).
            if ((k + i) % 2 == 1) {
                triangles.push_back({d, l, g});
                triangles.push_back({l, h, g});
            } else {
                triangles.push_back({d, l, h});
                triangles.push_back({d, h, g});
            }
        }
    }
    return triangles;
}

double averageEdgeLength(vtkPolyData* surface)
{
    if (!surface) {
        return 0.0;
    }
    const vtkIdType cells = surface->GetNumberOfCells();
    if (cells == 0) {
        return 0.0;
    }
    surface->BuildCells();
    // About 2000 cells are sampled at an even stride: 10000 cells give a stride of 5, while fewer
    // than 4000 give 1 and are all read. An edge shared by two sampled cells counts in both.
    const vtkIdType stride = std::max<vtkIdType>(1, cells / 2000);
    double sum = 0.0;
    vtkIdType count = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells; c += stride) {
        surface->GetCellPoints(c, ids);
        const vtkIdType m = ids->GetNumberOfIds();
        if (m < 2) {
            continue;
        }
        for (vtkIdType i = 0; i < m; ++i) {
            double p[3];
            double q[3];
            surface->GetPoint(ids->GetId(i), p);
            surface->GetPoint(ids->GetId((i + 1) % m), q);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
        }
        count += m;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Even dz = 0 yields a separate copy, which lets buildFromWholeCut paint the upper part without
// touching the cut it was given.
vtkSmartPointer<vtkPolyData> translatedCopyZ(vtkPolyData* surface, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(0.0, 0.0, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetTransform(transform);
    filter->Update();
    return copyOf(filter->GetOutput());
}

void paintCellColors(vtkPolyData* surface, const unsigned char rgb[3])
{
    if (!surface) {
        return;
    }
    // vtkAppendPolyData keeps only the arrays that all its inputs carry, so each piece needs this
    // same name, type and width for the colours to survive the append.
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(surface->GetNumberOfCells());
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        colours->SetTypedTuple(c, rgb);
    }
    surface->GetCellData()->SetScalars(colours);
}

// Raises the cut contour into rows + 1 rings between the two seams, one strip per chain. Contours
// without lines give an empty surface, not null, so callers test the number of cells. Point ids
// are not shared between chains or with the clipped parts; the weld joins them by position later.
vtkSmartPointer<vtkPolyData> buildLengtheningBridge(vtkPolyData* contours, double a, double b, int rowsWanted)
{
    auto bridge = vtkSmartPointer<vtkPolyData>::New();
    const int rows = std::max(rowsWanted, 1);
    vtkCellArray* lines = contours ? contours->GetLines() : nullptr;
    if (!lines || lines->GetNumberOfCells() == 0) {
        return bridge;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkDataArray* sourceScalars = contours->GetPointData()->GetScalars();
    vtkSmartPointer<vtkDataArray> scalars;
    if (sourceScalars) {
        // NewInstance keeps the scalars' own type and returns a reference the caller owns;
        // TakeReference adopts it, where a plain assignment would add a second one and leak.
        scalars.TakeReference(sourceScalars->NewInstance());
        scalars->SetName(sourceScalars->GetName());
        scalars->SetNumberOfComponents(sourceScalars->GetNumberOfComponents());
    }
    vtkDataArray* normals = contours->GetPointData()->GetNormals();

    for (const Chain& chain : contourChains(contours, kContourJoinTolerance)) {
        const bool closed = chain.closed;
        const int N = static_cast<int>(chain.ids.size());
        if ((closed && N < 3) || (!closed && N < 2)) {
            continue;
        }
        std::vector<std::array<double, 3>> bottom(N);
        std::vector<std::array<double, 3>> top(N);
        std::vector<Dir> d(N);
        for (int k = 0; k < N; ++k) {
            const vtkIdType id = chain.ids[k];
            double p[3];
            contours->GetPoint(id, p);
            // The end rings take exactly z = a - b and z = a instead of the contour's stored z, so
            // seamWeldTargets recognises them as seam points whatever the cutter rounded.
            bottom[k] = {p[0], p[1], a - b};
            top[k] = {p[0], p[1], a};
            d[k] = normals ? upSlope(normals->GetTuple3(id)) : Dir{};
        }
        smoothDirections(d, closed);
        const vtkIdType base = points->GetNumberOfPoints();
        for (int j = 0; j <= rows; ++j) {
            const double t = static_cast<double>(j) / rows;
            const double t2 = t * t;
            const double t3 = t2 * t;
            // Cubic Hermite weights: h00 and h01 for the end points, h10 and h11 for the tangents.
            // At t = 0 only h00 is 1 and at t = 1 only h01, the others being 0, so the first and
            // last rings lie on the seams. At t = 0.5 they are 0.5, 0.125, 0.5 and -0.125 in the
            // order computed.
            const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
            const double h10 = t3 - 2.0 * t2 + t;
            const double h01 = 3.0 * t2 - 2.0 * t3;
            const double h11 = t3 - t2;
            for (int k = 0; k < N; ++k) {
                // The same tangent serves both ends. Its z part b makes h01 + h10 + h11 = t, so
                // the rows are evenly spaced in height; its x and y parts bend the column one way
                // below the middle and the other way above it. With b = 20 and d.x = -0.8, m[0] is
                // -8 and the row at t = 0.25 shifts by (0.140625 - 0.046875) * -8 = -0.75 in x.
                const double m[3] = {0.5 * b * d[k].x, 0.5 * b * d[k].y, b};
                double q[3];
                for (int c = 0; c < 3; ++c) {
                    q[c] = h00 * bottom[k][c] + h10 * m[c] + h01 * top[k][c] + h11 * m[c];
                }
                points->InsertNextPoint(q);
                if (scalars) {
                    scalars->InsertNextTuple(sourceScalars->GetTuple(chain.ids[k]));
                }
            }
        }
        for (const auto& triangle : ringStripTriangles(N, rows, closed)) {
            const vtkIdType cell[3] = {base + triangle[0], base + triangle[1], base + triangle[2]};
            polys->InsertNextCell(3, cell);
        }
    }
    bridge->SetPoints(points);
    bridge->SetPolys(polys);
    if (scalars && scalars->GetNumberOfTuples() == points->GetNumberOfPoints()) {
        bridge->GetPointData()->SetScalars(scalars);
    }
    return bridge;
}

namespace {

constexpr char kOneShellFlag[] = "LengtheningOneShell";
// Carried as a point array through the clip, so a point the clip keeps still names the prepared
// point it came from.
constexpr char kSourcePointArray[] = "LengtheningSourcePoint";

// Band cuts need the prepared points this far from the plane: farther than the weld tolerance,
// so no point the clip keeps is a seam point and every point it makes is one.
constexpr double kBandClearance = 2.0 * kContourJoinTolerance;

// True when the surface holds triangles only, no two of its points share a position, every edge
// joins at most two triangles that run it in opposite directions and the triangles hang together
// across edges: one consistently oriented manifold shell. On such a shell the clip's pieces keep
// the orientation, and VTK's orientation pass turns the whole lengthened shell one way.
bool isOneConsistentShell(vtkPolyData* surface)
{
    // Verts, lines or strips rule the shell out: cutBand numbers cells by polygon alone.
    if (surface->GetNumberOfVerts() + surface->GetNumberOfLines() + surface->GetNumberOfStrips() > 0) {
        return false;
    }
    const vtkIdType cells = surface->GetNumberOfPolys();
    vtkPoints* points = surface->GetPoints();
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    if (cells == 0 || count == 0) {
        return false;
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    triangles.reserve(static_cast<std::size_t>(cells));
    vtkCellArray* polys = surface->GetPolys();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        if (size != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[2] == ids[0]) {
            return false;
        }
        triangles.push_back({ids[0], ids[1], ids[2]});
    }

    std::vector<std::array<double, 3>> positions(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        points->GetPoint(i, positions[static_cast<std::size_t>(i)].data());
    }
    // Sorting point ids by position brings equal positions together, so comparing neighbours finds
    // duplicates without testing each pair. Duplicates matter because edges are matched by id: two
    // triangles that touch only by position would look like an open border.
    std::vector<vtkIdType> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), vtkIdType{0});
    std::sort(order.begin(), order.end(), [&](vtkIdType l, vtkIdType r) {
        return positions[static_cast<std::size_t>(l)] < positions[static_cast<std::size_t>(r)];
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (positions[static_cast<std::size_t>(order[k])] == positions[static_cast<std::size_t>(order[k - 1])]) {
            return false;
        }
    }

    // Triangles around each point in one flat array: those of point p sit in incident from
    // first[p] up to first[p + 1]. For (0, 1, 2) and (0, 2, 3) the counts are 2, 1, 2, 1 and first
    // becomes 0, 2, 3, 5, 6.
    std::vector<vtkIdType> first(static_cast<std::size_t>(count) + 1, 0);
    for (const auto& t : triangles) {
        for (vtkIdType id : t) {
            ++first[static_cast<std::size_t>(id) + 1];
        }
    }
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<vtkIdType> incident(static_cast<std::size_t>(first.back()));
    std::vector<vtkIdType> fill(first.begin(), first.end() - 1);
    for (vtkIdType c = 0; c < cells; ++c) {
        for (vtkIdType id : triangles[static_cast<std::size_t>(c)]) {
            incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(id)]++)] = c;
        }
    }
    core::UnionFind<vtkIdType> shells(static_cast<std::size_t>(cells));
    for (vtkIdType c = 0; c < cells; ++c) {
        const auto& t = triangles[static_cast<std::size_t>(c)];
        for (int e = 0; e < 3; ++e) {
            const vtkIdType u = t[e];
            const vtkIdType v = t[(e + 1) % 3];
            int shared = 0;
            for (vtkIdType k = first[static_cast<std::size_t>(u)]; k < first[static_cast<std::size_t>(u) + 1]; ++k) {
                const vtkIdType d = incident[static_cast<std::size_t>(k)];
                if (d == c) {
                    continue;
                }
                const auto& o = triangles[static_cast<std::size_t>(d)];
                // u is a corner of o, as o comes from u's list, so failing the first two tests
                // leaves position 2.
                const int at = o[0] == u ? 0 : (o[1] == u ? 1 : 2);
                if (o[(at + 1) % 3] == v) {
                    return false; // both run u -> v
                }
                // The corner before u being v means o runs v to u, the opposite way, which is what
                // a consistent neighbour does. Otherwise o does not share this edge.
                if (o[(at + 2) % 3] != v) {
                    continue;
                }
                ++shared;
                shells.unite(c, d);
            }
            if (shared > 1) {
                return false;
            }
        }
    }
    // Triangles joined across edges share a set; more than one set means separate pieces, or
    // pieces that touch at a point only.
    return shells.setCount() == 1;
}

// prepareLengtheningSurface stores the verdict in the surface's field data. A surface without the
// flag counts as unmarked and takes the whole cut.
bool isMarkedOneShell(vtkPolyData* prepared)
{
    vtkDataArray* flag = prepared->GetFieldData()->GetArray(kOneShellFlag);
    return flag && flag->GetNumberOfTuples() == 1 && flag->GetComponent(0, 0) == 1.0;
}

// The plane's function is z - height, so the clip's first output holds what lies above and the
// clipped output what lies below. The cutter uses the same plane, which puts the contour along the
// edges the clip made, and the stripper links its separate segments into polylines.
void cutWholeSurface(vtkPolyData* prepared, LengtheningCut& cut)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, cut.height);
    plane->SetNormal(0.0, 0.0, 1.0);

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(prepared);
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    clip->InsideOutOff();
    clip->GenerateClippedOutputOn();
    clip->Update();
    cut.upper = copyOf(clip->GetOutput());
    cut.lower = copyOf(clip->GetClippedOutput());

    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(prepared);
    cutter->SetCutFunction(plane);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    cut.contours = copyOf(stripper->GetOutput());
}

// The crossing triangles alone, clipped and cut as the whole surface would be: the clip and the
// cutter treat each cell by itself, so the band, kept in the surface's cell order, gives the same
// pieces, points and polylines in the same order. False when a point lies too near the plane or
// the plane crosses no triangle.
bool cutBand(vtkPolyData* prepared, LengtheningCut& cut)
{
    const double h = cut.height;
    vtkPoints* points = prepared->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<signed char> pointSide(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const double z = points->GetPoint(i)[2];
        if (std::abs(z - h) <= kBandClearance) {
            return false;
        }
        pointSide[static_cast<std::size_t>(i)] = z > h ? 1 : -1;
    }
    std::vector<signed char> side(static_cast<std::size_t>(prepared->GetNumberOfPolys()), 0);
    std::vector<vtkIdType> bandCells;
    vtkCellArray* polys = prepared->GetPolys();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cell = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids); ++cell) {
        // Corners count +1 above and -1 below: a triangle sums to 3 or -3 when it lies on one
        // side, and to 1 or -1 when the plane crosses it. Crossing triangles keep side 0, which
        // assembleFromBand reads as replaced by band pieces.
        int sum = 0;
        for (vtkIdType k = 0; k < size; ++k) {
            sum += pointSide[static_cast<std::size_t>(ids[k])];
        }
        if (sum == size || sum == -size) {
            side[static_cast<std::size_t>(cell)] = static_cast<signed char>(sum > 0 ? 1 : -1);
        } else {
            bandCells.push_back(cell);
        }
    }
    if (bandCells.empty()) {
        return false;
    }

    auto band = vtkSmartPointer<vtkPolyData>::New();
    auto bandPoints = vtkSmartPointer<vtkPoints>::New();
    // The band keeps the prepared points' number type, so that the clip's interpolated points
    // round as they would on the whole surface.
    bandPoints->SetDataType(points->GetDataType());
    auto bandPolys = vtkSmartPointer<vtkCellArray>::New();
    band->GetPointData()->CopyAllocate(prepared->GetPointData(), 3 * static_cast<vtkIdType>(bandCells.size()));
    // Stored as doubles because the clip interpolates point arrays. Kept points leave with their
    // id unchanged; points made on an edge get a blend of two ids, which assembleFromBand rejects
    // by height.
    auto source = vtkSmartPointer<vtkDoubleArray>::New();
    source->SetName(kSourcePointArray);
    std::unordered_map<vtkIdType, vtkIdType> bandId;
    for (vtkIdType c : bandCells) {
        prepared->GetCellPoints(c, size, ids);
        std::array<vtkIdType, 3> corners{};
        for (vtkIdType k = 0; k < 3; ++k) {
            const auto inserted = bandId.emplace(ids[k], bandPoints->GetNumberOfPoints());
            if (inserted.second) {
                const vtkIdType made = bandPoints->InsertNextPoint(points->GetPoint(ids[k]));
                band->GetPointData()->CopyData(prepared->GetPointData(), ids[k], made);
                source->InsertNextValue(static_cast<double>(ids[k]));
            }
            corners[static_cast<std::size_t>(k)] = inserted.first->second;
        }
        bandPolys->InsertNextCell(3, corners.data());
    }
    band->SetPoints(bandPoints);
    band->SetPolys(bandPolys);
    band->GetPointData()->AddArray(source);

    LengtheningCut bandCut;
    bandCut.height = h;
    cutWholeSurface(band, bandCut);
    // Contour points are made by the plane, so their interpolated source ids mean nothing.
    bandCut.contours->GetPointData()->RemoveArray(kSourcePointArray);
    // The cut is written only here, after the last way to fail, so a false return leaves it ready
    // for cutWholeSurface. The side array is indexed by the prepared surface's polygons, which
    // must therefore stay unchanged while the cut is in use.
    cut.prepared = prepared;
    cut.side = std::move(side);
    cut.upperBand = bandCut.upper;
    cut.lowerBand = bandCut.lower;
    cut.contours = bandCut.contours;
    return true;
}

// Builds on cut.height, the height the plane was really placed at, because both seams are found by
// their z.
vtkSmartPointer<vtkPolyData> buildFromWholeCut(const LengtheningCut& cut, double b)
{
    const double a = cut.height;
    vtkSmartPointer<vtkPolyData> upper = translatedCopyZ(cut.upper, 0.0);
    vtkSmartPointer<vtkPolyData> lower = translatedCopyZ(cut.lower, -b);
    const int rows = lengtheningBridgeRows(cut.averageEdge, b);
    vtkSmartPointer<vtkPolyData> bridge = buildLengtheningBridge(cut.contours, a, b, rows);

    paintCellColors(lower, kLengtheningBodyRgb);
    paintCellColors(upper, kLengtheningBodyRgb);
    paintCellColors(bridge, kLengtheningBridgeRgb);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(lower);
    append->AddInputData(upper);
    if (bridge->GetNumberOfCells() > 0) {
        append->AddInputData(bridge);
    }
    append->Update();
    auto resultNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    resultNormals->SetInputData(weldSeams(append->GetOutput(), a, b));
    // Splitting would duplicate points along sharp edges and open the seams just welded.
    // Consistency turns the bridge, whose winding follows the contour's direction, to match the
    // parts it meets; auto-orientation then picks the side for the whole shell.
    resultNormals->SplittingOff();
    resultNormals->ConsistencyOn();
    resultNormals->AutoOrientNormalsOn();
    resultNormals->ComputePointNormalsOn();
    resultNormals->ComputeCellNormalsOff();
    resultNormals->Update();

    vtkSmartPointer<vtkPolyData> result = copyOf(resultNormals->GetOutput());
    if (vtkDataArray* colours = result->GetCellData()->GetArray("Colors")) {
        result->GetCellData()->SetScalars(colours);
    }
    return result;
}

// The smaller id goes to the upper 32 bits, so edge 7-3 and edge 3-7 give the same key and sorting
// groups them. Ids must stay below 2^32 to keep keys distinct.
std::uint64_t edgeKey(vtkIdType u, vtkIdType v)
{
    const auto lo = static_cast<std::uint64_t>(std::min(u, v));
    const auto hi = static_cast<std::uint64_t>(std::max(u, v));
    return (lo << 32) | hi;
}

// As vtkTriangle::ComputeNormal: (v2 - v1) x (v0 - v1), made unit length; xyz holds the points'
// coordinates one after another.
void unitTriangleNormal(const double* xyz, const std::array<vtkIdType, 3>& t, double n[3])
{
    const double* v0 = xyz + 3 * t[0];
    const double* v1 = xyz + 3 * t[1];
    const double* v2 = xyz + 3 * t[2];
    const double ax = v2[0] - v1[0];
    const double ay = v2[1] - v1[1];
    const double az = v2[2] - v1[2];
    const double bx = v0[0] - v1[0];
    const double by = v0[1] - v1[1];
    const double bz = v0[2] - v1[2];
    n[0] = ay * bz - az * by;
    n[1] = az * bx - ax * bz;
    n[2] = ax * by - ay * bx;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length != 0.0) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
}

// Turns the triangles from firstBand on (the band pieces, then from firstBridge the bridge) to
// run with the band pieces they meet, across their shared edges: the band pieces keep their
// turn. False for an edge of three triangles, a conflict or a triangle reached from no band
// piece. Half-edge r * 3 + e is edge e of region triangle r; sorted by edge, partners sit side
// by side.
bool turnBridgeWithBands(std::vector<std::array<vtkIdType, 3>>& triangles, std::size_t firstBand,
                         std::size_t firstBridge)
{
    const std::size_t regionSize = triangles.size() - firstBand;
    // Half-edge 7 is edge 1 of region triangle 2. Triangles before firstBand stay out: they keep
    // their winding, and the bridge's seams run along band pieces.
    std::vector<std::pair<std::uint64_t, std::int64_t>> halfEdges;
    halfEdges.reserve(3 * regionSize);
    for (std::size_t r = 0; r < regionSize; ++r) {
        const auto& t = triangles[firstBand + r];
        for (std::size_t e = 0; e < 3; ++e) {
            halfEdges.emplace_back(edgeKey(t[e], t[(e + 1) % 3]), static_cast<std::int64_t>(3 * r + e));
        }
    }
    std::sort(halfEdges.begin(), halfEdges.end());
    std::vector<std::int64_t> partner(3 * regionSize, -1);
    // Walks runs of equal edge keys: one entry is an open border or the edge of the region and
    // keeps partner -1, two are neighbours, three or more have no single partner.
    for (std::size_t k = 0; k < halfEdges.size();) {
        std::size_t end = k + 1;
        while (end < halfEdges.size() && halfEdges[end].first == halfEdges[k].first) {
            ++end;
        }
        if (end - k > 2) {
            return false; // three triangles on one edge
        }
        if (end - k == 2) {
            partner[static_cast<std::size_t>(halfEdges[k].second)] = halfEdges[k + 1].second;
            partner[static_cast<std::size_t>(halfEdges[k + 1].second)] = halfEdges[k].second;
        }
        k = end;
    }
    // True when the half-edge runs from the lower id to the higher one, which lets two users of an
    // edge be compared for direction.
    const auto forward = [&](std::int64_t half) {
        const auto& t = triangles[firstBand + static_cast<std::size_t>(half / 3)];
        const auto e = static_cast<std::size_t>(half % 3);
        return t[e] < t[(e + 1) % 3];
    };
    // -1 is not reached, 0 keeps its winding, 1 is to be reversed. Directions are read from the
    // unchanged triangles throughout, and the reversal waits for the last loop.
    std::vector<signed char> flipped(regionSize, -1);
    std::vector<std::size_t> wave;
    // Starting with every band piece at 0 makes the bridge adapt to them; a band piece that would
    // need turning shows up as a conflict.
    for (std::size_t r = 0; r < firstBridge - firstBand; ++r) {
        flipped[r] = 0;
        wave.push_back(r);
    }
    while (!wave.empty()) {
        const std::size_t r = wave.back();
        wave.pop_back();
        for (std::size_t e = 0; e < 3; ++e) {
            const auto mine = static_cast<std::int64_t>(3 * r + e);
            const std::int64_t other = partner[static_cast<std::size_t>(mine)];
            if (other < 0) {
                continue;
            }
            const auto o = static_cast<std::size_t>(other / 3);
            // Neighbours run their shared edge in opposite directions once turned.
            const auto wanted = static_cast<signed char>(flipped[r] ^ (forward(mine) == forward(other) ? 1 : 0));
            // A first visit fixes the neighbour's turn and passes it on. A later visit must agree,
            // or the region cannot be given one orientation.
            if (flipped[o] < 0) {
                flipped[o] = wanted;
                wave.push_back(o);
            } else if (flipped[o] != wanted) {
                return false;
            }
        }
    }
    for (std::size_t r = 0; r < regionSize; ++r) {
        if (flipped[r] < 0) {
            return false;
        }
        if (flipped[r] == 1) {
            std::swap(triangles[firstBand + r][0], triangles[firstBand + r][2]);
        }
    }
    return true;
}

// The turn VTK's orientation pass gives the shell: 1 when, at the leftmost point, the triangle
// whose normal has the largest |x| faces +X, 0 when it faces -X, -1 when that is undecided
// (opposite normals tie, or the leftmost points disagree).
int orientationPassTurn(const double* xyz, vtkIdType pointCount, const std::vector<std::array<vtkIdType, 3>>& triangles)
{
    // The minimum is copied from these same coordinates, so the exact comparisons below hold for
    // at least one point.
    double leftmost = xyz[0];
    for (vtkIdType i = 1; i < pointCount; ++i) {
        leftmost = std::min(leftmost, xyz[3 * i]);
    }
    std::unordered_map<vtkIdType, std::pair<double, double>> best; // point -> (|n.x|, n.x)
    for (const auto& t : triangles) {
        if (xyz[3 * t[0]] != leftmost && xyz[3 * t[1]] != leftmost && xyz[3 * t[2]] != leftmost) {
            continue;
        }
        double n[3];
        unitTriangleNormal(xyz, t, n);
        for (vtkIdType id : t) {
            if (xyz[3 * id] != leftmost) {
                continue;
            }
            auto& b2 = best[id];
            // Normals with x of 0.3 and -0.9 leave (0.9, -0.9). An equal size with the other sign
            // sets the second value to 0, and it stays 0 until a larger |x| replaces the pair.
            if (std::abs(n[0]) > b2.first) {
                b2 = {std::abs(n[0]), n[0]};
            } else if (std::abs(n[0]) == b2.first && n[0] != b2.second) {
                b2.second = 0.0; // a tie between opposite normals: undecided
            }
        }
    }
    int turn = -1;
    // All leftmost points must give the same answer, whatever order the map yields them in.
    // Without any entry the turn remains -1.
    for (const auto& entry : best) {
        const double x = entry.second.second;
        if (x == 0.0) {
            return -1;
        }
        const int wanted = x > 0.0 ? 1 : 0;
        if (turn >= 0 && turn != wanted) {
            return -1;
        }
        turn = wanted;
    }
    return turn;
}

// The shell of those triangles over those points, with the point scalars given (when not
// null), the body's colour on every triangle before firstBridge and the bridge's on the rest,
// and point normals summed from the unit triangle normals as the normals filter sums them.
vtkSmartPointer<vtkPolyData> shellWithSummedNormals(vtkPoints* points,
                                                    const std::vector<std::array<vtkIdType, 3>>& triangles,
                                                    std::size_t firstBridge, vtkDataArray* pointScalars)
{
    const vtkIdType pointCount = points->GetNumberOfPoints();
    // The points must be stored as doubles, which assembleFromBand sets up; the raw pointer would
    // misread a float array.
    const double* xyz = static_cast<const double*>(points->GetData()->GetVoidPointer(0));
    const auto cellCount = static_cast<vtkIdType>(triangles.size());
    // VTK's cell layout: connectivity lists the corners of all triangles, and offsets has one
    // entry more than there are triangles, triangle c reaching from offset[c] up to offset[c + 1].
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * cellCount);
    vtkIdType* connection = connectivity->GetPointer(0);
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(cellCount + 1);
    vtkIdType* offset = offsets->GetPointer(0);
    std::vector<double> sums(3 * static_cast<std::size_t>(pointCount), 0.0);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(cellCount);
    unsigned char* colour = colours->GetPointer(0);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const auto& t = triangles[static_cast<std::size_t>(c)];
        offset[c] = 3 * c;
        double n[3];
        unitTriangleNormal(xyz, t, n);
        // The filter keeps the triangle normals as floats.
        const double fn[3] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
        const unsigned char* rgb =
            static_cast<std::size_t>(c) >= firstBridge ? kLengtheningBridgeRgb : kLengtheningBodyRgb;
        for (std::size_t k = 0; k < 3; ++k) {
            connection[3 * c + static_cast<vtkIdType>(k)] = t[k];
            // Unit normals are summed, so each triangle round a point weighs the same whatever its
            // size.
            double* sum = &sums[3 * static_cast<std::size_t>(t[k])];
            sum[0] += fn[0];
            sum[1] += fn[1];
            sum[2] += fn[2];
            colour[3 * c + static_cast<vtkIdType>(k)] = rgb[k];
        }
    }
    offset[cellCount] = 3 * cellCount;
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(pointCount);
    float* normal = normals->GetPointer(0);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double* sum = &sums[3 * static_cast<std::size_t>(i)];
        vtkMath::Normalize(sum);
        for (int k = 0; k < 3; ++k) {
            normal[3 * i + k] = static_cast<float>(sum[k]);
        }
    }

    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(cells);
    if (pointScalars) {
        result->GetPointData()->SetScalars(pointScalars);
    }
    result->GetPointData()->SetNormals(normals);
    result->GetCellData()->SetScalars(colours);
    return result;
}

// The seam's points in the order the whole weld meets them: the lower part's, the upper
// part's, the bridge's; used marks those a triangle of its piece uses.
vtkSmartPointer<vtkPoints> seamPointsOf(vtkPolyData* lowerBand, vtkPolyData* upperBand, vtkPolyData* bridge,
                                        std::vector<char>& used)
{
    // The three ranges follow one another: with 10 lower, 12 upper and 30 bridge points, bridge
    // point 4 has index 26. The order matters because the weld lets the earliest point survive.
    const vtkIdType nL = lowerBand->GetNumberOfPoints();
    const vtkIdType nU = upperBand->GetNumberOfPoints();
    const vtkIdType nB = bridge->GetNumberOfPoints();
    auto seamPoints = vtkSmartPointer<vtkPoints>::New();
    seamPoints->SetDataTypeToDouble();
    seamPoints->SetNumberOfPoints(nL + nU + nB);
    for (vtkIdType i = 0; i < nL; ++i) {
        seamPoints->SetPoint(i, lowerBand->GetPoint(i));
    }
    for (vtkIdType i = 0; i < nU; ++i) {
        seamPoints->SetPoint(nL + i, upperBand->GetPoint(i));
    }
    for (vtkIdType i = 0; i < nB; ++i) {
        seamPoints->SetPoint(nL + nU + i, bridge->GetPoint(i));
    }
    used.assign(static_cast<std::size_t>(nL + nU + nB), 0);
    const auto markUsed = [&](vtkPolyData* piece, vtkIdType offset) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        vtkCellArray* polys = piece->GetPolys();
        for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
            for (vtkIdType k = 0; k < size; ++k) {
                used[static_cast<std::size_t>(offset + ids[k])] = 1;
            }
        }
    };
    markUsed(lowerBand, 0);
    markUsed(upperBand, nL);
    markUsed(bridge, nL + nU);
    return seamPoints;
}

// The lengthened shell from a band cut, as buildFromWholeCut would give it on a prepared surface
// that is one consistent shell: the triangles wholly below (moved down) and above copied, the
// band's pieces and the bridge welded exactly as the whole weld would weld them, the bridge turned
// to run with the band it meets, the whole shell turned the way VTK's orientation pass turns it
// (the triangle most facing along X at the leftmost point faces -X) and the point normals summed
// from the unit triangle normals. Null where the seam does not give one consistent shell (a
// bridge triangle reached from no band piece, an edge of three triangles, a conflict) or the
// leftmost point leaves the way open: the caller then builds from the whole cut.
vtkSmartPointer<vtkPolyData> assembleFromBand(const LengtheningCut& cut, double b)
{
    const double a = cut.height;
    vtkPolyData* prepared = cut.prepared;
    vtkPoints* preparedPoints = prepared->GetPoints();
    const bool floatPoints = preparedPoints->GetDataType() == VTK_FLOAT;
    vtkSmartPointer<vtkPolyData> lowerBand = translatedCopyZ(cut.lowerBand, -b);
    vtkPolyData* upperBand = cut.upperBand;
    const int rows = lengtheningBridgeRows(cut.averageEdge, b);
    vtkSmartPointer<vtkPolyData> bridge = buildLengtheningBridge(cut.contours, a, b, rows);
    vtkDataArray* lowerSource = lowerBand->GetPointData()->GetArray(kSourcePointArray);
    vtkDataArray* upperSource = upperBand->GetPointData()->GetArray(kSourcePointArray);
    if (bridge->GetNumberOfCells() == 0 || !lowerSource || !upperSource) {
        return nullptr;
    }

    const vtkIdType nL = lowerBand->GetNumberOfPoints();
    const vtkIdType nU = upperBand->GetNumberOfPoints();
    const vtkIdType nB = bridge->GetNumberOfPoints();
    std::vector<char> used;
    const vtkSmartPointer<vtkPoints> seamPoints = seamPointsOf(lowerBand, upperBand, bridge, used);
    const std::vector<vtkIdType> target = seamWeldTargets(seamPoints, used, a, b);

    vtkDataArray* preparedScalars = prepared->GetPointData()->GetScalars();
    vtkDataArray* bridgeScalars = bridge->GetPointData()->GetScalars();
    vtkDataArray* lowerScalars = lowerBand->GetPointData()->GetScalars();
    vtkDataArray* upperScalars = upperBand->GetPointData()->GetScalars();
    const bool carry = preparedScalars && bridgeScalars && lowerScalars && upperScalars;
    vtkSmartPointer<vtkDataArray> scalars;
    if (carry) {
        scalars.TakeReference(preparedScalars->NewInstance());
        scalars->SetName(preparedScalars->GetName());
        scalars->SetNumberOfComponents(preparedScalars->GetNumberOfComponents());
    }

    const vtkIdType preparedCount = preparedPoints->GetNumberOfPoints();
    // Output ids, -1 until a point is first needed. A clip-kept band corner and the same corner of
    // a copied triangle go through one map entry, so the band joins its untouched neighbours by id
    // and only the seam needs welding by position.
    std::vector<vtkIdType> lowerMap(static_cast<std::size_t>(preparedCount), -1);
    std::vector<vtkIdType> upperMap(static_cast<std::size_t>(preparedCount), -1);
    std::vector<vtkIdType> seamMap(static_cast<std::size_t>(nL + nU + nB), -1);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->Allocate(preparedCount + nB);

    // Moved down as vtkTransformPolyDataFilter moves points: in double, stored in the points' type.
    const auto lowered = [&](double z) {
        const double moved = z + (-b);
        return floatPoints ? static_cast<double>(static_cast<float>(moved)) : moved;
    };
    const auto fromPrepared = [&](vtkIdType id, bool below) {
        vtkIdType& mapped = (below ? lowerMap : upperMap)[static_cast<std::size_t>(id)];
        if (mapped < 0) {
            double p[3];
            preparedPoints->GetPoint(id, p);
            if (below) {
                p[2] = lowered(p[2]);
            }
            mapped = points->InsertNextPoint(p);
            if (carry) {
                scalars->InsertNextTuple(preparedScalars->GetTuple(id));
            }
        }
        return mapped;
    };
    const auto fromSeam = [&](vtkIdType index) {
        // Points welded together share their target's entry, and so one output id.
        const vtkIdType welded = target[static_cast<std::size_t>(index)];
        vtkIdType& mapped = seamMap[static_cast<std::size_t>(welded)];
        if (mapped < 0) {
            mapped = points->InsertNextPoint(seamPoints->GetPoint(welded));
            if (carry) {
                // The combined index tells which piece the target belongs to; subtracting the
                // piece's offset gives the index in its own scalars.
                if (welded < nL) {
                    scalars->InsertNextTuple(lowerScalars->GetTuple(welded));
                } else if (welded < nL + nU) {
                    scalars->InsertNextTuple(upperScalars->GetTuple(welded - nL));
                } else {
                    scalars->InsertNextTuple(bridgeScalars->GetTuple(welded - nL - nU));
                }
            }
        }
        return mapped;
    };
    // A band point the clip kept from the prepared surface gives its source id, one it made -1.
    const auto sourceOf = [](vtkPolyData* piece, vtkDataArray* source, vtkIdType i, double plane) -> vtkIdType {
        // cutBand lets no prepared point come within 0.0002 of the plane, and this tests for
        // 0.0001, so height alone separates kept points from made ones.
        if (std::abs(piece->GetPoint(i)[2] - plane) <= kContourJoinTolerance) {
            return -1;
        }
        return static_cast<vtkIdType>(std::llround(source->GetComponent(i, 0)));
    };

    std::vector<std::array<vtkIdType, 3>> triangles;
    triangles.reserve(static_cast<std::size_t>(prepared->GetNumberOfPolys() + bridge->GetNumberOfPolys()) + 64);
    const auto add = [&](vtkIdType p, vtkIdType q, vtkIdType r) {
        if (p != q && q != r && r != p) {
            triangles.push_back({p, q, r});
        }
    };
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = prepared->GetPolys();
    vtkIdType cell = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids); ++cell) {
        const signed char s = cut.side[static_cast<std::size_t>(cell)];
        if (s != 0) {
            const bool below = s < 0;
            add(fromPrepared(ids[0], below), fromPrepared(ids[1], below), fromPrepared(ids[2], below));
        }
    }
    // From here on come the triangles turnBridgeWithBands looks at; the bands have to precede the
    // bridge, and the bridge has to run to the end.
    const std::size_t firstBand = triangles.size();
    const auto addPiece = [&](vtkPolyData* piece, vtkDataArray* source, bool below, vtkIdType offset) {
        const double plane = below ? a - b : a;
        vtkCellArray* pieceCells = piece->GetPolys();
        for (pieceCells->InitTraversal(); pieceCells->GetNextCell(size, ids);) {
            if (size != 3) {
                return false;
            }
            vtkIdType corner[3];
            for (int k = 0; k < 3; ++k) {
                const vtkIdType id = sourceOf(piece, source, ids[k], plane);
                corner[k] = id >= 0 ? fromPrepared(id, below) : fromSeam(offset + ids[k]);
            }
            add(corner[0], corner[1], corner[2]);
        }
        return piece->GetNumberOfCells() == piece->GetNumberOfPolys();
    };
    if (!addPiece(lowerBand, lowerSource, true, 0) || !addPiece(upperBand, upperSource, false, nL)) {
        return nullptr;
    }
    const std::size_t firstBridge = triangles.size();
    vtkCellArray* bridgeCells = bridge->GetPolys();
    for (bridgeCells->InitTraversal(); bridgeCells->GetNextCell(size, ids);) {
        add(fromSeam(nL + nU + ids[0]), fromSeam(nL + nU + ids[1]), fromSeam(nL + nU + ids[2]));
    }

    if (!turnBridgeWithBands(triangles, firstBand, firstBridge)) {
        return nullptr;
    }
    // Taken after the last point is inserted, because inserting can move the array.
    const double* xyz = static_cast<const double*>(points->GetData()->GetVoidPointer(0));
    const int turn = orientationPassTurn(xyz, points->GetNumberOfPoints(), triangles);
    if (turn < 0) {
        return nullptr;
    }
    // The bridge already runs with the bands, so one reversal of all triangles keeps them
    // consistent. Swapping in place leaves the triangle order, and so the colours split at
    // firstBridge, unchanged.
    if (turn == 1) {
        for (auto& t : triangles) {
            std::swap(t[0], t[2]);
        }
    }
    return shellWithSummedNormals(points, triangles, firstBridge, carry ? scalars.Get() : nullptr);
}

} // namespace

// The work here depends on neither the cut height nor b, so the result can be kept and cut many
// times. The shell test must follow the normals filter, which may reverse triangles; the cutter
// later interpolates the point normals that give the bridge its slope.
vtkSmartPointer<vtkPolyData> prepareLengtheningSurface(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    auto surfaceNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    surfaceNormals->SetInputConnection(triangles->GetOutputPort());
    surfaceNormals->SplittingOff();
    surfaceNormals->ConsistencyOn();
    surfaceNormals->ComputePointNormalsOn();
    surfaceNormals->ComputeCellNormalsOff();
    surfaceNormals->Update();
    vtkSmartPointer<vtkPolyData> prepared = copyOf(surfaceNormals->GetOutput());
    auto flag = vtkSmartPointer<vtkIntArray>::New();
    flag->SetName(kOneShellFlag);
    flag->InsertNextValue(isOneConsistentShell(prepared) ? 1 : 0);
    prepared->GetFieldData()->AddArray(flag);
    return prepared;
}

vtkSmartPointer<vtkPolyData> buildLengthenedPreview(vtkPolyData* surface, double a, double b)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(surface);
    }
    return buildLengthenedPreviewFromPrepared(prepareLengtheningSurface(surface), surface, a, b);
}

// Leaves the one-shell mark unread, so this route clips and welds the whole surface even when a
// band cut would do.
vtkSmartPointer<vtkPolyData> buildLengthenedPreviewWholeSurface(vtkPolyData* surface, double a, double b)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(surface);
    }
    vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(surface);
    LengtheningCut cut;
    cut.requestedHeight = a;
    cut.height = cutHeightClearOfPoints(prepared, a);
    cut.averageEdge = averageEdgeLength(prepared);
    cutWholeSurface(prepared, cut);
    return buildFromWholeCut(cut, b);
}

// A whole cut fills `upper` and a band cut `prepared`, so either one marks a cut that was made.
bool LengtheningCut::empty() const
{
    return upper == nullptr && prepared == nullptr;
}

// The two heights are stored apart: height may differ from the request by up to 0.05, and later
// steps must use it to find the seams.
LengtheningCut cutLengtheningSurface(vtkPolyData* prepared, double a)
{
    LengtheningCut cut;
    if (!prepared) {
        return cut;
    }
    cut.requestedHeight = a;
    cut.height = cutHeightClearOfPoints(prepared, a);
    cut.averageEdge = averageEdgeLength(prepared);
    if (isMarkedOneShell(prepared) && cutBand(prepared, cut)) {
        return cut;
    }
    cutWholeSurface(prepared, cut);
    return cut;
}

// Cuts anew on each call with b above 0; a caller that changes only b can keep the result of
// cutLengtheningSurface and call buildLengthenedPreviewFromCut.
vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromPrepared(vtkPolyData* cutSurface, vtkPolyData* original,
                                                                double a, double b)
{
    if (!cutSurface || !original) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(original);
    }
    return buildLengthenedPreviewFromCut(cutLengtheningSurface(cutSurface, a), original, b);
}

vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromCut(const LengtheningCut& cut, vtkPolyData* original, double b,
                                                           LengtheningBuild* how)
{
    if (cut.empty() || !original) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(original);
    }
    // Reported before the branch and overwritten only when the band succeeds; the early returns
    // above leave `how` untouched.
    if (how) {
        *how = LengtheningBuild::WholeSurface;
    }
    if (!cut.band()) {
        return buildFromWholeCut(cut, b);
    }
    if (vtkSmartPointer<vtkPolyData> assembled = assembleFromBand(cut, b)) {
        if (how) {
            *how = LengtheningBuild::Band;
        }
        return assembled;
    }
    // The fallback reuses cut.height as it stands, so the plane is not moved a second time. The
    // new cut is local because the given one is const, so each call that falls back clips the
    // whole surface again.
    LengtheningCut whole;
    whole.requestedHeight = cut.requestedHeight;
    whole.height = cut.height;
    whole.averageEdge = cut.averageEdge;
    cutWholeSurface(cut.prepared, whole);
    return buildFromWholeCut(whole, b);
}

} // namespace fendral::geometry::limb
